/*
 * Turns SQL written with :name parameters into the numbered form a backend takes, and arranges the
 * values to match. translate_placeholders() scans the text once, stepping over quotes and
 * comments, and lists each name at the position of its number. order_parameters() then uses that
 * list to put the caller's values in the same order, refusing a mismatch. The file also builds
 * LIKE patterns and keeps the text of statements joined from pieces.
 */
#include "db/sql.hpp"

#include <algorithm>
#include <cctype>
#include <mutex>
#include <unordered_set>

#include "cvl/utf8.hpp"

namespace cvl::service::db {
namespace {

bool is_name_start(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool is_name_part(char c) {
  return is_name_start(c) || std::isdigit(static_cast<unsigned char>(c)) != 0;
}

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Index just past a quoted literal or identifier that starts at `start`; npos when unterminated.
// A doubled quote inside stands for itself.
std::size_t skip_quoted(std::string_view sql, std::size_t start) {
  // For 'it''s' the pair in the middle is stepped over and the result is 7, just past the last
  // quote. A backslash has no special meaning here.
  const char quote = sql[start];
  std::size_t i = start + 1;
  while (i < sql.size()) {
    if (sql[i] != quote) {
      ++i;
      continue;
    }
    if (i + 1 < sql.size() && sql[i + 1] == quote) {
      i += 2;
      continue;
    }
    return i + 1;
  }
  return std::string_view::npos;
}

std::size_t skip_line_comment(std::string_view sql, std::size_t start) {
  const std::size_t end = sql.find('\n', start);
  return end == std::string_view::npos ? sql.size() : end + 1;
}

std::size_t skip_block_comment(std::string_view sql, std::size_t start) {
  const std::size_t end = sql.find("*/", start + 2);
  return end == std::string_view::npos ? std::string_view::npos : end + 2;
}

// True when only blanks, semicolons and comments follow `start`.
bool only_trailer_after(std::string_view sql, std::size_t start) {
  // `start` may be the semicolon itself, as in translate_placeholders().
  std::size_t i = start;
  while (i < sql.size()) {
    if (is_blank(sql[i]) || sql[i] == ';') {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      i = skip_line_comment(sql, i);
    } else if (sql.substr(i, 2) == "/*") {
      i = skip_block_comment(sql, i);
      if (i == std::string_view::npos) return false;
    } else {
      return false;
    }
  }
  return true;
}

// Numbers start at 1, and a repeated name gets its first number again: id, status, id gives 1, 2,
// 1.
std::size_t index_of_name(std::vector<std::string>& names, std::string_view name) {
  const auto found = std::find(names.begin(), names.end(), name);
  if (found != names.end()) return static_cast<std::size_t>(found - names.begin()) + 1;
  names.emplace_back(name);
  return names.size();
}

}  // namespace

// With the PostgreSQL style, "id = :id AND (:s IS NULL OR status = :s)" becomes "id = $1 AND ($2
// IS NULL OR status = $2)" with the names {id, s}. A repeated name therefore needs only one value.
Result<TranslatedSql> translate_placeholders(std::string_view sql, PlaceholderStyle style) {
  TranslatedSql out;
  out.text.reserve(sql.size() + 8);
  std::size_t i = 0;
  while (i < sql.size()) {
    const char c = sql[i];
    const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
    std::size_t end = i + 1;
    if (c == '\'' || c == '"') {
      // Quoted text is copied whole, so the colon in 'a:b' does not start a parameter.
      end = skip_quoted(sql, i);
      if (end == std::string_view::npos) return Error{"SQL has an unterminated quote"};
    } else if (c == '-' && next == '-') {
      end = skip_line_comment(sql, i);
    } else if (c == '/' && next == '*') {
      end = skip_block_comment(sql, i);
      if (end == std::string_view::npos) return Error{"SQL has an unterminated comment"};
    } else if (c == ':' && next == ':') {
      end = i + 2;  // a PostgreSQL cast, not a parameter
    } else if (c == ':' && is_name_start(next)) {
      end = i + 1;
      while (end < sql.size() && is_name_part(sql[end])) ++end;
      const std::size_t index = index_of_name(out.names, sql.substr(i + 1, end - i - 1));
      out.text += style == PlaceholderStyle::SqliteNumbered ? '?' : '$';
      out.text += std::to_string(index);
      // The number has replaced the name, so the copy at the end of the loop must be skipped.
      i = end;
      continue;
    } else if (c == '?' || c == '@' || (c == '$' && std::isdigit(static_cast<unsigned char>(next)))) {
      // Native placeholders are refused because their numbers could collide with those given out
      // here.
      return Error{"SQL must use :name parameters (found '" + std::string(1, c) + "')"};
    } else if (c == ';' && !only_trailer_after(sql, i)) {
      return Error{"SQL holds more than one statement"};
    }
    out.text.append(sql.substr(i, end - i));
    i = end;
  }
  return out;
}

Result<std::vector<const Value*>> order_parameters(const std::vector<std::string>& names,
                                                   const Params& params) {
  // Repeated and unknown names are errors, so a misspelt parameter is reported instead of being
  // ignored.
  for (std::size_t i = 0; i < params.size(); ++i) {
    for (std::size_t j = i + 1; j < params.size(); ++j) {
      if (params[i].name == params[j].name) {
        return Error{"parameter :" + std::string(params[i].name) + " is given twice"};
      }
    }
    if (std::find(names.begin(), names.end(), params[i].name) == names.end()) {
      return Error{"parameter :" + std::string(params[i].name) + " is not in the statement"};
    }
  }
  std::vector<const Value*> ordered;
  ordered.reserve(names.size());
  // Follows the order of `names`, so the first pointer belongs to parameter 1 whatever order the
  // caller used.
  for (const std::string& name : names) {
    const auto found = std::find_if(params.begin(), params.end(),
                                    [&](const Param& param) { return param.name == name; });
    if (found == params.end()) return Error{"parameter :" + name + " has no value"};
    if (found->value.type() == ValueType::Text && !cvl::is_valid_utf8(found->value.as_text())) {
      return Error{"parameter :" + name + " is not valid UTF-8 text (or holds a NUL character)"};
    }
    // Points into `params`, which must outlive the returned vector.
    ordered.push_back(&found->value);
  }
  return ordered;
}

// Escapes the LIKE wildcards and lowers the case: "50%_A" becomes "%50\%\_a%". SQLite honours the
// backslash only when the statement says ESCAPE '\', and the column side must be lowered too where
// LIKE is case-sensitive. An empty text gives "%%", which matches any text but not NULL.
std::string like_contains(std::string_view text) {
  std::string pattern = "%";
  for (const char c : text) {
    if (c == '%' || c == '_' || c == '\\') pattern += '\\';
    pattern += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  pattern += '%';
  return pattern;
}

// Each distinct text stays in memory for the life of the process, so the pieces should come from a
// limited set and values belong in parameters.
Sql Sql::joined(std::initializer_list<SqlPiece> pieces) {
  std::string text;
  for (const SqlPiece& piece : pieces) text.append(piece.text());
  // Nodes of an unordered_set never move, so a view of a kept string stays valid; the set is
  // never freed, so neither does it end before a backend's statement cache.
  static std::mutex mutex;
  static auto* kept = new std::unordered_set<std::string>();
  const std::lock_guard<std::mutex> lock(mutex);
  // Inserting a text that is already kept returns the existing string, so equal joins share one
  // view and take memory once.
  return Sql(Kept{}, *kept->insert(std::move(text)).first);
}

}  // namespace cvl::service::db
