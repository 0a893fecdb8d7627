/*
 * Shared helpers for the inventory and stock document handlers: they turn scaled integers into
 * decimal text, read query parameters and answer a whole register as a JSON array. The flag, date
 * and choice readers all go through query_text, so an absent parameter and a blank one mean the
 * same to each of them. An invalid date or choice becomes a 400 that names the parameter.
 */
#include "api/inventory/inventory_common.hpp"

#include <algorithm>

#include "api/tenant_routes.hpp"
#include "domain/calendar_date.hpp"
#include "domain/decimal.hpp"

namespace cvl::service::api::inventory {

std::string quantity_json(std::int64_t thousandths) {
  return domain::Decimal::of_units(thousandths, 3).to_string();
}

std::string cost_json(std::int64_t ten_thousandths) {
  return domain::Decimal::of_units(ten_thousandths, 4).to_string();
}

std::optional<std::string> query_text(const http::Request& request, std::string_view name) {
  auto value = request.query_param(name);
  if (!value) return std::nullopt;
  std::string trimmed(http::trim_blanks(*value));
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

bool query_flag(const http::Request& request, std::string_view name) {
  auto value = query_text(request, name);
  // The comparison is exact, so "True" or "1" leaves the flag off without an error.
  return value && *value == "true";
}

http::Result<std::optional<std::string>> query_date(const http::Request& request, std::string_view name) {
  auto value = query_text(request, name);
  if (!value) return std::optional<std::string>();
  if (!domain::parse_iso_date(*value)) {
    return http::ApiError::bad_request(std::string(name) + " must be a date (YYYY-MM-DD)");
  }
  // The caller gets the trimmed text rather than the parsed date, ready to be bound as a statement
  // parameter.
  return value;
}

void add_page_params(db::Params& params, const http::PageRequest& page) {
  const http::SqlPage sql_page = http::to_sql_page(page);
  params.emplace_back("limit", sql_page.limit);
  params.emplace_back("offset", sql_page.offset);
}

http::Result<std::optional<std::string>> query_choice(const http::Request& request, std::string_view name,
                                                      std::span<const std::string_view> allowed) {
  auto value = query_text(request, name);
  // Matching is case-sensitive, and a missing value skips the check and comes back as nullopt.
  if (value && std::find(allowed.begin(), allowed.end(), *value) == allowed.end()) {
    std::string choices;
    for (auto choice : allowed) choices.append(choices.empty() ? "" : ", ").append(choice);
    return http::ApiError::bad_request(std::string(name) + " must be one of " + choices);
  }
  return value;
}

http::Result<http::Response> user_document_list(TenantContext& context, const db::Sql& list,
                                                http::Json (*item)(const db::Row&)) {
  // Only user_id is bound, so a list statement that needs another parameter cannot be run through
  // here.
  CVL_TRY(rows, context.db.query(list, {{"user_id", context.user().user_id}}));
  http::Json items = http::Json::array();
  for (const db::Row& row : rows) items.push_back(item(row));
  return http::Response::json(200, items);
}

}  // namespace cvl::service::api::inventory
