// The backend seam: one open connection to one database, used by one thread at a time, and the
// pool that lends connections out. sqlite_connection.cpp and postgres_connection.cpp implement
// it; nothing outside src/db/ sees a Connection (the rest of the service uses Db).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "db/row.hpp"
#include "db/sql.hpp"
#include "cvl/result.hpp"

namespace cvl::service::db {

enum class Backend { Sqlite, Postgres };

std::string_view backend_name(Backend backend);  // "sqlite", "postgres"

enum class Access { ReadOnly, ReadWrite };

class Connection {
 public:
  virtual ~Connection() = default;

  // Outside a transaction each statement commits on its own; a writing one still takes the
  // database's write lock first (SQLite), so it never meets SQLITE_BUSY half-way.
  virtual Result<Rows> query(const Sql& sql, const Params& params) = 0;
  virtual Result<std::int64_t> execute(const Sql& sql, const Params& params) = 0;  // rows changed

  virtual Status begin(Access access) = 0;
  // A write transaction whose commit may be shared with other grouped ones (see Db::begin_grouped).
  virtual Status begin_grouped() { return begin(Access::ReadWrite); }
  virtual Status commit() = 0;
  // Ends the transaction. When even that fails the connection reports itself not reusable.
  virtual void rollback() = 0;

  // Several statements without parameters, for migration files only.
  virtual Status execute_script(std::string_view script) = 0;

  // False once the link broke or a transaction could not be ended: the pool drops it.
  virtual bool reusable() const = 0;
};

struct PoolSettings {
  std::size_t max_connections = 8;
  std::chrono::milliseconds acquire_timeout{5000};
};

class ConnectionPool;

// A borrowed connection; goes back to its pool (or is closed, when no longer reusable) when the
// lease ends. Keeps the pool alive.
class Lease {
 public:
  Lease(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<Connection> connection);
  Lease(Lease&&) noexcept = default;
  Lease& operator=(Lease&&) noexcept = delete;
  ~Lease();

  Connection& operator*() const { return *connection_; }
  Connection* operator->() const { return connection_.get(); }

 private:
  std::shared_ptr<ConnectionPool> pool_;
  std::unique_ptr<Connection> connection_;
};

class ConnectionPool : public std::enable_shared_from_this<ConnectionPool> {
 public:
  using Factory = std::function<Result<std::unique_ptr<Connection>>()>;

  // `on_retire`, when given, runs as retire() does (the backend closes what it keeps beside the pool).
  static std::shared_ptr<ConnectionPool> create(Factory factory, PoolSettings settings,
                                                std::function<void()> on_retire = {});

  // An idle connection, a new one while fewer than max_connections are open, or else waits up to
  // acquire_timeout for one to come back.
  Result<Lease> acquire();

  // Before the database goes away: closes the idle connections now and each lent one when it
  // comes back. Later leases still work but are not kept.
  void retire();

 private:
  friend class Lease;
  ConnectionPool(Factory factory, PoolSettings settings, std::function<void()> on_retire);
  void give_back(std::unique_ptr<Connection> connection);

  Factory factory_;
  PoolSettings settings_;
  std::function<void()> on_retire_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<Connection>> idle_;
  std::size_t open_ = 0;
  bool retiring_ = false;
};

}  // namespace cvl::service::db
