// SQL statements and their parameters.
//
// A statement is an `Sql`, which can only be made from a string literal (its constructor runs at
// compile time), so no statement is ever assembled from input: values travel as bound
// parameters. Each module keeps its statements as named constants beside the code that uses
// them:
//
//   constexpr db::Sql kFindUserByName =
//       "SELECT id, full_name, status FROM users WHERE lower(username) = :username";
//
// Parameters are written `:name` (letters, digits, underscore); a name may appear several times
// and binds one value, so `(:status IS NULL OR status = :status)` works on both backends. The
// text is translated once per backend: `?NNN` for SQLite, `$N` for PostgreSQL. `?`, `$1` and
// `@name` placeholders are refused, so that one text serves both. A statement holds one command.
//
// A statement whose shape varies (a list's ORDER BY) is joined with `Sql::joined` from pieces that
// are themselves compile-time constants, `Sql` or `SqlFragment`, never from request text.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "db/value.hpp"
#include "cvl/result.hpp"

namespace cvl::service::db {

// A piece of SQL written in the code: a column or an expression over columns ("p.name",
// "lower(coalesce(c.city, ''))"), or an order such as "lower(name) ASC, id ASC". The constructor
// runs at compile time and refuses statements separators, comments and parameters, so a fragment
// can only ever add ordering terms to a statement.
class SqlFragment {
 public:
  consteval SqlFragment(const char* text) : text_(text) {  // NOLINT(google-explicit-constructor)
    if (text_.empty()) throw "an empty SQL fragment";
    char previous = ' ';
    for (char c : text_) {
      const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '.' || c == '(' || c == ')' || c == ',' || c == ' ' || c == '\'' ||
                           c == '-' || c == '+' || c == '*';
      if (!allowed) throw "an SQL fragment holds only names, literals, dots, parentheses, commas and + - *";
      if (c == '-' && previous == '-') throw "an SQL fragment holds no comment";
      previous = c;
    }
  }
  constexpr std::string_view text() const { return text_; }
  friend constexpr bool operator==(const SqlFragment&, const SqlFragment&) = default;

 private:
  std::string_view text_;
};

class SqlPiece;

class Sql {
 public:
  consteval Sql(const char* text) : text_(text) {}  // NOLINT(google-explicit-constructor)

  constexpr std::string_view text() const { return text_; }

  // The pieces one after another. The text is kept for the life of the program (the backends key
  // their prepared statements by it); equal joins share one copy, so the number kept is bounded by
  // the distinct joins the code can make.
  static Sql joined(std::initializer_list<SqlPiece> pieces);

 private:
  struct Kept {};
  constexpr Sql(Kept, std::string_view text) : text_(text) {}

  std::string_view text_;
};

// Only a `Sql`, a `SqlFragment` or a literal may be joined: a string made at run time is none of them.
class SqlPiece {
 public:
  constexpr SqlPiece(const Sql& sql) : text_(sql.text()) {}                  // NOLINT(google-explicit-constructor)
  constexpr SqlPiece(const SqlFragment& fragment) : text_(fragment.text()) {}  // NOLINT(google-explicit-constructor)
  consteval SqlPiece(const char* text) : text_(text) {}                        // NOLINT(google-explicit-constructor)
  constexpr std::string_view text() const { return text_; }

 private:
  std::string_view text_;
};

enum class PlaceholderStyle { SqliteNumbered, PostgresNumbered };

// A statement's text in one backend's placeholder style, and its parameter names by position
// (the first name is ?1 or $1).
struct TranslatedSql {
  std::string text;
  std::vector<std::string> names;
};

Result<TranslatedSql> translate_placeholders(std::string_view sql, PlaceholderStyle style);

// The values in placeholder order. Every name needs exactly one value, and every value must be
// used: a misspelt name is an error, not a silently ignored parameter.
Result<std::vector<const Value*>> order_parameters(const std::vector<std::string>& names,
                                                   const Params& params);

// A pattern for `lower(column) LIKE :pattern ESCAPE '\'` that finds `text` anywhere, case
// insensitively for ASCII letters (both backends lower only ASCII: the PostgreSQL databases use
// the C locale). %, _ and \ in the text match themselves.
std::string like_contains(std::string_view text);

}  // namespace cvl::service::db
