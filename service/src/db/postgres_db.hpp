// PostgreSQL backend (libpq): pooled connections to one database, statements sent with
// PQexecParams (parameters never spliced into the text), results read as text and typed from the
// column type (integers, numeric without fraction and booleans read as int64; bytea as bytes).
// Each connection waits at most lock_timeout for a row lock, like SQLite's busy timeout.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "db/db.hpp"

namespace cvl::service::db {

// Where to connect. The server URL (`postgresql://user@host:port/database?…`) comes from the
// service's --postgres setting; the other fields override parts of it, e.g. to reach a tenant's
// database as the tenant's own role.
struct PostgresTarget {
  std::string server_url;
  std::optional<std::string> database;
  std::optional<std::string> user;
  std::optional<std::string> password;  // never logged, never put in a message
};

struct PostgresSettings {
  PoolSettings pool;
  std::chrono::milliseconds lock_timeout{5000};
};

// Connects once to check the target, then hands out a pooled Db.
Result<Db> open_postgres(const PostgresTarget& target, const PostgresSettings& settings = {});

}  // namespace cvl::service::db
