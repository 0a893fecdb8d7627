/*
 * Reads paging parameters from a request, checks them, and turns them into the end of an SQL
 * statement, the values to bind and the answer's envelope. parse_page_request() fills a
 * PageRequest whose sort points into the given SortWhitelist, so the whitelist must outlive it.
 * page_statement() and to_sql_page() belong together: the first writes the :limit and :offset
 * placeholders, the second supplies their values.
 */
#include "http/paging.hpp"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace cvl::service::http {

namespace {

// The whole text must be the number: std::from_chars skips no blanks and takes no plus sign, "12a"
// fails because it stops before the end, and a value too large for Integer gives an error.
template <class Integer>
bool parse_integer(std::string_view text, Integer& out) {
  if (text.empty()) return false;
  const auto* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, out);
  return error == std::errc() && stop == end;
}

Result<std::int64_t> parse_page(const Request& request) {
  const auto given = request.query_param("page");
  if (!given) return std::int64_t{0};
  std::int64_t page = 0;
  // The upper bound keeps the offset in to_sql_page() far inside 64 bits: 2147483647 * 200 is
  // about 4.3e11.
  if (!parse_integer(*given, page) || page < 0 || page > std::numeric_limits<std::int32_t>::max()) {
    return ApiError::bad_request("page must be a whole number from 0.");
  }
  return page;
}

Result<int> parse_size(const Request& request) {
  const auto given = request.query_param("size");
  if (!given) return kDefaultPageSize;
  int size = 0;
  if (!parse_integer(*given, size) || size < 1 || size > kMaxPageSize) {
    return ApiError::bad_request("size must be a whole number from 1 to " + std::to_string(kMaxPageSize) + ".");
  }
  return size;
}

Status parse_sort(const Request& request, const SortWhitelist& whitelist, PageRequest& out) {
  // The defaults are set first, so an absent or blank sort can return at once.
  out.sort = &whitelist.default_field();
  out.direction = whitelist.default_direction();
  const auto given = request.query_param("sort");
  if (!given || trim_blanks(*given).empty()) return ok_status();

  const std::string_view text = *given;
  const auto comma = text.find(',');
  const auto name = trim_blanks(text.substr(0, comma));
  const SortField* field = whitelist.find(name);
  if (field == nullptr) return ApiError::bad_request("This list cannot be sorted by \"" + std::string(name) + "\".");
  out.sort = field;
  // A named field without a direction sorts ascending, even where the list's default direction is
  // descending. "name," with nothing after the comma is refused below.
  out.direction = SortDirection::Ascending;
  if (comma == std::string_view::npos) return ok_status();

  const auto direction = trim_blanks(text.substr(comma + 1));
  if (equals_ignoring_case(direction, "asc")) return ok_status();
  if (equals_ignoring_case(direction, "desc")) {
    out.direction = SortDirection::Descending;
    return ok_status();
  }
  return ApiError::bad_request("The sort direction must be asc or desc.");
}


}  // namespace

SortWhitelist::SortWhitelist(std::initializer_list<SortField> fields, std::string_view default_field,
                             SortDirection default_direction, db::SqlFragment then)
    : fields_(fields), default_direction_(default_direction), then_(then) {
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i].name == default_field) {
      // An index, unlike a pointer into fields_, stays right when the whitelist is copied.
      default_index_ = i;
      return;
    }
  }
  std::abort();  // a list whose default sort is not one of its own fields is a programming error
}

// The match is exact, including case. The pointer returned is into fields_.
const SortField* SortWhitelist::find(std::string_view name) const {
  for (const auto& field : fields_) {
    if (field.name == name) return &field;
  }
  return nullptr;
}

const SortField& SortWhitelist::default_field() const { return fields_[default_index_]; }

Result<PageRequest> parse_page_request(const Request& request, const SortWhitelist& whitelist) {
  PageRequest out;
  CVL_TRY(page, parse_page(request));
  CVL_TRY(size, parse_size(request));
  out.page = page;
  out.size = size;
  CVL_CHECK(parse_sort(request, whitelist, out));
  // The trimmed text is copied into q within this one expression, before the temporary string from
  // value_or() is gone.
  out.q = std::string(trim_blanks(request.query_param("q").value_or("")));
  if (out.q.size() > kMaxSearchLength) {
    return ApiError::bad_request("The search text is too long (at most " + std::to_string(kMaxSearchLength) +
                                 " characters).");
  }
  return out;
}

db::Sql page_statement(db::Sql select, const PageRequest& request, const SortWhitelist& whitelist) {
  // The chosen direction applies to this field alone; then() carries its own, so ties keep the
  // same order either way.
  const SortField& field = request.sort != nullptr ? *request.sort : whitelist.default_field();
  return db::Sql::joined({select, " ORDER BY ", field.sql,
                          request.direction == SortDirection::Descending ? db::Sql(" DESC, ") : db::Sql(" ASC, "),
                          whitelist.then(), " LIMIT :limit OFFSET :offset"});
}

SqlPage to_sql_page(const PageRequest& request) {
  // Page 3 of size 20 skips 60 rows. page is 64 bits wide, so the product is too.
  return SqlPage{.limit = request.size, .offset = request.page * request.size};
}

Json page_envelope(Json items, const PageRequest& request, std::int64_t total_items) {
  // Division rounded up: 41 items at size 20 give (41 + 19) / 20 = 3 pages, 40 give 2. size must
  // not be 0.
  const std::int64_t total_pages = total_items == 0 ? 0 : (total_items + request.size - 1) / request.size;
  // nlohmann::json makes an object of a braced list when every element is a pair that starts with
  // a string.
  return {{"items", std::move(items)},
          {"page", request.page},
          {"totalPages", total_pages},
          {"totalItems", total_items}};
}

}  // namespace cvl::service::http
