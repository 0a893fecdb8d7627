// Raising an in-app notification for one user: the one way other modules (postings, delivery
// events, the daily alert job) put a notification in a user's list. It writes through an
// Executor, so a caller inside a posting's transaction raises it in that transaction: the
// notification exists exactly when the event it tells of was committed.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "cvl/result.hpp"

namespace cvl::service::api {

struct Notification {
  std::string user_id;
  std::string type;     // upper-case code: EXPIRY, LOW_STOCK, DUES, DELIVERY, …
  std::string subject;  // one line, required
  std::string body = {};  // may be empty
  std::optional<std::string> entity_type = {};  // what the notification links to: sales_invoice, report, …
  std::optional<std::string> entity_id = {};
  std::optional<std::chrono::system_clock::time_point> created_at = {};  // default: now
};

// Stores the notification unread and answers its id. An empty subject, a type that is not an
// upper-case code, or a user that does not exist in this database is an error; nothing is stored.
cvl::Result<std::string> notify(db::Executor& db, const Notification& notification);

// Raises an alert about one subject (`subject_key`, "EXPIRY:<batch id>") at most once a day, and
// not again while the last one about it is unread: nothing is stored when the user already has an
// unread one, or one raised since the start of `day` (YYYY-MM-DD, UTC). Answers whether it was raised.
cvl::Result<bool> notify_once(db::Executor& db, const Notification& notification, std::string_view subject_key,
                              std::string_view day);

// The active users who hold any of `area_codes` and may read their notifications (the owner
// always), in a stable order: the recipients of an alert or event of that area.
cvl::Result<std::vector<std::string>> users_holding(db::Executor& db, const std::vector<std::string>& area_codes);

// The subject of a batch's expiry alerts, one for near expiry and one for expired: the daily
// alert job and the expiry-alert refresh tell of a batch under it, so neither repeats the other,
// while a batch that has since expired is told again.
inline std::string expiry_subject_key(std::string_view batch_id, bool expired) {
  return "EXPIRY:" + std::string(batch_id) + (expired ? ":EXPIRED" : ":NEAR_EXPIRY");
}

// A notification type: 1-40 of A-Z, 0-9 and underscore, starting with a letter.
bool notification_type_shaped(std::string_view type);

}  // namespace cvl::service::api
