// Stock views and batch status.
//
//   GET   /inventory/stock                 INVENTORY_VIEW; paged, one row per product (sort name,
//                                          code, onHand, available; default name,asc); q over
//                                          name, generic name and code; filters warehouseId,
//                                          lowStock=true, inStockOnly=true
//   GET   /inventory/stock/{productId}     INVENTORY_VIEW; array of batch stock rows (optional
//                                          warehouseId)
//   GET   /inventory/batches?productId=    INVENTORY_VIEW; array of the product's batches
//   PATCH /inventory/batches/{id}/status   BATCH_MANAGE; {status, reason}; answers the batch row
//   GET   /inventory/movements             INVENTORY_VIEW; paged, newest first; filters
//                                          warehouseId, type, from, to
//   GET   /inventory/reconciliation        INVENTORY_VIEW; {reconciled, mismatches}
//
// Rules:
// - Every figure covers only the warehouses the caller may use (stock/warehouse_access.hpp);
//   asking for another warehouse by id is 403, for an unknown one 404.
// - The stock list shows ACTIVE products, and inactive ones that still hold stock in scope. A
//   product is low when its available stock is at or below its reorder level, a missing level
//   counting as 0. nearestExpiry is the earliest expiry among its batches with stock on hand.
// - Batch stock rows are the warehouse and batch pairs with stock on hand, by warehouse name,
//   then expiry. A batch row's onHand is the batch's stock over the caller's warehouses; every
//   batch of the product is listed, earliest expiry first.
// - Moving a batch away from ACTIVE needs a reason (up to 500 characters); a release may carry
//   one or not (blank is stored as null).
// - The ledger's from and to are calendar dates compared with each movement's document date;
//   entries come newest posting first.
// - Reconciliation compares each warehouse and batch's balance with the sums of its movements
//   (stock_ledger.hpp) and lists the pairs that differ (check BALANCE), and compares the STOCK
//   account with the stock ledger's valuation, stock in transit included (check STOCK_ACCOUNT,
//   company-wide). Reconciled when the list is empty.
// - Moving a batch away from ACTIVE resolves its live expiry alerts (expiry_alerts.hpp).
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_inventory_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
