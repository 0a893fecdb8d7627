// The audit trail, read only:
//   GET /audit-events          paged, newest first; filters `from` and `to` (YYYY-MM-DD, the
//                              days the events happened on, both included), `userId`, `action`
//                              and `entityType`
//   GET /audit-events/verify   walks the hash chain: {intact, checked, brokenAt, problem}
// Both need AUDIT_VIEW. Nothing can change or remove an event (see audit/audit_trail.hpp).
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_audit_event_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
