// The storage interface the service uses: a Db is one database (the control database or one
// tenant's), backed by a pool of SQLite or PostgreSQL connections. It runs statements on their
// own or inside a Transaction:
//
//   auto tx = db.begin(db::Access::ReadWrite);
//   if (!tx) return tx.error();
//   auto changed = tx->execute(kRenameBranch, {{"id", id}, {"name", name}, {"version", version}});
//   if (!changed) return changed.error();
//   if (*changed == 0) return stale_version_error();   // nothing committed: the scope rolls back
//   return tx->commit();
//
// Rules that hold on both backends:
// - A Transaction that goes out of scope without commit() rolls back.
// - After any failed statement the transaction is spoiled: later statements and commit() fail,
//   and it rolls back (PostgreSQL works this way; SQLite is made to match).
// - ReadWrite transactions on one SQLite database run one at a time (in-process lock, then BEGIN
//   IMMEDIATE, with a 5 s busy timeout against other processes), a group of grouped ones
//   (begin_grouped) counting as one; ReadOnly ones run alongside and refuse to write. A thread that holds a write transaction and asks the same database for
//   another gets an error instead of a deadlock.
// - PostgreSQL runs transactions at READ COMMITTED, so a write transaction must not decide on a
//   value it read earlier: make each write carry its own guard (`WHERE version = :version`,
//   `WHERE quantity >= :quantity`, INSERT … ON CONFLICT) and check the rows changed, or take the
//   value from UPDATE … RETURNING (a number from a series). SQLite, one writer at a time, agrees.
// - Ids come from the service (db::new_id()); use RETURNING to read values the database makes.
// - A NULL that a statement only tests (`:status IS NULL OR status = :status`) must be bound as
//   an empty std::optional<T>, so that PostgreSQL knows its type; nullptr/std::nullopt suit
//   columns being written.
// - Errors are cvl::Error: NotFound from query_one when no row matches, Other for everything else
//   (the database's own message, without PostgreSQL's DETAIL, which quotes row values; still,
//   log it, do not show it). Handle expected conflicts with ON CONFLICT and the count of changed
//   rows rather than by reading error texts.
#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <optional>
#include <string_view>

#include "db/connection.hpp"
#include "db/row.hpp"
#include "db/sql.hpp"
#include "cvl/result.hpp"

namespace cvl::service::db {

// Statements run by a Db (each on its own) or a Transaction; repositories take an Executor& so
// they work either way.
class Executor {
 public:
  Result<Rows> query(const Sql& sql, const Params& params = {}) { return query_impl(sql, params); }
  // The number of rows inserted, updated or deleted (0 for a statement that only reads).
  Result<std::int64_t> execute(const Sql& sql, const Params& params = {}) {
    return execute_impl(sql, params);
  }
  // Exactly one row: no row is a NotFound error, several rows an error.
  Result<Row> query_one(const Sql& sql, const Params& params = {});
  // At most one row.
  Result<std::optional<Row>> query_optional(const Sql& sql, const Params& params = {});
  // The first column of exactly one row, as an integer (COUNT(*), RETURNING version, …).
  Result<std::int64_t> query_int64(const Sql& sql, const Params& params = {});

 protected:
  Executor() = default;
  Executor(const Executor&) = default;
  Executor& operator=(const Executor&) = default;
  ~Executor() = default;

  virtual Result<Rows> query_impl(const Sql& sql, const Params& params) = 0;
  virtual Result<std::int64_t> execute_impl(const Sql& sql, const Params& params) = 0;
};

class Transaction;

class Db final : public Executor {
 public:
  Db(Backend backend, std::shared_ptr<ConnectionPool> pool);

  Backend backend() const { return backend_; }
  Result<Transaction> begin(Access access);
  // A write transaction for a short posting, which may share its commit with the other grouped
  // ones waiting at the same time. On SQLite the single writer runs each in its own savepoint of
  // one transaction and commits them with one fsync: commit() answers only once that commit is
  // done, and a failed commit fails every member; a member that rolls back (or fails a
  // statement) undoes only its own savepoint. PostgreSQL's commits already overlap: there it is
  // begin(Access::ReadWrite).
  Result<Transaction> begin_grouped();

  // Closes idle connections now and lent ones as they come back (before the database is dropped).
  void retire() { pool_->retire(); }

 private:
  Result<Rows> query_impl(const Sql& sql, const Params& params) override;
  Result<std::int64_t> execute_impl(const Sql& sql, const Params& params) override;

  Backend backend_;
  std::shared_ptr<ConnectionPool> pool_;
};

// Lets the migrations runner, and nothing else, run a migration file's text in a transaction.
class ScriptKey {
  friend class Migrator;
  ScriptKey() = default;
};

class Transaction final : public Executor {
 public:
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  Access access() const { return access_; }
  Backend backend() const { return backend_; }

  // Fails (and rolls back) when a statement failed earlier or the database refuses the commit.
  Status commit();
  // Ends the transaction now; harmless when it has ended already.
  void rollback();

  Status execute_script(ScriptKey key, std::string_view script);

 private:
  friend class Db;
  enum class State { Active, Spoiled, Ended };

  Transaction(Backend backend, Lease lease, Access access);
  Status usable() const;
  template <class T>
  Result<T> track(Result<T> result);

  Result<Rows> query_impl(const Sql& sql, const Params& params) override;
  Result<std::int64_t> execute_impl(const Sql& sql, const Params& params) override;

  Backend backend_;
  std::optional<Lease> lease_;
  Access access_;
  State state_ = State::Active;
};

// Runs `work` in one write transaction: begin, run, commit; a failure of `work` (or of the
// commit) leaves nothing behind, because the transaction rolls back as it goes out of scope.
// `work` takes the Transaction and answers a Result of any error type a storage error converts to.
template <class Work>
auto write_transaction(Db& db, Work&& work) -> std::invoke_result_t<Work&, Transaction&> {
  using Answer = std::invoke_result_t<Work&, Transaction&>;
  auto tx = db.begin(Access::ReadWrite);
  if (!tx) return Answer(std::move(tx).error());
  Answer answer = work(*tx);
  if (!answer) return answer;
  if (auto committed = tx->commit(); !committed) return Answer(std::move(committed).error());
  return answer;
}

}  // namespace cvl::service::db
