// libpq plumbing shared by the PostgreSQL Db and the tenant store's server-level statements.
// Internal to src/db/.
#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <memory>
#include <string>

#include "db/postgres_db.hpp"

namespace cvl::service::db {

using PgConnection = std::unique_ptr<PGconn, decltype(&PQfinish)>;
using PgResult = std::unique_ptr<PGresult, decltype(&PQclear)>;

Result<PgConnection> pg_connect(const PostgresTarget& target, std::chrono::milliseconds lock_timeout);

// The server's primary message for a failed result (no DETAIL: it may quote row values), else
// the connection's message.
std::string pg_failure(PGconn* connection, const PGresult* result);

// True when the result failed with this SQLSTATE (e.g. "42P04": the database already exists).
bool pg_failed_with(const PGresult* result, const char* sqlstate);

// Runs a command without parameters (server-level DDL). The caller has quoted every name.
Status pg_command(PGconn* connection, const std::string& command);

}  // namespace cvl::service::db
