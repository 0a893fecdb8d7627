// Purchase invoices (supplier bills) and the purchase history of a product.
//
//   GET  /purchase-invoices                PURCHASE_VIEW; paged (q over purchase no., supplier bill
//                                          no. and supplier; status, supplierId; sort date,
//                                          documentNo, supplier, total)
//   GET  /purchase-invoices/{id}           PURCHASE_VIEW; {invoice, items}
//   POST /purchase-invoices                PURCHASE_CREATE; 201; a draft with the service's figures
//   PUT  /purchase-invoices/{id}           PURCHASE_CREATE; a draft, with its `version`
//   POST /purchase-invoices/{id}/post      PURCHASE_POST; numbers, stock, voucher (purchases/purchase_posting.hpp)
//   POST /purchase-invoices/{id}/cancel    PURCHASE_CREATE; a draft only
//   GET  /products/{id}/purchase-history   PURCHASE_VIEW or INVENTORY_VIEW; posted bill lines, newest first
//
// Everything is limited to the warehouses the caller may use.
#pragma once

#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_purchase_invoice_routes(http::Router& router, db::TenantStore& store,
                                 const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
