#include "db/sqlite_db.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace cvl::service::db {
namespace {

class SqliteConnection;

// A write transaction shared by grouped writers (see Db::begin_grouped): the first opens it on
// its connection (the host) and each runs in its own savepoint there, one after another; the last
// commits for all.
struct WriteGroup {
  SqliteConnection* host = nullptr;
  int members = 0;
  bool ended = false;
  Status outcome = ok_status();
};

// One writer at a time per database file in this process: either a plain write transaction or a
// group of grouped ones. Waiting here instead of in SQLite's busy handler keeps writers in order
// and never upgrades a reader into a writer.
//
// Group commit: while one member runs, the grouped writers that arrive wait for their turn in
// the same group; when a member ends and nobody waits (or the group is full, or a plain writer
// waits), that member commits the group with one fsync and every member learns the outcome only
// then. Nothing waits on a timer to gather a group: a lone posting commits at once.
class WriteGate {
 public:
  struct Turn {
    std::shared_ptr<WriteGroup> group;
    bool opens = false;  // the caller must begin the shared transaction on the group's host
  };

  Status enter_alone(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (auto free = not_nested(); !free) return free;
    ++alone_waiting_;
    const bool entered = changed_.wait_for(lock, timeout, [&] { return held_ == Held::Free; });
    --alone_waiting_;
    if (!entered) return busy();
    held_ = Held::Alone;
    owner_ = std::this_thread::get_id();
    return ok_status();
  }

  void leave_alone() {
    {
      std::lock_guard lock(mutex_);
      held_ = Held::Free;
      owner_ = {};
    }
    changed_.notify_all();
  }

  // Waits until the caller may run its statements: in the open group, or in a new one it opens.
  Result<Turn> take_turn(SqliteConnection* self, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    if (auto free = not_nested(); !free) return std::move(free).error();
    ++joiners_waiting_;
    const bool turned = changed_.wait_for(lock, timeout, [&] {
      return (held_ == Held::Free && alone_waiting_ == 0) ||
             (held_ == Held::Group && !turn_taken_ && !closing_);
    });
    --joiners_waiting_;
    if (!turned) return busy();
    Turn turn;
    if (held_ == Held::Free) {
      held_ = Held::Group;
      open_ = std::make_shared<WriteGroup>();
      open_->host = retired_ || writer_ == nullptr ? self : writer_host_;
      turn.opens = true;
    }
    turn_taken_ = true;
    owner_ = std::this_thread::get_id();
    ++open_->members;
    turn.group = open_;
    return turn;
  }

  // After a member's savepoint ended: hands the turn to a waiting member (false), or answers true
  // when the caller must end the group now. A lost transaction (SQLite rolled it back) or a plain
  // writer waiting closes the group.
  bool pass_turn(bool lost) {
    std::unique_lock lock(mutex_);
    if (!lost && joiners_waiting_ > 0 && alone_waiting_ == 0 && open_->members < kGroupLimit) {
      turn_taken_ = false;
      owner_ = {};
      lock.unlock();
      changed_.notify_all();
      return false;
    }
    closing_ = true;
    return true;
  }

  // Groups write through one connection of their own, so that its page cache stays warm from one
  // group to the next (SQLite drops a connection's cache whenever another connection wrote).
  // Until it is open, and once the file is retired, a group writes through its opener's.
  bool wants_writer() {
    std::lock_guard lock(mutex_);
    return writer_ == nullptr && !retired_;
  }

  // Called by a group's opener while it holds the turn: the group writes through `writer`.
  void adopt_writer(std::unique_ptr<Connection> writer, SqliteConnection* host, WriteGroup& group) {
    std::lock_guard lock(mutex_);
    writer_ = std::move(writer);
    writer_host_ = host;
    group.host = host;
  }

  // Before the file goes away: its own connection closes now, or as the open group ends.
  void retire() {
    std::unique_ptr<Connection> closing;
    std::lock_guard lock(mutex_);
    retired_ = true;
    if (held_ != Held::Group) forget_writer(closing);
  }

  // `drop_host`: the group's connection failed to end its transaction and must not be used again.
  void end_group(WriteGroup& group, Status outcome, bool drop_host = false) {
    std::unique_ptr<Connection> closing;
    {
      std::lock_guard lock(mutex_);
      if (retired_ || (drop_host && group.host == writer_host_)) forget_writer(closing);
      group.ended = true;
      group.outcome = std::move(outcome);
      held_ = Held::Free;
      open_.reset();
      turn_taken_ = false;
      closing_ = false;
      owner_ = {};
    }
    changed_.notify_all();
  }

  Status outcome_of(const WriteGroup& group) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return group.ended; });
    return group.outcome;
  }

 private:
  enum class Held { Free, Alone, Group };
  // Enough to carry a busy counter's postings in one fsync, few enough that the first member's
  // answer never waits on a long queue.
  static constexpr int kGroupLimit = 32;

  void forget_writer(std::unique_ptr<Connection>& closing) {
    closing = std::move(writer_);
    writer_host_ = nullptr;
  }

  Status not_nested() const {
    if (owner_ == std::this_thread::get_id()) {
      return Error{"this thread already holds a write transaction on this database"};
    }
    return ok_status();
  }

  static Error busy() { return Error{"the database is busy: another write transaction held it too long"}; }

  std::mutex mutex_;
  std::condition_variable changed_;
  Held held_ = Held::Free;
  std::shared_ptr<WriteGroup> open_;
  bool turn_taken_ = false;  // a member of the open group runs its statements now
  bool closing_ = false;     // the open group is committing: arrivals wait for the next
  int joiners_waiting_ = 0;
  int alone_waiting_ = 0;
  std::thread::id owner_{};  // the thread whose write statements run now
  std::unique_ptr<Connection> writer_;   // the groups' own connection, once open
  SqliteConnection* writer_host_ = nullptr;
  bool retired_ = false;
};

// What every connection to one file shares, however many Db objects opened it.
struct SqliteFile {
  std::filesystem::path path;
  WriteGate writer;
};

// Gives the same object for different spellings of one path: "/data/../data/x.db" and "/data/x.db"
// have one key. The map holds weak pointers, so an entry lives as long as some connection or pool
// uses it.
std::shared_ptr<SqliteFile> shared_file(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<SqliteFile>> files;
  std::error_code ignored;
  const std::string key = std::filesystem::weakly_canonical(path, ignored).string();
  std::lock_guard lock(mutex);
  std::erase_if(files, [](const auto& entry) { return entry.second.expired(); });
  // files[key] inserts an empty entry for a new path; its lock() yields null, and the entry is
  // filled below while the mutex is still held.
  if (auto existing = files[key].lock()) return existing;
  auto file = std::make_shared<SqliteFile>();
  file->path = path;
  files[key] = file;
  return file;
}

// Resets a statement and drops its bindings when a call ends, however it ends.
class StatementReset {
 public:
  explicit StatementReset(sqlite3_stmt* statement) : statement_(statement) {}
  StatementReset(const StatementReset&) = delete;
  StatementReset& operator=(const StatementReset&) = delete;
  // The statement stays in the cache, so leaving it unreset could keep a read snapshot open. The
  // bindings must go too, because they point into the caller's parameters, which may be gone
  // before the next use.
  ~StatementReset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

 private:
  sqlite3_stmt* statement_;
};

Value column_value(sqlite3_stmt* statement, int column) {
  switch (sqlite3_column_type(statement, column)) {
    case SQLITE_NULL: return Value();
    case SQLITE_INTEGER: return Value(static_cast<std::int64_t>(sqlite3_column_int64(statement, column)));
    case SQLITE_BLOB: {
      // SQLite gives a null pointer for an empty blob; with size 0 the range is empty and the
      // result is an empty Blob, not NULL.
      const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      return Value(Blob{std::vector<std::uint8_t>(data, data + size)});
    }
    default: {  // TEXT, and REAL as its decimal text (the service stores no floating point)
      // The text is fetched before its size because the fetch may convert the value, and the size
      // must be that of the converted text. A REAL 1.5 arrives as "1.5"; using the size also keeps
      // NUL bytes inside a text.
      const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
      const int size = sqlite3_column_bytes(statement, column);
      return Value(std::string(data == nullptr ? "" : data, static_cast<std::size_t>(size)));
    }
  }
}

class SqliteConnection final : public Connection {
 public:
  static Result<std::unique_ptr<Connection>> open(std::shared_ptr<SqliteFile> file, FileMode mode,
                                                  std::chrono::milliseconds busy_timeout);

  // Rolling back first also frees the writer lock, which other connections may be waiting for.
  // Statements are finalized before the close, since sqlite3_close_v2 keeps a handle alive while
  // any remain.
  ~SqliteConnection() override {
    if (in_transaction_) rollback();
    for (auto& [text, prepared] : statements_) sqlite3_finalize(prepared.statement);
    sqlite3_close_v2(handle_);
  }

  Result<Rows> query(const Sql& sql, const Params& params) override {
    return run<Rows>(sql, params,
                     [](SqliteConnection& on, sqlite3_stmt* statement) { return on.collect(statement); });
  }

  Result<std::int64_t> execute(const Sql& sql, const Params& params) override {
    return run<std::int64_t>(sql, params, [](SqliteConnection& on, sqlite3_stmt* statement) -> Result<std::int64_t> {
      auto rows = on.collect(statement);
      if (!rows) return std::move(rows).error();
      if (sqlite3_stmt_readonly(statement) != 0) return std::int64_t{0};
      return static_cast<std::int64_t>(sqlite3_changes64(on.handle_));
    });
  }

  Status begin(Access access) override {
    if (in_transaction_) return Error{"a transaction is already open on this connection"};
    if (access == Access::ReadWrite) {
      if (auto locked = file_->writer.enter_alone(busy_timeout_); !locked) return locked;
      if (auto begun = exec("BEGIN IMMEDIATE"); !begun) {
        file_->writer.leave_alone();
        return begun;
      }
    } else if (auto begun = exec("BEGIN"); !begun) {
      return begun;
    }
    in_transaction_ = true;
    access_ = access;
    return ok_status();
  }

  // A grouped writer runs in its own savepoint of the group's transaction, on the host's
  // connection; a savepoint rolled back and released leaves that transaction usable for the next.
  Status begin_grouped() override {
    if (in_transaction_) return Error{"a transaction is already open on this connection"};
    auto turn = file_->writer.take_turn(this, busy_timeout_);
    if (!turn) return std::move(turn).error();
    if (turn->opens) {
      if (file_->writer.wants_writer()) open_group_writer(*turn->group);
      if (auto begun = turn->group->host->exec("BEGIN IMMEDIATE"); !begun) {
        file_->writer.end_group(*turn->group, begun);
        return begun;
      }
    }
    group_ = std::move(turn->group);
    if (auto saved = host().exec("SAVEPOINT grouped_writer"); !saved) {
      (void)end_membership();
      return saved;
    }
    in_transaction_ = true;
    access_ = Access::ReadWrite;
    return ok_status();
  }

  Status commit() override {
    if (!in_transaction_) return Error{"no transaction is open"};
    if (group_ != nullptr) {
      Status released = host().exec("RELEASE grouped_writer");
      if (!released) undo_savepoint();
      Status outcome = end_membership();
      return released ? outcome : released;
    }
    if (auto committed = exec("COMMIT"); !committed) return committed;
    end_transaction();
    return ok_status();
  }

  void rollback() override {
    if (!in_transaction_) return;
    if (group_ != nullptr) {
      undo_savepoint();
      (void)end_membership();
      return;
    }
    if (!exec("ROLLBACK") && sqlite3_get_autocommit(handle_) == 0) broken_ = true;
    end_transaction();
  }

  Status execute_script(std::string_view script) override {
    return host().exec(std::string(script).c_str());
  }

  bool reusable() const override {
    // Autocommit is asked as well, because a script can open a transaction that in_transaction_
    // does not know about.
    return !broken_ && !in_transaction_ && sqlite3_get_autocommit(handle_) != 0;
  }

 private:
  struct Prepared {
    sqlite3_stmt* statement = nullptr;
    std::vector<std::string> names;
  };

  SqliteConnection(sqlite3* handle, std::shared_ptr<SqliteFile> file,
                   std::chrono::milliseconds busy_timeout)
      : handle_(handle), file_(std::move(file)), busy_timeout_(busy_timeout) {}

  // The message is copied at once, since a later call on the same handle may overwrite it.
  Error failure(std::string_view doing) const {
    return Error{std::string(doing) + ": " + sqlite3_errmsg(handle_)};
  }

  Status exec(const char* sql) {
    char* message = nullptr;
    if (sqlite3_exec(handle_, sql, nullptr, nullptr, &message) == SQLITE_OK) return ok_status();
    // A message from sqlite3_exec is allocated by SQLite, so it is copied into the Error before
    // being freed.
    Error error{message != nullptr ? message : sqlite3_errmsg(handle_)};
    sqlite3_free(message);
    return error;
  }

  // Runs a journal_mode pragma and answers the mode it reports ("" when it fails).
  std::string journal_mode_after(const char* pragma) {
    sqlite3_stmt* statement = nullptr;
    std::string mode;
    if (sqlite3_prepare_v2(handle_, pragma, -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
      mode = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    // Finalizing also covers the failed prepare, where the pointer is null and the call does
    // nothing.
    sqlite3_finalize(statement);
    return mode;
  }

  void end_transaction() {
    if (in_transaction_ && access_ == Access::ReadWrite) file_->writer.leave_alone();
    in_transaction_ = false;
  }

  // The connection this one's statements run on: the group's host while it is a grouped writer.
  SqliteConnection& host() { return group_ != nullptr ? *group_->host : *this; }

  void undo_savepoint() {
    (void)host().exec("ROLLBACK TO grouped_writer");
    (void)host().exec("RELEASE grouped_writer");
  }

  // Ends this writer's part in its group; the last part commits the group. Answers the group's
  // outcome, known only once its commit is done (or failed: then every member fails).
  Status end_membership() {
    std::shared_ptr<WriteGroup> group = std::move(group_);
    group_.reset();
    in_transaction_ = false;
    SqliteConnection& host = *group->host;
    const bool lost = sqlite3_get_autocommit(host.handle_) != 0;
    if (!file_->writer.pass_turn(lost)) return file_->writer.outcome_of(*group);
    Status outcome = lost ? Status(Error{"the write transaction was rolled back by the database"})
                          : host.exec("COMMIT");
    if (!outcome && sqlite3_get_autocommit(host.handle_) == 0 && !host.exec("ROLLBACK")) host.broken_ = true;
    file_->writer.end_group(*group, outcome, host.broken_);
    return outcome;
  }

  // Opens the groups' own connection (see WriteGate::wants_writer); on failure this group writes
  // through this connection instead. The writer belongs to the file's gate, so it points at the
  // file without owning it.
  void open_group_writer(WriteGroup& group) {
    std::shared_ptr<SqliteFile> unowned(std::shared_ptr<SqliteFile>(), file_.get());
    auto writer = open(unowned, FileMode::OpenExisting, busy_timeout_);
    if (!writer) return;
    auto* host = static_cast<SqliteConnection*>(writer->get());
    for (const char* pragma : {kGroupWriterCache, kGroupWriterCheckpoint, kGroupWriterJournal}) (void)host->exec(pragma);
    file_->writer.adopt_writer(std::move(writer).value(), host, group);
  }

  // The cache key is a view of the statement's text, which works because literals and joined texts
  // last for the whole program. The returned pointer stays valid as the cache grows, since an
  // unordered_map does not move its elements. Failed statements are not cached.
  Result<Prepared*> prepare(const Sql& sql) {
    if (auto found = statements_.find(sql.text()); found != statements_.end()) return &found->second;
    auto translated = translate_placeholders(sql.text(), PlaceholderStyle::SqliteNumbered);
    if (!translated) return std::move(translated).error();
    Prepared prepared;
    const char* tail = nullptr;
    if (sqlite3_prepare_v3(handle_, translated->text.c_str(), static_cast<int>(translated->text.size()),
                           SQLITE_PREPARE_PERSISTENT, &prepared.statement, &tail) != SQLITE_OK) {
      return failure("the statement does not compile");
    }
    // Text holding nothing but blanks or comments compiles successfully to a null statement.
    if (prepared.statement == nullptr) return Error{"the statement is empty"};
    prepared.names = std::move(translated->names);
    return &statements_.emplace(sql.text(), std::move(prepared)).first->second;
  }

  Status bind(const Prepared& prepared, const Params& params) {
    auto ordered = order_parameters(prepared.names, params);
    if (!ordered) return std::move(ordered).error();
    for (int index = 1; const Value* value : *ordered) {
      if (bind_one(prepared.statement, index++, *value) != SQLITE_OK) {
        return failure("a parameter could not be bound");
      }
    }
    return ok_status();
  }

  static int bind_one(sqlite3_stmt* statement, int index, const Value& value) {
    switch (value.type()) {
      case ValueType::Null: return sqlite3_bind_null(statement, index);
      case ValueType::Int64: return sqlite3_bind_int64(statement, index, value.as_int64());
      case ValueType::Text: {
        const std::string& text = value.as_text();
        // SQLITE_STATIC makes SQLite read the caller's string in place, so the parameters must
        // live until StatementReset has run.
        return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_STATIC,
                                   SQLITE_UTF8);
      }
      case ValueType::Blob: {
        const auto& bytes = value.as_blob().bytes;
        // An empty vector may have a null data pointer, and binding that would store NULL instead
        // of an empty blob.
        if (bytes.empty()) return sqlite3_bind_zeroblob(statement, index, 0);
        return sqlite3_bind_blob64(statement, index, bytes.data(), bytes.size(), SQLITE_STATIC);
      }
    }
    return SQLITE_MISUSE;
  }

  Result<Rows> collect(sqlite3_stmt* statement) {
    const int count = sqlite3_column_count(statement);
    // The rows share one list of names, so a result of 1000 rows stores each name once.
    auto columns = std::make_shared<std::vector<std::string>>();
    for (int column = 0; column < count; ++column) {
      columns->emplace_back(sqlite3_column_name(statement, column));
    }
    Rows rows;
    for (;;) {
      const int stepped = sqlite3_step(statement);
      // A statement without result columns, such as an UPDATE, usually arrives here on its first
      // step and gives an empty list.
      if (stepped == SQLITE_DONE) return rows;
      if (stepped != SQLITE_ROW) return failure("the statement failed");
      std::vector<Value> values;
      values.reserve(static_cast<std::size_t>(count));
      for (int column = 0; column < count; ++column) values.push_back(column_value(statement, column));
      rows.emplace_back(columns, std::move(values));
    }
  }

  template <class T, class Step>
  Result<T> run(const Sql& sql, const Params& params, Step step) {
    if (group_ != nullptr) return group_->host->run_on<T>(sql, params, step, true, Access::ReadWrite);
    return run_on<T>(sql, params, step, in_transaction_, access_);
  }

  // Prepares and binds, then steps: as it is inside a transaction, on its own when it only reads,
  // or in its own write transaction when it writes outside one.
  template <class T, class Step>
  Result<T> run_on(const Sql& sql, const Params& params, Step step, bool in_transaction, Access access) {
    auto prepared = prepare(sql);
    if (!prepared) return std::move(prepared).error();
    sqlite3_stmt* statement = (*prepared)->statement;
    StatementReset reset(statement);
    if (auto bound = bind(**prepared, params); !bound) return std::move(bound).error();
    const bool writes = sqlite3_stmt_readonly(statement) == 0;
    if (in_transaction && writes && access == Access::ReadOnly) {
      return Error{"a read-only transaction cannot write"};
    }
    if (in_transaction || !writes) return step(*this, statement);
    if (auto begun = begin(Access::ReadWrite); !begun) return std::move(begun).error();
    Result<T> result = step(*this, statement);
    sqlite3_reset(statement);
    if (!result) {
      rollback();
      return result;
    }
    if (auto committed = commit(); !committed) {
      rollback();
      return std::move(committed).error();
    }
    return result;
  }

  sqlite3* handle_;
  std::shared_ptr<SqliteFile> file_;
  std::chrono::milliseconds busy_timeout_;
  std::unordered_map<std::string_view, Prepared> statements_;
  // Room for the pages a busy counter's postings touch (each line's stock, ledger and voucher rows
  // and their indexes) beyond SQLite's 2 MB.
  static constexpr const char* kGroupWriterCache = "PRAGMA cache_size = -16384";
  // The pages every posting rewrites (number series, balances, index ends) are copied back once
  // per checkpoint: checkpointing less often copies them fewer times. The log stays near 16 MB.
  static constexpr const char* kGroupWriterCheckpoint = "PRAGMA wal_autocheckpoint = 4000";
  // Each member's savepoint keeps the pages it changes for a rollback to it: in memory, instead
  // of a temporary file made and written for every posting.
  static constexpr const char* kGroupWriterJournal = "PRAGMA temp_store = MEMORY";

  bool in_transaction_ = false;
  Access access_ = Access::ReadOnly;
  bool broken_ = false;
  std::shared_ptr<WriteGroup> group_;  // set while this connection's caller is a grouped writer
};

Status create_private_file(const std::filesystem::path& path) {
  // The file is made here, with access for its owner alone, because the open flags used later do
  // not let SQLite create it. Without O_EXCL, a file that another process made in the meantime is
  // accepted.
  const int fd = ::open(path.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return Error{"cannot create the database file " + path.string()};
  ::close(fd);
  return ok_status();
}

Result<std::unique_ptr<Connection>> SqliteConnection::open(std::shared_ptr<SqliteFile> file,
                                                           FileMode mode,
                                                           std::chrono::milliseconds busy_timeout) {
  std::error_code error;
  if (!std::filesystem::exists(file->path, error)) {
    if (mode == FileMode::OpenExisting) {
      return Error{"no database file at " + file->path.string(), ErrorKind::NotFound};
    }
    if (auto created = create_private_file(file->path); !created) return std::move(created).error();
  }
  sqlite3* handle = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  if (sqlite3_open_v2(file->path.c_str(), &handle, flags, nullptr) != SQLITE_OK) {
    Error failed{"cannot open the database file " + file->path.string() + ": " +
                 (handle != nullptr ? sqlite3_errmsg(handle) : "out of memory")};
    // Even a failed open usually returns a handle that carries the message, so it is closed after
    // the message is copied. From the next step on, the connection owns the handle and closes it
    // on each early return.
    sqlite3_close_v2(handle);
    return failed;
  }
  std::unique_ptr<SqliteConnection> connection(
      new SqliteConnection(handle, std::move(file), busy_timeout));
  // WriterLock covers just this process; this timeout is for locks held by others.
  sqlite3_busy_timeout(handle, static_cast<int>(busy_timeout.count()));
  // SQLite keeps these settings per connection, so each new one must set them again.
  for (const char* pragma : {"PRAGMA foreign_keys = ON", "PRAGMA synchronous = FULL"}) {
    if (auto set = connection->exec(pragma); !set) return prefixed("database settings: ", set.error());
  }
  // If SQLite cannot switch, it may answer the old mode without an error, so the reported mode is
  // compared.
  if (connection->journal_mode_after("PRAGMA journal_mode = WAL") != "wal") {
    return Error{"the database file cannot use write-ahead logging: " +
                 std::string(sqlite3_errmsg(handle))};
  }
  return std::unique_ptr<Connection>(std::move(connection));
}

}  // namespace

Result<Db> open_sqlite(const std::filesystem::path& file, FileMode mode,
                       const SqliteSettings& settings) {
  auto shared = shared_file(file);
  auto first = SqliteConnection::open(shared, mode, settings.busy_timeout);
  if (!first) return std::move(first).error();
  const auto busy_timeout = settings.busy_timeout;
  auto pool = ConnectionPool::create(
      [shared, busy_timeout] {
        return SqliteConnection::open(shared, FileMode::OpenExisting, busy_timeout);
      },
      settings.pool, [shared] { shared->writer.retire(); });
  return Db(Backend::Sqlite, std::move(pool));
}

}  // namespace cvl::service::db
