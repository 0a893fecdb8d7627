/*
 * Posts a signed stock movement as a chain of statements on the caller's executor: lock and read
 * the batch, change the warehouse's balance under a guard, rewrite the batch's stock, value and
 * average cost, then append the movement row. The arithmetic runs on scaled integers (thousandths
 * of a unit, costs at 4 dp, paise), and Decimal is used at the edges. A receipt needs its batch
 * first, so find_or_create_batch or implicit_batch supplies the id that the movement then carries.
 * The remaining queries read what the postings left: the total value, a product's batches in a
 * warehouse, and places where balances and ledger disagree.
 */
#include "stock/stock_ledger.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "db/ids.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::stock {

namespace {

using domain::Decimal;
using domain::DomainError;

// Quantities are held as integers at this scale: 2.5 units is 2500.
constexpr int kQuantityScale = 3;
// Costs and MRPs are held as integers at this scale: 12.50 is 125000.
constexpr int kCostScale = 4;

// apply_movement refuses a type that is not listed here before it runs a statement. A type added
// here is treated as ordinary stock: its sign picks receipt or removal, and kMismatches counts it
// as on hand.
constexpr std::array<std::string_view, 10> kMovementTypes = {
    kPurchaseReceipt, kPurchaseReturn,  kSalesIssue,      kSalesReturn, kTransferOut,
    kTransferIn,      kStockAdjustment, kOpeningStock,    kReservation, kReservationRelease};


// Matches both ids, so a batch paired with the wrong product gives no row. It takes no row lock,
// and it supplies the product name that kLockBatch does not return.
constexpr db::Sql kBatchOfProduct =
    "SELECT b.batch_no, p.name AS product_name FROM batches b JOIN products p ON p.id = b.product_id "
    "WHERE b.id = :batch_id AND b.product_id = :product_id";

// Locks the batch's row before its balance (always in this order, so two postings cannot
// deadlock) and reads its stock and value as committed: under READ COMMITTED the next statement
// sees what a concurrent posting of the same batch committed while this one waited.
constexpr db::Sql kLockBatch =
    "UPDATE batches SET stock_thousandths = stock_thousandths WHERE id = :batch_id AND product_id = :product_id "
    "RETURNING batch_no, stock_thousandths, stock_value_paise, landed_cost";

// Writes finished figures, not increments, so it relies on the row lock that kLockBatch took when
// the old figures were read. Without that lock a concurrent posting's change would be overwritten.
constexpr db::Sql kValueBatch =
    "UPDATE batches SET stock_thousandths = :stock, stock_value_paise = :value, landed_cost = :landed_cost "
    "WHERE id = :batch_id";

// SUM over no rows is NULL in SQL; coalesce turns an empty table into a value of zero.
constexpr db::Sql kValuation = "SELECT coalesce(SUM(stock_value_paise), 0) FROM batches";

// A receipt makes the balance row when it is missing; two receipts at once meet in ON CONFLICT
// rather than in a failed INSERT.
constexpr db::Sql kReceive =
    "INSERT INTO stock_balances (id, product_id, warehouse_id, batch_id, on_hand_thousandths, "
    "reserved_thousandths, first_received_at, updated_at, version) VALUES (:id, :product_id, :warehouse_id, "
    ":batch_id, :quantity, 0, :now, :now, 1) ON CONFLICT (warehouse_id, batch_id) DO UPDATE SET "
    "on_hand_thousandths = stock_balances.on_hand_thousandths + excluded.on_hand_thousandths, "
    "updated_at = excluded.updated_at, version = stock_balances.version + 1";

// The guard is in the UPDATE itself: under READ COMMITTED a concurrent removal re-checks it
// against the committed row, so on hand never passes below what is reserved.
constexpr db::Sql kRemove =
    "UPDATE stock_balances SET on_hand_thousandths = on_hand_thousandths - :quantity, updated_at = :now, "
    "version = version + 1 WHERE warehouse_id = :warehouse_id AND batch_id = :batch_id AND "
    "on_hand_thousandths - reserved_thousandths >= :quantity";

// Has the same guard as a removal, so the same stock cannot be promised twice: with 10 on hand and
// 4 reserved, 6 more can be reserved, while 6.001 changes no row.
constexpr db::Sql kReserve =
    "UPDATE stock_balances SET reserved_thousandths = reserved_thousandths + :quantity, updated_at = :now, "
    "version = version + 1 WHERE warehouse_id = :warehouse_id AND batch_id = :batch_id AND "
    "on_hand_thousandths - reserved_thousandths >= :quantity";

// The guard looks at reserved alone and keeps it from going negative; on hand plays no part in a
// release.
constexpr db::Sql kRelease =
    "UPDATE stock_balances SET reserved_thousandths = reserved_thousandths - :quantity, updated_at = :now, "
    "version = version + 1 WHERE warehouse_id = :warehouse_id AND batch_id = :batch_id AND "
    "reserved_thousandths >= :quantity";

// Read after a guarded UPDATE has changed nothing, to put figures into the refusal.
constexpr db::Sql kBalance =
    "SELECT on_hand_thousandths, reserved_thousandths FROM stock_balances "
    "WHERE warehouse_id = :warehouse_id AND batch_id = :batch_id";

// Quantity and value are stored with their sign, because the reconciliation and the valuation rest
// on plain sums of these rows.
constexpr db::Sql kInsertMovement =
    "INSERT INTO stock_movements (id, movement_type, product_id, batch_id, warehouse_id, quantity_thousandths, "
    "unit_cost, value_paise, movement_date, created_at, source_type, source_id, reference_no, created_by, version) "
    "VALUES (:id, :type, :product_id, :batch_id, :warehouse_id, :quantity, :unit_cost, :value, :date, :now, "
    ":source_type, :source_id, :reference_no, :created_by, 1)";

// Earliest expiry comes first, then the earliest receipt. Batch number and id settle the remaining
// ties, so the order is the same on every call.
constexpr db::Sql kBatchStock =
    "SELECT b.id, b.batch_no, b.expiry_date, b.status, b.mrp, b.landed_cost, sb.first_received_at, "
    "sb.on_hand_thousandths, sb.reserved_thousandths FROM stock_balances sb JOIN batches b ON b.id = sb.batch_id "
    "WHERE sb.product_id = :product_id AND sb.warehouse_id = :warehouse_id "
    "ORDER BY b.expiry_date, sb.first_received_at, b.batch_no, b.id";

constexpr db::Sql kProduct = "SELECT mrp, is_batch_tracked FROM products WHERE id = :id";

// Both sides are lowered, so "b12" finds "B12"; the stored spelling comes back for use in
// messages.
constexpr db::Sql kFindBatch =
    "SELECT b.id, b.batch_no, b.expiry_date, b.mrp, p.name AS product_name FROM batches b JOIN products p ON "
    "p.id = b.product_id WHERE b.product_id = :product_id AND lower(b.batch_no) = lower(:batch_no)";

// A duplicate gives zero changed rows instead of an error, which on PostgreSQL would spoil the
// caller's transaction. Stock and stock value are not set here; the batch's movements fill them
// in.
constexpr db::Sql kInsertBatch =
    "INSERT INTO batches (id, product_id, batch_no, mfg_date, expiry_date, mrp, landed_cost, status, created_at, "
    "updated_at, version) VALUES (:id, :product_id, :batch_no, :mfg_date, :expiry_date, :mrp, :landed_cost, "
    "'ACTIVE', :now, :now, 1) ON CONFLICT DO NOTHING";

std::string quantity_text(std::int64_t thousandths) {
  return Decimal::of_units(thousandths, kQuantityScale).to_string();
}

// The refusal of a removal or reservation: names the product, the batch and the shortfall.
DomainError short_of_stock(db::Executor& tx, const Movement& movement, const db::Row& batch, std::int64_t wanted,
                        bool releasing) {
  // Without a balance row both stay zero, so a batch that was never in this warehouse is reported
  // as having nothing available.
  std::int64_t on_hand = 0;
  std::int64_t reserved = 0;
  CVL_TRY(balance, tx.query_optional(kBalance, {{"warehouse_id", movement.warehouse_id}, {"batch_id", movement.batch_id}}));
  if (balance) {
    on_hand = balance->int64("on_hand_thousandths");
    reserved = balance->int64("reserved_thousandths");
  }
  // A release is measured against what is reserved, the rest against what is free. With 10 on
  // hand, 4 reserved and 7 wanted, the message says 6 available, short by 1.
  const std::int64_t have = releasing ? reserved : on_hand - reserved;
  std::string detail = "Not enough stock of " + batch.text("product_name") + " in batch " + batch.text("batch_no") +
                       ": " + quantity_text(have) + (releasing ? " reserved, " : " available, ") +
                       quantity_text(wanted) + " needed, short by " + quantity_text(wanted - have) + ".";
  DomainError refusal = DomainError::invalid({}, std::move(detail));
  refusal.may_pass_on_fresh_reads = true;  // a caller may have chosen the batch from an older read
  return refusal;
}

// Converts to an integer at the given scale and compares the result with the original, so extra
// decimals are refused, not rounded away: at scale 3, 1.5 gives 1500 and 1.2345 is an error.
// `what` names the figure in that error.
domain::Result<std::int64_t> units_at(const Decimal& value, int scale, std::string_view what) {
  auto scaled = value.rescaled(scale);
  if (!scaled || *scaled != value) return DomainError::internal(std::string(what) + " has too many decimals");
  return scaled->units();
}

// A 128-bit integer for intermediate products. It is a compiler extension, and __extension__ keeps
// pedantic builds from warning about it.
__extension__ typedef __int128 Wide;

// a × b ÷ c, half away from zero; c > 0. Wide enough for any value × quantity.
std::optional<std::int64_t> scaled_ratio(std::int64_t a, std::int64_t b, std::int64_t c) {
  // The cast comes before the multiplication; without it the product would be formed in 64 bits
  // and could overflow before being widened.
  const Wide product = static_cast<Wide>(a) * b;
  const Wide magnitude = product < 0 ? -product : product;
  // Adds half the divisor before dividing, with both sides doubled so that an odd c loses nothing.
  // 5 ÷ 2 becomes (10 + 2) / 4 = 3, and 7 ÷ 3 becomes (14 + 3) / 6 = 2. Working on the magnitude
  // makes -5 ÷ 2 round to -3 in the same way.
  const Wide rounded = (magnitude * 2 + c) / (static_cast<Wide>(c) * 2);
  const Wide out = product < 0 ? -rounded : rounded;
  // Only the final ratio has to fit 64 bits. The caller decides what an empty answer means: for a
  // value it is an error, for an average cost it becomes zero.
  if (out > INT64_MAX || out < INT64_MIN) return std::nullopt;
  return static_cast<std::int64_t>(out);
}

// Paise per base-unit cost (4 dp) and thousandths of a unit: value × 10^5 ÷ quantity.
constexpr std::int64_t kCostPerValue = 100'000;

// Value and unit cost go to the movement row, the other three to the batch row. The zero defaults
// matter: a reservation records them as they are, and a transfer fills in the unit cost alone.
struct Valued {
  std::int64_t value = 0;      // paise, signed like the quantity
  std::int64_t unit_cost = 0;  // 4 dp, as the movement records it
  std::int64_t stock = 0;      // the batch after the movement
  std::int64_t stock_value = 0;
  std::int64_t landed_cost = 0;
};

// The movement's value and the batch's stock, value and average cost after it.
domain::Result<Valued> value_movement(const Movement& movement, const db::Row& batch, std::int64_t quantity) {
  // The batch's figures before this movement, across its warehouses, as read under the row lock.
  const std::int64_t stock = batch.int64("stock_thousandths");
  const std::int64_t stock_value = batch.int64("stock_value_paise");
  Valued out;
  // apply_movement has already refused zero, so here the quantity is a valid divisor and the other
  // branch is always a removal.
  if (quantity > 0) {
    CVL_TRY(unit_cost, units_at(movement.unit_cost, kCostScale, "a unit cost"));
    if (unit_cost < 0) return DomainError::internal("a negative unit cost");
    // A known value is taken as it is, because a rounded unit cost can miss it: 100,000.00 for
    // 3,000 units gives 33.3333 each, which multiplies back to 99,999.90.
    if (movement.value) {
      CVL_TRY(value, units_at(*movement.value, 2, "a stock value"));
      if (value < 0) return DomainError::internal("a negative receipt value");
      out.value = value;
      // Derives the cost when only the value was given: 10,000 paise for 3 units is 10,000 ×
      // 100,000 ÷ 3,000 = 333,333, or 33.3333. A cost the caller did give stands, even if it
      // differs from the value.
      if (unit_cost == 0 && value > 0) unit_cost = scaled_ratio(value, kCostPerValue, quantity).value_or(0);
    } else {
      // The divisor cancels the scales: 10^3 for quantity times 10^4 for cost, over 10^2 for
      // paise. 2.5 units at 12.50 is 2,500 × 125,000 ÷ 100,000 = 3,125 paise.
      auto value = scaled_ratio(quantity, unit_cost, kCostPerValue);
      if (!value) return DomainError::internal("a stock value out of range");
      out.value = *value;
    }
    out.unit_cost = unit_cost;
  } else {
    const std::int64_t taken = -quantity;
    // Also catches a stock of zero, which would otherwise be the divisor below.
    if (taken >= stock) {
      out.value = -stock_value;  // the batch empties: its whole value goes with it
    } else {
      // Each share is taken from what is left, so rounding does not build up. A batch of 3 units
      // worth 10,000 paise, removed one at a time, gives 3,333, then 3,334 (half of 6,667), then
      // the last 3,333.
      auto share = scaled_ratio(stock_value, taken, stock);
      if (!share) return DomainError::internal("a stock value out of range");
      out.value = -*share;
    }
    // The movement records the average from before the removal, not one worked back from the
    // rounded value. With no stock to average, the batch's last landed cost is used.
    out.unit_cost = stock > 0 ? scaled_ratio(stock_value, kCostPerValue, stock).value_or(0) : batch.int64("landed_cost");
  }
  out.stock = stock + quantity;
  out.stock_value = stock_value + out.value;
  // The average comes from the new totals, not from the old average. 10 units worth 100,000 paise
  // plus 5 worth 65,000 give 165,000 × 100,000 ÷ 15,000 = 1,100,000, or 110.0000. An emptied batch
  // keeps its last cost, so later movements still have one to record.
  out.landed_cost = out.stock > 0 ? scaled_ratio(out.stock_value, kCostPerValue, out.stock).value_or(0)
                                  : (quantity > 0 ? out.unit_cost : batch.int64("landed_cost"));
  if (out.stock < 0) out.stock = 0;  // a batch whose history predates its stock figure: never below zero
  if (out.landed_cost < 0) out.landed_cost = 0;
  if (out.unit_cost < 0) out.unit_cost = 0;
  return out;
}

// Transfers change a warehouse balance but leave the batch's own stock alone. Between the two
// halves the batch's stock is therefore larger than the sum of its balances.
bool is_transfer(std::string_view type) { return type == kTransferOut || type == kTransferIn; }

}  // namespace

// Must run in a transaction that the caller rolls back on internal and storage errors: some of
// these can arise after the balance has changed, and nothing is undone here.
domain::Result<Decimal> apply_movement(db::Executor& tx, const Movement& movement) {
  if (std::find(kMovementTypes.begin(), kMovementTypes.end(), movement.movement_type) == kMovementTypes.end()) {
    return DomainError::internal("unknown stock movement type " + movement.movement_type);
  }
  CVL_TRY(quantity, units_at(movement.quantity, kQuantityScale, "a stock quantity"));
  // The code below reads direction from the sign, and zero has none; it would pass as a removal
  // and leave an empty movement in the ledger.
  if (quantity == 0) return DomainError::internal("a stock movement of zero");
  const bool reservation = movement.movement_type == kReservation;
  const bool release = movement.movement_type == kReservationRelease;
  // The type picks the statement, which gets only the magnitude, while the ledger stores the sign.
  // A wrong sign would move the balance one way and the ledger the other. For other types the sign
  // alone decides, so an adjustment can go either way.
  if ((reservation && quantity > 0) || (release && quantity < 0)) {
    return DomainError::internal("a reservation carries a negative quantity, a release a positive one");
  }
  const db::Params batch_key = {{"batch_id", movement.batch_id}, {"product_id", movement.product_id}};
  const bool moves_stock = !reservation && !release;
  // Reservations leave the value alone and need not queue behind the batch's postings.
  CVL_TRY(batch, tx.query_optional(moves_stock ? kLockBatch : kBatchOfProduct, batch_key));
  // Covers an unknown batch id as well as a batch of a different product, and stops before a
  // balance is touched.
  if (!batch) return DomainError::internal("a stock movement for a batch of another product");

  const std::string now = db::now_text();
  const std::int64_t magnitude = quantity < 0 ? -quantity : quantity;
  if (moves_stock && quantity > 0) {
    // The new id is used only if the row is inserted; when the balance row exists, the conflict
    // branch adds the quantity and the row keeps its own id.
    CVL_CHECK(tx.execute(kReceive, {{"id", db::new_id()},
                                    {"product_id", movement.product_id},
                                    {"warehouse_id", movement.warehouse_id},
                                    {"batch_id", movement.batch_id},
                                    {"quantity", magnitude},
                                    {"now", now}}));
  } else {
    // What arrives here is a reservation, a release or a removal, and each statement carries its
    // own guard.
    const db::Sql& guarded = reservation ? kReserve : release ? kRelease : kRemove;
    CVL_TRY(changed, tx.execute(guarded, {{"warehouse_id", movement.warehouse_id},
                                        {"batch_id", movement.batch_id},
                                        {"quantity", magnitude},
                                        {"now", now}}));
    // No changed row means that the guard failed or that there is no balance row; both are
    // answered as a shortage.
    if (changed == 0) {
      // A removal's batch row came from kLockBatch, which has no product name, so the names are
      // read again for the message.
      CVL_TRY(named, tx.query_optional(kBatchOfProduct, batch_key));
      return short_of_stock(tx, movement, named ? *named : *batch, magnitude, release);
    }
  }

  Valued valued;
  if (moves_stock && is_transfer(movement.movement_type)) {
    // The goods stay the batch's, on the road or in either warehouse: no value moves.
    const std::int64_t stock = batch->int64("stock_thousandths");
    // The average is recorded for information; the value stays zero, and so the sum of the
    // movements' values still matches the batches' values.
    valued.unit_cost = stock > 0 ? scaled_ratio(batch->int64("stock_value_paise"), kCostPerValue, stock).value_or(0)
                                 : batch->int64("landed_cost");
  } else if (moves_stock) {
    // Uses the figures read when the batch was locked; the balance statement in between does not
    // touch the batch row.
    CVL_TRY(figures, value_movement(movement, *batch, quantity));
    valued = figures;
    CVL_CHECK(tx.execute(kValueBatch, {{"stock", valued.stock},
                                       {"value", valued.stock_value},
                                       {"landed_cost", valued.landed_cost},
                                       {"batch_id", movement.batch_id}}));
  }
  // Appended last, so a refused movement never reaches the ledger. It stores the signed quantity,
  // not the magnitude used for the balance.
  CVL_CHECK(tx.execute(kInsertMovement, {{"id", db::new_id()},
                                         {"type", movement.movement_type},
                                         {"product_id", movement.product_id},
                                         {"batch_id", movement.batch_id},
                                         {"warehouse_id", movement.warehouse_id},
                                         {"quantity", quantity},
                                         {"unit_cost", valued.unit_cost},
                                         {"value", valued.value},
                                         {"date", movement.movement_date},
                                         {"now", now},
                                         {"source_type", movement.source_type},
                                         {"source_id", movement.source_id},
                                         {"reference_no", movement.reference_no},
                                         {"created_by", movement.created_by}}));
  return Decimal::of_units(valued.value, 2);
}

domain::Result<Decimal> stock_valuation(db::Executor& tx) {
  CVL_TRY(paise, tx.query_int64(kValuation));
  return Decimal::of_units(paise, 2);
}

// Takes no lock, so the figures can be out of date by the time a movement is posted; the guards in
// apply_movement have the final say. Available is worked out here from the same row as its two
// parts.
domain::Result<std::vector<BatchStock>> batch_stock(db::Executor& tx, std::string_view product_id,
                                                  std::string_view warehouse_id) {
  CVL_TRY(rows, tx.query(kBatchStock, {{"product_id", product_id}, {"warehouse_id", warehouse_id}}));
  std::vector<BatchStock> out;
  out.reserve(rows.size());
  for (const db::Row& row : rows) {
    const std::int64_t on_hand = row.int64("on_hand_thousandths");
    const std::int64_t reserved = row.int64("reserved_thousandths");
    out.push_back(BatchStock{.batch_id = row.text("id"),
                             .batch_no = row.text("batch_no"),
                             .expiry_date = row.text("expiry_date"),
                             .status = row.text("status"),
                             .received_at = row.text("first_received_at"),
                             .mrp = Decimal::of_units(row.int64("mrp"), kCostScale),
                             .landed_cost = Decimal::of_units(row.int64("landed_cost"), kCostScale),
                             .on_hand = Decimal::of_units(on_hand, kQuantityScale),
                             .reserved = Decimal::of_units(reserved, kQuantityScale),
                             .available = Decimal::of_units(on_hand - reserved, kQuantityScale)});
  }
  return out;
}

namespace {

// Finds the batch by number, else inserts it; a concurrent insert of the same number meets the
// unique index in ON CONFLICT and is then found.
// "Batch B12 of Amlodipine 5 mg is already recorded with MRP ₹52.50 and expiry 03/2028."
DomainError another_lot(const db::Row& found, std::string_view field) {
  const std::string expiry = found.text("expiry_date");
  // Cuts YYYY-MM-DD by position: "2028-03-31" gives "03/2028". Text shorter than a year and month
  // is shown unchanged, since substr would throw if it started past the end.
  const std::string month_year = expiry.size() >= 7 ? expiry.substr(5, 2) + "/" + expiry.substr(0, 4) : expiry;
  const Decimal mrp = Decimal::of_units(found.int64("mrp"), kCostScale);
  // The MRP is shown with 2 decimals, or with its stored 4 when it cannot be rescaled.
  const std::string detail = "Batch " + found.text("batch_no") + " of " + found.text("product_name") +
                             " is already recorded with MRP ₹" + mrp.rescaled(2).value_or(mrp).to_string() +
                             " and expiry " + month_year + ".";
  return DomainError::invalid({{std::string(field), detail}}, detail);
}

// The implicit batch of an untracked product takes the product's MRP of the day, so its MRP is
// not compared (check_mrp false).
domain::Result<BatchRef> find_or_insert(db::Executor& tx, const std::string& product_id, std::string_view batch_no,
                                      const std::optional<std::string>& mfg_date, std::string_view expiry_date,
                                      std::int64_t mrp, std::int64_t landed_cost, bool check_mrp) {
  // The second round is for a lost race: another transaction inserted the number after our lookup,
  // our insert changed nothing, and the next lookup can see the committed row.
  for (int attempt = 0; attempt < 2; ++attempt) {
    CVL_TRY(found, tx.query_optional(kFindBatch, {{"product_id", product_id}, {"batch_no", batch_no}}));
    if (found) {
      // Compared as text, so callers must pass YYYY-MM-DD as stored. Expiry is checked first, so a
      // batch that differs in both is reported by its expiry.
      if (found->text("expiry_date") != expiry_date) return another_lot(*found, "expiryDate");
      if (check_mrp && found->int64("mrp") != mrp) return another_lot(*found, "mrp");
      // Manufacturing date and landed cost are neither compared nor updated for a batch that
      // exists.
      return BatchRef{found->text("id"), false};
    }
    const std::string id = db::new_id();
    const std::string now = db::now_text();
    CVL_TRY(inserted, tx.execute(kInsertBatch, {{"id", id},
                                              {"product_id", product_id},
                                              {"batch_no", batch_no},
                                              {"mfg_date", mfg_date},
                                              {"expiry_date", expiry_date},
                                              {"mrp", mrp},
                                              {"landed_cost", landed_cost},
                                              {"now", now}}));
    // One row means the batch is ours and the new id is valid. Zero means a conflict, so the id is
    // dropped and the loop looks again.
    if (inserted == 1) return BatchRef{id, true};
  }
  return DomainError::internal("a batch could be neither found nor made");
}

}  // namespace

// Does not check whether the product is batch tracked; the choice to use the implicit batch is the
// caller's.
domain::Result<BatchRef> implicit_batch(db::Executor& tx, std::string_view product_id, const Decimal& landed_cost) {
  CVL_TRY(product, tx.query_optional(kProduct, {{"id", product_id}}));
  if (!product) return DomainError::not_found("No such product");
  CVL_TRY(cost, units_at(landed_cost, kCostScale, "a landed cost"));
  return find_or_insert(tx, std::string(product_id), kImplicitBatchNo, std::nullopt, kImplicitExpiry,
                        product->int64("mrp"), cost, false);
}

domain::Result<BatchRef> find_or_create_batch(db::Executor& tx, const BatchSpec& spec) {
  CVL_TRY(product, tx.query_optional(kProduct, {{"id", spec.product_id}}));
  if (!product) return DomainError::not_found("No such product");
  CVL_TRY(cost, units_at(spec.landed_cost, kCostScale, "a landed cost"));
  // Decided before the caller's MRP is converted, so for an untracked product even an MRP with too
  // many decimals is ignored. The landed cost is still checked.
  if (product->int64("is_batch_tracked") == 0) {
    return find_or_insert(tx, spec.product_id, kImplicitBatchNo, std::nullopt, kImplicitExpiry,
                          product->int64("mrp"), cost, false);
  }
  // Brought to the stored 4 dp integer, so the comparison with an existing batch is exact.
  CVL_TRY(mrp, units_at(spec.mrp, kCostScale, "an MRP"));
  return find_or_insert(tx, spec.product_id, spec.batch_no, spec.mfg_date, spec.expiry_date, mrp, cost, true);
}

namespace {

// Every warehouse and batch that has a balance row or a movement, where the ledger's sums and
// the balance disagree.
constexpr db::Sql kMismatches =
    "SELECT k.warehouse_id, w.name AS warehouse, k.batch_id, b.batch_no, b.product_id, p.name AS product_name, "
    "coalesce(sb.on_hand_thousandths, 0) AS on_hand, coalesce(sb.reserved_thousandths, 0) AS reserved, "
    "coalesce(m.on_hand, 0) AS ledger_on_hand, coalesce(m.reserved, 0) AS ledger_reserved "
    "FROM (SELECT warehouse_id, batch_id FROM stock_balances UNION SELECT warehouse_id, batch_id FROM stock_movements) k "
    "JOIN warehouses w ON w.id = k.warehouse_id JOIN batches b ON b.id = k.batch_id "
    "JOIN products p ON p.id = b.product_id "
    "LEFT JOIN stock_balances sb ON sb.warehouse_id = k.warehouse_id AND sb.batch_id = k.batch_id "
    "LEFT JOIN (SELECT warehouse_id, batch_id, SUM(CASE WHEN movement_type IN ('RESERVATION', "
    "'RESERVATION_RELEASE') THEN 0 ELSE quantity_thousandths END) AS on_hand, SUM(CASE WHEN movement_type IN "
    "('RESERVATION', 'RESERVATION_RELEASE') THEN 0 - quantity_thousandths ELSE 0 END) AS reserved "
    "FROM stock_movements GROUP BY warehouse_id, batch_id) m ON m.warehouse_id = k.warehouse_id AND "
    "m.batch_id = k.batch_id "
    "WHERE (coalesce(sb.on_hand_thousandths, 0) <> coalesce(m.on_hand, 0) OR "
    "coalesce(sb.reserved_thousandths, 0) <> coalesce(m.reserved, 0)) AND "
    "(:user_id IS NULL OR " CVL_WAREHOUSE_ALLOWED("k.warehouse_id") ") "
    "ORDER BY w.name, p.name, b.batch_no, k.batch_id";

}  // namespace

// Reports differences and corrects nothing. A side without rows counts as zero, so a zero balance
// with no movements is no mismatch. Reservations are summed with the sign turned: a receipt of 10,
// a reservation of -4 and a release of 1 should match 10 on hand and 3 reserved. An absent user_id
// is bound as NULL, which switches the warehouse filter off.
domain::Result<std::vector<Mismatch>> ledger_mismatches(db::Executor& tx, std::optional<std::string> user_id) {
  CVL_TRY(rows, tx.query(kMismatches, {{"user_id", user_id}}));
  std::vector<Mismatch> out;
  for (const db::Row& row : rows) {
    out.push_back(Mismatch{.warehouse_id = row.text("warehouse_id"),
                           .warehouse = row.text("warehouse"),
                           .batch_id = row.text("batch_id"),
                           .batch_no = row.text("batch_no"),
                           .product_id = row.text("product_id"),
                           .product_name = row.text("product_name"),
                           .on_hand = Decimal::of_units(row.int64("on_hand"), kQuantityScale),
                           .reserved = Decimal::of_units(row.int64("reserved"), kQuantityScale),
                           .ledger_on_hand = Decimal::of_units(row.int64("ledger_on_hand"), kQuantityScale),
                           .ledger_reserved = Decimal::of_units(row.int64("ledger_reserved"), kQuantityScale)});
  }
  return out;
}

}  // namespace cvl::service::stock
