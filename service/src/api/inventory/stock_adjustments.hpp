// Stock adjustments: opening stock, write-offs and corrections, posted at once and permanent.
//
//   GET  /stock-adjustments        INVENTORY_VIEW; plain array, newest first, with lineCount
//   GET  /stock-adjustments/{id}   INVENTORY_VIEW; the adjustment with its items
//   POST /stock-adjustments        STOCK_ADJUSTMENT; 201 with the adjustment; Idempotency-Key
//
// Posting, in one transaction (nothing is written when any check fails):
// - The warehouse must exist, be ACTIVE and lie within the caller's limits (403 otherwise; reads
//   of another warehouse's adjustment are 403 too). The adjustment is dated today (UTC) and
//   numbered from the ADJ series of the warehouse's branch.
// - OPENING lines name a product (ACTIVE), a batch number, an expiry date, the lot's MRP (per
//   price pack), an optional cost per base unit and a quantity above zero. The batch is found by
//   product and number (any case) or made; an existing batch with another expiry is refused on
//   the line's expiryDate. Products that are not batch tracked receive into their implicit batch
//   (stock_ledger.hpp). A blank cost is the product's purchase price per base unit (the purchase
//   price is per price pack, so it is divided by that pack's units, to 4 dp), or 0 when the
//   product has no purchase price. Movements are OPENING_STOCK.
// - ADJUSTMENT lines name a batch and a signed quantity, not zero; they move stock at the batch's
//   landed cost. A removal beyond the batch's available stock in the warehouse is refused as a
//   field error on that line's quantity. Movements are STOCK_ADJUSTMENT.
// - The books: the value of each line (quantity × unit cost) is rounded to paise and the lines
//   are summed. An ADJUSTMENT posts Dr STOCK / Cr STOCK_ADJUSTMENT for a net gain and the reverse
//   for a net loss; OPENING posts Dr STOCK / Cr CAPITAL, because stock brought into a new set of
//   books is the owner's contribution. The voucher is of type STOCK with source STOCK_ADJUSTMENT.
//   An adjustment whose value is zero (stock at no cost) posts no voucher.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "domain/decimal.hpp"
#include "http/router.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace inventory {

// A resolved line: a batch and its signed change in base units, at a cost per base unit (the
// batch's landed cost for corrections; removals are costed by the stock ledger anyway).
struct AdjustmentLine {
  std::string product_id;
  std::string batch_id;
  domain::Decimal quantity;
  domain::Decimal unit_cost;
};

struct AdjustmentPosting {
  const stock::Warehouse& warehouse;  // ACTIVE and within the caller's limits (checked by the caller)
  std::string type;                   // OPENING, ADJUSTMENT or STOCK_COUNT
  std::string reason;
  std::string date;
  std::string user_id;
  std::optional<std::string> source_type = std::nullopt;  // the document that made it (STOCK_COUNT)
  std::optional<std::string> source_id = std::nullopt;
};

// Numbers and writes the adjustment, moves its stock and posts its voucher, inside the caller's
// transaction; answers its id. A removal beyond the available stock is refused with a field error
// on `items[i].quantity`.
http::Result<std::string> post_adjustment(db::Executor& tx, const AdjustmentPosting& posting,
                                          const std::vector<AdjustmentLine>& lines);

}  // namespace inventory

// `clock` gives "today" to requests that leave their date out.
void add_stock_adjustment_routes(http::Router& router, db::TenantStore& store,
                  const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
