/*
 * Runs SQL either as single statements or inside a transaction, on connections lent by the pool.
 * Db borrows one for each call, while a Transaction keeps its lease until commit, rollback or
 * destruction. After a failed statement a Transaction is Spoiled and refuses further work, and its
 * destructor rolls back what was not committed. The Executor helpers build on query and narrow its
 * rows to one row, an optional row or an integer.
 */
#include "db/db.hpp"

namespace cvl::service::db {

Result<Row> Executor::query_one(const Sql& sql, const Params& params) {
  auto rows = query(sql, params);
  if (!rows) return std::move(rows).error();
  // NotFound lets callers tell a missing row from a failed statement.
  if (rows->empty()) return Error{"no row matches", ErrorKind::NotFound};
  if (rows->size() > 1) return Error{"the statement returned more than one row"};
  return std::move(rows->front());
}

Result<std::optional<Row>> Executor::query_optional(const Sql& sql, const Params& params) {
  auto rows = query(sql, params);
  if (!rows) return std::move(rows).error();
  if (rows->empty()) return std::optional<Row>();
  if (rows->size() > 1) return Error{"the statement returned more than one row"};
  return std::optional<Row>(std::move(rows->front()));
}

Result<std::int64_t> Executor::query_int64(const Sql& sql, const Params& params) {
  auto row = query_one(sql, params);
  if (!row) return std::move(row).error();
  // Only the first column is read, and a value of another type is refused, not converted, so a sum
  // may need a cast in the SQL.
  if (row->size() == 0 || row->at(0).type() != ValueType::Int64) {
    return Error{"the statement's first column is not an integer"};
  }
  return row->at(0).as_int64();
}

Db::Db(Backend backend, std::shared_ptr<ConnectionPool> pool)
    : backend_(backend), pool_(std::move(pool)) {}

Result<Transaction> Db::begin(Access access) {
  auto lease = pool_->acquire();
  if (!lease) return std::move(lease).error();
  // If this fails, the lease ends with the function and the connection goes back to the pool.
  if (auto begun = (*lease)->begin(access); !begun) return std::move(begun).error();
  return Transaction(backend_, std::move(lease).value(), access);
}

Result<Transaction> Db::begin_grouped() {
  auto lease = pool_->acquire();
  if (!lease) return std::move(lease).error();
  if (auto begun = (*lease)->begin_grouped(); !begun) return std::move(begun).error();
  return Transaction(backend_, std::move(lease).value(), Access::ReadWrite);
}

Result<Rows> Db::query_impl(const Sql& sql, const Params& params) {
  auto lease = pool_->acquire();
  if (!lease) return std::move(lease).error();
  return (*lease)->query(sql, params);
}

Result<std::int64_t> Db::execute_impl(const Sql& sql, const Params& params) {
  auto lease = pool_->acquire();
  if (!lease) return std::move(lease).error();
  return (*lease)->execute(sql, params);
}

Transaction::Transaction(Backend backend, Lease lease, Access access)
    : backend_(backend), lease_(std::move(lease)), access_(access) {}

Transaction::Transaction(Transaction&& other) noexcept
    : backend_(other.backend_),
      lease_(std::move(other.lease_)),
      access_(other.access_),
      state_(other.state_) {
  // Moving from an optional leaves it engaged, so it is emptied by hand; the old object's
  // destructor then finds nothing to roll back.
  other.lease_.reset();
  other.state_ = State::Ended;
}

Transaction::~Transaction() { rollback(); }

Status Transaction::usable() const {
  if (state_ == State::Spoiled) {
    return Error{"the transaction failed earlier and can only be rolled back"};
  }
  if (state_ == State::Ended) return Error{"the transaction has ended"};
  return ok_status();
}

template <class T>
Result<T> Transaction::track(Result<T> result) {
  // One failure blocks all later statements and the commit, so a caller that ignores it cannot
  // commit the part that succeeded.
  if (!result) state_ = State::Spoiled;
  return result;
}

Result<Rows> Transaction::query_impl(const Sql& sql, const Params& params) {
  if (auto status = usable(); !status) return std::move(status).error();
  return track((*lease_)->query(sql, params));
}

Result<std::int64_t> Transaction::execute_impl(const Sql& sql, const Params& params) {
  if (auto status = usable(); !status) return std::move(status).error();
  return track((*lease_)->execute(sql, params));
}

Status Transaction::execute_script(ScriptKey /*key*/, std::string_view script) {
  if (auto status = usable(); !status) return status;
  return track((*lease_)->execute_script(script));
}

Status Transaction::commit() {
  // A spoiled transaction is rolled back at once, so its connection does not stay lent until the
  // destructor runs.
  if (auto status = usable(); !status) {
    rollback();
    return status;
  }
  Status committed = (*lease_)->commit();
  // The connection must leave its transaction before lease_.reset() hands it back for reuse.
  if (!committed) {
    (*lease_)->rollback();
  }
  state_ = State::Ended;
  lease_.reset();
  return committed;
}

void Transaction::rollback() {
  // No lease means already finished or moved from, so repeated calls, and the destructor after a
  // commit, do nothing.
  if (!lease_) return;
  if (state_ != State::Ended) (*lease_)->rollback();
  state_ = State::Ended;
  lease_.reset();
}

}  // namespace cvl::service::db
