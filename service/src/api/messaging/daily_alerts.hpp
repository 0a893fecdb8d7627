// The daily alerts of one tenant, raised as in-app notifications for the users of each area:
// - EXPIRY (INVENTORY_VIEW): every batch holding stock in a warehouse the user may use that has
//   expired or expires within the company's near-expiry window;
// - LOW_STOCK (INVENTORY_VIEW): every active product with a reorder level whose stock in the
//   user's warehouses lies below it;
// - DUES (PAYMENT_VIEW): every customer with posted invoices of the user's branches still unpaid
//   after their due date, one notification per customer.
// Each subject is raised at most once a day per user and not again while its last notification
// is unread (notify_once), so running the job twice in a day, or again after a crash part-way
// through, raises nothing twice.
#pragma once

#include <chrono>
#include <string>

#include "db/db.hpp"
#include "cvl/result.hpp"

namespace cvl::service::api {

struct AlertsRaised {
  int expiry = 0;
  int low_stock = 0;
  int dues = 0;
  int total() const { return expiry + low_stock + dues; }
};

// Runs the alerts of the UTC day of `now` in one write transaction; notifications carry `now`.
cvl::Result<AlertsRaised> run_daily_alerts(db::Db& tenant, std::chrono::system_clock::time_point now);

}  // namespace cvl::service::api
