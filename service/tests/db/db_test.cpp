// The Db interface on both backends: bound values, statement results, transactions and
// concurrent writers behave the same on SQLite and PostgreSQL.
#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <thread>
#include <vector>

#include "db/db.hpp"
#include "support/test_storage.hpp"

namespace cvl::service::db {
namespace {

using testing::BackendTest;

// amount, status and data may be NULL and version starts at 1 by itself; the tests rely on both.
// The same text has to work on both backends, and SQLite accepts PostgreSQL type names such as
// BYTEA.
constexpr Sql kCreateNotes =
    "CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT NOT NULL, amount BIGINT,"
    " status TEXT, data BYTEA, version INTEGER NOT NULL DEFAULT 1)";
// Exists for its foreign key, which one test breaks on purpose.
constexpr Sql kCreateLines =
    "CREATE TABLE lines (id TEXT PRIMARY KEY, note_id TEXT NOT NULL REFERENCES notes (id))";
constexpr Sql kInsertNote = "INSERT INTO notes (id, body, amount, status, data)"
                            " VALUES (:id, :body, :amount, :status, :data)";
// Leaves amount, status and data NULL, for tests that need no more than a row.
constexpr Sql kInsertBody = "INSERT INTO notes (id, body) VALUES (:id, :body)";
constexpr Sql kNoteById = "SELECT id, body, amount, status, data, version FROM notes WHERE id = :id";
constexpr Sql kNotesByBody = "SELECT id FROM notes WHERE body = :body";
constexpr Sql kCountNotes = "SELECT COUNT(*) AS n FROM notes";

// Gives each test a database with two empty tables. The handle is an optional because it can be
// made only in SetUp, once the backend is known to be available, and has to be dropped again in
// TearDown.
class DbTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skipped backend has no database to open, and a skip in the base SetUp does not end this
    // one.
    if (IsSkipped()) return;
    db_.emplace(bare_db());
    CVL_ASSERT_OK(db_->execute(kCreateNotes));
    // Comes second because its foreign key refers to notes.
    CVL_ASSERT_OK(db_->execute(kCreateLines));
  }

  void TearDown() override {
    // The handle goes first, so that it no longer exists when the base class tears down the
    // storage under it.
    db_.reset();
    BackendTest::TearDown();
  }

  // Returns -1 after a failed query. No count can equal that, so the comparison in the caller
  // fails too, and the value of a failed result is not read.
  std::int64_t note_count() {
    auto count = db_->query_int64(kCountNotes);
    EXPECT_TRUE(count.ok()) << count.error().message;
    return count.ok() ? *count : -1;
  }

  std::optional<Db> db_;
};

TEST_P(DbTest, HostileTextIsStoredAndFoundLiterally) {
  // Besides quotes and comment marks, the list has texts that look like placeholders, such as
  // ":body :id" and "? $1 @x", which must not be replaced inside a value. The empty text must stay
  // a text: body is NOT NULL, so turning it into NULL would fail the insert.
  const std::vector<std::string> hostile = {
      "O'Brien",
      "'; DROP TABLE notes; --",
      "\" OR \"1\"=\"1",
      "../../etc/passwd",
      "..\\..\\windows",
      ":body :id",
      "? $1 @x",
      "back\\slash \\x41",
      "line\nbreak\ttab",
      "नमस्ते 😀",
      "",
  };
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    CVL_ASSERT_OK(db_->execute(kInsertBody, {{"id", "n" + std::to_string(i)}, {"body", hostile[i]}}));
  }
  for (std::size_t i = 0; i < hostile.size(); ++i) {
    // The texts all differ, so each finds exactly its own row. Going through WHERE tests the value
    // in a comparison as well as in an insert.
    auto row = db_->query_one(kNotesByBody, {{"body", hostile[i]}});
    ASSERT_TRUE(row.ok()) << "text #" << i << ": " << row.error().message;
    EXPECT_EQ(row->text("id"), "n" + std::to_string(i));
    auto stored = db_->query_one(kNoteById, {{"id", "n" + std::to_string(i)}});
    ASSERT_TRUE(stored.ok());
    EXPECT_EQ(stored->text("body"), hostile[i]);
  }
  // All the rows are still there, so none of the texts ran as SQL.
  EXPECT_EQ(note_count(), static_cast<std::int64_t>(hostile.size()));
}

TEST_P(DbTest, ContainsSearchTreatsWildcardsInTheTextLiterally) {
  // The C++ literal '\\' is a single backslash in the SQL. It must be the character that
  // like_contains puts before a wildcard.
  constexpr Sql kSearch =
      "SELECT id FROM notes WHERE lower(body) LIKE :pattern ESCAPE '\\' ORDER BY id";
  const std::vector<std::pair<std::string, std::string>> notes = {
      {"a", "50% OFF"}, {"b", "500 off"}, {"c", "under_score"}, {"d", "underXscore"},
      {"e", "C:\\path"}, {"f", "C:path"}};
  for (const auto& [id, body] : notes) CVL_ASSERT_OK(db_->execute(kInsertBody, {{"id", id}, {"body", body}}));
  // Each search has a near miss. Unescaped, "50%" would also find "500 off", and "r_s" would also
  // find "underXscore", because _ matches any one character. ":\\" must find only the path with a
  // backslash. "OFF" finds both offers only if like_contains lowers the text, since the SQL lowers
  // just the body.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"50%", {"a"}}, {"0% off", {"a"}}, {"r_s", {"c"}}, {":\\", {"e"}}, {"OFF", {"a", "b"}}};
  for (const auto& [text, expected] : cases) {
    auto rows = db_->query(kSearch, {{"pattern", like_contains(text)}});
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    std::vector<std::string> ids;
    for (const Row& row : *rows) ids.push_back(row.text("id"));
    EXPECT_EQ(ids, expected) << "searching for " << text;
  }
}

TEST_P(DbTest, ValuesComeBackAsTheKindTheyWentIn) {
  // Zero bytes at the start and the end would be lost if the length were taken from a terminator.
  const Blob bytes{{0x00, 0xFF, 0x5C, 0x78, 0x00}};
  struct Case {
    std::string id;
    std::optional<std::int64_t> amount;
    std::optional<std::string> status;
    std::optional<Blob> data;
  };
  // The rows cover both ends of the 64-bit range and keep three things apart that are easily mixed
  // up: 0 and NULL, empty text and NULL, and an empty blob and NULL.
  const std::vector<Case> cases = {
      {"max", std::numeric_limits<std::int64_t>::max(), "A", bytes},
      {"min", std::numeric_limits<std::int64_t>::min(), "", Blob{}},
      {"zero", 0, std::nullopt, std::nullopt},
      {"none", std::nullopt, "x", std::nullopt},
  };
  for (const Case& c : cases) {
    CVL_ASSERT_OK(db_->execute(kInsertNote, {{"id", c.id}, {"body", "b"}, {"amount", c.amount},
                                             {"status", c.status}, {"data", c.data}}));
  }
  for (const Case& c : cases) {
    auto row = db_->query_one(kNoteById, {{"id", c.id}});
    ASSERT_TRUE(row.ok()) << row.error().message;
    EXPECT_EQ(row->optional_int64("amount"), c.amount) << c.id;
    EXPECT_EQ(row->optional_text("status"), c.status) << c.id;
    // Tested separately because the blob is read only where there is one.
    EXPECT_EQ(row->is_null("data"), !c.data.has_value()) << c.id;
    if (c.data) {
      EXPECT_EQ(row->blob("data"), *c.data) << c.id;
    }
    EXPECT_EQ(row->int64("version"), 1) << c.id;
  }
}

TEST_P(DbTest, AggregatesAndConditionsReadAsIntegers) {
  // Four million million does not fit in 32 bits, so a narrower integer anywhere on the way would
  // show in the sum.
  CVL_ASSERT_OK(db_->execute(kInsertNote, {{"id", "a"}, {"body", "x"}, {"amount", 4000000000000}, {"status", "OPEN"}, {"data", std::nullopt}}));
  CVL_ASSERT_OK(db_->execute(kInsertNote, {{"id", "b"}, {"body", "y"}, {"amount", 1}, {"status", "OPEN"}, {"data", std::nullopt}}));
  // The backends give these columns different types: in PostgreSQL the SUM of a BIGINT is NUMERIC
  // and a condition is a boolean, while SQLite has integers for both. Through int64 they must read
  // alike, with true as 1 and false as 0.
  auto row = db_->query_one(
      "SELECT COUNT(*) AS n, SUM(amount) AS total, MAX(amount) AS largest,"
      " EXISTS (SELECT 1 FROM notes WHERE status = :status) AS found,"
      " (COUNT(*) > 5) AS many FROM notes",
      {{"status", "OPEN"}});
  ASSERT_TRUE(row.ok()) << row.error().message;
  EXPECT_EQ(row->int64("n"), 2);
  EXPECT_EQ(row->int64("total"), 4000000000001);
  EXPECT_EQ(row->int64("largest"), 4000000000000);
  EXPECT_EQ(row->int64("found"), 1);
  // Two rows are not more than five, so the condition is false and reads as 0, not as NULL.
  EXPECT_EQ(row->int64("many"), 0);
}

TEST_P(DbTest, RepeatedParameterNameBindsOneValue) {
  // The name occurs twice but is given once. With NULL the first half is true for every row and
  // the filter is off; with a value only the second half decides.
  constexpr Sql kByStatus =
      "SELECT id FROM notes WHERE (:status IS NULL OR status = :status) ORDER BY id";
  CVL_ASSERT_OK(db_->execute(kInsertNote, {{"id", "a"}, {"body", "x"}, {"amount", 1}, {"status", "OPEN"}, {"data", std::nullopt}}));
  CVL_ASSERT_OK(db_->execute(kInsertNote, {{"id", "b"}, {"body", "y"}, {"amount", 2}, {"status", "SHUT"}, {"data", std::nullopt}}));
  // An empty optional is a NULL of its type: PostgreSQL cannot type `:status IS NULL` otherwise.
  auto all = db_->query(kByStatus, {{"status", std::optional<std::string>()}});
  ASSERT_TRUE(all.ok()) << all.error().message;
  EXPECT_EQ(all->size(), 2U);
  auto open = db_->query(kByStatus, {{"status", "OPEN"}});
  ASSERT_TRUE(open.ok()) << open.error().message;
  ASSERT_EQ(open->size(), 1U);
  EXPECT_EQ(open->front().text("id"), "a");
}

TEST_P(DbTest, BadParametersAndTextAreRefusedAndChangeNothing) {
  struct Case {
    const char* what;
    Params params;
  };
  // The first four cases have names that do not match the statement one to one. The others are
  // texts refused for their bytes: a lead byte with nothing after it, a zero byte, and an encoded
  // surrogate. The explicit lengths matter: built from a plain literal, "a\0b" would end at the
  // zero and arrive as a harmless "a".
  const std::vector<Case> cases = {
      {"missing value", {{"id", "x"}}},
      {"misspelt name", {{"id", "x"}, {"bdy", "text"}}},
      {"unused extra", {{"id", "x"}, {"body", "text"}, {"extra", 1}}},
      {"name given twice", {{"id", "x"}, {"body", "a"}, {"body", "b"}}},
      {"invalid UTF-8", {{"id", "x"}, {"body", std::string("caf\xC3", 4)}}},
      {"NUL inside text", {{"id", "x"}, {"body", std::string("a\0b", 3)}}},
      {"UTF-16 surrogate", {{"id", "x"}, {"body", "\xED\xA0\x80"}}},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(db_->execute(kInsertBody, c.params).ok()) << c.what;
  }
  // Only named parameters are accepted; a bare question mark is refused even when no values are
  // given.
  EXPECT_FALSE(db_->query("SELECT id FROM notes WHERE id = ?", {}).ok());
  // One call takes one statement.
  EXPECT_FALSE(db_->execute("DELETE FROM notes; DELETE FROM lines", {}).ok());
  EXPECT_EQ(note_count(), 0);
}

TEST_P(DbTest, ExecuteCountsRowsAndReturningReadsWhatTheDatabaseWrote) {
  // The version in the WHERE clause makes a write succeed only if the caller has seen the latest
  // row. A stale caller matches no row, which the row count tells.
  constexpr Sql kBump =
      "UPDATE notes SET body = :body, version = version + 1 WHERE id = :id AND version = :version";
  constexpr Sql kBumpReturning =
      "UPDATE notes SET version = version + 1 WHERE id = :id RETURNING version";
  constexpr Sql kInsertIfNew =
      "INSERT INTO notes (id, body) VALUES (:id, :body) ON CONFLICT (id) DO NOTHING RETURNING id";
  CVL_ASSERT_OK(db_->execute(kInsertBody, {{"id", "a"}, {"body", "first"}}));
  auto fresh = db_->execute(kBump, {{"id", "a"}, {"body", "second"}, {"version", 1}});
  ASSERT_TRUE(fresh.ok()) << fresh.error().message;
  EXPECT_EQ(*fresh, 1);
  // The first bump raised the version to 2, so version 1 matches nothing. That is a success with 0
  // rows, not an error, and the caller has to look at the count.
  auto stale = db_->execute(kBump, {{"id", "a"}, {"body", "third"}, {"version", 1}});
  ASSERT_TRUE(stale.ok());
  EXPECT_EQ(*stale, 0);
  // One successful bump made 1 into 2 and this one makes it 3; the stale attempt added nothing.
  auto version = db_->query_int64(kBumpReturning, {{"id", "a"}});
  ASSERT_TRUE(version.ok()) << version.error().message;
  EXPECT_EQ(*version, 3);
  auto inserted = db_->query(kInsertIfNew, {{"id", "b"}, {"body", "new"}});
  ASSERT_TRUE(inserted.ok()) << inserted.error().message;
  EXPECT_EQ(inserted->size(), 1U);
  // DO NOTHING skips the row and RETURNING then has nothing to return, so an empty result means
  // that the id was already taken.
  auto duplicate = db_->query(kInsertIfNew, {{"id", "b"}, {"body", "again"}});
  ASSERT_TRUE(duplicate.ok()) << duplicate.error().message;
  EXPECT_TRUE(duplicate->empty());
  EXPECT_EQ(db_->query_one(kNoteById, {{"id", "a"}})->text("body"), "second");
  auto missing = db_->query_one(kNoteById, {{"id", "nobody"}});
  // query_one needs a row. Its error for none can be told from a failed query by not_found.
  ASSERT_FALSE(missing.ok());
  EXPECT_TRUE(missing.error().not_found());
}

TEST_P(DbTest, ConstraintsAreEnforced) {
  CVL_ASSERT_OK(db_->execute(kInsertBody, {{"id", "a"}, {"body", "x"}}));
  EXPECT_FALSE(db_->execute(kInsertBody, {{"id", "a"}, {"body", "again"}}).ok());
  // SQLite enforces foreign keys only on connections where that is switched on, so this also
  // checks how the connection is opened.
  EXPECT_FALSE(db_->execute("INSERT INTO lines (id, note_id) VALUES (:id, :note)",
                            {{"id", "l1"}, {"note", "no-such-note"}}).ok());
  EXPECT_FALSE(db_->execute("INSERT INTO notes (id, body) VALUES (:id, NULL)", {{"id", "b"}}).ok());
  EXPECT_EQ(note_count(), 1);
}

TEST_P(DbTest, TransactionWithoutCommitRollsBackAtScopeExit) {
  {
    auto tx = db_->begin(Access::ReadWrite);
    ASSERT_TRUE(tx.ok()) << tx.error().message;
    CVL_ASSERT_OK(tx->execute(kInsertBody, {{"id", "a"}, {"body", "x"}}));
    // The transaction sees its own row before any commit; the count after the block shows that the
    // row went away with it.
    EXPECT_EQ(tx->query_int64(kCountNotes).value(), 1);
  }
  EXPECT_EQ(note_count(), 0);
  auto tx = db_->begin(Access::ReadWrite);
  ASSERT_TRUE(tx.ok());
  CVL_ASSERT_OK(tx->execute(kInsertBody, {{"id", "b"}, {"body", "y"}}));
  CVL_ASSERT_OK(tx->commit());
  // A committed transaction is finished. A later statement through it must fail instead of running
  // on its own, and the count stays at 1.
  EXPECT_FALSE(tx->execute(kInsertBody, {{"id", "c"}, {"body", "z"}}).ok());
  EXPECT_EQ(note_count(), 1);
}

TEST_P(DbTest, FailedStatementRollsBackTheWholeTransaction) {
  auto tx = db_->begin(Access::ReadWrite);
  ASSERT_TRUE(tx.ok()) << tx.error().message;
  CVL_ASSERT_OK(tx->execute(kInsertBody, {{"id", "a"}, {"body", "x"}}));
  EXPECT_FALSE(tx->execute(kInsertBody, {{"id", "a"}, {"body", "duplicate"}}).ok());
  // Nothing is wrong with this insert itself. It is refused because the statement before it
  // failed, a rule PostgreSQL has by itself and SQLite has to match here.
  EXPECT_FALSE(tx->execute(kInsertBody, {{"id", "b"}, {"body", "after the failure"}}).ok());
  // The commit must report the failure, or the caller would believe that row "a" had been saved.
  EXPECT_FALSE(tx->commit().ok());
  EXPECT_EQ(note_count(), 0);
  // The connection went back to the pool in a usable state.
  CVL_ASSERT_OK(db_->execute(kInsertBody, {{"id", "c"}, {"body", "later"}}));
  EXPECT_EQ(note_count(), 1);
}

TEST_P(DbTest, ReadOnlyTransactionRefusesToWrite) {
  auto tx = db_->begin(Access::ReadOnly);
  ASSERT_TRUE(tx.ok()) << tx.error().message;
  EXPECT_EQ(tx->query_int64(kCountNotes).value(), 0);
  // Valid SQL for an existing table, so only the access mode can refuse it.
  EXPECT_FALSE(tx->execute(kInsertBody, {{"id", "a"}, {"body", "x"}}).ok());
  tx->rollback();
  EXPECT_EQ(note_count(), 0);
}

TEST_P(DbTest, ConcurrentWritersAndReadersAllSucceed) {
  constexpr Sql kCreateCounter = "CREATE TABLE counter (id TEXT PRIMARY KEY, n BIGINT NOT NULL)";
  // The addition happens inside the database. If two writers ever worked from the same old value,
  // the final count would fall short.
  constexpr Sql kIncrement = "UPDATE counter SET n = n + 1 WHERE id = 'c'";
  CVL_ASSERT_OK(db_->execute(kCreateCounter));
  CVL_ASSERT_OK(db_->execute("INSERT INTO counter (id, n) VALUES ('c', 0)"));
  constexpr int kWriters = 4;
  constexpr int kWritesEach = 40;
  std::atomic<int> failures{0};
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  for (int writer = 0; writer < kWriters; ++writer) {
    threads.emplace_back([&, writer] {
      for (int i = 0; i < kWritesEach; ++i) {
        // Writer and round together make each id unique, so no insert can fail on the primary key.
        const std::string id = std::to_string(writer) + "-" + std::to_string(i);
        auto tx = db_->begin(Access::ReadWrite);
        // The chain stops at the first step that fails. The commit has to come before the single
        // insert below: tx is still in scope there, and with an open write transaction SQLite
        // would make that insert wait.
        const bool done = tx.ok() && tx->execute(kInsertBody, {{"id", id}, {"body", "w"}}).ok() &&
                          tx->execute(kIncrement).ok() && tx->commit().ok();
        // Statements outside a transaction write too.
        const bool single = db_->execute(kInsertBody, {{"id", id + "-single"}, {"body", "s"}}).ok();
        // A round adds at most one failure, even if both kinds of write failed.
        if (!done || !single) ++failures;
      }
    });
  }
  std::thread reader([&] {
    // Reads for as long as the writers run; each read-only transaction ends with its round, so
    // none is held open across the writes.
    while (writing) {
      auto tx = db_->begin(Access::ReadOnly);
      if (!tx.ok() || !tx->query_int64(kCountNotes).ok()) ++failures;
    }
  });
  for (auto& thread : threads) thread.join();
  // Cleared only after all writers have ended, so that reading overlaps the whole of the writing,
  // and before the join, which would otherwise wait for ever.
  writing = false;
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  // 4 writers with 40 rounds of two inserts make 320 notes. The counter goes up once a round, to
  // 160.
  EXPECT_EQ(note_count(), kWriters * kWritesEach * 2);
  EXPECT_EQ(db_->query_int64("SELECT n FROM counter").value(), kWriters * kWritesEach);
}

TEST_P(DbTest, ReadingACellAsTheWrongKindIsAProgrammerError) {
  CVL_ASSERT_OK(db_->execute(kInsertBody, {{"id", "a"}, {"body", "x"}}));
  auto row = db_->query_one(kNoteById, {{"id", "a"}});
  ASSERT_TRUE(row.ok());
  // These reads throw instead of returning an error, because the mistake is in the calling code
  // and not in the data. amount is NULL here since the insert did not set it; optional_int64 is
  // the way to read such a column.
  EXPECT_THROW((void)row->int64("amount"), std::logic_error);  // NULL is not 0
  EXPECT_THROW((void)row->int64("body"), std::logic_error);
  EXPECT_THROW((void)row->text("no_such_column"), std::logic_error);
}

// Runs each test above once on SQLite and once on PostgreSQL.
CVL_BOTH_BACKENDS(DbTest);

}  // namespace
}  // namespace cvl::service::db
