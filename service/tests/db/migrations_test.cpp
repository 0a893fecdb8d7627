// Migrations on both backends: applied once, in order, each whole or not at all.
#include <gtest/gtest.h>

#include <thread>

#include "db/migrations.hpp"
#include "support/test_storage.hpp"

namespace cvl::service::db {
namespace {

using testing::BackendTest;

// Runs small and embedded lists of migrations through Migrator::apply on bare databases, then
// compares the count it answers with the rows in schema_migrations and the tables that exist. The
// small lists share version numbers, so one can stand in for another as a corrected, edited or
// older build would. Most of the tests run on both backends; the check of the real tables reads
// SQLite's own catalogue and runs there alone.
constexpr Sql kRecorded = "SELECT version, name FROM schema_migrations ORDER BY version";

const Migration kCreateA{1, "a", "CREATE TABLE a (id TEXT PRIMARY KEY);"};
// The inserted row shows later that the second statement of the script ran too, not just the
// first.
const Migration kCreateB{2, "b", "CREATE TABLE b (id TEXT PRIMARY KEY);\n"
                                 "INSERT INTO b (id) VALUES ('kept');"};
// Has the version and name of kCreateB, so that one can take its place after the failure. Two
// statements succeed before the third fails, which gives the rollback both a table and a row to
// undo.
const Migration kBrokenB{2, "b", "CREATE TABLE b (id TEXT PRIMARY KEY);\n"
                                 "INSERT INTO a (id) VALUES ('half-way');\n"
                                 "INSERT INTO no_such_table (id) VALUES ('x');"};

class MigrationsTest : public BackendTest {};

// A failed query answers an empty list, just like a database with nothing recorded; callers
// compare with the versions they expect.
std::vector<std::int64_t> recorded_versions(Db& db) {
  std::vector<std::int64_t> versions;
  auto rows = db.query(kRecorded);
  if (rows.ok()) {
    for (const Row& row : *rows) versions.push_back(row.int64("version"));
  }
  return versions;
}

TEST_P(MigrationsTest, EmbeddedMigrationsApplyOnceInOrderAndAreRecorded) {
  for (const Schema schema : {Schema::Control, Schema::Tenant}) {
    Db db = bare_db();
    const auto migrations = embedded_migrations(schema);
    auto applied = Migrator::apply(db, migrations);
    ASSERT_TRUE(applied.ok()) << applied.error().message;
    // The answer counts the migrations run by this call, not those recorded in total, which is why
    // the second call below gives 0.
    EXPECT_EQ(*applied, static_cast<int>(migrations.size()));
    auto rows = db.query(kRecorded);
    ASSERT_TRUE(rows.ok());
    // An ASSERT, because the loop indexes the rows by the position of the migrations.
    ASSERT_EQ(rows->size(), migrations.size());
    for (std::size_t i = 0; i < migrations.size(); ++i) {
      EXPECT_EQ((*rows)[i].int64("version"), migrations[i].version);
      EXPECT_EQ((*rows)[i].text("name"), migrations[i].name);
    }
    auto again = Migrator::apply(db, migrations);
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_EQ(*again, 0);
  }
}

TEST_P(MigrationsTest, FailingMigrationLeavesNothingBehind) {
  Db db = bare_db();
  const Migration broken[] = {kCreateA, kBrokenB};
  auto failed = Migrator::apply(db, broken);
  ASSERT_FALSE(failed.ok());
  // The message names the migration by its version padded to four digits and its name: 2 and "b"
  // give 0002_b.
  EXPECT_NE(failed.error().message.find("0002_b"), std::string::npos) << failed.error().message;
  // Each migration commits on its own, so the first one stays although the second failed.
  EXPECT_EQ(recorded_versions(db), std::vector<std::int64_t>{1});
  EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM a").value(), 0);  // its INSERT went too
  EXPECT_FALSE(db.query("SELECT id FROM b").ok());

  // Version 2 was not recorded by the failed run, so its corrected script counts as new and not as
  // edited; only that one runs.
  const Migration fixed[] = {kCreateA, kCreateB};
  auto resumed = Migrator::apply(db, fixed);
  ASSERT_TRUE(resumed.ok()) << resumed.error().message;
  EXPECT_EQ(*resumed, 1);
  EXPECT_EQ(db.query_one("SELECT id FROM b")->text("id"), "kept");
}

TEST_P(MigrationsTest, EditedOrUnknownMigrationStopsTheRun) {
  Db db = bare_db();
  const Migration first[] = {kCreateA, kCreateB};
  CVL_ASSERT_OK(Migrator::apply(db, first));

  // Same version and name as the one applied, so the difference lies in the SQL text alone.
  const Migration edited_b{2, "b", "CREATE TABLE b (id TEXT PRIMARY KEY, extra TEXT);"};
  const Migration edited[] = {kCreateA, edited_b};
  auto changed = Migrator::apply(db, edited);
  ASSERT_FALSE(changed.ok());
  EXPECT_NE(changed.error().message.find("changed"), std::string::npos) << changed.error().message;

  // The database has version 2 recorded while this list ends at 1, as when an older program opens
  // an upgraded database.
  const Migration older_build[] = {kCreateA};
  auto newer = Migrator::apply(db, older_build);
  ASSERT_FALSE(newer.ok());
  EXPECT_NE(newer.error().message.find("newer"), std::string::npos) << newer.error().message;

  const Migration out_of_order[] = {kCreateB, kCreateA};
  EXPECT_FALSE(Migrator::apply(db, out_of_order).ok());
}

TEST_P(MigrationsTest, ProcessesMigratingTogetherApplyEachMigrationOnce) {
  // Two stores over one storage, as two service processes starting at once: each Db has its own
  // pool and (on SQLite) competes through the file itself.
  Db first = bare_db();
  const Migration both[] = {kCreateA, kCreateB};
  // Each thread writes only its own result, and both are read after the join, so they need no
  // lock.
  Result<int> applied_by_first = 0;
  Result<int> applied_by_second = 0;
  // Opens the database that bare_db just created, so the name has to match the one the fixture
  // gives its first bare database.
  Result<Db> second = backend() == Backend::Sqlite
                          ? open_sqlite(folder_->path() / (prefix_ + "_bare1.sqlite3"), FileMode::OpenExisting)
                          : open_postgres(PostgresTarget{*testing::postgres_url(), prefix_ + "_bare1", {}, {}});
  ASSERT_TRUE(second.ok()) << second.error().message;
  std::thread other([&] { applied_by_second = Migrator::apply(*second, both); });
  applied_by_first = Migrator::apply(first, both);
  other.join();
  ASSERT_TRUE(applied_by_first.ok()) << applied_by_first.error().message;
  ASSERT_TRUE(applied_by_second.ok()) << applied_by_second.error().message;
  // How the two share the work is left to timing: 2 and 0, 1 and 1 or 0 and 2 are all right, but a
  // migration run twice or skipped changes the sum.
  EXPECT_EQ(*applied_by_first + *applied_by_second, 2);
  EXPECT_EQ(recorded_versions(first), (std::vector<std::int64_t>{1, 2}));
}

CVL_BOTH_BACKENDS(MigrationsTest);

// The schema's own rule, checked on the real tables: every record table carries `version`.
class SqliteSchemaTest : public BackendTest {};

TEST_P(SqliteSchemaTest, EveryRecordTableHasAVersionColumn) {
  // Links, write-once children of a record, derived indexes and the append-only audit trail: never
  // updated on their own.
  const std::set<std::string> link_tables = {"role_permissions", "user_roles", "user_branches",
                                             "user_warehouses", "used_refresh_tokens",
                                             "schema_migrations", "product_barcodes", "voucher_lines",
                                             "product_search_pieces", "product_search_gram_counts", "product_search_numbers",
                                             "product_search_number_next", "pricing_masters_stamp",
                                             "document_keys", "audit_events"};
  for (const Schema schema : {Schema::Control, Schema::Tenant}) {
    Db db = bare_db();
    CVL_ASSERT_OK(Migrator::apply(db, embedded_migrations(schema)));
    auto tables = db.query("SELECT name FROM sqlite_master WHERE type = 'table'");
    ASSERT_TRUE(tables.ok());
    for (const Row& table : *tables) {
      // A new table without the column fails this test until it gets one or is listed above.
      if (link_tables.contains(table.text("name"))) continue;
      auto version = db.query_optional(
          "SELECT \"notnull\" AS required, dflt_value AS fallback FROM pragma_table_info(:table)"
          " WHERE name = 'version' AND type = 'INTEGER'",
          {{"table", table.text("name")}});
      ASSERT_TRUE(version.ok()) << version.error().message;
      ASSERT_TRUE(version->has_value()) << table.text("name") << " has no version INTEGER column";
      EXPECT_EQ((*version)->int64("required"), 1) << table.text("name");
      // SQLite reports a default as the text of its expression, hence the comparison with "1" and
      // not a number.
      EXPECT_EQ((*version)->text("fallback"), "1") << table.text("name");
    }
  }
}

CVL_SQLITE_ONLY(SqliteSchemaTest);

}  // namespace
}  // namespace cvl::service::db
