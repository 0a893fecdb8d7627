/*
 * Lends out database connections up to a limit and takes them back when a Lease ends. acquire
 * reuses an idle connection or opens one, and give_back either keeps it or closes it. The mutex
 * guards idle_, open_ and retiring_, where open_ counts idle and lent connections together,
 * including one still being opened.
 */
#include "db/connection.hpp"

namespace cvl::service::db {

std::string_view backend_name(Backend backend) {
  return backend == Backend::Sqlite ? "sqlite" : "postgres";
}

Lease::Lease(std::shared_ptr<ConnectionPool> pool, std::unique_ptr<Connection> connection)
    : pool_(std::move(pool)), connection_(std::move(connection)) {}

// A moved-from lease holds null pointers and gives nothing back.
Lease::~Lease() {
  if (pool_ && connection_) pool_->give_back(std::move(connection_));
}

std::shared_ptr<ConnectionPool> ConnectionPool::create(Factory factory, PoolSettings settings,
                                                       std::function<void()> on_retire) {
  return std::shared_ptr<ConnectionPool>(new ConnectionPool(std::move(factory), settings, std::move(on_retire)));
}

ConnectionPool::ConnectionPool(Factory factory, PoolSettings settings, std::function<void()> on_retire)
    : factory_(std::move(factory)), settings_(settings), on_retire_(std::move(on_retire)) {
  // With a limit of 0 every acquire would wait and time out.
  if (settings_.max_connections == 0) settings_.max_connections = 1;
}

Result<Lease> ConnectionPool::acquire() {
  std::unique_lock lock(mutex_);
  const bool available = returned_.wait_for(lock, settings_.acquire_timeout, [&] {
    return !idle_.empty() || open_ < settings_.max_connections;
  });
  if (!available) return Error{"the database is busy: no connection became free in time"};
  if (!idle_.empty()) {
    std::unique_ptr<Connection> connection = std::move(idle_.back());
    idle_.pop_back();
    return Lease(shared_from_this(), std::move(connection));
  }
  ++open_;  // reserve the slot, then connect without holding the lock
  lock.unlock();
  auto connection = factory_();
  if (!connection) {
    // The reserved slot is freed again and a waiter woken, else each failed connect would shrink
    // the pool for good.
    lock.lock();
    --open_;
    returned_.notify_one();
    return std::move(connection).error();
  }
  return Lease(shared_from_this(), std::move(connection).value());
}

void ConnectionPool::retire() {
  std::vector<std::unique_ptr<Connection>> closing;
  {
    std::lock_guard lock(mutex_);
    closing.swap(idle_);
    open_ -= closing.size();
    retiring_ = true;
  }
  returned_.notify_all();
  if (on_retire_) on_retire_();
}

void ConnectionPool::give_back(std::unique_ptr<Connection> connection) {
  // Declared outside the block so that a dropped connection is closed after the mutex is released.
  std::unique_ptr<Connection> closing;
  {
    std::lock_guard lock(mutex_);
    if (connection->reusable() && !retiring_) {
      idle_.push_back(std::move(connection));
    } else {
      closing = std::move(connection);
      --open_;
    }
  }
  returned_.notify_one();
}

}  // namespace cvl::service::db
