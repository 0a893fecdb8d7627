// Stock as the documents change it: balances per product, warehouse and batch (on hand and
// reserved, in base units at 3 dp) and the permanent movement ledger behind them.
//
// apply_movement is the only writer of balances. It runs inside the posting document's
// transaction, changes the balance with a guarded UPDATE (on hand never goes below zero, even
// with concurrent postings on PostgreSQL's READ COMMITTED) and appends the movement, so the
// ledger and the balances agree at every moment.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "domain/decimal.hpp"
#include "http/error.hpp"

namespace cvl::service::stock {

// Movement types of the ledger.
inline constexpr std::string_view kPurchaseReceipt = "PURCHASE_RECEIPT";
inline constexpr std::string_view kPurchaseReturn = "PURCHASE_RETURN";
inline constexpr std::string_view kSalesIssue = "SALES_ISSUE";
inline constexpr std::string_view kSalesReturn = "SALES_RETURN";
inline constexpr std::string_view kTransferOut = "TRANSFER_OUT";
inline constexpr std::string_view kTransferIn = "TRANSFER_IN";
inline constexpr std::string_view kStockAdjustment = "STOCK_ADJUSTMENT";
inline constexpr std::string_view kOpeningStock = "OPENING_STOCK";
inline constexpr std::string_view kReservation = "RESERVATION";
inline constexpr std::string_view kReservationRelease = "RESERVATION_RELEASE";

struct Movement {
  std::string movement_type;   // one of the types above
  std::string product_id;
  std::string batch_id;
  std::string warehouse_id;
  domain::Decimal quantity;    // base units, 3 dp, signed: positive adds stock
  domain::Decimal unit_cost;   // per base unit, 4 dp
  std::string movement_date;   // the document's date, YYYY-MM-DD
  std::optional<std::string> source_type;  // SALES_INVOICE, STOCK_ADJUSTMENT, ...
  std::optional<std::string> source_id;
  std::optional<std::string> reference_no;  // the document's number
  std::string created_by;      // user id
};

// Applies one movement. A removal larger than the batch's available stock in that warehouse is
// refused with 422 naming the product, the batch and the shortfall; nothing is written then
// (the caller's transaction is spoiled only by storage errors, not by this refusal).
http::Status apply_movement(db::Executor& tx, const Movement& movement);

// One batch of a product in a warehouse with its stock, as FEFO allocation and the batch
// choice need it. Every batch of the product that has a balance row in the warehouse is listed,
// whatever its status, expiry or quantity: the sales calculator decides what it may take.
struct BatchStock {
  std::string batch_id;
  std::string batch_no;
  std::string expiry_date;     // YYYY-MM-DD
  std::string status;          // ACTIVE, QUARANTINED, BLOCKED
  std::string received_at;     // first receipt into stock, for "oldest first" among equal expiries
  domain::Decimal mrp;         // per price unit, 4 dp
  domain::Decimal landed_cost; // per base unit, 4 dp
  domain::Decimal on_hand;     // base units, 3 dp
  domain::Decimal reserved;
  domain::Decimal available;   // on_hand - reserved
};

http::Result<std::vector<BatchStock>> batch_stock(db::Executor& tx, std::string_view product_id,
                                                  std::string_view warehouse_id);

}  // namespace cvl::service::stock
