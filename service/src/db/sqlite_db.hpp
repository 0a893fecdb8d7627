// SQLite backend: one file per database, in WAL mode (readers never wait for the writer),
// foreign keys on, synchronous=FULL (a committed posting survives a power cut), a busy timeout
// for other processes and an in-process lock that lets one write transaction run at a time.
// Files are created readable by their owner only.
#pragma once

#include <chrono>
#include <filesystem>

#include "db/db.hpp"

namespace cvl::service::db {

struct SqliteSettings {
  std::chrono::milliseconds busy_timeout{5000};
  PoolSettings pool;
};

enum class FileMode { OpenExisting, CreateIfMissing };

// Opens a database file and checks that a connection works. A missing file with
// FileMode::OpenExisting is a NotFound error.
Result<Db> open_sqlite(const std::filesystem::path& file, FileMode mode,
                       const SqliteSettings& settings = {});

}  // namespace cvl::service::db
