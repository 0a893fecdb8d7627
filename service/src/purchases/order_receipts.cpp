/*
 * Books received goods on purchase order lines and derives the order's status from what its lines
 * then hold. Call receive_on_order_line for the bill's lines first and refresh_order_status
 * afterwards, on the same executor, because the status is computed from the stored sums. Neither
 * function opens or commits a transaction; that is left to the caller.
 */
#include "purchases/order_receipts.hpp"

#include "db/ids.hpp"

namespace cvl::service::purchases {

namespace {

constexpr db::Sql kOrderLine = "SELECT units_per_pack FROM purchase_order_lines WHERE id = :id";

// Adds to the stored figure, so calling it twice for one bill line counts the goods twice.
constexpr db::Sql kReceive =
    "UPDATE purchase_order_lines SET received_quantity_thousandths = received_quantity_thousandths + :received, "
    "version = version + 1 WHERE id = :id";

constexpr db::Sql kProgress =
    "SELECT COUNT(*) AS lines, SUM(CASE WHEN received_quantity_thousandths >= quantity_thousandths THEN 1 ELSE 0 END) "
    "AS complete, SUM(received_quantity_thousandths) AS received FROM purchase_order_lines WHERE order_id = :id";

// RECEIVED is not among the statuses accepted here, so a completed order stays as it is. An
// unchanged status matches no row and leaves the version alone.
constexpr db::Sql kSetStatus =
    "UPDATE purchase_orders SET status = :status, updated_at = :now, version = version + 1 WHERE id = :id AND "
    "status IN ('APPROVED', 'PARTIALLY_RECEIVED') AND status <> :status";

}  // namespace

http::Status receive_on_order_line(db::Executor& tx, const std::string& order_item_id,
                                   const domain::Decimal& base_quantity) {
  CVL_TRY(line, tx.query_optional(kOrderLine, {{"id", order_item_id}}));
  if (!line) return http::ApiError::internal("an order line vanished while a bill was posted");
  // Base units into the order's pack, at 3 dp (half away from zero).
  auto in_pack = divide(base_quantity, domain::Decimal::of_units(line->int64("units_per_pack"), 0), 3);
  if (!in_pack) return http::ApiError::internal("a received quantity out of range");
  // Example: 30 base units in packs of 12 give 2.500, stored as 2500. A quantity that rounds to
  // 0.000 leaves the line and its version untouched.
  if (in_pack->is_zero()) return http::ok_status();
  CVL_CHECK(tx.execute(kReceive, {{"received", in_pack->units()}, {"id", order_item_id}}));
  return http::ok_status();
}

http::Status refresh_order_status(db::Executor& tx, const std::string& order_id) {
  CVL_TRY(progress, tx.query_one(kProgress, {{"id", order_id}}));
  const std::int64_t lines = progress.int64("lines");
  // SUM over no rows is NULL, hence the fallback to 0.
  const std::int64_t complete = progress.optional_int64("complete").value_or(0);
  const std::int64_t received = progress.optional_int64("received").value_or(0);
  if (received == 0) return http::ok_status();
  // Receiving more than ordered also completes a line. With 10.000 and 5.000 ordered and 10.000
  // and 2.000 received, one of two lines is complete, giving PARTIALLY_RECEIVED.
  const std::string status = lines > 0 && complete == lines ? "RECEIVED" : "PARTIALLY_RECEIVED";
  CVL_CHECK(tx.execute(kSetStatus, {{"status", status}, {"now", db::now_text()}, {"id", order_id}}));
  return http::ok_status();
}

}  // namespace cvl::service::purchases
