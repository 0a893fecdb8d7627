// What only SQLite needs: writers that wait instead of failing with SQLITE_BUSY, no self-deadlock,
// and private files in write-ahead-log mode.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

#include "support/test_storage.hpp"

namespace cvl::service::db {
namespace {

using namespace std::chrono_literals;
using testing::BackendTest;

constexpr Sql kCreateNotes = "CREATE TABLE notes (id TEXT PRIMARY KEY)";
constexpr Sql kInsertNote = "INSERT INTO notes (id) VALUES (:id)";
constexpr Sql kCountNotes = "SELECT COUNT(*) FROM notes";

class SqliteDbTest : public BackendTest {};

// The struct starts zeroed, so a path that cannot be read gives 0 and fails a comparison with 0600
// or 0700.
unsigned permissions(const std::filesystem::path& path) {
  struct stat info {};
  ::stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST_P(SqliteDbTest, WriterWaitsForAnotherProcessInsteadOfFailingBusy) {
  const auto file = folder_->path() / "shared.sqlite3";
  auto db = open_sqlite(file, FileMode::CreateIfMissing);
  ASSERT_TRUE(db.ok()) << db.error().message;
  CVL_ASSERT_OK(db->execute(kCreateNotes));

  // Another process: its own connection, outside this process's write lock.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  // BEGIN IMMEDIATE takes the file's write lock at once, and the open transaction holds it until
  // the COMMIT below.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO notes (id) VALUES ('other');",
                         nullptr, nullptr, nullptr), SQLITE_OK);
  // Runs on its own thread so that this one stays free to commit. It returns the error text, or an
  // empty string on success, for the test to check after get().
  auto writer = std::async(std::launch::async, [&] {
    auto tx = db->begin(Access::ReadWrite);
    if (!tx) return tx.error().message;
    if (auto inserted = tx->execute(kInsertNote, {{"id", "ours"}}); !inserted) return inserted.error().message;
    if (auto committed = tx->commit(); !committed) return committed.error().message;
    auto single = db->execute(kInsertNote, {{"id", "ours-single"}});
    return single ? std::string() : single.error().message;
  });
  // A writer that gave up with a busy error would have finished by now and made the future ready.
  EXPECT_EQ(writer.wait_for(300ms), std::future_status::timeout);  // waiting, not failing
  // Has to come before writer.get(), which blocks until the writer is done, and the writer is
  // waiting for this lock.
  ASSERT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(other);
  EXPECT_EQ(writer.get(), "");
  // The rows are other, ours and ours-single.
  EXPECT_EQ(db->query_int64(kCountNotes).value(), 3);
}

TEST_P(SqliteDbTest, SecondWriteOnTheSameThreadFailsInsteadOfDeadlocking) {
  Db db = bare_db();
  CVL_ASSERT_OK(db.execute(kCreateNotes));
  auto outer = db.begin(Access::ReadWrite);
  ASSERT_TRUE(outer.ok());
  const auto started = std::chrono::steady_clock::now();
  // This thread already holds the write lock through outer, so waiting for it could never succeed.
  EXPECT_FALSE(db.begin(Access::ReadWrite).ok());
  EXPECT_FALSE(db.execute(kInsertNote, {{"id", "inner"}}).ok());
  // The time limit tells an immediate refusal from one that came only after a long wait.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
  // The refused writes must leave outer usable, and its commit must release the lock so that a
  // plain write works again. That leaves two rows, outer and after, without inner.
  CVL_ASSERT_OK(outer->execute(kInsertNote, {{"id", "outer"}}));
  CVL_ASSERT_OK(outer->commit());
  CVL_ASSERT_OK(db.execute(kInsertNote, {{"id", "after"}}));
  EXPECT_EQ(db.query_int64(kCountNotes).value(), 2);
}

TEST_P(SqliteDbTest, FilesArePrivateWalWithForeignKeys) {
  // Called for its effect: opening the store creates the data folder and control.sqlite3.
  store();
  CVL_ASSERT_OK(store().create_database(testing::code("acme")));
  const auto data = folder_->path() / "data";
  EXPECT_EQ(permissions(data), 0700U);
  EXPECT_EQ(permissions(data / "control.sqlite3"), 0600U);
  EXPECT_EQ(permissions(data / "tenants"), 0700U);
  EXPECT_EQ(permissions(data / "tenants" / "acme.sqlite3"), 0600U);
  auto tenant = store().open(testing::code("acme"));
  ASSERT_TRUE(tenant.ok()) << tenant.error().message;
  // Asked through the store's own connection, because SQLite keeps foreign_keys per connection and
  // not in the file.
  EXPECT_EQ((*tenant)->query_one("PRAGMA journal_mode")->text("journal_mode"), "wal");
  EXPECT_EQ((*tenant)->query_one("PRAGMA foreign_keys")->int64("foreign_keys"), 1);
  EXPECT_EQ(store().location(testing::code("acme")), "tenants/acme.sqlite3");
}

CVL_SQLITE_ONLY(SqliteDbTest);

}  // namespace
}  // namespace cvl::service::db
