// The dashboard's figures.
//
//   GET /dashboard[?branchId=…]   DASHBOARD_VIEW
//
// Every figure comes from posted documents of the caller's branches (or of the one branch asked
// for, which must be one of them), summed by the database through the indexes on status, date and
// branch and the partial indexes of open documents:
// - sales: invoice value (total) of today and of the month to date, with the invoice counts;
//   returns: credit note value of the month;
// - purchases: supplier bill value by bill date;
// - margin (month): net sales = invoices' taxable value less returns' taxable value; cost = the
//   invoices' cost less what returns put back into stock; lines sold at no known cost counted;
// - receivables and payables: what posted documents still owe, and the part past its due date (a
//   sales invoice's due date; a bill's date plus the supplier's credit days, when agreed);
// - stock value at cost: each batch's value, the share of it lying in the branch's warehouses;
// - alerts: batches holding stock expired before today or expiring within the company's
//   near-expiry window, and active products whose stock lies below their reorder level;
// - the last 14 days' invoice value (every day, zero days included), branch performance, the top
//   five products (net sales) and customers (invoice value, walk-ins together) of the month.
#pragma once

#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_dashboard_routes(http::Router& router, db::TenantStore& store,
                          const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
