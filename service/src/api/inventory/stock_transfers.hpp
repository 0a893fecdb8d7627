// Stock transfers: batches moved between two warehouses of the company in two steps.
//
//   GET  /stock-transfers                INVENTORY_VIEW; plain array, newest first, with lineCount
//   GET  /stock-transfers/{id}           INVENTORY_VIEW; the transfer with its items
//   POST /stock-transfers                STOCK_TRANSFER; 201; a DRAFT; Idempotency-Key
//   POST /stock-transfers/{id}/dispatch  STOCK_TRANSFER; DRAFT → DISPATCHED
//   POST /stock-transfers/{id}/receive   STOCK_TRANSFER; DISPATCHED → RECEIVED
//   POST /stock-transfers/{id}/cancel    STOCK_TRANSFER; DRAFT → CANCELLED
//
// Rules:
// - Both warehouses must be ACTIVE and differ; the source must lie within the caller's limits.
//   A transfer is seen by callers who may use either warehouse. It is dated and numbered (TRF
//   series of the source's branch) when created.
// - Lines name a batch (once each) and a quantity in base units above zero. Batches of any status
//   may move (quarantined stock is often moved to where it is dealt with).
// - The draft reserves its quantities at the source (RESERVATION movements): what is reserved is
//   no longer available to sales, adjustments or other transfers. A reservation beyond the
//   batch's available stock is refused on that line's baseQuantity.
// - Dispatch (caller limited to the source) releases the reservation and issues TRANSFER_OUT at
//   the source; receive (caller limited to the destination) brings TRANSFER_IN there; cancel of
//   a draft releases the reservation. Each step is a guarded update on the status it leaves
//   (409 from any other status) with its movements in the same transaction.
// - While DISPATCHED the goods are stock in transit: the batch keeps them in its stock and value
//   (stock_ledger.hpp), so the stock valuation and the STOCK account include them and no voucher
//   is posted by either leg.
#pragma once

#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_stock_transfer_routes(http::Router& router, db::TenantStore& store,
                               const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
