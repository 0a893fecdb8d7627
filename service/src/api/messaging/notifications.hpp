// The signed-in user's own in-app notifications (the notifications page and the header's bell).
//
//   GET  /notifications               paged, newest first (sort createdAt only); size 25 unless
//                                     given; `unread=true` lists only unread ones, `unread=false`
//                                     (or none) all of them; no search (`q` is ignored)
//   GET  /notifications/unread-count  {"count": N}
//   POST /notifications/{id}/read     204; reading a read one again changes nothing
//   POST /notifications/read-all      204; marks every unread one of the caller read
//
// All need NOTIFICATION_VIEW or SETTINGS_MANAGE, and every query is limited to the caller's own
// notifications: another user's id is answered 404, exactly as an unknown one. Notifications are
// raised by other modules through api/notify.hpp.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_notification_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
