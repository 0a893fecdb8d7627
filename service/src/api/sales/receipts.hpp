// Customer receipts and their allocation to invoices.
//
//   POST /receipts                 RECEIPT_CREATE; 201; Idempotency-Key. Allocations given, or
//                                  none (oldest invoices first); the rest is an advance
//   POST /receipts/{id}/allocate   RECEIPT_CREATE; the advance to the oldest unpaid invoices
//   GET  /receipts                 PAYMENT_VIEW or SALES_VIEW; paged (q, customerId, mode; sort
//                                  documentNo, date, amount)
//   GET  /receipts/{id}            PAYMENT_VIEW or SALES_VIEW; with its allocations
//
// Lists and reads are limited to the branches the caller may use. Rules in sales/receipts.hpp.
#pragma once

#include "domain/clock.hpp"
#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

// `clock` gives "today" to requests that leave their date out.
void add_receipt_routes(http::Router& router, db::TenantStore& store,
                  const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
