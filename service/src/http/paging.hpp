// Paged lists: the query parameters `page` (from 0), `size`, `sort` ("field,asc" or
// "field,desc") and `q`, the answer's envelope {items, page, totalPages, totalItems}, and the
// SQL pieces a repository binds for them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::http {

inline constexpr int kDefaultPageSize = 20;
inline constexpr int kMaxPageSize = 200;
inline constexpr std::size_t kMaxSearchLength = 200;

enum class SortDirection { Ascending, Descending };

// A piece of SQL written in the code: a column or an expression over columns ("p.name",
// "lower(c.name)"). The constructor runs at compile time and refuses anything else, so no text
// from a request can ever become one.
class SqlFragment {
 public:
  consteval SqlFragment(const char* text) : text_(text) {  // NOLINT(google-explicit-constructor)
    if (text_.empty()) throw "an empty SQL fragment";
    for (char c : text_) {
      const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '.' || c == '(' || c == ')' || c == ',' || c == ' ';
      if (!allowed) throw "an SQL fragment holds only names, dots, parentheses, commas and spaces";
    }
  }
  constexpr std::string_view text() const { return text_; }
  friend constexpr bool operator==(const SqlFragment&, const SqlFragment&) = default;

 private:
  std::string_view text_;
};

// A sort field a list offers: its name in the API and the SQL it orders by.
struct SortField {
  std::string_view name;
  SqlFragment sql;
};

// The sort fields one list accepts, its default order, and a unique column that breaks ties so
// that pages never overlap or skip rows.
class SortWhitelist {
 public:
  SortWhitelist(std::initializer_list<SortField> fields, std::string_view default_field,
                SortDirection default_direction, SqlFragment tie_breaker);

  const SortField* find(std::string_view name) const;
  const SortField& default_field() const;
  SortDirection default_direction() const { return default_direction_; }
  SqlFragment tie_breaker() const { return tie_breaker_; }

 private:
  std::vector<SortField> fields_;
  std::size_t default_index_ = 0;
  SortDirection default_direction_;
  SqlFragment tie_breaker_;
};

struct PageRequest {
  std::int64_t page = 0;
  int size = kDefaultPageSize;
  const SortField* sort = nullptr;  // points into the list's whitelist
  SortDirection direction = SortDirection::Ascending;
  std::string q;  // trimmed; empty when not given
};

// Reads page, size, sort and q. Anything out of range, a sort field the list does not offer or a
// direction other than asc/desc → 400 naming the parameter.
Result<PageRequest> parse_page_request(const Request& request, const SortWhitelist& whitelist);

// ORDER BY made only of the whitelist's fragments; LIMIT and OFFSET are values to bind (as
// :limit and :offset), never text.
struct SqlPage {
  std::string order_by;  // "ORDER BY <field> ASC|DESC, <tie breaker> ASC|DESC"
  std::int64_t limit = 0;
  std::int64_t offset = 0;
};

SqlPage to_sql_page(const PageRequest& request, const SortWhitelist& whitelist);

// {"items": items, "page": …, "totalPages": …, "totalItems": …}; totalPages is 0 for no items.
Json page_envelope(Json items, const PageRequest& request, std::int64_t total_items);

}  // namespace cvl::service::http
