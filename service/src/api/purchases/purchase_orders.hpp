// Purchase orders placed with suppliers.
//
//   GET  /purchase-orders              PURCHASE_VIEW; paged (q over order no. and supplier name,
//                                      status, supplierId; sort orderDate (default, newest
//                                      first), orderNo)
//   GET  /purchase-orders/{id}         PURCHASE_VIEW; the order with its lines
//   POST /purchase-orders              PURCHASE_CREATE; 201; a DRAFT numbered and dated today
//   PUT  /purchase-orders/{id}         PURCHASE_CREATE; a DRAFT with its version
//   POST /purchase-orders/{id}/approve PURCHASE_POST; DRAFT → APPROVED
//   POST /purchase-orders/{id}/cancel  PURCHASE_POST; DRAFT or APPROVED → CANCELLED
//   POST /purchase-orders/{id}/close   PURCHASE_POST; PARTIALLY_RECEIVED → CLOSED
//
// Every read and write is limited to the warehouses the caller may use. Rules in
// purchases/purchase_orders.hpp.
#pragma once

#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

// `clock` gives the date of new orders.
void add_purchase_order_routes(http::Router& router, db::TenantStore& store,
                               const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
