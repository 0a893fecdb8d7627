// Translation of :name parameters into each backend's placeholders.
#include "db/sql.hpp"

#include <gtest/gtest.h>

namespace cvl::service::db {
namespace {

TEST(SqlPlaceholders, NamesBecomeNumberedPlaceholdersOutsideLiteralsAndComments) {
  struct Case {
    std::string_view sql;
    std::string_view sqlite;
    std::string_view postgres;
    // In placeholder order, each name once: names[0] belongs to number 1.
    std::vector<std::string> names;
  };
  // A repeated name keeps its number: :s, :s, :t become 1, 1, 2. Quoted text and comments pass
  // through unchanged, even with a ? in them, a doubled quote does not end a literal, and x::text
  // is a cast, not a parameter.
  const std::vector<Case> cases = {
      {"SELECT * FROM t WHERE a = :a AND b = :b", "SELECT * FROM t WHERE a = ?1 AND b = ?2",
       "SELECT * FROM t WHERE a = $1 AND b = $2", {"a", "b"}},
      {"WHERE (:s IS NULL OR s = :s) AND t = :t", "WHERE (?1 IS NULL OR s = ?1) AND t = ?2",
       "WHERE ($1 IS NULL OR s = $1) AND t = $2", {"s", "t"}},
      {"SELECT ':a', 'it''s :b', \":c\" FROM t", "SELECT ':a', 'it''s :b', \":c\" FROM t",
       "SELECT ':a', 'it''s :b', \":c\" FROM t", {}},
      {"SELECT 1 -- :a ?\n, :b /* :c ? */", "SELECT 1 -- :a ?\n, ?1 /* :c ? */",
       "SELECT 1 -- :a ?\n, $1 /* :c ? */", {"b"}},
      {"SELECT x::text, :v_2", "SELECT x::text, ?1", "SELECT x::text, $1", {"v_2"}},
      {"SELECT 1;  ", "SELECT 1;  ", "SELECT 1;  ", {}},
  };
  for (const Case& c : cases) {
    auto sqlite = translate_placeholders(c.sql, PlaceholderStyle::SqliteNumbered);
    auto postgres = translate_placeholders(c.sql, PlaceholderStyle::PostgresNumbered);
    // Must stop here on failure, since the lines below dereference both results.
    ASSERT_TRUE(sqlite.ok() && postgres.ok()) << c.sql;
    EXPECT_EQ(sqlite->text, c.sqlite);
    EXPECT_EQ(postgres->text, c.postgres);
    EXPECT_EQ(postgres->names, c.names) << c.sql;
  }
}

TEST(SqlPlaceholders, RefusesWhatWouldMeanDifferentThingsOnEachBackend) {
  // Native placeholders, unclosed quotes or comments and a second statement are refused. A
  // semicolon with only spaces after it, as in the last case above, is not a second statement.
  for (const std::string_view sql : {"SELECT ?", "SELECT $1", "SELECT @a", "SELECT 'open",
                                     "SELECT 1 /* open", "DELETE FROM a; DELETE FROM b",
                                     "SELECT \"open"}) {
    EXPECT_FALSE(translate_placeholders(sql, PlaceholderStyle::PostgresNumbered).ok()) << sql;
  }
}

TEST(LikeContains, EscapesWildcardsAndLowersAscii) {
  EXPECT_EQ(like_contains("50%_A\\b"), "%50\\%\\_a\\\\b%");
  // An empty search leaves two bare wildcards, which match any text.
  EXPECT_EQ(like_contains(""), "%%");
}

TEST(SqlJoined, JoinsPiecesIntoOneTextKeptForTheProgram) {
  constexpr Sql select = "SELECT id FROM t";
  constexpr SqlFragment key = "lower(coalesce(city, ''))";
  // Nothing is added between pieces, so they must bring their own spaces and commas.
  const Sql first = Sql::joined({select, " ORDER BY ", key, " DESC, ", SqlFragment("id ASC")});
  EXPECT_EQ(first.text(), "SELECT id FROM t ORDER BY lower(coalesce(city, '')) DESC, id ASC");

  // An equal join is the same kept text (the statement caches key on it); another join is not.
  std::string_view again;
  {
    // The inner scope destroys this Sql before its text is looked at. The view stays valid because
    // the joined text is kept for the program and not owned by the object.
    const Sql second = Sql::joined({select, " ORDER BY ", key, " DESC, ", SqlFragment("id ASC")});
    again = second.text();
  }
  // Compares addresses, not characters: both joins must point at one buffer.
  EXPECT_EQ(again.data(), first.text().data());
  const Sql other = Sql::joined({select, " ORDER BY ", key, " ASC, ", SqlFragment("id ASC")});
  EXPECT_NE(other.text().data(), first.text().data());
  EXPECT_EQ(other.text(), "SELECT id FROM t ORDER BY lower(coalesce(city, '')) ASC, id ASC");

  // The joined text is a statement like any other.
  auto translated = translate_placeholders(Sql::joined({select, " WHERE id = :id"}).text(),
                                           PlaceholderStyle::PostgresNumbered);
  ASSERT_TRUE(translated.ok());
  EXPECT_EQ(translated->text, "SELECT id FROM t WHERE id = $1");
}

}  // namespace
}  // namespace cvl::service::db
