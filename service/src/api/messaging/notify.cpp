/*
 * Checks a notification and stores it for one user through the executor it is given. It neither
 * begins nor commits a transaction, so the caller decides when the row becomes lasting. Type and
 * subject are checked before the database is touched; whether the user exists is found out by the
 * insert itself.
 */
#include "api/messaging/notify.hpp"

#include <algorithm>

#include "db/ids.hpp"

namespace cvl::service::api {

namespace {

// Inserted only for a user of this database, so a stale or foreign user id stores nothing.
constexpr db::Sql kInsertNotification =
    "INSERT INTO notifications (id, user_id, type, subject, body, entity_type, entity_id, created_at) "
    "SELECT :id, u.id, :type, :subject, :body, :entity_type, :entity_id, :created_at FROM users u "
    "WHERE u.id = :user_id";

// Empty is stored as NULL; the typed NULL lets PostgreSQL type the parameter in a SELECT list.
db::Value optional_value(const std::optional<std::string>& text) {
  return (text && !text->empty()) ? text : std::optional<std::string>();
}

}  // namespace

bool notification_type_shaped(std::string_view type) {
  // The empty test must come first, as front() needs a character. LOW_STOCK passes; 2_DAYS fails
  // on its first character and Dues on its second.
  if (type.empty() || type.size() > 40 || type.front() < 'A' || type.front() > 'Z') return false;
  return std::all_of(type.begin(), type.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

cvl::Result<std::string> notify(db::Executor& db, const Notification& notification) {
  if (!notification_type_shaped(notification.type)) {
    return cvl::Error{"notification type \"" + notification.type + "\" is not an upper-case code"};
  }
  if (notification.subject.empty()) return cvl::Error{"a notification needs a subject"};
  const std::string id = db::new_id();
  // The clock is read only as a fallback when no time was given.
  const auto moment = notification.created_at.value_or(std::chrono::system_clock::now());
  CVL_TRY(inserted, db.execute(kInsertNotification, {{"id", id},
                                                   {"user_id", notification.user_id},
                                                   {"type", notification.type},
                                                   {"subject", notification.subject},
                                                   {"body", notification.body},
                                                   {"entity_type", optional_value(notification.entity_type)},
                                                   {"entity_id", optional_value(notification.entity_id)},
                                                   {"created_at", db::timestamp_utc(moment)}}));
  // The insert selects from users, so an unknown user id yields no row and no database error. This
  // count is the one sign of it.
  if (inserted == 0) return cvl::Error{"no user " + notification.user_id + " to notify", cvl::ErrorKind::NotFound};
  return id;
}

}  // namespace cvl::service::api
