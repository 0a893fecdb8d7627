// Paged lists: the query parameters `page` (from 0), `size`, `sort` ("field,asc" or
// "field,desc") and `q`, the answer's envelope {items, page, totalPages, totalItems}, and the
// statement a repository runs for them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "db/sql.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::http {

inline constexpr int kDefaultPageSize = 20;
inline constexpr int kMaxPageSize = 200;
inline constexpr std::size_t kMaxSearchLength = 200;

enum class SortDirection { Ascending, Descending };

// A sort field a list offers: its name in the API and the SQL it orders by.
struct SortField {
  std::string_view name;
  db::SqlFragment sql;
};

// The sort fields one list accepts, its default order, and the list's fixed tail order ("then"):
// what orders rows the chosen field leaves equal, whichever the direction, ending on a unique
// column so that pages never overlap or skip rows ("lower(name) ASC, id ASC").
class SortWhitelist {
 public:
  SortWhitelist(std::initializer_list<SortField> fields, std::string_view default_field,
                SortDirection default_direction, db::SqlFragment then);

  const SortField* find(std::string_view name) const;
  const SortField& default_field() const;
  SortDirection default_direction() const { return default_direction_; }
  db::SqlFragment then() const { return then_; }

 private:
  std::vector<SortField> fields_;
  std::size_t default_index_ = 0;
  SortDirection default_direction_;
  db::SqlFragment then_;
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

// `select` (SELECT … FROM … WHERE …, with no ORDER BY or LIMIT) followed by
// "ORDER BY <field> ASC|DESC, <then> LIMIT :limit OFFSET :offset", joined only from the
// statement and the whitelist's fragments.
db::Sql page_statement(db::Sql select, const PageRequest& request, const SortWhitelist& whitelist);

// LIMIT and OFFSET are values to bind (as :limit and :offset), never text.
struct SqlPage {
  std::int64_t limit = 0;
  std::int64_t offset = 0;
};

SqlPage to_sql_page(const PageRequest& request);

// {"items": items, "page": …, "totalPages": …, "totalItems": …}; totalPages is 0 for no items.
Json page_envelope(Json items, const PageRequest& request, std::int64_t total_items);

}  // namespace cvl::service::http
