// Stock as the documents change it: balances per product, warehouse and batch (on hand and
// reserved, in base units at 3 dp) and the permanent movement ledger behind them.
//
// apply_movement is the only writer of balances. It runs inside the posting document's
// transaction, changes the balance with a guarded UPDATE (on hand never goes below zero, even
// with concurrent postings on PostgreSQL's READ COMMITTED) and appends the movement, so the
// ledger and the balances agree at every moment.
//
// Valuation: moving weighted average per batch. A batch holds its stock across warehouses and
// what that stock cost, in paise. A receipt adds its own value; a removal takes the batch's value
// in proportion (value × quantity ÷ stock, half away from zero) and, when it empties the batch,
// all that is left, so no paisa stays behind on an empty batch. Transfers (TRANSFER_OUT at the
// source, TRANSFER_IN at the destination) move a batch between warehouses, not out of stock: the
// batch keeps its stock and value while the goods are on the road, so stock in transit is valued
// with the rest and the movements carry no value (their unit cost is the batch's average). Every movement records the value
// it moved, and the posting documents debit or credit STOCK with exactly those values: the STOCK
// account equals the value of the stock ledger to the paise.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "domain/decimal.hpp"
#include "domain/failure.hpp"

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
  // Receipts only: per base unit, 4 dp. A removal is costed by the ledger (the batch's average).
  domain::Decimal unit_cost = domain::Decimal::of_units(0, 4);
  // Receipts only: the value in paise the goods come in at, when it is known exactly (a bill line's
  // taxable value, the value a sale took out and a return puts back); else quantity × unit_cost.
  std::optional<domain::Decimal> value = std::nullopt;
  std::string movement_date;   // the document's date, YYYY-MM-DD
  std::optional<std::string> source_type;  // SALES_INVOICE, STOCK_ADJUSTMENT, ...
  std::optional<std::string> source_id;
  std::optional<std::string> reference_no;  // the document's number
  std::string created_by;      // user id
};

// Applies one movement and answers the value it moved, in paise (2 dp), signed like the quantity
// (zero for reservations). A removal larger than the batch's available stock in that warehouse
// is refused with 422 naming the product, the batch and the shortfall; nothing is written then
// (the caller's transaction is spoiled only by storage errors, not by this refusal).
domain::Result<domain::Decimal> apply_movement(db::Executor& tx, const Movement& movement);

// The value of all stock (Σ of the batches' values, which is Σ of the movements' values), in
// paise: what the STOCK account must hold.
domain::Result<domain::Decimal> stock_valuation(db::Executor& tx);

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

domain::Result<std::vector<BatchStock>> batch_stock(db::Executor& tx, std::string_view product_id,
                                                  std::string_view warehouse_id);

// Reservations change `reserved`, not on hand: a RESERVATION carries a negative quantity (it
// takes stock from what is available, and is refused like a removal when there is not enough),
// a RESERVATION_RELEASE a positive one (refused when more than is reserved). Every other type
// changes on hand. So on hand is the sum of the non-reservation movements of a warehouse and
// batch, and reserved is minus the sum of its reservation movements; the reconciliation checks
// exactly this.

// Products that are not batch tracked keep all their stock in one implicit batch per product,
// numbered kImplicitBatchNo and never expiring (kImplicitExpiry), so that FEFO and every stock
// view treat them like any other product. It is made on the product's first receipt at the
// product's MRP.
inline constexpr std::string_view kImplicitBatchNo = "NA";
inline constexpr std::string_view kImplicitExpiry = "9999-12-31";

// A batch as a receipt names it (purchase invoice, opening stock).
struct BatchSpec {
  std::string product_id;
  std::string batch_no;                  // trimmed, case as typed
  std::optional<std::string> mfg_date;   // YYYY-MM-DD
  std::string expiry_date;               // YYYY-MM-DD
  domain::Decimal mrp;                   // per price pack, 4 dp
  domain::Decimal landed_cost;           // per base unit, 4 dp
};

struct BatchRef {
  std::string id;
  bool created = false;
};

// The product's batch with this number (in any case), made when missing (its landed cost then
// starts at the receipt's; the receipts' movements move the average). An existing batch printed
// with another MRP or expiry is another lot under a reused number and is refused with 422 and a
// field error keyed "mrp" or "expiryDate" (callers re-key it to their line). For a product that
// is not batch tracked the number, MRP and expiry are ignored and the implicit batch is answered.
domain::Result<BatchRef> find_or_create_batch(db::Executor& tx, const BatchSpec& spec);

// The product's implicit batch, made when missing (at the product's MRP and `landed_cost`).
domain::Result<BatchRef> implicit_batch(db::Executor& tx, std::string_view product_id,
                                      const domain::Decimal& landed_cost);

// A warehouse and batch whose balance differs from the sums of its movements (see above).
struct Mismatch {
  std::string warehouse_id;
  std::string warehouse;
  std::string batch_id;
  std::string batch_no;
  std::string product_id;
  std::string product_name;
  domain::Decimal on_hand;          // the balance row's
  domain::Decimal reserved;
  domain::Decimal ledger_on_hand;   // the ledger's sums
  domain::Decimal ledger_reserved;
};

// Every mismatch, or only those in the warehouses `user_id` may use. Empty: reconciled.
domain::Result<std::vector<Mismatch>> ledger_mismatches(db::Executor& tx, std::optional<std::string> user_id);

}  // namespace cvl::service::stock
