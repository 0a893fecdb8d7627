/*
 * Writes in-app notifications to the notifications table and works out which users should get
 * them. notify and notify_once both check the shape first, build the same parameters and run an
 * INSERT that selects from users, so the count of inserted rows tells them how it went: zero is an
 * error for notify and a plain false for notify_once. users_holding only reads, and its ids serve
 * as the user_id of one notification each. Each function works on the executor it is handed and
 * commits nothing itself.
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

// The same, unless the user has an unread notification about the subject or one from today.
constexpr db::Sql kInsertOnce =
    "INSERT INTO notifications (id, user_id, type, subject, body, entity_type, entity_id, subject_key, created_at) "
    "SELECT :id, u.id, :type, :subject, :body, :entity_type, :entity_id, :subject_key, :created_at FROM users u "
    "WHERE u.id = :user_id AND NOT EXISTS (SELECT 1 FROM notifications n WHERE n.user_id = :user_id AND "
    "n.subject_key = :subject_key AND (n.read_at IS NULL OR n.created_at >= :day_start))";

// The two permission tests are separate EXISTS clauses because they may be met by different roles:
// a user with PURCHASE_VIEW from one role and NOTIFICATION_VIEW from another qualifies, which a
// single join on one permission row would miss. EXISTS also keeps a user with several matching
// roles to one row.
constexpr db::Sql kHoldersOf =
    "SELECT u.id FROM users u WHERE u.status = 'ACTIVE' AND (u.is_owner = 1 OR ("
    "EXISTS (SELECT 1 FROM user_roles ur JOIN role_permissions rp ON rp.role_id = ur.role_id "
    "WHERE ur.user_id = u.id AND rp.permission_code IN (:c0, :c1, :c2)) "
    "AND EXISTS (SELECT 1 FROM user_roles ur JOIN role_permissions rp ON rp.role_id = ur.role_id "
    "WHERE ur.user_id = u.id AND rp.permission_code IN ('NOTIFICATION_VIEW', 'SETTINGS_MANAGE')))) "
    "ORDER BY u.id";

// Empty is stored as NULL; the typed NULL lets PostgreSQL type the parameter in a SELECT list.
db::Value optional_value(const std::optional<std::string>& text) {
  return (text && !text->empty()) ? text : std::optional<std::string>();
}

cvl::Status check_shape(const Notification& notification) {
  if (!notification_type_shaped(notification.type)) {
    return cvl::Error{"notification type \"" + notification.type + "\" is not an upper-case code"};
  }
  if (notification.subject.empty()) return cvl::Error{"a notification needs a subject"};
  return cvl::ok_status();
}

// The parameters both inserts share.
db::Params notification_params(const std::string& id, const Notification& notification) {
  const auto moment = notification.created_at.value_or(std::chrono::system_clock::now());
  return {{"id", id},
          {"user_id", notification.user_id},
          {"type", notification.type},
          {"subject", notification.subject},
          {"body", notification.body},
          {"entity_type", optional_value(notification.entity_type)},
          {"entity_id", optional_value(notification.entity_id)},
          {"created_at", db::timestamp_utc(moment)}};
}

}  // namespace

bool notification_type_shaped(std::string_view type) {
  // The empty test has to come before front(), which is undefined on an empty view. "LOW_STOCK"
  // passes; "2ND_ALERT" fails on its first character and "Dues" on its lower-case letters.
  if (type.empty() || type.size() > 40 || type.front() < 'A' || type.front() > 'Z') return false;
  return std::all_of(type.begin(), type.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; });
}

cvl::Result<std::string> notify(db::Executor& db, const Notification& notification) {
  CVL_CHECK(check_shape(notification));
  const std::string id = db::new_id();
  CVL_TRY(inserted, db.execute(kInsertNotification, notification_params(id, notification)));
  // The INSERT takes its row from users, so zero rows means that no user has this id.
  if (inserted == 0) return cvl::Error{"no user " + notification.user_id + " to notify", cvl::ErrorKind::NotFound};
  return id;
}

cvl::Result<bool> notify_once(db::Executor& db, const Notification& notification, std::string_view subject_key,
                              std::string_view day) {
  CVL_CHECK(check_shape(notification));
  db::Params params = notification_params(db::new_id(), notification);
  params.push_back({"subject_key", std::string(subject_key)});
  // The bound is compared with the created_at of stored rows, so created_at and day should speak
  // of the same day: a notification dated before day and already read does not hold back another
  // one.
  params.push_back({"day_start", std::string(day) + "T00:00:00.000Z"});
  CVL_TRY(inserted, db.execute(kInsertOnce, params));
  // False also covers a user id that does not exist, which notify reports as an error.
  return inserted > 0;
}

cvl::Result<std::vector<std::string>> users_holding(db::Executor& db, const std::vector<std::string>& area_codes) {
  // The query has exactly three places for codes, so a fourth could not be bound; an empty list
  // would leave front() below without an element.
  if (area_codes.empty() || area_codes.size() > 3) return cvl::Error{"users_holding takes one to three codes"};
  // Unused places repeat the first code.
  auto code = [&](std::size_t i) { return i < area_codes.size() ? area_codes[i] : area_codes.front(); };
  CVL_TRY(rows, db.query(kHoldersOf, {{"c0", code(0)}, {"c1", code(1)}, {"c2", code(2)}}));
  std::vector<std::string> ids;
  for (const db::Row& row : rows) ids.push_back(row.text("id"));
  return ids;
}

}  // namespace cvl::service::api
