/*
 * Lets a client page through the audit trail and ask whether its hash chain still holds.
 * list_events checks the paging and date parameters before it touches the database, then runs a
 * count and a page query that share one filter, and wraps the rows in the paging envelope.
 * verify_chain leaves the walk to audit::verify and only shapes its findings. Both handlers only
 * read.
 */
#include "api/admin/audit_events.hpp"

#include <optional>
#include <string>

#include "api/tenant_routes.hpp"
#include "audit/audit_trail.hpp"
#include "domain/calendar_date.hpp"
#include "http/paging.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using http::Result;

// :to_end is the `to` day followed by "T~", which sorts after every moment of that day.
#define CVL_AUDIT_FILTER                                                                                   \
  " FROM audit_events e LEFT JOIN users u ON u.id = e.user_id WHERE (:from IS NULL OR e.occurred_at >= :from) " \
  "AND (:to_end IS NULL OR e.occurred_at < :to_end) AND (:user_id IS NULL OR e.user_id = :user_id) "            \
  "AND (:action IS NULL OR e.action = :action) AND (:entity_type IS NULL OR e.entity_type = :entity_type)"

// Count and list are built from the same filter text, so the total describes the same selection as
// the pages; a condition added to just one of them would break the paging. A filter bound as NULL
// switches its own condition off. The LEFT JOIN keeps events that have no matching user.
constexpr db::Sql kCount = "SELECT COUNT(*)" CVL_AUDIT_FILTER;
constexpr db::Sql kList =
    "SELECT e.id, e.seq, e.occurred_at, e.user_id, e.user_name, u.full_name, e.address, e.action, e.entity_type, "
    "e.entity_id, e.entity_no, e.detail" CVL_AUDIT_FILTER " ORDER BY e.seq DESC LIMIT :limit OFFSET :offset";

#undef CVL_AUDIT_FILTER

// The one sort key clients may name, occurredAt, stands for `seq`, the column kList orders by. The
// list is built once, on the first call.
const http::SortWhitelist& audit_sorts() {
  static const http::SortWhitelist whitelist({{"occurredAt", "e.seq"}}, "occurredAt", http::SortDirection::Descending,
                                             "e.seq");
  return whitelist;
}

Json optional_json(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// `userName` is the name stored with the event, while `userFullName` comes from the joined users
// row and is null when no such user is found.
Json event_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"seq", row.int64("seq")},
          {"occurredAt", row.text("occurred_at")},
          {"userId", optional_json(row.optional_text("user_id"))},
          {"userName", optional_json(row.optional_text("user_name"))},
          {"userFullName", optional_json(row.optional_text("full_name"))},
          {"address", optional_json(row.optional_text("address"))},
          {"action", row.text("action")},
          {"entityType", row.text("entity_type")},
          {"entityId", optional_json(row.optional_text("entity_id"))},
          {"entityNo", optional_json(row.optional_text("entity_no"))},
          {"detail", optional_json(row.optional_text("detail"))}};
}

// A filter's text, absent when not given or blank.
std::optional<std::string> filter(const http::Request& request, std::string_view name) {
  auto given = request.query_param(name);
  if (!given) return std::nullopt;
  // Trimming comes before the empty test, so a filter of blanks switches itself off, and a date
  // with blanks around it still parses.
  std::string text(http::trim_blanks(*given));
  if (text.empty()) return std::nullopt;
  return text;
}

// An absent date passes through as absent; only a text that is given and does not parse is
// refused, with the parameter's name in the message.
Result<std::optional<std::string>> date_filter(const http::Request& request, std::string_view name) {
  auto given = filter(request, name);
  if (given && !domain::parse_iso_date(*given)) {
    return ApiError::bad_request(std::string(name) + " must be a date (YYYY-MM-DD).");
  }
  return given;
}

Result<http::Response> list_events(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, audit_sorts()));
  CVL_TRY(from, date_filter(request, "from"));
  CVL_TRY(to, date_filter(request, "to"));
  // Dates written as YYYY-MM-DD sort as text in calendar order, so a plain string comparison is
  // enough. Equal dates pass and select a single day.
  if (from && to && *to < *from) return ApiError::bad_request("to must not be before from.");
  // For `to` = 2024-05-17 the bound is "2024-05-17T~": "2024-05-17T23:59:59" sorts before it and
  // "2024-05-18T00:00:00" after it. `from` needs no such suffix, since a bare date sorts before
  // each moment that begins with it.
  const std::optional<std::string> to_end = to ? std::optional<std::string>(*to + "T~") : std::nullopt;
  const auto user_id = filter(request, "userId");
  const auto action = filter(request, "action");
  const auto entity_type = filter(request, "entityType");
  CVL_TRY(total, context.db.query_int64(kCount, {{"from", from},
                                                 {"to_end", to_end},
                                                 {"user_id", user_id},
                                                 {"action", action},
                                                 {"entity_type", entity_type}}));
  const http::SqlPage sql_page = http::to_sql_page(page);
  CVL_TRY(rows, context.db.query(kList, {{"from", from},
                                         {"to_end", to_end},
                                         {"user_id", user_id},
                                         {"action", action},
                                         {"entity_type", entity_type},
                                         {"limit", sql_page.limit},
                                         {"offset", sql_page.offset}}));
  Json items = Json::array();
  for (const db::Row& row : rows) items.push_back(event_json(row));
  return http::Response::json(200, http::page_envelope(std::move(items), page, total));
}

// A broken chain is still a 200 answer, with `intact` false and the findings beside it; an error
// response means that the check itself could not be run.
Result<http::Response> verify_chain(const http::Request&, TenantContext& context) {
  CVL_TRY(check, audit::verify(context.db));
  return http::Response::json(200, {{"intact", check.intact},
                                    {"checked", check.checked},
                                    {"brokenAt", check.broken_at ? Json(*check.broken_at) : Json(nullptr)},
                                    {"problem", check.problem.empty() ? Json(nullptr) : Json(check.problem)}});
}

}  // namespace

void add_audit_event_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  const auto access = http::Access::all_of({"AUDIT_VIEW"});
  routes.add({.method = http::Method::Get, .path = "/audit-events", .access = access, .handler = list_events});
  routes.add({.method = http::Method::Get, .path = "/audit-events/verify", .access = access, .handler = verify_chain});
}

}  // namespace cvl::service::api
