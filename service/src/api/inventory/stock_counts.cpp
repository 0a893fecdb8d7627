/*
 * Runs physical stock counts from an opened sheet to a stock correction. Opening a sheet copies
 * the on-hand quantity of each stocked batch into its lines, saving entries puts counted figures
 * beside those copies, and posting hands the differences to post_adjustment, which moves the
 * stock. A sheet starts OPEN and ends POSTED or CANCELLED, with no way back. Each change to an
 * existing sheet runs in one write transaction that first checks warehouse access, then claims the
 * sheet with require_open, then writes. Quantities are whole thousandths of a base unit in the
 * database and decimals in JSON.
 */
#include "api/inventory/stock_counts.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/inventory/inventory_common.hpp"
#include "api/inventory/stock_adjustments.hpp"
#include "api/tenant_routes.hpp"
#include "books/number_series.hpp"
#include "db/ids.hpp"
#include "http/figures.hpp"
#include "domain/decimal.hpp"
#include "stock/warehouse_access.hpp"
#include "tenancy/body_fields.hpp"

namespace cvl::service::api {

namespace {

using domain::Decimal;
using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;
using inventory::quantity_json;
using inventory::user_document_list;
using tenancy::line_key;
using tenancy::member;

// Three decimals match the thousandths the columns hold, so an accepted quantity converts without
// rounding. Ten integer digits keep the largest value, 9,999,999,999.999, far inside int64 once it
// is scaled.
constexpr domain::DecimalRule kQuantityRule{.scale = 3, .integer_digits = 10};

// A new sheet starts OPEN at version 1, with one :now for its opened, created and updated times. A
// null product_id means the sheet covers the whole warehouse.
constexpr db::Sql kInsertCount =
    "INSERT INTO stock_counts (id, document_no, count_date, status, branch_id, warehouse_id, product_id, opened_at, "
    "created_by, created_at, updated_at, version) VALUES (:id, :document_no, :date, 'OPEN', :branch_id, "
    ":warehouse_id, :product_id, :now, :user_id, :now, :now, 1)";

// The snapshot: every batch with stock on hand in the warehouse (or of the one product).
constexpr db::Sql kSnapshot =
    "INSERT INTO stock_count_lines (id, count_id, line_no, product_id, batch_id, system_quantity_thousandths, "
    "version) SELECT :count_id || '-' || sb.batch_id, :count_id, ROW_NUMBER() OVER (ORDER BY p.name, b.expiry_date, "
    "b.batch_no, b.id), sb.product_id, sb.batch_id, sb.on_hand_thousandths, 1 FROM stock_balances sb "
    "JOIN batches b ON b.id = sb.batch_id JOIN products p ON p.id = sb.product_id "
    "WHERE sb.warehouse_id = :warehouse_id AND sb.on_hand_thousandths > 0 AND "
    "(:product_id IS NULL OR sb.product_id = :product_id)";

// Tests existence only, so the status of a product does not stop it from being counted.
constexpr db::Sql kProductExists = "SELECT id FROM products WHERE id = :id";

// A macro rather than a constant, so that kList and kOne can join their own WHERE to it as
// adjacent string literals; the trailing space keeps the SQL valid. The LEFT JOIN keeps sheets
// that have no adjustment: open ones, cancelled ones, and posted ones where nothing differed.
#define CVL_COUNT_COLUMNS                                                                                      \
  "SELECT c.id, c.document_no, c.count_date, c.status, c.warehouse_id, w.name AS warehouse, c.product_id, "    \
  "c.opened_at, c.adjustment_id, a.document_no AS adjustment_no, c.posted_at, c.cancelled_at, c.created_at, "  \
  "c.version, (SELECT COUNT(*) FROM stock_count_lines l WHERE l.count_id = c.id) AS line_count "               \
  "FROM stock_counts c JOIN warehouses w ON w.id = c.warehouse_id LEFT JOIN stock_adjustments a ON "           \
  "a.id = c.adjustment_id "

// The list drops sheets of warehouses outside the caller's limits inside the query, where a single
// sheet is refused by visible_count instead. The creation time and number settle the order of
// sheets with the same date.
constexpr db::Sql kList = CVL_COUNT_COLUMNS "WHERE " CVL_WAREHOUSE_ALLOWED("c.warehouse_id")
    " ORDER BY c.count_date DESC, c.created_at DESC, c.document_no DESC";

// Carries no warehouse filter, so read it through visible_count, which makes the access check.
constexpr db::Sql kOne = CVL_COUNT_COLUMNS "WHERE c.id = :id";

// Ordering by line_no keeps the order fixed at opening, even if a product is renamed later. The
// landed cost is read for post_count and is not put in the JSON.
constexpr db::Sql kLines =
    "SELECT l.id, l.product_id, p.name AS product_name, l.batch_id, b.batch_no, b.expiry_date, "
    "l.system_quantity_thousandths, l.counted_quantity_thousandths, u.name AS base_unit, b.landed_cost "
    "FROM stock_count_lines l JOIN products p ON p.id = l.product_id JOIN units u ON u.code = p.base_unit "
    "JOIN batches b ON b.id = l.batch_id WHERE l.count_id = :id ORDER BY l.line_no";

// Does not look at the sheet's status, so require_open must have succeeded first in the same
// transaction. Zero changed rows tells save_entries that the batch is not on the sheet.
constexpr db::Sql kSaveEntry =
    "UPDATE stock_count_lines SET counted_quantity_thousandths = :counted, counted_at = :now, version = version + 1 "
    "WHERE count_id = :id AND batch_id = :batch_id";

constexpr db::Sql kTouchOpen =
    "UPDATE stock_counts SET updated_at = :now, version = version + 1 WHERE id = :id AND status = 'OPEN'";

// adjustment_id is bound as null when the count matched the system on each counted line.
constexpr db::Sql kPost =
    "UPDATE stock_counts SET status = 'POSTED', adjustment_id = :adjustment_id, posted_at = :now, updated_at = :now, "
    "version = version + 1 WHERE id = :id AND status = 'OPEN'";

// Leaves the lines and any counted figures in place, so a cancelled sheet can still be read.
constexpr db::Sql kCancel =
    "UPDATE stock_counts SET status = 'CANCELLED', cancelled_at = :now, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND status = 'OPEN'";

// Shared by the list and the single sheet, so the row must come from a query built on
// CVL_COUNT_COLUMNS. The columns read through column_or_null are empty for part of a sheet's life
// or for a whole-warehouse count.
Json header_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"documentNo", row.text("document_no")},
          {"countDate", row.text("count_date")},
          {"status", row.text("status")},
          {"warehouseId", row.text("warehouse_id")},
          {"warehouse", row.text("warehouse")},
          {"productId", http::figures::column_or_null(row, "product_id")},
          {"openedAt", row.text("opened_at")},
          {"adjustmentId", http::figures::column_or_null(row, "adjustment_id")},
          {"adjustmentNo", http::figures::column_or_null(row, "adjustment_no")},
          {"postedAt", http::figures::column_or_null(row, "posted_at")},
          {"cancelledAt", http::figures::column_or_null(row, "cancelled_at")},
          {"createdAt", row.text("created_at")},
          {"lineCount", row.int64("line_count")},
          {"version", row.int64("version")}};
}

// The sheet when the caller may use its warehouse (404 or 403 otherwise).
Result<db::Row> visible_count(db::Executor& tx, const std::string& id, const std::string& user_id) {
  CVL_TRY(row, tx.query_optional(kOne, {{"id", id}}));
  if (!row) return ApiError::not_found("No such stock count");
  // The warehouse is known only from the row, so the 404 check has to come before this one.
  CVL_CHECK(stock::allowed_warehouse(tx, user_id, row->text("warehouse_id")));
  return *row;
}

// Reads the sheet afresh instead of echoing the request, so a handler that calls it after its
// writes, on the same transaction, answers with the new status, version and figures.
Result<Json> count_json(db::Executor& tx, const std::string& id, const std::string& user_id) {
  CVL_TRY(header, visible_count(tx, id, user_id));
  CVL_TRY(lines, tx.query(kLines, {{"id", id}}));
  Json out = header_json(header);
  Json items = Json::array();
  for (const db::Row& row : lines) {
    const std::int64_t system = row.int64("system_quantity_thousandths");
    // Null means not yet counted, which differs from a count of zero. With a system quantity of
    // 10, a count of 0 gives a difference of -10, while an uncounted line gives null for both
    // fields.
    const auto counted = row.optional_int64("counted_quantity_thousandths");
    items.push_back({{"id", row.text("id")},
                     {"productId", row.text("product_id")},
                     {"productName", row.text("product_name")},
                     {"batchId", row.text("batch_id")},
                     {"batchNo", row.text("batch_no")},
                     {"expiryDate", row.text("expiry_date")},
                     {"baseUnit", row.text("base_unit")},
                     {"systemQuantity", quantity_json(system)},
                     {"countedQuantity", counted ? Json(quantity_json(*counted)) : Json(nullptr)},
                     {"difference", counted ? Json(quantity_json(*counted - system)) : Json(nullptr)}});
  }
  out["items"] = std::move(items);
  return out;
}

// 409 unless the sheet is still OPEN; the guarded update also queues concurrent writers of one
// sheet behind each other.
http::Status require_open(db::Executor& tx, const db::Row& header) {
  // The touch raises the version by itself, and posting or cancelling raises it again: a sheet at
  // version 1 that is posted straight away ends at version 3.
  CVL_TRY(changed, tx.execute(kTouchOpen, {{"id", header.text("id")}, {"now", db::now_text()}}));
  if (changed == 1) return http::ok_status();
  return ApiError::conflict("This stock count is no longer open; it is " + header.text("status") + ".");
}

// ---- Handlers.

Result<http::Response> create(const http::Request& request, TenantContext& context) {
  FieldErrors errors;
  const std::string warehouse_id = tenancy::required_text(member(request.json, "warehouseId"), "warehouseId", 64, errors);
  const auto product_id = tenancy::optional_text(member(request.json, "productId"), "productId", 64, errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  const std::string& user_id = context.user().user_id;
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // Read inside the transaction because the row also supplies the branch for the number series
    // and the id for the snapshot.
    CVL_TRY(warehouse, stock::allowed_warehouse(tx, user_id, warehouse_id, "warehouseId"));
    if (warehouse.status != "ACTIVE") return ApiError::validation({{"warehouseId", "Select an active warehouse"}});
    if (product_id) {
      CVL_TRY(product, tx.query_optional(kProductExists, {{"id", *product_id}}));
      if (!product) return ApiError::validation({{"productId", "No such product"}});
    }
    // The count date comes from the request's clock, while the timestamps come from db::now_text.
    const std::string date = context.today();
    // The number is drawn from the CNT series of the warehouse's branch, after the input checks
    // have passed.
    CVL_TRY(document_no, books::next_document_number(tx, warehouse.branch_id, "CNT", date));
    const std::string id = db::new_id();
    CVL_CHECK(tx.execute(kInsertCount, {{"id", id},
                                        {"document_no", document_no},
                                        {"date", date},
                                        {"branch_id", warehouse.branch_id},
                                        {"warehouse_id", warehouse.id},
                                        {"product_id", product_id},
                                        {"user_id", user_id},
                                        {"now", db::now_text()}}));
    // The number of inserted rows is the number of batches on the sheet. Later stock movements do
    // not alter these copied quantities.
    CVL_TRY(lines, tx.execute(kSnapshot, {{"count_id", id}, {"warehouse_id", warehouse.id}, {"product_id", product_id}}));
    // An empty sheet is refused after its header was inserted, so this relies on write_transaction
    // discarding the work when the callback returns an error. The message goes to the field that
    // narrowed the count: the product if one was given, otherwise the warehouse.
    if (lines == 0) {
      const char* field = product_id ? "productId" : "warehouseId";
      return ApiError::validation({{field, product_id ? "This product has no stock in the warehouse"
                                                      : "There is no stock to count in this warehouse"}});
    }
    CVL_TRY(out, count_json(tx, id, user_id));
    return http::Response::json(201, out);
  });
}

// One counted batch from the request body, already converted to the unit of the database column.
struct Entry {
  std::string batch_id;
  std::int64_t counted = 0;  // thousandths
};

// Checks the whole array before refusing, so the caller gets the errors of all entries at once,
// each keyed by its position. Entries that failed a check are pushed too, but the list is returned
// only when there are no errors.
Result<std::vector<Entry>> read_entries(const Json& body) {
  FieldErrors errors;
  std::vector<Entry> out;
  if (!body.is_array()) return ApiError::bad_request("The request body must be a JSON array.");
  for (std::size_t i = 0; i < body.size(); ++i) {
    const Json& item = body[i];
    Entry entry;
    entry.batch_id = tenancy::required_text(member(item, "batchId"), line_key("entries", i, "batchId"), 64, errors);
    const std::string key = line_key("entries", i, "countedQuantity");
    auto counted = tenancy::optional_decimal(member(item, "countedQuantity"), kQuantityRule, key, errors);
    if (counted && counted->is_negative()) errors.emplace(key, "Cannot be negative");
    // An empty result with no error on this key means the quantity was left out; if the parser
    // already reported a problem, its message stands.
    if (!counted && !errors.contains(key)) errors.emplace(key, "Required");
    // Rescaling to 3 decimals makes the units thousandths: 2.5 becomes 2.500, stored as 2500.
    if (counted) entry.counted = counted->rescaled(3)->units();
    out.push_back(std::move(entry));
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return out;
}

// Merges entries into the sheet: batches not named keep their earlier counts, so a large count can
// be saved in parts. The body is parsed before the transaction starts, so a malformed one never
// touches the sheet.
Result<http::Response> save_entries(const http::Request& request, TenantContext& context) {
  CVL_TRY(entries, read_entries(request.json));
  const std::string id(request.param("id"));
  const std::string& user_id = context.user().user_id;
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(header, visible_count(tx, id, user_id));
    CVL_CHECK(require_open(tx, header));
    FieldErrors errors;
    const std::string now = db::now_text();
    // Entries are applied in order, so if a batch appears twice the last one wins: 5 then 7 leaves
    // 7000 thousandths.
    for (std::size_t i = 0; i < entries.size(); ++i) {
      CVL_TRY(changed, tx.execute(kSaveEntry, {{"counted", entries[i].counted},
                                               {"now", now},
                                               {"id", id},
                                               {"batch_id", entries[i].batch_id}}));
      if (changed == 0) errors.emplace(line_key("entries", i, "batchId"), "This batch is not on the count sheet");
    }
    // Raised only after the loop so that all unknown batches are reported together; the error
    // return also has to undo the entries already updated.
    if (!errors.empty()) return ApiError::validation(std::move(errors));
    CVL_TRY(out, count_json(tx, id, user_id));
    return http::Response::json(200, out);
  });
}

// Turns the counted differences into one adjustment and closes the sheet, both in the same
// transaction, so neither can stand without the other. Uncounted lines do not block posting.
Result<http::Response> post_count(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  const std::string& user_id = context.user().user_id;
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(header, visible_count(tx, id, user_id));
    // Must come before the lines are read: holding the sheet here keeps a concurrent save from
    // changing counts between the reading and the posting.
    CVL_CHECK(require_open(tx, header));
    // Kept in a local because AdjustmentPosting holds the warehouse by reference, so it must
    // outlive the post_adjustment call.
    CVL_TRY(warehouse, stock::allowed_warehouse(tx, user_id, header.text("warehouse_id")));
    CVL_TRY(rows, tx.query(kLines, {{"id", id}}));
    std::vector<inventory::AdjustmentLine> differences;
    for (const db::Row& row : rows) {
      const auto counted = row.optional_int64("counted_quantity_thousandths");
      if (!counted) continue;  // not counted: left as it is
      // Measured against the quantity copied at opening, not the current stock, so movements made
      // since then are kept. With 10 at opening and 8 counted the change is -2; if 3 were sold
      // meanwhile, stock goes from 7 to 5.
      const std::int64_t difference = *counted - row.int64("system_quantity_thousandths");
      if (difference == 0) continue;
      // The integers get their scale back here: a difference of -1500 becomes -1.500 base units,
      // and a landed cost of 125000 becomes 12.5000.
      differences.push_back({.product_id = row.text("product_id"),
                             .batch_id = row.text("batch_id"),
                             .quantity = Decimal::of_units(difference, 3),
                             .unit_cost = Decimal::of_units(row.int64("landed_cost"), 4)});
    }
    // Stays empty when nothing differs; the sheet is then posted without an adjustment.
    std::optional<std::string> adjustment_id;
    if (!differences.empty()) {
      auto posted = inventory::post_adjustment(tx, {.warehouse = warehouse,
                                                    .type = "STOCK_COUNT",
                                                    .reason = "Stock count " + header.text("document_no"),
                                                    .date = context.today(),
                                                    .user_id = user_id,
                                                    .source_type = "STOCK_COUNT",
                                                    .source_id = id},
                                               differences);
      // Handled by hand rather than with CVL_TRY because the error is altered before it is passed
      // on. Returning it leaves the sheet open, for instance when a removal exceeds the available
      // stock.
      if (!posted) {
        ApiError error = std::move(posted).error();
        error.errors.clear();  // keyed by adjustment lines, which the sheet does not have
        return error;
      }
      adjustment_id = *posted;
    }
    // The affected row count is not needed, since require_open has already found the sheet OPEN in
    // this transaction.
    CVL_CHECK(tx.execute(kPost, {{"id", id}, {"adjustment_id", adjustment_id}, {"now", db::now_text()}}));
    CVL_TRY(out, count_json(tx, id, user_id));
    return http::Response::json(200, out);
  });
}

// Closes the sheet without moving stock. A sheet already posted or cancelled is refused by
// require_open, so cancelling cannot reverse an adjustment.
Result<http::Response> cancel_count(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  const std::string& user_id = context.user().user_id;
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(header, visible_count(tx, id, user_id));
    CVL_CHECK(require_open(tx, header));
    CVL_CHECK(tx.execute(kCancel, {{"id", id}, {"now", db::now_text()}}));
    CVL_TRY(out, count_json(tx, id, user_id));
    return http::Response::json(200, out);
  });
}

Result<http::Response> list(const http::Request&, TenantContext& context) {
  return user_document_list(context, kList, header_json);
}

// Reads directly on the context's database, with no write transaction, since nothing is changed;
// visible_count still applies the 404 and 403 checks.
Result<http::Response> get_one(const http::Request& request, TenantContext& context) {
  CVL_TRY(out, count_json(context.db, std::string(request.param("id")), context.user().user_id));
  return http::Response::json(200, out);
}

}  // namespace

// Reading needs INVENTORY_VIEW and each changing route needs STOCK_COUNT; the warehouse limits are
// applied separately, inside the handlers and the list query.
void add_stock_count_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  const auto view = Access::all_of({"INVENTORY_VIEW"});
  const auto count = Access::all_of({"STOCK_COUNT"});
  routes.add({.method = Method::Get, .path = "/stock-counts", .access = view, .handler = list});
  routes.add({.method = Method::Get, .path = "/stock-counts/{id}", .access = view, .handler = get_one});
  routes.add({.method = Method::Post, .path = "/stock-counts", .access = count, .handler = create});
  // The body is declared as an array because read_entries walks it by index and refuses anything
  // else.
  routes.add({.method = Method::Put,
              .path = "/stock-counts/{id}/entries",
              .access = count,
              .handler = save_entries,
              .body = http::Body::JsonArray});
  // Takes no body: what gets posted is whatever the saved entries hold at that moment.
  routes.add({.method = Method::Post,
              .path = "/stock-counts/{id}/post",
              .access = count,
              .handler = post_count,
              .body = http::Body::None});
  routes.add({.method = Method::Post,
              .path = "/stock-counts/{id}/cancel",
              .access = count,
              .handler = cancel_count,
              .body = http::Body::None});
}

}  // namespace cvl::service::api
