// Sales invoices: the bill the clerk previews, saves as a draft, posts and cancels.
//
//   POST /sales-invoices/preview      SALES_CREATE; the priced bill with the credit position
//   POST /sales-invoices              SALES_CREATE (+ SALES_POST to post); 201; Idempotency-Key
//   PUT  /sales-invoices/{id}         SALES_CREATE (+ SALES_POST to post); a DRAFT with its version
//   GET  /sales-invoices/{id}         SALES_VIEW; the invoice with items, payments and returns
//   POST /sales-invoices/{id}/cancel  a DRAFT is discarded (SALES_CREATE); a POSTED invoice is
//                                     cancelled with a reason (SALES_CANCEL)
//   GET  /sales-invoices              SALES_VIEW; the paged register (q, status, type,
//                                     paymentStatus; sort documentNo, date, customer, total, status)
//
// Every read and write is limited to the warehouses the caller may use. Pricing is in
// sales/sales_pricing_inputs.hpp; posting, cancelling and the books in sales/sales_posting.hpp.
#pragma once

#include "domain/clock.hpp"
#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

// `clock` gives "today" to requests that leave their date out.
void add_sales_invoice_routes(http::Router& router, db::TenantStore& store,
                  const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
