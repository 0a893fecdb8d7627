/*
 * Brings a database up to the given list of migrations, one transaction for each. Every pass of
 * the loop in apply takes the lock, reads what is recorded, lets next_pending compare that with
 * the list, then runs one script and records it before committing. The pass that finds nothing
 * pending ends the loop and returns the count.
 */
#include "db/migrations.hpp"

#include <sodium.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <map>

#include "db/ids.hpp"

namespace cvl::service::db {
namespace {

// The lock belongs to the transaction: PostgreSQL frees it at commit or rollback, so each pass of
// the loop must take it again.
constexpr Sql kLockMigrations = "SELECT pg_advisory_xact_lock(7301240601) AS locked";
constexpr Sql kCreateSchemaMigrations =
    "CREATE TABLE IF NOT EXISTS schema_migrations ("
    " version BIGINT PRIMARY KEY,"
    " name TEXT NOT NULL,"
    " checksum TEXT NOT NULL,"
    " applied_at TEXT NOT NULL)";
constexpr Sql kAppliedMigrations =
    "SELECT version, name, checksum FROM schema_migrations ORDER BY version";
constexpr Sql kRecordMigration =
    "INSERT INTO schema_migrations (version, name, checksum, applied_at)"
    " VALUES (:version, :name, :checksum, :applied_at)";

std::string checksum_of(std::string_view text) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()), text.size());
  std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return hex.data();
}

std::string label_of(const Migration& migration) {
  // Pads to four digits: version 12 named "init" reads 0012_init.
  std::array<char, 16> number{};
  std::snprintf(number.data(), number.size(), "%04lld", static_cast<long long>(migration.version));
  return std::string(number.data()) + "_" + std::string(migration.name);
}

Status check_order(std::span<const Migration> migrations) {
  // Starting from 0 makes 1 the lowest version allowed. Versions may skip numbers but must rise:
  // 1, 2, 2 fails at the second 2.
  std::int64_t previous = 0;
  for (const Migration& migration : migrations) {
    if (migration.version <= previous) {
      return Error{"migration " + label_of(migration) + " is out of order"};
    }
    previous = migration.version;
  }
  return ok_status();
}

// Compares what the database recorded with what this build knows; returns the first migration
// still to run, or nullptr when none is left.
Result<const Migration*> next_pending(const Rows& applied, std::span<const Migration> migrations) {
  // The map points into the rows of the applied result, which must stay alive and unchanged while
  // it is used.
  std::map<std::int64_t, const Row*> recorded;
  for (const Row& row : applied) recorded.emplace(row.int64("version"), &row);
  const Migration* pending = nullptr;
  for (const Migration& migration : migrations) {
    const auto found = recorded.find(migration.version);
    if (found == recorded.end()) {
      // The scan goes on after the first gap, so later migrations still have their checksums
      // compared. With 1 and 3 recorded and 1, 2, 3 in the list, 2 is pending and 3 is still
      // checked.
      if (pending == nullptr) pending = &migration;
      continue;
    }
    if (found->second->text("checksum") != checksum_of(migration.sql)) {
      return Error{"migration " + label_of(migration) +
                   " was changed after it was applied; add a new migration instead"};
    }
    recorded.erase(found);
  }
  // Matched versions were erased above, so what remains is unknown to the list; the message names
  // the lowest.
  if (!recorded.empty()) {
    return Error{"the database has migration " + std::to_string(recorded.begin()->first) +
                 ", which this build does not know: it belongs to a newer version of the service"};
  }
  return pending;
}

}  // namespace

Result<int> Migrator::apply(Db& db, std::span<const Migration> migrations) {
  if (sodium_init() < 0) return Error{"the cryptography library could not start"};
  if (auto ordered = check_order(migrations); !ordered) return std::move(ordered).error();
  for (int applied_now = 0;; ++applied_now) {
    auto tx = db.begin(Access::ReadWrite);
    if (!tx) return prefixed("migrations: ", tx.error());
    if (db.backend() == Backend::Postgres) {
      // The lock comes before the table is created or read. Otherwise two processes could see the
      // same migration as pending and both run it.
      if (auto locked = tx->query(kLockMigrations); !locked) return prefixed("migrations: ", locked.error());
    }
    if (auto created = tx->execute(kCreateSchemaMigrations); !created) {
      return prefixed("migrations: ", created.error());
    }
    auto applied = tx->query(kAppliedMigrations);
    if (!applied) return prefixed("migrations: ", applied.error());
    auto pending = next_pending(*applied, migrations);
    if (!pending) return std::move(pending).error();
    if (*pending == nullptr) return applied_now;
    const Migration& migration = **pending;
    const std::string label = label_of(migration);
    if (auto ran = tx->execute_script(ScriptKey(), migration.sql); !ran) {
      return prefixed("migration " + label + " failed: ", ran.error());
    }
    auto recorded = tx->execute(kRecordMigration,
                                {{"version", migration.version},
                                 {"name", migration.name},
                                 {"checksum", checksum_of(migration.sql)},
                                 {"applied_at", timestamp_utc(std::chrono::system_clock::now())}});
    if (!recorded) return prefixed("migration " + label + " failed: ", recorded.error());
    // The script and its record become permanent together here. The next pass reads the table
    // afresh, so it also sees what another process applied meanwhile.
    if (auto committed = tx->commit(); !committed) {
      return prefixed("migration " + label + " failed: ", committed.error());
    }
  }
}

}  // namespace cvl::service::db
