/*
 * Creates, edits, approves, cancels, closes and reads back purchase orders. For a save,
 * read_order_request checks the form of the body, prepare checks it against the stored warehouse,
 * supplier and products and works out lines and estimate, and create_order or update_order writes
 * the result. change_order_status relies on UPDATE statements whose WHERE clause names the
 * statuses they may start from. Work on an existing order first checks that the user may use its
 * warehouse. A save takes several statements on the caller's executor, so they need to run in one
 * transaction.
 */
#include "purchases/purchase_orders.hpp"

#include <algorithm>
#include <utility>

#include "books/number_series.hpp"
#include "db/ids.hpp"
#include "http/figures.hpp"
#include "http/records.hpp"
#include "purchases/request_fields.hpp"
#include "purchases/supplier_party.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::purchases {

namespace {

using domain::Decimal;
namespace figures = http::figures;
using http::ApiError;
using http::FieldErrors;
using http::Json;

constexpr std::size_t kMaxLines = 500;
constexpr std::size_t kMaxNotes = 1000;

// The product's purchase pack: the default purchase pack, else the first by position.
constexpr db::Sql kProductForOrder =
    "SELECT p.name, p.status, k.id AS packing_id, k.units_per_pack FROM products p LEFT JOIN product_packings k "
    "ON k.id = (SELECT x.id FROM product_packings x WHERE x.product_id = p.id "
    "ORDER BY x.is_default_purchase DESC, x.position, x.id LIMIT 1) WHERE p.id = :id";

constexpr db::Sql kInsertOrder =
    "INSERT INTO purchase_orders (id, order_no, order_date, status, branch_id, warehouse_id, supplier_id, "
    "supplier_name, expected_date, notes, estimated_paise, created_by, created_at, updated_at, version) VALUES "
    "(:id, :order_no, :order_date, 'DRAFT', :branch_id, :warehouse_id, :supplier_id, :supplier_name, "
    ":expected_date, :notes, :estimated, :user_id, :now, :now, 1)";

// Matches only a draft at the version the caller read, and raises the version in the same
// statement. Of two saves that both carry version 2, the first leaves 3 and the second changes no
// row.
constexpr db::Sql kUpdateDraft =
    "UPDATE purchase_orders SET branch_id = :branch_id, warehouse_id = :warehouse_id, supplier_id = :supplier_id, "
    "supplier_name = :supplier_name, expected_date = :expected_date, notes = :notes, estimated_paise = :estimated, "
    "updated_at = :now, version = version + 1 WHERE id = :id AND status = 'DRAFT' AND version = :version";

constexpr db::Sql kDeleteLines = "DELETE FROM purchase_order_lines WHERE order_id = :id";

// Bill lines (drafts too) entered against the order's lines hold on to them.
constexpr db::Sql kLinesBilled =
    "SELECT COUNT(*) FROM purchase_invoice_lines b JOIN purchase_order_lines l ON l.id = b.purchase_order_item_id "
    "WHERE l.order_id = :id";

// The received quantity starts at 0 on each insert, so rewriting the lines resets it; update_order
// does that for drafts only.
constexpr db::Sql kInsertLine =
    "INSERT INTO purchase_order_lines (id, order_id, line_no, product_id, product_name, packing_id, units_per_pack, "
    "quantity_thousandths, free_quantity_thousandths, rate, received_quantity_thousandths, version) VALUES (:id, "
    ":order_id, :line_no, :product_id, :product_name, :packing_id, :units_per_pack, :quantity, :free_quantity, "
    ":rate, 0, 1)";

// The warehouse is read along with the status because stored_header checks the user's access to
// it.
constexpr db::Sql kHeaderForChange = "SELECT status, version, warehouse_id FROM purchase_orders WHERE id = :id";

constexpr db::Sql kOrder =
    "SELECT o.*, w.code AS warehouse_code FROM purchase_orders o JOIN warehouses w ON w.id = o.warehouse_id "
    "WHERE o.id = :id";

// The pack label is looked up at reading time and is not stored with the line. The left join keeps
// a line whose pack is gone, with a null label, where an inner join would drop it from the order.
constexpr db::Sql kOrderLines =
    "SELECT l.*, k.label AS packing_label FROM purchase_order_lines l LEFT JOIN product_packings k "
    "ON k.id = l.packing_id WHERE l.order_id = :id ORDER BY l.line_no";

// Testing the status inside the UPDATE leaves no gap between check and change: a second approval
// finds no draft and changes no row.
constexpr db::Sql kApprove =
    "UPDATE purchase_orders SET status = 'APPROVED', approved_at = :now, approved_by = :user_id, updated_at = :now, "
    "version = version + 1 WHERE id = :id AND status = 'DRAFT'";
// Takes no :user_id, unlike approving and closing, so change_order_status binds its parameters
// separately.
constexpr db::Sql kCancel =
    "UPDATE purchase_orders SET status = 'CANCELLED', updated_at = :now, version = version + 1 "
    "WHERE id = :id AND status IN ('DRAFT', 'APPROVED')";
constexpr db::Sql kClose =
    "UPDATE purchase_orders SET status = 'CLOSED', closed_at = :now, closed_by = :user_id, updated_at = :now, "
    "version = version + 1 WHERE id = :id AND status = 'PARTIALLY_RECEIVED'";

// A line as it is stored.
struct OrderLine {
  std::string product_id;
  std::string product_name;
  std::string packing_id;
  // Copied from the pack when the order is saved, so a later change to the pack does not alter the
  // order.
  std::int64_t units_per_pack = 1;
  std::int64_t quantity = 0;  // thousandths
  // Empty when none was entered, and then stored as NULL and not as 0.
  std::optional<std::int64_t> free_quantity;
  // May be empty; such a line is still ordered but adds nothing to the estimate.
  std::optional<std::int64_t> rate;  // ten-thousandths
};

// What a save writes: the checked parties and lines and the estimate.
struct PreparedOrder {
  stock::Warehouse warehouse;
  SupplierParty supplier;
  std::vector<OrderLine> lines;
  // Quantity times rate over the lines that have a rate. Free quantities and tax are not in it.
  std::int64_t estimated_paise = 0;
};

// Reads one entry of items and adds it to `out`, recording problems under that line's keys. An
// entry that is not an object adds no line, but its error keeps the request from being returned.
void read_line(const Json& item, std::size_t i, OrderRequest& out, FieldErrors& errors) {
  OrderLineRequest line;
  const std::string product_key = line_key("items", i, "productId");
  if (!item.is_object()) {
    errors.emplace(product_key, "Required");
    return;
  }
  line.product_id = required_text(member(item, "productId"), product_key, 64, errors);
  const std::string quantity_key = line_key("items", i, "quantity");
  // Three cases: a number, which must also be above 0; a bad value, which already has its error;
  // and nothing at all, which becomes "Required". A free quantity does not make up for an ordered
  // quantity of 0.
  if (auto quantity = optional_unsigned(member(item, "quantity"), kQuantityRule, quantity_key, errors)) {
    if (quantity->is_zero()) errors.emplace(quantity_key, "Must be above 0");
    line.quantity = *quantity;
  } else if (!errors.contains(quantity_key)) {
    errors.emplace(quantity_key, "Required");
  }
  line.free_quantity =
      optional_unsigned(member(item, "freeQuantity"), kQuantityRule, line_key("items", i, "freeQuantity"), errors);
  line.rate = optional_unsigned(member(item, "rate"), kRateRule, line_key("items", i, "rate"), errors);
  out.items.push_back(std::move(line));
}

// Gives the units at the value's own scale. The result is thousandths or ten-thousandths only
// because read_line read the value with the quantity or the rate rule.
std::optional<std::int64_t> units_of(const std::optional<Decimal>& value) {
  if (!value) return std::nullopt;
  return value->units();
}

// Checks the warehouse, the supplier and every product, and works out the lines and estimate.
http::Result<PreparedOrder> prepare(db::Executor& tx, const OrderRequest& request, const http::Principal& user) {
  // A problem with the warehouse or the supplier ends the work at once, while product problems are
  // gathered over all lines and reported together.
  CVL_TRY(warehouse, stock::allowed_warehouse(tx, user.user_id, request.warehouse_id, "warehouseId"));
  if (warehouse.status != "ACTIVE") return ApiError::validation({{"warehouseId", "Select an active warehouse"}});
  CVL_TRY(supplier, supplier_party(tx, request.supplier_id, SupplierUse::Buying));

  FieldErrors errors;
  PreparedOrder out{.warehouse = std::move(warehouse), .supplier = std::move(supplier), .lines = {}};
  Decimal estimate = Decimal::of_units(0, 2);
  bool too_large = false;
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    const OrderLineRequest& item = request.items[i];
    const std::string product_key = line_key("items", i, "productId");
    // Runs one query for each line, at most 500 with the limit set in read_order_request. A line
    // with a bad product is skipped, which is harmless because any error prevents the shortened
    // list from being returned.
    CVL_TRY(product, tx.query_optional(kProductForOrder, {{"id", item.product_id}}));
    if (!product) {
      errors.emplace(product_key, "No such product");
      continue;
    }
    if (product->text("status") != "ACTIVE") {
      errors.emplace(product_key, product->text("name") + " is inactive");
      continue;
    }
    // The pack is joined with a left join, so a product without packs still gives a row and gets
    // this message instead of "No such product".
    auto packing_id = product->optional_text("packing_id");
    if (!packing_id) {
      errors.emplace(product_key, product->text("name") + " has no pack to order in");
      continue;
    }
    if (item.rate) {
      // Each line is brought to 2 places before it is added: 10.500 at 12.5000 gives 131.25. Both
      // steps can come back empty, which is treated as a value too large to hold.
      auto value = multiply(item.quantity, *item.rate, 2);
      auto sum = value ? add(estimate, *value) : std::nullopt;
      if (sum) {
        estimate = *sum;
      } else {
        // The loop goes on so that product errors in later lines are still found; those are
        // reported ahead of the size.
        too_large = true;
      }
    }
    // The product's name and pack size are copied into the line, so the saved order keeps them
    // when the product changes.
    out.lines.push_back({.product_id = item.product_id,
                         .product_name = product->text("name"),
                         .packing_id = *packing_id,
                         .units_per_pack = product->int64("units_per_pack"),
                         .quantity = item.quantity.units(),
                         .free_quantity = units_of(item.free_quantity),
                         .rate = units_of(item.rate)});
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  // After this the units are paise, as estimated_paise needs: 131.25 becomes 13125.
  auto paise = estimate.rescaled(2);
  if (too_large || !paise) return ApiError::validation({{"items", "The order's value is too large"}});
  out.estimated_paise = paise->units();
  return out;
}

// The values that insert and update share; each caller appends its own. The branch is taken from
// the warehouse, so the two cannot disagree within one save.
db::Params header_params(const PreparedOrder& order, const OrderRequest& request) {
  return {{"branch_id", order.warehouse.branch_id},
          {"warehouse_id", order.warehouse.id},
          {"supplier_id", order.supplier.id},
          {"supplier_name", order.supplier.name},
          {"expected_date", request.expected_date},
          {"notes", request.notes},
          {"estimated", order.estimated_paise},
          {"now", db::now_text()}};
}

// Numbers the lines from 1 in request order, which is the order kOrderLines reads them in. The
// order must have no lines left, so update_order deletes the old ones first.
http::Status insert_lines(db::Executor& tx, const std::string& order_id, const std::vector<OrderLine>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const OrderLine& line = lines[i];
    CVL_CHECK(tx.execute(kInsertLine, {{"id", db::new_id()},
                                       {"order_id", order_id},
                                       {"line_no", static_cast<std::int64_t>(i + 1)},
                                       {"product_id", line.product_id},
                                       {"product_name", line.product_name},
                                       {"packing_id", line.packing_id},
                                       {"units_per_pack", line.units_per_pack},
                                       {"quantity", line.quantity},
                                       {"free_quantity", line.free_quantity},
                                       {"rate", line.rate}}));
  }
  return http::ok_status();
}

struct StoredHeader {
  std::string status;
  std::int64_t version = 0;
};

// The order's status and version, once the user may work in its warehouse.
http::Result<StoredHeader> stored_header(db::Executor& tx, const std::string& id, const http::Principal& user) {
  CVL_TRY(row, tx.query_optional(kHeaderForChange, {{"id", id}}));
  if (!row) return ApiError::not_found("No such purchase order");
  // Checks the warehouse stored with the order, not one named in a request, so a user cannot reach
  // an order by sending a warehouse of their own.
  CVL_CHECK(stock::allowed_warehouse(tx, user.user_id, row->text("warehouse_id")));
  return StoredHeader{.status = row->text("status"), .version = row->int64("version")};
}

// A NULL column becomes JSON null; otherwise the units become text at the given scale, so a rate
// of 125000 at scale 4 stands for 12.5000.
Json optional_units(const db::Row& row, std::string_view column, int scale) {
  auto units = row.optional_int64(column);
  return units ? Json(Decimal::of_units(*units, scale).to_string()) : Json(nullptr);
}

}  // namespace

// Makes a stored status readable in a message: "PARTIALLY_RECEIVED" becomes "partially received".
// Only A to Z are changed, whatever the locale.
std::string status_words(std::string status) {
  std::replace(status.begin(), status.end(), '_', ' ');
  std::transform(status.begin(), status.end(), status.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
  return status;
}

// Checks form and limits only; whether the warehouse, supplier and products exist is left to
// prepare. All field errors are collected first and returned together.
http::Result<OrderRequest> read_order_request(const Json& body) {
  FieldErrors errors;
  OrderRequest out;
  out.warehouse_id = required_text(member(body, "warehouseId"), "warehouseId", 64, errors);
  out.supplier_id = required_text(member(body, "supplierId"), "supplierId", 64, errors);
  out.expected_date = optional_date(member(body, "expectedDate"), "expectedDate", errors);
  out.notes = optional_text(member(body, "notes"), "notes", kMaxNotes, errors);
  const Json* items = member(body, "items");
  if (items == nullptr || !items->is_array() || items->empty()) {
    // With a missing, empty or oversized list no line is read, so `items` gets one error and no
    // errors by line.
    errors.emplace("items", "Add at least one line");
  } else if (items->size() > kMaxLines) {
    errors.emplace("items", "At most " + std::to_string(kMaxLines) + " lines");
  } else {
    for (std::size_t i = 0; i < items->size(); ++i) read_line((*items)[i], i, out, errors);
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return out;
}

http::Result<std::string> create_order(db::Executor& tx, const OrderRequest& request, const std::string& today,
                                       const http::Principal& user) {
  CVL_TRY(order, prepare(tx, request, user));
  // The number is drawn after prepare has accepted the order, so a refused request does not ask
  // for one. The series belongs to the warehouse's branch.
  CVL_TRY(order_no, books::next_document_number(tx, order.warehouse.branch_id, "PO", today));
  const std::string id = db::new_id();
  db::Params params = header_params(order, request);
  // `today` serves both as the order date and for choosing the number, so the two agree.
  params.insert(params.end(), {{"id", id}, {"order_no", order_no}, {"order_date", today}, {"user_id", user.user_id}});
  CVL_CHECK(tx.execute(kInsertOrder, params));
  CVL_CHECK(insert_lines(tx, id, order.lines));
  return id;
}

http::Status update_order(db::Executor& tx, const std::string& id, std::int64_t version, const OrderRequest& request,
                          const http::Principal& user) {
  // Checks access to the order's present warehouse; prepare later checks the one in the request.
  // Moving an order to another warehouse therefore needs access to both.
  CVL_TRY(header, stored_header(tx, id, user));
  if (header.status != "DRAFT") {
    return ApiError::conflict("Only a draft order can be changed; this order is " + status_words(header.status) + ".");
  }
  CVL_CHECK(http::check_version(version, header.version));
  // Saving deletes the order's lines and inserts them with new ids, which would leave invoice
  // lines pointing at ids that no longer exist. So a single invoice line, even on a draft, blocks
  // the edit.
  CVL_TRY(billed, tx.query_int64(kLinesBilled, {{"id", id}}));
  if (billed > 0) {
    return ApiError::conflict(
        "Purchase invoices are entered against this order's lines; remove them from those invoices first.");
  }
  CVL_TRY(order, prepare(tx, request, user));
  db::Params params = header_params(order, request);
  params.insert(params.end(), {{"id", id}, {"version", version}});
  CVL_TRY(updated, tx.execute(kUpdateDraft, params));
  // The checks above passed, so zero rows means the order changed after it was read. Returning
  // here also leaves its old lines in place.
  if (updated == 0) return ApiError::stale_version();
  CVL_CHECK(tx.execute(kDeleteLines, {{"id", id}}));
  return insert_lines(tx, id, order.lines);
}

http::Status change_order_status(db::Executor& tx, const std::string& id, OrderAction action,
                                 const http::Principal& user) {
  // Called for the not-found and access checks alone; the status is left to the WHERE clause of
  // the update.
  CVL_CHECK(stored_header(tx, id, user));
  const std::string now = db::now_text();
  CVL_TRY(updated, action == OrderAction::Cancel
                       ? tx.execute(kCancel, {{"id", id}, {"now", now}})
                       : tx.execute(action == OrderAction::Approve ? kApprove : kClose,
                                    {{"id", id}, {"now", now}, {"user_id", user.user_id}}));
  // The id names one order, so 1 means the change was made and 0 means its status did not allow
  // it.
  if (updated == 1) return http::ok_status();
  // Read again: the status may have moved since the first read.
  CVL_TRY(current, stored_header(tx, id, user));
  const std::string is = "; this order is " + status_words(current.status) + ".";
  switch (action) {
    case OrderAction::Approve:
      return ApiError::conflict("Only a draft order can be approved" + is);
    case OrderAction::Cancel:
      return ApiError::conflict("Only a draft or approved order can be cancelled" + is);
    // Close shares the return after the switch, so the function also ends with an answer if no
    // case returns.
    case OrderAction::Close:
      break;
  }
  return ApiError::conflict("Only a partially received order can be closed short" + is);
}

http::Result<Json> order_json(db::Executor& tx, const std::string& id, const http::Principal& user) {
  CVL_TRY(row, tx.query_optional(kOrder, {{"id", id}}));
  if (!row) return ApiError::not_found("No such purchase order");
  const db::Row& h = *row;
  // Access is checked before the lines are read, so a refused user costs no second query.
  CVL_CHECK(stock::allowed_warehouse(tx, user.user_id, h.text("warehouse_id")));
  CVL_TRY(lines, tx.query(kOrderLines, {{"id", id}}));
  Json items = Json::array();
  for (const db::Row& l : lines) {
    // Quantities are read at scale 3 and the rate at scale 4, matching how read_line's values were
    // stored. An order line without a rate or a free quantity shows null for it.
    items.push_back({{"id", l.text("id")},
                     {"productId", l.text("product_id")},
                     {"productName", l.text("product_name")},
                     {"packingId", l.text("packing_id")},
                     {"packingLabel", figures::column_or_null(l, "packing_label")},
                     {"unitsPerPack", l.int64("units_per_pack")},
                     {"quantity", figures::at_scale(l.int64("quantity_thousandths"), 3)},
                     {"freeQuantity", optional_units(l, "free_quantity_thousandths", 3)},
                     {"rate", optional_units(l, "rate", 4)},
                     {"receivedQuantity", figures::at_scale(l.int64("received_quantity_thousandths"), 3)}});
  }
  // The version is included because update_order accepts a change only when it is given the
  // version that is still stored.
  return Json{{"id", h.text("id")},
              {"orderNo", h.text("order_no")},
              {"orderDate", h.text("order_date")},
              {"status", h.text("status")},
              {"supplierId", h.text("supplier_id")},
              {"supplierName", h.text("supplier_name")},
              {"warehouseId", h.text("warehouse_id")},
              {"warehouseCode", h.text("warehouse_code")},
              {"expectedDate", figures::column_or_null(h, "expected_date")},
              {"notes", figures::column_or_null(h, "notes")},
              {"estimatedTotal", figures::paise_text(h.int64("estimated_paise"))},
              {"version", h.int64("version")},
              {"items", std::move(items)}};
}

}  // namespace cvl::service::purchases
