/*
 * Runs SQL on PostgreSQL through libpq and turns the answers into Rows or row counts. A statement
 * goes through run(): its :name placeholders become $n, its values are laid out as wire arrays,
 * and it is prepared under a name and executed by that name. Translated texts and prepared names
 * are cached per connection, because a prepared statement belongs to one server session. Failures
 * go through failed() or command(), which mark a lost connection as broken so that reusable()
 * answers false. open_postgres() tries the target once, then gives the pool a factory for its
 * connections.
 */
#include "db/postgres_db.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "db/postgres_link.hpp"

namespace cvl::service::db {
namespace {

// Type identifiers from PostgreSQL's catalogue (pg_type), fixed since the beginning.
constexpr Oid kBoolOid = 16;
constexpr Oid kByteaOid = 17;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kTextOid = 25;
constexpr Oid kNumericOid = 1700;

void ignore_notice(void* /*arg*/, const char* /*message*/) {}

// Accepts the text only when all of it is one number that fits: "42" gives 42, while "42.50", an
// empty string or a number beyond int64 gives nullopt. The check of `end` matters because
// from_chars stops at the point and reports 42 without an error.
std::optional<std::int64_t> parse_int64(std::string_view text) {
  std::int64_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// bytea in the text format: "\x" followed by two hex digits per byte.
Value decode_bytea(std::string_view text) {
  Blob blob;
  if (text.starts_with("\\x")) text.remove_prefix(2);
  blob.bytes.reserve(text.size() / 2);
  // Two digits make one byte: "\x4869" loses its prefix, then gives 4 * 16 + 8 = 72 and 6 * 16 + 9
  // = 105. A bare "\x" gives an empty blob, not NULL.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    blob.bytes.push_back(static_cast<std::uint8_t>(hex_digit(text[i]) * 16 + hex_digit(text[i + 1])));
  }
  return Value(std::move(blob));
}

Value cell_value(const PGresult* result, int row, int column) {
  // Must come first: PQgetvalue answers an empty string for NULL too, which would otherwise read
  // as empty text.
  if (PQgetisnull(result, row, column) != 0) return Value();
  const std::string_view text(PQgetvalue(result, row, column),
                              static_cast<std::size_t>(PQgetlength(result, row, column)));
  switch (PQftype(result, column)) {
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid:
    // SUM over a BIGINT column comes back as numeric, so a whole sum such as 1250 is read as int64
    // here. A sum too large for int64 stays text, like one with a fraction.
    case kNumericOid:
      if (auto number = parse_int64(text)) return Value(*number);
      return Value(text);  // a numeric with a fraction stays exact, as text
    case kBoolOid: return Value(std::int64_t{text == "t" ? 1 : 0});
    case kByteaOid: return decode_bytea(text);
    default: return Value(text);
  }
}

Rows read_rows(const PGresult* result) {
  const int column_count = PQnfields(result);
  // One list of column names is shared by the rows of a result instead of being repeated in each.
  auto columns = std::make_shared<std::vector<std::string>>();
  for (int column = 0; column < column_count; ++column) columns->emplace_back(PQfname(result, column));
  Rows rows;
  const int row_count = PQntuples(result);
  rows.reserve(static_cast<std::size_t>(row_count));
  for (int row = 0; row < row_count; ++row) {
    std::vector<Value> values;
    values.reserve(static_cast<std::size_t>(column_count));
    for (int column = 0; column < column_count; ++column) values.push_back(cell_value(result, row, column));
    rows.emplace_back(columns, std::move(values));
  }
  return rows;
}

// The arrays PQexecParams takes, pointing into the caller's values.
struct WireParameters {
  // The first four vectors run in parallel: push() extends them together, so index 0 describes $1.
  std::vector<Oid> types;
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  // Owns the decimal text of the integer parameters, which `values` points at.
  std::vector<std::string> numbers;

  explicit WireParameters(const std::vector<const Value*>& ordered) {
    // Keeps the c_str() pointers taken in add() good. Without the reservation a growing vector
    // would move its strings, and a short string may hold its characters inside the object that
    // moves.
    numbers.reserve(ordered.size());
    for (const Value* value : ordered) add(*value);
  }

  void add(const Value& value) {
    switch (value.type()) {
      case ValueType::Null: push(null_type(value.null_kind()), nullptr, 0, 0); break;
      case ValueType::Int64:
        numbers.push_back(std::to_string(value.as_int64()));
        push(kInt8Oid, numbers.back().c_str(), 0, 0);
        break;
      // The length can be 0 because libpq ignores it for text (format 0) and reads up to the
      // terminating zero. Blobs go as binary (format 1), where the length counts.
      case ValueType::Text: push(kTextOid, value.as_text().c_str(), 0, 0); break;
      case ValueType::Blob: {
        // A null pointer would mean NULL: empty bytes point at an empty string instead.
        const auto& bytes = value.as_blob().bytes;
        const char* data = bytes.empty() ? "" : reinterpret_cast<const char*>(bytes.data());
        push(kByteaOid, data, static_cast<int>(bytes.size()), 1);
        break;
      }
    }
  }

  // A NULL of no known kind leaves the type to the server, which infers it from the context.
  static Oid null_type(ValueType kind) {
    switch (kind) {
      case ValueType::Int64: return kInt8Oid;
      case ValueType::Text: return kTextOid;
      case ValueType::Blob: return kByteaOid;
      case ValueType::Null: return 0;
    }
    return 0;
  }

  void push(Oid type, const char* value, int length, int format) {
    types.push_back(type);
    values.push_back(value);
    lengths.push_back(length);
    formats.push_back(format);
  }
};

class PostgresConnection final : public Connection {
 public:
  explicit PostgresConnection(PgConnection link) : link_(std::move(link)) {}

  ~PostgresConnection() override {
    // Ends a transaction left open. link_ is still usable here, since members are destroyed after
    // this body.
    if (PQtransactionStatus(link_.get()) != PQTRANS_IDLE) rollback();
  }

  Result<Rows> query(const Sql& sql, const Params& params) override {
    auto result = run(sql, params);
    if (!result) return std::move(result).error();
    return read_rows(result->get());
  }

  Result<std::int64_t> execute(const Sql& sql, const Params& params) override {
    auto result = run(sql, params);
    if (!result) return std::move(result).error();
    // As on SQLite, a statement that only reads changes nothing (libpq would count its rows).
    if (std::string_view(PQcmdStatus(result->get())).starts_with("SELECT")) return std::int64_t{0};
    // The count arrives as text, "3" for three changed rows. Commands without a count, such as
    // CREATE TABLE, give an empty string, which becomes 0.
    return parse_int64(PQcmdTuples(result->get())).value_or(0);
  }

  Status begin(Access access) override {
    if (PQtransactionStatus(link_.get()) != PQTRANS_IDLE) {
      return Error{"a transaction is already open on this connection"};
    }
    // READ ONLY makes the server itself refuse writes to ordinary tables for the length of the
    // transaction.
    return command(access == Access::ReadOnly ? "BEGIN READ ONLY" : "BEGIN");
  }

  Status commit() override {
    PgResult result(PQexec(link_.get(), "COMMIT"), &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) return failed(result.get());
    // COMMIT after a failed statement is not an error to the server: it rolls back and answers
    // success with the tag ROLLBACK. Without this comparison, lost work would be reported as
    // committed.
    if (std::strcmp(PQcmdStatus(result.get()), "COMMIT") != 0) {
      return Error{"the server rolled the transaction back"};
    }
    return ok_status();
  }

  void rollback() override {
    PgResult result(PQexec(link_.get(), "ROLLBACK"), &PQclear);
    // The connection's state decides, not the result. A ROLLBACK with nothing open only brings a
    // warning and leaves the connection idle, while a lost link leaves it in another state and
    // rules out reuse.
    if (PQtransactionStatus(link_.get()) != PQTRANS_IDLE) broken_ = true;
  }

  // PQexec accepts several statements in one string, which a prepared statement does not, and
  // stops at the first that fails.
  Status execute_script(std::string_view script) override { return command(std::string(script)); }

  bool reusable() const override {
    return !broken_ && PQstatus(link_.get()) == CONNECTION_OK &&
           PQtransactionStatus(link_.get()) == PQTRANS_IDLE;
  }

 private:
  Error failed(const PGresult* result) {
    if (PQstatus(link_.get()) != CONNECTION_OK) broken_ = true;
    Error error{pg_failure(link_.get(), result)};
    // 40P01 deadlock detected, 40001 serialization failure: the server chose this transaction to
    // give way; it holds no refusal of its own.
    if (pg_failed_with(result, "40P01") || pg_failed_with(result, "40001")) error.kind = ErrorKind::Contention;
    return error;
  }

  Status command(const std::string& text) {
    Status done = pg_command(link_.get(), text);
    if (!done && PQstatus(link_.get()) != CONNECTION_OK) broken_ = true;
    return done;
  }

  // A statement's text translated once, and prepared once per set of parameter types on this
  // connection: the server parses and plans it the first time only.
  struct Statement {
    TranslatedSql sql;
    std::vector<std::pair<std::vector<Oid>, std::string>> prepared;  // parameter types → name
  };

  // The pointer stays good while further statements are added, because unordered_map does not move
  // its elements when it grows. A text that cannot be translated is not cached.
  Result<Statement*> statement_for(const Sql& sql) {
    if (auto found = statements_.find(sql.text()); found != statements_.end()) return &found->second;
    auto translated = translate_placeholders(sql.text(), PlaceholderStyle::PostgresNumbered);
    if (!translated) return std::move(translated).error();
    return &statements_.emplace(sql.text(), Statement{std::move(translated).value(), {}}).first->second;
  }

  // The types are part of the key because preparing fixes them: one text with :status bound first
  // as text and then as a NULL of no known kind is prepared twice, for {25} and {0}. The name is
  // returned as a copy, so it outlives the entry that forget_if_stale() may erase.
  Result<std::string> prepared_name(Statement& statement, const std::vector<Oid>& types) {
    for (const auto& [prepared_types, name] : statement.prepared) {
      if (prepared_types == types) return name;
    }
    // A number is not used again on this connection, even after a failed prepare, so a new name
    // cannot clash with one the server still holds.
    std::string name = "cvl_" + std::to_string(next_statement_++);
    PgResult result(PQprepare(link_.get(), name.c_str(), statement.sql.text.c_str(), static_cast<int>(types.size()),
                              types.data()),
                    &PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) return failed(result.get());
    statement.prepared.emplace_back(types, name);
    return name;
  }

  // A prepared plan whose tables changed shape under it is dropped, to be prepared afresh.
  void forget_if_stale(Statement& statement, const std::string& name, const PGresult* result) {
    const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // PostgreSQL answers 0A000 when a cached plan would now return other columns, for example
    // SELECT * after ADD COLUMN. After other failures the prepared statement is kept.
    if (state == nullptr || std::strcmp(state, "0A000") != 0) return;
    std::erase_if(statement.prepared, [&](const auto& entry) { return entry.second == name; });
    // Inside a transaction the failure has already aborted it, and the server would refuse
    // DEALLOCATE. The old plan then stays on the server until the connection closes, and the next
    // run prepares under a new name.
    if (PQtransactionStatus(link_.get()) == PQTRANS_IDLE) {
      PgResult dropped(PQexec(link_.get(), ("DEALLOCATE " + name).c_str()), &PQclear);
    }
  }

  // Each step feeds the next: translation gives the order of the names, that order arranges the
  // values, and their types select the prepared statement. The wire arrays point into `params`,
  // which must stay alive until PQexecPrepared returns.
  Result<PgResult> run(const Sql& sql, const Params& params) {
    auto statement = statement_for(sql);
    if (!statement) return std::move(statement).error();
    auto ordered = order_parameters((*statement)->sql.names, params);
    if (!ordered) return std::move(ordered).error();
    const WireParameters wire(*ordered);
    auto name = prepared_name(**statement, wire.types);
    if (!name) return std::move(name).error();
    // The final 0 asks for results as text, the form cell_value() parses.
    PgResult result(PQexecPrepared(link_.get(), name->c_str(), static_cast<int>(wire.types.size()),
                                   wire.values.data(), wire.lengths.data(), wire.formats.data(), 0),
                    &PQclear);
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      forget_if_stale(**statement, *name, result.get());
      return failed(result.get());
    }
    return result;
  }

  PgConnection link_;
  // The keys are views of the Sql texts, not copies, so those texts must outlive the connection.
  std::unordered_map<std::string_view, Statement> statements_;
  std::uint64_t next_statement_ = 0;
  // Not set back to false: once broken, a connection stays unfit for reuse.
  bool broken_ = false;
};

}  // namespace

Result<PgConnection> pg_connect(const PostgresTarget& target, std::chrono::milliseconds lock_timeout) {
  // PostgreSQL reads a bare number here as milliseconds, so 5000 makes a statement fail after
  // waiting five seconds for a lock.
  const std::string options = "-c lock_timeout=" + std::to_string(lock_timeout.count());
  std::vector<const char*> keys{"dbname"};
  // The URL is passed as the first dbname, which libpq expands into its parts because the last
  // argument of PQconnectdbParams is 1. A later value for the same key wins, so the overrides must
  // follow it; a second dbname is taken as a plain name.
  std::vector<const char*> values{target.server_url.c_str()};
  const auto add = [&](const char* key, const std::optional<std::string>& value) {
    if (!value) return;
    keys.push_back(key);
    values.push_back(value->c_str());
  };
  add("dbname", target.database);
  add("user", target.user);
  add("password", target.password);
  // These come after the URL and so win over its own settings. UTF8 matches the check
  // order_parameters() makes on text values.
  for (const auto& [key, value] : {std::pair{"client_encoding", "UTF8"},
                                   std::pair{"application_name", "corvandel"},
                                   std::pair{"connect_timeout", "10"},
                                   std::pair{"options", options.c_str()}}) {
    keys.push_back(key);
    values.push_back(value);
  }
  // libpq finds the end of the arrays by the null key.
  keys.push_back(nullptr);
  values.push_back(nullptr);
  PgConnection link(PQconnectdbParams(keys.data(), values.data(), 1), &PQfinish);
  // Null means that libpq could not allocate the object. Other failures still give an object,
  // whose status and message have to be read.
  if (!link) return Error{"cannot connect to PostgreSQL: out of memory"};
  if (PQstatus(link.get()) != CONNECTION_OK) {
    std::string message = PQerrorMessage(link.get());
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return Error{"cannot connect to PostgreSQL: " + message};
  }
  // By default libpq prints server notices to stderr.
  PQsetNoticeProcessor(link.get(), &ignore_notice, nullptr);
  return link;
}

std::string pg_failure(PGconn* connection, const PGresult* result) {
  const char* primary = result != nullptr ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  // A null result, as after running out of memory or failing to send, has no fields of its own, so
  // the connection's message is used. That message ends in a newline, trimmed below.
  std::string message = primary != nullptr ? primary : PQerrorMessage(connection);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  return message.empty() ? "the PostgreSQL server reported an unknown failure" : message;
}

bool pg_failed_with(const PGresult* result, const char* sqlstate) {
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  return state != nullptr && std::strcmp(state, sqlstate) == 0;
}

Status pg_command(PGconn* connection, const std::string& command) {
  PgResult result(PQexec(connection, command.c_str()), &PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  // A script of blanks and comments gives PGRES_EMPTY_QUERY and counts as done.
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) {
    return ok_status();
  }
  return Error{pg_failure(connection, result.get())};
}

Result<Db> open_postgres(const PostgresTarget& target, const PostgresSettings& settings) {
  // Reports an unreachable server or a refused login at once. This connection is not given to the
  // pool and closes on return.
  auto first = pg_connect(target, settings.lock_timeout);
  if (!first) return std::move(first).error();
  const auto lock_timeout = settings.lock_timeout;
  auto pool = ConnectionPool::create(
      [target, lock_timeout]() -> Result<std::unique_ptr<Connection>> {
        // The lambda works on its own copy of the target, since the pool may call it after the
        // caller's target is gone.
        auto link = pg_connect(target, lock_timeout);
        if (!link) return std::move(link).error();
        return std::unique_ptr<Connection>(new PostgresConnection(std::move(link).value()));
      },
      settings.pool);
  return Db(Backend::Postgres, std::move(pool));
}

}  // namespace cvl::service::db
