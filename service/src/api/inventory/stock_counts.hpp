// Stock counts: physical verification of a warehouse's stock on a count sheet.
//
//   GET  /stock-counts               INVENTORY_VIEW; plain array, newest first, with lineCount
//   GET  /stock-counts/{id}          INVENTORY_VIEW; the sheet with its items
//   POST /stock-counts               STOCK_COUNT; {warehouseId, productId|null}; 201 with the sheet
//   PUT  /stock-counts/{id}/entries  STOCK_COUNT; [{batchId, countedQuantity}]; the sheet
//   POST /stock-counts/{id}/post     STOCK_COUNT; OPEN → POSTED
//   POST /stock-counts/{id}/cancel   STOCK_COUNT; OPEN → CANCELLED
//
// Rules:
// - Opening a sheet (warehouse ACTIVE and within the caller's limits) snapshots one line per batch
//   with stock on hand in the warehouse, or of the one product given, with that quantity as the
//   system quantity; a warehouse with nothing to count is refused. Numbered from the CNT series
//   of the warehouse's branch and dated that day.
// - Entries may be saved any number of times while the sheet is OPEN; each names a batch of the
//   sheet and a counted quantity of 0 or more (3 dp). Batches not sent keep their saved count.
// - Posting writes one stock adjustment of type STOCK_COUNT (stock_adjustments.hpp) whose lines
//   are counted − system for every counted batch that differs; batches never counted are left
//   alone, and a sheet without differences posts no adjustment. Movements after the snapshot:
//   the counted quantity is taken as the stock at the moment of the snapshot, so the sheet moves
//   each batch by its difference from the snapshot rather than setting it to the counted figure.
//   A sale billed while the count was going on therefore stays taken once (by the sale) and is
//   not counted again as a shortage. A difference that would take a batch below what is now
//   available is refused (422) and the sheet stays OPEN.
// - Cancelling abandons an OPEN sheet; posted and cancelled sheets are read-only (409).
#pragma once

#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_stock_count_routes(http::Router& router, db::TenantStore& store,
                            const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
