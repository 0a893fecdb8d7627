// Sales returns with their credit notes, recorded from a posted invoice.
//
//   POST /sales-returns       SALES_RETURN; 201; Idempotency-Key; dated today
//   GET  /sales-returns       SALES_VIEW; paged (q, customerId, salesInvoiceId; sort documentNo,
//                             date, total)
//   GET  /sales-returns/{id}  SALES_VIEW; with its items
//
// Every read and write is limited to the warehouses the caller may use. Rules in
// sales/sales_returns.hpp.
#pragma once

#include "domain/clock.hpp"
#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

// `clock` gives "today" to requests that leave their date out.
void add_sales_return_routes(http::Router& router, db::TenantStore& store,
                  const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
