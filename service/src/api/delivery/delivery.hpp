// Deliveries and their set-up (rules in delivery/delivery_orders.hpp, delivery/delivery_setup.hpp,
// and who sees which runs in delivery/delivery_access.hpp).
//
//   GET    /delivery/pending-invoices                  DELIVERY_MANAGE; branchId, routeId
//   GET    /delivery/orders                            any delivery permission; status, from
//   GET    /delivery/orders/{id}                       any delivery permission
//   POST   /delivery/orders                            DELIVERY_MANAGE; 201 {id, documentNo}
//   POST   /delivery/orders/{id}/assign                DELIVERY_MANAGE
//   POST   /delivery/orders/{id}/dispatch              DELIVERY_MANAGE
//   POST   /delivery/orders/{id}/complete              DELIVERY_UPDATE or DELIVERY_MANAGE
//   POST   /delivery/orders/{id}/cancel                DELIVERY_MANAGE; reason
//   DELETE /delivery/orders/{id}/items/{itemId}        DELIVERY_MANAGE
//   POST   /delivery/orders/{id}/items/{itemId}/status DELIVERY_UPDATE or DELIVERY_MANAGE
//   POST   /delivery/orders/{id}/items/{itemId}/proof  DELIVERY_UPDATE or DELIVERY_MANAGE; the
//                                                      image's bytes as the body
//   GET    /delivery/orders/{id}/items/{itemId}/proof  DELIVERY_VIEW; the image
//   GET    /delivery/routes, /delivery/agents, /delivery/vehicles   DELIVERY_VIEW or DELIVERY_MANAGE; arrays
//   GET    /delivery/routes/{id}                       the route with its stops
//   POST   /delivery/routes|agents|vehicles            DELIVERY_MANAGE; 201 with the record
//   PUT    /delivery/routes|agents|vehicles/{id}       DELIVERY_MANAGE
//
// Each change answers the run as GET /delivery/orders/{id} shows it. Dispatch and completion
// raise DELIVERY notifications in the move's own transaction.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_delivery_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
