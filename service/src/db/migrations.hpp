// Numbered schema migrations: service/migrations/control/NNNN_name.sql for the control database
// and service/migrations/tenant/NNNN_name.sql for each tenant's, built into the binary. The
// control set runs when the service opens its storage; the tenant set at the MIGRATE step of
// provisioning, and for an existing tenant when this process first opens it (so a new build
// brings every tenant up to date as it is used, and a start never walks through all tenants).
//
// The same file runs on SQLite and PostgreSQL, so migrations keep to the common subset:
// - Types: TEXT, BIGINT (every integer: amounts in paise, quantities, counters), INTEGER only for
//   `version` and 0/1 flags (with a CHECK), BYTEA for bytes. No BOOLEAN, REAL, SERIAL,
//   AUTOINCREMENT, TIMESTAMP or JSON types.
// - Ids: `id TEXT PRIMARY KEY` holding db::new_id(); foreign keys as TEXT REFERENCES.
// - Moments and dates as TEXT (db::timestamp_utc, "YYYY-MM-DD"), set by the service, not by
//   DEFAULT CURRENT_TIMESTAMP (whose form differs between the two).
// - Every record table has `version INTEGER NOT NULL DEFAULT 1`.
// - Constraints and indexes: PRIMARY KEY, UNIQUE, REFERENCES, CHECK, CREATE [UNIQUE] INDEX,
//   partial indexes with a simple WHERE. ALTER TABLE only to ADD COLUMN (SQLite cannot do more:
//   rebuild the table in a later migration instead).
// - No statements that cannot run in a transaction (VACUUM, CREATE INDEX CONCURRENTLY), no
//   dollar quoting, no backend-specific functions.
//
// Each migration runs in its own transaction together with its row in schema_migrations
// (version, name, checksum, applied_at), so a failing migration leaves nothing behind. The
// checksum is of the file's text: an applied migration that was edited afterwards, or a database
// that knows migrations this build does not, stops the start with an error.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "db/db.hpp"

namespace cvl::service::db {

struct Migration {
  std::int64_t version;
  std::string_view name;
  std::string_view sql;
};

enum class Schema { Control, Tenant };

// The migrations built into this binary, in order.
std::span<const Migration> embedded_migrations(Schema schema);

class Migrator {
 public:
  // Applies each migration not yet recorded, in order; returns how many ran. Safe to run from
  // several processes at once.
  static Result<int> apply(Db& db, std::span<const Migration> migrations);
};

}  // namespace cvl::service::db
