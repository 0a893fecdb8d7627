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
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "db/value.hpp"
#include "cvl/result.hpp"

namespace cvl::service::db {

class Sql {
 public:
  consteval Sql(const char* text) : text_(text) {}  // NOLINT(google-explicit-constructor)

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
