/*
 * Lists, counts and marks as read the notifications of the signed-in user. Each statement carries
 * the user id taken from the request's context, never from the query or path, and that condition
 * is what keeps users apart. Unread means read_at is null; marking fills it in, so the list, the
 * unread count and both updates rest on that one column. The handlers share no state beyond the
 * database.
 */
#include "api/messaging/notifications.hpp"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "http/paging.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using http::Result;

// The notifications page asks for 25 at a time.
constexpr int kNotificationPageSize = 25;

// With :unread_only at 0 the second condition is true for each row; at 1 it leaves the unread
// ones. Both page statements repeat this WHERE clause, and the total would disagree with the pages
// if one of them changed alone.
constexpr db::Sql kCountNotifications =
    "SELECT COUNT(*) FROM notifications WHERE user_id = :user_id AND (:unread_only = 0 OR read_at IS NULL)";

// The id settles the order of notifications created at the same moment. Without it, such rows
// could repeat or go missing between two pages.
constexpr db::Sql kNewestFirst =
    "SELECT id, type, subject, body, entity_type, entity_id, created_at, read_at FROM notifications "
    "WHERE user_id = :user_id AND (:unread_only = 0 OR read_at IS NULL) "
    "ORDER BY created_at DESC, id DESC LIMIT :limit OFFSET :offset";

// A separate statement because a sort direction cannot be bound as a parameter. Apart from ASC it
// must stay the same as kNewestFirst.
constexpr db::Sql kOldestFirst =
    "SELECT id, type, subject, body, entity_type, entity_id, created_at, read_at FROM notifications "
    "WHERE user_id = :user_id AND (:unread_only = 0 OR read_at IS NULL) "
    "ORDER BY created_at ASC, id ASC LIMIT :limit OFFSET :offset";

constexpr db::Sql kUnreadCount =
    "SELECT COUNT(*) FROM notifications WHERE user_id = :user_id AND read_at IS NULL";

// The read_at IS NULL test keeps the time of the first reading and leaves the version alone on a
// repeat. It also means a count of 0 does not by itself say that the notification is unknown.
constexpr db::Sql kMarkRead =
    "UPDATE notifications SET read_at = :now, version = version + 1 "
    "WHERE id = :id AND user_id = :user_id AND read_at IS NULL";

constexpr db::Sql kOwnNotification = "SELECT id FROM notifications WHERE id = :id AND user_id = :user_id";

constexpr db::Sql kMarkAllRead =
    "UPDATE notifications SET read_at = :now, version = version + 1 WHERE user_id = :user_id AND read_at IS NULL";


const http::SortWhitelist& notification_sorts() {
  // Built on the first call and kept for the life of the program, so returning a reference is
  // sound. One sort key is enough for the two fixed statements; another key would need statements
  // of its own.
  static const http::SortWhitelist whitelist({{"createdAt", "created_at"}}, "createdAt",
                                             http::SortDirection::Descending, "id");
  return whitelist;
}

Json optional_text(const db::Row& row, const char* column) {
  auto text = row.optional_text(column);
  return text ? Json(*text) : Json(nullptr);
}

Json notification_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"type", row.text("type")},
          {"subject", row.text("subject")},
          {"body", row.text("body")},
          {"createdAt", row.text("created_at")},
          {"readAt", optional_text(row, "read_at")},
          {"entityType", optional_text(row, "entity_type")},
          {"entityId", optional_text(row, "entity_id")}};
}

// `unread=true` narrows the list to unread notifications; `false` or no value lists them all.
Result<bool> unread_only(const http::Request& request) {
  const auto given = request.query_param("unread");
  // An empty value counts as not given. Other spellings, such as 1 or TRUE, are refused rather
  // than read as false.
  if (!given || given->empty() || *given == "false") return false;
  if (*given == "true") return true;
  return ApiError::bad_request("unread must be true or false.");
}

Result<http::Response> list_notifications(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, notification_sorts()));
  // Replaces the parser's default when the request names no size. This has to come before
  // to_sql_page, which derives the limit and offset: page and envelope must both see the 25.
  if (!request.query_param("size")) page.size = kNotificationPageSize;
  CVL_TRY(unread, unread_only(request));
  const std::string& user = context.user().user_id;
  CVL_TRY(total, context.db.query_int64(kCountNotifications, {{"user_id", user}, {"unread_only", unread}}));
  const http::SqlPage sql_page = http::to_sql_page(page);
  const db::Sql& statement = page.direction == http::SortDirection::Descending ? kNewestFirst : kOldestFirst;
  CVL_TRY(rows, context.db.query(statement, {{"user_id", user},
                                        {"unread_only", unread},
                                        {"limit", sql_page.limit},
                                        {"offset", sql_page.offset}}));
  // Starts as an array so that a page without rows is sent as [] and not as null.
  Json items = Json::array();
  for (const db::Row& row : rows) items.push_back(notification_json(row));
  return http::Response::json(200, http::page_envelope(std::move(items), page, total));
}

Result<http::Response> unread_count(const http::Request&, TenantContext& context) {
  CVL_TRY(count, context.db.query_int64(kUnreadCount, {{"user_id", context.user().user_id}}));
  return http::Response::json(200, {{"count", count}});
}

// Updates first and looks the notification up only when no row changed, so the usual case takes
// one statement. If the lookup finds it, it was already read and the answer is still 204.
Result<http::Response> mark_read(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  const std::string& user = context.user().user_id;
  CVL_TRY(changed, context.db.execute(kMarkRead, {{"id", id}, {"user_id", user}, {"now", db::now_text()}}));
  if (changed == 0) {
    // Already read (nothing to do), or not one of the caller's.
    CVL_TRY(own, context.db.query_optional(kOwnNotification, {{"id", id}, {"user_id", user}}));
    // An id belonging to someone else fails the user_id test in the update and in the lookup, so
    // it ends here just like an id that does not exist.
    if (!own) return ApiError::not_found("No such notification");
  }
  return http::Response::no_content();
}

Result<http::Response> mark_all_read(const http::Request&, TenantContext& context) {
  // The number of changed rows is not looked at: having nothing unread is a success too.
  CVL_CHECK(context.db.execute(kMarkAllRead, {{"user_id", context.user().user_id}, {"now", db::now_text()}}));
  return http::Response::no_content();
}

}  // namespace

void add_notification_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Method;
  // SETTINGS_MANAGE opens the same routes but shows no one else's notifications, since the
  // statements still bind the caller's id.
  const auto access = http::Access::any_of({"NOTIFICATION_VIEW", "SETTINGS_MANAGE"});
  routes.add({.method = Method::Get, .path = "/notifications", .access = access,
              .handler = list_notifications});
  routes.add({.method = Method::Get, .path = "/notifications/unread-count", .access = access,
              .handler = unread_count});
  routes.add({.method = Method::Post, .path = "/notifications/{id}/read", .access = access,
              .handler = mark_read, .body = http::Body::None});
  routes.add({.method = Method::Post, .path = "/notifications/read-all", .access = access,
              .handler = mark_all_read, .body = http::Body::None});
}

}  // namespace cvl::service::api
