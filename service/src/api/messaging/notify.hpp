// Raising an in-app notification for one user: the one way other modules (postings, delivery
// events, the daily alert job) put a notification in a user's list. It writes through an
// Executor, so a caller inside a posting's transaction raises it in that transaction: the
// notification exists exactly when the event it tells of was committed.
#pragma once

#include <chrono>
#include <optional>
#include <string>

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

// A notification type: 1-40 of A-Z, 0-9 and underscore, starting with a letter.
bool notification_type_shaped(std::string_view type);

}  // namespace cvl::service::api
