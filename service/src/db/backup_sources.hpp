// What a tenant backup reads and writes below the tenant store: a consistent copy of a live
// SQLite file, a check of a copied file, and the environment the PostgreSQL client programs
// (pg_dump, pg_restore) need to reach one database of the server.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "cvl/result.hpp"

namespace cvl::service::db {

// Copies `source` to `target` (created 0600, replaced when there) through SQLite's online backup
// API in one step: every page is read inside one read transaction, so the copy is the database
// as of one commit while other processes go on writing (write-ahead log).
Status sqlite_snapshot(const std::filesystem::path& source, const std::filesystem::path& target,
                       std::chrono::milliseconds busy_timeout = std::chrono::milliseconds{10000});

// PRAGMA integrity_check of a database file that no one else has open.
Status sqlite_integrity_check(const std::filesystem::path& file);

// PG* variables for `database` on the server of `server_url`: the password travels in
// PGPASSWORD, never on a command line another user could read.
Result<std::vector<std::pair<std::string, std::string>>> postgres_client_environment(
    const std::string& server_url, const std::string& database);

}  // namespace cvl::service::db
