// Expiry alerts: batches with stock that are expired or within the company's near-expiry window.
//
//   GET  /inventory/expiry-alerts?status=        INVENTORY_VIEW; plain array (status OPEN by
//                                                default, ACKNOWLEDGED, RESOLVED), earliest expiry first
//   POST /inventory/expiry-alerts/refresh        INVENTORY_VIEW; rebuilds the alerts now; {opened,
//                                                resolved, live}
//   POST /inventory/expiry-alerts/{id}/acknowledge  BATCH_MANAGE; OPEN → ACKNOWLEDGED
//
// Rules (one refresh, in one transaction; the nightly job runs the same refresh per tenant):
// - A warehouse and batch is alerted when the batch is ACTIVE, has stock on hand there, and its
//   expiry date is on or before today + near_expiry_days (the company setting, 90 unless
//   changed). It is EXPIRED when the expiry date is before today (the last day of a batch is
//   still sellable, as in billing), else NEAR_EXPIRY. daysLeft is expiry − today in days, as of
//   the read (negative once expired).
// - At most one alert of a warehouse and batch is live (OPEN or ACKNOWLEDGED): a refresh finds it
//   and only updates its quantity, however often it runs. A live alert is RESOLVED when the stock
//   is gone, when the batch is no longer ACTIVE (quarantined or blocked stock is out of sale and
//   being dealt with; the status change resolves it at once) or when it leaves the window (a
//   shorter window setting). A near-expiry alert whose batch has expired is resolved and an
//   EXPIRED alert opened in its place.
// - Every alert opened raises an EXPIRY notification for each active user who holds BATCH_MANAGE
//   and may use the warehouse, in the refresh's transaction. More than kDigestAfter new alerts
//   for one user in one refresh are told in one summary notification instead.
#pragma once

#include <string>

#include "db/db.hpp"
#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/error.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

struct ExpiryRefresh {
  int opened = 0;
  int resolved = 0;
  int live = 0;  // OPEN and ACKNOWLEDGED after the refresh
};

inline constexpr int kDigestAfter = 5;

// Rebuilds the tenant's alerts as of `today` (YYYY-MM-DD) in one write transaction.
http::Result<ExpiryRefresh> refresh_expiry_alerts(db::Db& tenant, const std::string& today);

// Resolves the live alerts of a batch that has left ACTIVE, inside the caller's transaction.
http::Status resolve_batch_alerts(db::Executor& tx, const std::string& batch_id);

void add_expiry_alert_routes(http::Router& router, db::TenantStore& store,
                             const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
