// What only SQLite needs: writers that wait instead of failing with SQLITE_BUSY, no self-deadlock,
// grouped writers sharing one commit, and private files in write-ahead-log mode.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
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

// Grouped writers that start while `first` holds its turn, each on its own thread; answers their
// outcomes once `first` has committed (by then they all waited in its group).
template <class Member>
std::vector<Status> join_while_open(Transaction& first, int count, Member member, Status& first_outcome) {
  std::vector<std::future<Status>> joined;
  std::atomic<int> started{0};
  for (int n = 0; n < count; ++n) {
    joined.push_back(std::async(std::launch::async, [&, n] {
      ++started;
      return member(n);
    }));
  }
  while (started < count) std::this_thread::yield();
  std::this_thread::sleep_for(100ms);  // let them reach the writer's queue
  first_outcome = first.commit();
  std::vector<Status> outcomes;
  for (auto& each : joined) outcomes.push_back(each.get());
  return outcomes;
}

constexpr Sql kCreateSeries = "CREATE TABLE series (next INTEGER NOT NULL)";
constexpr Sql kTakeNumber = "UPDATE series SET next = next + 1 RETURNING next - 1 AS taken";
constexpr Sql kCreateBills = "CREATE TABLE bills (number INTEGER PRIMARY KEY, note TEXT NOT NULL UNIQUE)";
constexpr Sql kInsertBill = "INSERT INTO bills (number, note) VALUES (:number, :note)";

// Takes a number and writes its bill; a refused writer then fails a statement, which spoils only
// its own savepoint.
Status post_bill(Db& db, const std::string& note, bool refused) {
  auto tx = db.begin_grouped();
  if (!tx) return std::move(tx).error();
  auto number = tx->query_int64(kTakeNumber);
  if (!number) return std::move(number).error();
  if (auto written = tx->execute(kInsertBill, {{"number", *number}, {"note", note}}); !written) {
    return std::move(written).error();
  }
  if (refused) {
    if (auto twice = tx->execute(kInsertBill, {{"number", *number + 1000}, {"note", note}}); twice) {
      return Error{"the duplicate was accepted"};
    }
  }
  return tx->commit();
}

TEST_P(SqliteDbTest, GroupedWritersCommitTogetherAndARefusedOneGivesBackItsNumber) {
  Db db = bare_db();
  for (const Sql& ddl : {kCreateSeries, kCreateBills}) CVL_ASSERT_OK(db.execute(ddl));
  CVL_ASSERT_OK(db.execute("INSERT INTO series (next) VALUES (1)"));

  auto first = db.begin_grouped();
  ASSERT_TRUE(first.ok()) << first.error().message;
  CVL_ASSERT_OK(first->query_int64(kTakeNumber));
  CVL_ASSERT_OK(first->execute(kInsertBill, {{"number", 1}, {"note", "first"}}));
  Status first_outcome = ok_status();
  const auto outcomes = join_while_open(*first, 8, [&](int n) {
    return post_bill(db, "bill " + std::to_string(n), n % 2 == 1);
  }, first_outcome);
  CVL_ASSERT_OK(first_outcome);
  for (int n = 0; n < 8; ++n) EXPECT_EQ(outcomes[static_cast<std::size_t>(n)].ok(), n % 2 == 0) << "bill " << n;

  // The refused bills are gone with the numbers they took: the kept ones are numbered 1 to 5.
  EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM bills WHERE note IN ('bill 1', 'bill 3', 'bill 5', 'bill 7')").value(), 0);
  EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM bills").value(), 5);
  EXPECT_EQ(db.query_int64("SELECT MAX(number) FROM bills").value(), 5);
  EXPECT_EQ(db.query_int64("SELECT next FROM series").value(), 6);
  // A writer alone commits at once, and a plain writer takes its turn after the group.
  CVL_ASSERT_OK(post_bill(db, "alone", false));
  CVL_ASSERT_OK(db.execute(kInsertBill, {{"number", 100}, {"note", "plain"}}));
  EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM bills").value(), 7);
}

TEST_P(SqliteDbTest, AFailedGroupCommitFailsEveryMember) {
  Db db = bare_db();
  CVL_ASSERT_OK(db.execute("CREATE TABLE parents (id TEXT PRIMARY KEY)"));
  CVL_ASSERT_OK(db.execute("CREATE TABLE children (id TEXT PRIMARY KEY, parent_id TEXT "
                           "REFERENCES parents (id) DEFERRABLE INITIALLY DEFERRED)"));
  constexpr Sql kInsertChild = "INSERT INTO children (id, parent_id) VALUES (:id, :parent)";

  // The first member's dangling reference is found only at the commit, which it shares.
  auto first = db.begin_grouped();
  ASSERT_TRUE(first.ok());
  CVL_ASSERT_OK(first->execute(kInsertChild, {{"id", "dangling"}, {"parent", "missing"}}));
  EXPECT_FALSE(db.begin_grouped().ok());  // the same thread again: an error, not a deadlock
  Status first_outcome = ok_status();
  const auto outcomes = join_while_open(*first, 3, [&](int n) -> Status {
    auto tx = db.begin_grouped();
    if (!tx) return std::move(tx).error();
    const std::string id = "sound " + std::to_string(n);
    CVL_CHECK(tx->execute("INSERT INTO parents (id) VALUES (:id)", {{"id", id}}));
    CVL_CHECK(tx->execute(kInsertChild, {{"id", id}, {"parent", id}}));
    return tx->commit();
  }, first_outcome);
  EXPECT_FALSE(first_outcome.ok());
  for (const Status& outcome : outcomes) EXPECT_FALSE(outcome.ok());
  EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM children").value(), 0);
  EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM parents").value(), 0);

  // The writer and the connections are usable after the failed group.
  auto after = db.begin_grouped();
  ASSERT_TRUE(after.ok()) << after.error().message;
  CVL_ASSERT_OK(after->execute("INSERT INTO parents (id) VALUES ('after')"));
  CVL_ASSERT_OK(after->commit());
  EXPECT_EQ(db.query_int64("SELECT COUNT(*) FROM parents").value(), 1);
}

// Open descriptors of this process on `file` (the database itself, not its log).
int open_descriptors(const std::filesystem::path& file) {
  int count = 0;
  std::error_code ignored;
  const auto target = std::filesystem::canonical(file, ignored);
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
    if (std::filesystem::read_symlink(fd.path(), ignored) == target) ++count;
  }
  return count;
}

TEST_P(SqliteDbTest, RetiringADatabaseClosesTheGroupedWritersConnection) {
  const auto file = folder_->path() / "retired.sqlite3";
  auto db = open_sqlite(file, FileMode::CreateIfMissing);
  ASSERT_TRUE(db.ok()) << db.error().message;
  CVL_ASSERT_OK(db->execute(kCreateNotes));
  auto tx = db->begin_grouped();
  ASSERT_TRUE(tx.ok());
  CVL_ASSERT_OK(tx->execute(kInsertNote, {{"id", "grouped"}}));
  CVL_ASSERT_OK(tx->commit());
  EXPECT_GE(open_descriptors(file), 1);
  db->retire();
  EXPECT_EQ(open_descriptors(file), 0);  // the file can be dropped or replaced now
  // Still usable (connections are no longer kept), and still none left open afterwards.
  auto after = db->begin_grouped();
  ASSERT_TRUE(after.ok());
  CVL_ASSERT_OK(after->execute(kInsertNote, {{"id", "after"}}));
  CVL_ASSERT_OK(after->commit());
  EXPECT_EQ(open_descriptors(file), 0);
  EXPECT_EQ(db->query_int64(kCountNotes).value(), 2);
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
