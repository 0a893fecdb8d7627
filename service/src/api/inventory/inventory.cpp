/*
 * Answers the inventory screens: stock per product, stock per warehouse and batch, batches and
 * their status, the movement ledger, and a reconciliation of balances with the ledger and the
 * books. Handlers check the request, bind its filters as parameters and turn rows into JSON; an
 * absent filter is bound as NULL, which switches its condition off. Figures are limited to
 * warehouses the user may use through CVL_WAREHOUSE_ALLOWED, which relies on :user_id being bound.
 * Quantities are summed and subtracted as whole thousandths and formatted only at the end. Only
 * the batch status change writes, and it also resolves expiry alerts in the same transaction.
 */
#include "api/inventory/inventory.hpp"

#include <algorithm>
#include <array>
#include <chrono>

#include "api/inventory/expiry_alerts.hpp"
#include "api/inventory/inventory_common.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "http/paging.hpp"
#include "http/records.hpp"
#include "stock/stock_ledger.hpp"
#include "stock/warehouse_access.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api {

namespace {

using domain::Decimal;
using http::ApiError;
using http::Json;
using http::Result;
using inventory::cost_json;
using inventory::quantity_json;

// For nullable columns: a NULL becomes JSON null, so the key is still present in the reply.
Json text_or_null(const db::Row& row, const char* column) {
  auto text = row.optional_text(column);
  return text ? Json(*text) : Json(nullptr);
}

// The warehouse filter of a read: absent, or one the caller may use (403/404 otherwise).
Result<std::optional<std::string>> warehouse_filter(db::Executor& tenant, const http::Request& request,
                                                    const TenantContext& context) {
  auto wanted = inventory::query_text(request, "warehouseId");
  // An empty optional is bound as NULL, and the statements then cover all warehouses the user may
  // use.
  if (!wanted) return std::optional<std::string>();
  // Naming a warehouse outside the user's access is an error here; without this check the
  // statements would just return empty figures.
  CVL_TRY(warehouse, stock::allowed_warehouse(tenant, context.user().user_id, *wanted));
  return std::optional<std::string>(warehouse.id);
}

// ---- The stock list.

// The warehouses a figure covers, as one uncorrelated set: the access rule is worked out once per
// statement rather than once per balance row.
#define CVL_STOCK_SCOPE                                                                                     \
  "(SELECT wa_s.id FROM warehouses wa_s WHERE (:warehouse_id IS NULL OR wa_s.id = :warehouse_id) AND "     \
  CVL_WAREHOUSE_ALLOWED("wa_s.id") ")"

// Every product's figures at once: for the stock filters and the sorts by quantity.
#define CVL_STOCK_FROM                                                                                      \
  "FROM products p JOIN units u ON u.code = p.base_unit LEFT JOIN (SELECT sb.product_id, "                 \
  "SUM(sb.on_hand_thousandths) AS on_hand, SUM(sb.reserved_thousandths) AS reserved "                      \
  "FROM stock_balances sb WHERE sb.warehouse_id IN " CVL_STOCK_SCOPE " GROUP BY sb.product_id) s "          \
  "ON s.product_id = p.id "                                                                                \
  "WHERE (p.status = 'ACTIVE' OR coalesce(s.on_hand, 0) > 0) "                                             \
  "AND (:pattern IS NULL OR p.search_text LIKE :pattern ESCAPE '\\') "                                   \
  "AND (:in_stock = 0 OR coalesce(s.on_hand, 0) > 0) "                                                     \
  "AND (:low_stock = 0 OR coalesce(s.on_hand, 0) - coalesce(s.reserved, 0) <= "                           \
  "coalesce(p.reorder_level_thousandths, 0)) "

// Built on the same FROM as kListStock, so the total and the pages agree. Products without
// balances count as zero through the left join, and a missing reorder level also counts as zero.
// Low stock includes equality: 5000 on hand less 2000 reserved leaves 3000, which is low at a
// reorder level of 3000.
constexpr db::Sql kCountStock = "SELECT COUNT(*) " CVL_STOCK_FROM;

// The nearest expiry of a product's batches with stock in scope.
#define CVL_NEAREST_EXPIRY                                                                                  \
  "(SELECT MIN(b.expiry_date) FROM stock_balances sb JOIN batches b ON b.id = sb.batch_id WHERE "            \
  "sb.product_id = p.id AND sb.on_hand_thousandths > 0 AND sb.warehouse_id IN " CVL_STOCK_SCOPE            \
  ") AS nearest_expiry "

// Has no ORDER BY of its own; stock_statements passes it to page_statement with the requested
// sort. Its column names must match those of kFiguresOfPage, because stock_row_json reads both.
constexpr db::Sql kListStock =
    "SELECT p.id, p.code, p.name, p.strength, u.name AS base_unit, p.reorder_level_thousandths, "
    "coalesce(s.on_hand, 0) AS on_hand, coalesce(s.reserved, 0) AS reserved, " CVL_NEAREST_EXPIRY CVL_STOCK_FROM;

// Without a stock filter or a sort by quantity the page is chosen from the products alone (by the
// search index), and only its fifty products are summed.
#define CVL_PRODUCTS_IN_LIST                                                                                \
  "FROM products p WHERE (p.status = 'ACTIVE' OR EXISTS (SELECT 1 FROM stock_balances sb WHERE "            \
  "sb.product_id = p.id AND sb.on_hand_thousandths > 0 AND sb.warehouse_id IN " CVL_STOCK_SCOPE ")) "       \
  "AND (:pattern IS NULL OR p.search_text LIKE :pattern ESCAPE '\\') "

// States the same rule for which products are listed as CVL_STOCK_FROM, with EXISTS in place of
// the sum. If only one of them changes, the products shown would depend on the chosen sort.
constexpr db::Sql kCountProducts = "SELECT COUNT(*) " CVL_PRODUCTS_IN_LIST;
// Selects p.* because the outer query names this result p again and reads its columns, including
// the one it is sorted by.
constexpr db::Sql kPageProducts = "SELECT p.* " CVL_PRODUCTS_IN_LIST;

// Ends with an open bracket that the page query and then kPageUnits fill and close, so it is not a
// statement on its own. The sums run for each product of the page, where kListStock groups the
// balances of all products first.
constexpr db::Sql kFiguresOfPage =
    "SELECT p.id, p.code, p.name, p.strength, u.name AS base_unit, p.reorder_level_thousandths, "
    "coalesce((SELECT SUM(sb.on_hand_thousandths) FROM stock_balances sb WHERE sb.product_id = p.id AND "
    "sb.warehouse_id IN " CVL_STOCK_SCOPE "), 0) AS on_hand, "
    "coalesce((SELECT SUM(sb.reserved_thousandths) FROM stock_balances sb WHERE sb.product_id = p.id AND "
    "sb.warehouse_id IN " CVL_STOCK_SCOPE "), 0) AS reserved, " CVL_NEAREST_EXPIRY "FROM (";

// The order has to be given again here, because SQL does not promise that an outer query keeps the
// order of its subquery.
constexpr db::Sql kPageUnits = ") p JOIN units u ON u.code = p.base_unit ORDER BY ";

// Maps the sort names a request may use to SQL, so request text never becomes part of a statement.
// The last argument breaks ties by id, without which equal names could move between pages. The two
// quantity sorts read the alias s, which exists only in CVL_STOCK_FROM.
const http::SortWhitelist& stock_sorts() {
  static const http::SortWhitelist whitelist(
      {{"name", "p.search_text"},
       {"code", "lower(p.code)"},
       {"onHand", "coalesce(s.on_hand, 0)"},
       {"available", "coalesce(s.on_hand, 0) - coalesce(s.reserved, 0)"}},
      "name", http::SortDirection::Ascending, "p.id ASC");
  return whitelist;
}

// Subtracts before formatting: 12000 on hand and 2500 reserved give 9500 thousandths available,
// which is 9.5 units.
Json stock_row_json(const db::Row& row) {
  const std::int64_t on_hand = row.int64("on_hand");
  const std::int64_t reserved = row.int64("reserved");
  const auto reorder = row.optional_int64("reorder_level_thousandths");
  return {{"productId", row.text("id")},
          {"code", row.text("code")},
          {"name", row.text("name")},
          {"strength", text_or_null(row, "strength")},
          {"onHand", quantity_json(on_hand)},
          {"reserved", quantity_json(reserved)},
          {"available", quantity_json(on_hand - reserved)},
          {"baseUnit", row.text("base_unit")},
          {"reorderLevel", reorder ? Json(quantity_json(*reorder)) : Json(nullptr)},
          {"nearestExpiry", text_or_null(row, "nearest_expiry")}};
}

// The page's statement and its count: from the products alone when neither a stock filter nor a
// sort by quantity needs every product's figures.
struct StockStatements {
  // Both must come from the same pair, or the total would be counted under other conditions than
  // the page.
  db::Sql list;
  db::Sql count;
  bool every_product = false;  // binds :in_stock and :low_stock
};

StockStatements stock_statements(const http::PageRequest& page, bool stock_filtered) {
  // With no sort in the request the default field applies, which is the product name and so takes
  // the cheaper path.
  const http::SortField& field = page.sort != nullptr ? *page.sort : stock_sorts().default_field();
  // Compares the names from stock_sorts; a new sort that reads the alias s must be added here, or
  // it would end up in a query without s.
  const bool by_quantity = field.name == "onHand" || field.name == "available";
  if (stock_filtered || by_quantity) return {http::page_statement(kListStock, page, stock_sorts()), kCountStock, true};
  const bool descending = page.direction == http::SortDirection::Descending;
  const db::Sql inner = http::page_statement(kPageProducts, page, stock_sorts());
  // Repeats the inner sort and its tie-break around the chosen page. For names descending the tail
  // reads ORDER BY p.search_text DESC, p.id ASC.
  const db::Sql list = descending ? db::Sql::joined({kFiguresOfPage, inner, kPageUnits, field.sql, " DESC, ", stock_sorts().then()})
                                  : db::Sql::joined({kFiguresOfPage, inner, kPageUnits, field.sql, " ASC, ", stock_sorts().then()});
  return {list, kCountProducts, false};
}

Result<http::Response> list_stock(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, stock_sorts()));
  CVL_TRY(warehouse, warehouse_filter(context.db, request, context));
  // An empty search must become NULL, which is what turns the pattern condition off.
  const std::optional<std::string> pattern =
      page.q.empty() ? std::nullopt : std::optional<std::string>(db::like_contains(page.q));
  const bool in_stock = inventory::query_flag(request, "inStockOnly");
  const bool low_stock = inventory::query_flag(request, "lowStock");
  // Either stock filter needs the sums of all products, so it decides the statement together with
  // the sort.
  const StockStatements sql = stock_statements(page, in_stock || low_stock);
  db::Params params = {{"warehouse_id", warehouse}, {"user_id", context.user().user_id}, {"pattern", pattern}};
  // The statements that start from the products do not mention these two parameters, so they are
  // added only when the chosen pair uses them.
  if (sql.every_product) {
    params.emplace_back("in_stock", in_stock);
    params.emplace_back("low_stock", low_stock);
  }
  // Runs before the page parameters are added, because the count has no use for a limit or offset.
  CVL_TRY(total, context.db.query_int64(sql.count, params));
  inventory::add_page_params(params, page);
  CVL_TRY(rows, context.db.query(sql.list, params));
  Json items = Json::array();
  for (const db::Row& row : rows) items.push_back(stock_row_json(row));
  return http::Response::json(200, http::page_envelope(std::move(items), page, total));
}

// ---- One product's stock by warehouse and batch.

constexpr db::Sql kProductExists = "SELECT id FROM products WHERE id = :id";

// Lists only batches with stock on hand, whatever their status. Within a warehouse the earliest
// expiry comes first, then the stock received first; the ids keep warehouses of the same name
// apart and settle remaining ties.
constexpr db::Sql kProductStock =
    "SELECT sb.warehouse_id, w.name AS warehouse, sb.batch_id, b.batch_no, b.expiry_date, b.status, "
    "sb.on_hand_thousandths, sb.reserved_thousandths FROM stock_balances sb "
    "JOIN warehouses w ON w.id = sb.warehouse_id JOIN batches b ON b.id = sb.batch_id "
    "WHERE sb.product_id = :product_id AND sb.on_hand_thousandths > 0 AND "
    "(:warehouse_id IS NULL OR sb.warehouse_id = :warehouse_id) AND " CVL_WAREHOUSE_ALLOWED("sb.warehouse_id")
    " ORDER BY lower(w.name), w.id, b.expiry_date, sb.first_received_at, b.batch_no, b.id";

// Separates an unknown product, which is a 404, from a known one with nothing to show, which gives
// an empty array.
http::Status require_product(db::Executor& tenant, std::string_view product_id) {
  CVL_TRY(found, tenant.query_optional(kProductExists, {{"id", product_id}}));
  if (!found) return ApiError::not_found("No such product");
  return http::ok_status();
}

Result<http::Response> product_stock(const http::Request& request, TenantContext& context) {
  const std::string product_id(request.param("productId"));
  // The warehouse is checked before the product, so a request wrong in both is answered with the
  // warehouse error.
  CVL_TRY(warehouse, warehouse_filter(context.db, request, context));
  CVL_CHECK(require_product(context.db, product_id));
  CVL_TRY(rows, context.db.query(kProductStock,
                            {{"product_id", product_id}, {"warehouse_id", warehouse}, {"user_id", context.user().user_id}}));
  Json items = Json::array();
  for (const db::Row& row : rows) {
    const std::int64_t on_hand = row.int64("on_hand_thousandths");
    const std::int64_t reserved = row.int64("reserved_thousandths");
    items.push_back({{"warehouseId", row.text("warehouse_id")},
                     {"warehouse", row.text("warehouse")},
                     {"batchId", row.text("batch_id")},
                     {"batchNo", row.text("batch_no")},
                     {"expiryDate", row.text("expiry_date")},
                     {"onHand", quantity_json(on_hand)},
                     {"reserved", quantity_json(reserved)},
                     {"available", quantity_json(on_hand - reserved)},
                     {"status", row.text("status")}});
  }
  return http::Response::json(200, items);
}

// ---- Batches.

#define CVL_BATCH_COLUMNS                                                                                   \
  "SELECT b.id, b.batch_no, b.expiry_date, b.mrp, b.landed_cost, b.status, b.status_reason, b.version, "  \
  "coalesce((SELECT SUM(sb.on_hand_thousandths) FROM stock_balances sb WHERE sb.batch_id = b.id AND "      \
  CVL_WAREHOUSE_ALLOWED("sb.warehouse_id") "), 0) AS on_hand FROM batches b "

// Batches without stock are included with zero on hand, as are quarantined and blocked ones. The
// on-hand sum covers only the user's warehouses, so two users can see different figures for one
// batch.
constexpr db::Sql kProductBatches =
    CVL_BATCH_COLUMNS "WHERE b.product_id = :product_id ORDER BY b.expiry_date, lower(b.batch_no), b.id";

// Uses the same columns as the list, so that batch_json can read a row from either.
constexpr db::Sql kBatch = CVL_BATCH_COLUMNS "WHERE b.id = :id";

// Writes the reason every time, so a change without one clears the old text. The id is the only
// condition, so the version rises even if the status stays the same.
constexpr db::Sql kBatchStatus =
    "UPDATE batches SET status = :status, status_reason = :reason, updated_at = :now, version = version + 1 "
    "WHERE id = :id";

Json batch_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"batchNo", row.text("batch_no")},
          {"expiryDate", row.text("expiry_date")},
          {"mrp", cost_json(row.int64("mrp"))},
          {"landedCost", cost_json(row.int64("landed_cost"))},
          {"onHand", quantity_json(row.int64("on_hand"))},
          {"status", row.text("status")},
          {"statusReason", text_or_null(row, "status_reason")},
          {"version", row.int64("version")}};
}

Result<http::Response> list_batches(const http::Request& request, TenantContext& context) {
  auto product_id = inventory::query_text(request, "productId");
  // The batch list has no paging and is always tied to one product, so a request without productId
  // is refused.
  if (!product_id) return ApiError::bad_request("productId is required");
  CVL_CHECK(require_product(context.db, *product_id));
  CVL_TRY(rows, context.db.query(kProductBatches, {{"product_id", *product_id}, {"user_id", context.user().user_id}}));
  Json items = Json::array();
  for (const db::Row& row : rows) items.push_back(batch_json(row));
  return http::Response::json(200, items);
}

// The number is also written out in the error message below, so the two must be changed together.
constexpr std::size_t kMaxReasonLength = 500;

Result<http::Response> change_batch_status(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  http::FieldErrors errors;
  auto status = http::required_status(request.json, {"ACTIVE", "QUARANTINED", "BLOCKED"});
  // Copied rather than returned at once, so that problems with the status and with the reason
  // reach the caller in one reply.
  if (!status) errors.insert(status.error().errors.begin(), status.error().errors.end());
  std::string reason;
  // An absent reason and a JSON null are treated alike and leave the text empty.
  if (auto found = request.json.find("reason"); found != request.json.end() && !found->is_null()) {
    if (!found->is_string()) {
      errors.emplace("reason", "Must be text");
    } else {
      // Trimmed before the checks, so a reason made only of blanks counts as missing.
      reason = std::string(http::trim_blanks(found->get_ref<const std::string&>()));
    }
  }
  if (!errors.contains("reason")) {
    // The status is tested before it is read, because it may have failed validation; in that case
    // only the length of the reason is still checked. Returning a batch to ACTIVE needs no reason.
    if (status && *status != "ACTIVE" && reason.empty()) {
      errors.emplace("reason", "Required");
    } else if (tenancy::text_length(reason) > kMaxReasonLength) {
      errors.emplace("reason", "Must be at most 500 characters");
    }
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));

  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // An empty reason is bound as NULL rather than as empty text, so the reply shows statusReason
    // as null.
    CVL_TRY(changed, tx.execute(kBatchStatus, {{"id", id},
                                              {"status", *status},
                                              {"reason", reason.empty() ? db::Value() : db::Value(reason)},
                                              {"now", db::timestamp_utc(std::chrono::system_clock::now())}}));
    // The update depends on nothing but the id, so zero changed rows can only mean that the batch
    // does not exist.
    if (changed == 0) return ApiError::not_found("No such batch");
    // Going back to ACTIVE opens no alert here; the next refresh does that if the batch qualifies.
    if (*status != "ACTIVE") CVL_CHECK(resolve_batch_alerts(tx, id));  // out of sale: being dealt with
    // Read back inside the transaction to return the new status and version, with the on-hand sum
    // limited to this user's warehouses.
    CVL_TRY(row, tx.query_one(kBatch, {{"id", id}, {"user_id", context.user().user_id}}));
    return http::Response::json(200, batch_json(row));
  });
}

// ---- The movement ledger.

#define CVL_MOVEMENT_FILTER                                                                       \
  "WHERE (:warehouse_id IS NULL OR m.warehouse_id = :warehouse_id) AND "                          \
  "(:type IS NULL OR m.movement_type = :type) AND (:from_date IS NULL OR m.movement_date >= :from_date) " \
  "AND (:to_date IS NULL OR m.movement_date <= :to_date) AND " CVL_WAREHOUSE_ALLOWED("m.warehouse_id")

// Shares its filter with kPageMovements and needs none of the joins. Both date limits are
// inclusive, so the same day as from and to selects that one day.
constexpr db::Sql kCountMovements = "SELECT COUNT(*) FROM stock_movements m " CVL_MOVEMENT_FILTER;

// Newest first, with the id deciding between movements created at the same moment so that they
// keep their place across pages.
constexpr db::Sql kPageMovements =
    "SELECT m.id, m.created_at, m.movement_type, m.reference_no, m.movement_date, m.product_id, "
    "p.name AS product_name, m.batch_id, b.batch_no, m.warehouse_id, w.name AS warehouse, "
    "m.quantity_thousandths, m.unit_cost, m.source_type, m.source_id FROM stock_movements m "
    "JOIN products p ON p.id = m.product_id JOIN batches b ON b.id = m.batch_id "
    "JOIN warehouses w ON w.id = m.warehouse_id " CVL_MOVEMENT_FILTER
    " ORDER BY m.created_at DESC, m.id DESC LIMIT :limit OFFSET :offset";

// createdAt is the one sort name offered and also the default.
const http::SortWhitelist& movement_sorts() {
  static const http::SortWhitelist whitelist({{"createdAt", "m.created_at"}}, "createdAt",
                                             http::SortDirection::Descending, "m.id");
  return whitelist;
}

// A type missing from this list is refused by the filter even if such movements are stored, so a
// new movement type must be added here too.
constexpr std::array<std::string_view, 10> kMovementTypes = {
    stock::kPurchaseReceipt, stock::kPurchaseReturn,  stock::kSalesIssue,   stock::kSalesReturn,
    stock::kTransferOut,     stock::kTransferIn,      stock::kStockAdjustment, stock::kOpeningStock,
    stock::kReservation,     stock::kReservationRelease};

Result<http::Response> list_movements(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, movement_sorts()));
  auto type = inventory::query_text(request, "type");
  // A misspelt type is reported as a bad request; passed on, it would look like a ledger with no
  // matching movements.
  if (type && std::find(kMovementTypes.begin(), kMovementTypes.end(), *type) == kMovementTypes.end()) {
    return ApiError::bad_request("type must be a stock movement type");
  }
  // Each date is optional, and leaving one out opens that end of the range.
  CVL_TRY(from, inventory::query_date(request, "from"));
  CVL_TRY(to, inventory::query_date(request, "to"));
  CVL_TRY(warehouse, warehouse_filter(context.db, request, context));
  const std::string& user_id = context.user().user_id;
  // Must be given the same filter values as the page query below, or the total would not fit the
  // rows.
  CVL_TRY(total, context.db.query_int64(kCountMovements, {{"warehouse_id", warehouse},
                                                     {"type", type},
                                                     {"from_date", from},
                                                     {"to_date", to},
                                                     {"user_id", user_id}}));
  const http::SqlPage sql_page = http::to_sql_page(page);
  CVL_TRY(rows, context.db.query(kPageMovements, {{"warehouse_id", warehouse},
                                             {"type", type},
                                             {"from_date", from},
                                             {"to_date", to},
                                             {"user_id", user_id},
                                             {"limit", sql_page.limit},
                                             {"offset", sql_page.offset}}));
  Json items = Json::array();
  for (const db::Row& row : rows) {
    items.push_back({{"id", row.text("id")},
                     {"createdAt", row.text("created_at")},
                     {"movementDate", row.text("movement_date")},
                     {"movementType", row.text("movement_type")},
                     {"referenceNo", text_or_null(row, "reference_no")},
                     {"sourceType", text_or_null(row, "source_type")},
                     {"sourceId", text_or_null(row, "source_id")},
                     {"productId", row.text("product_id")},
                     {"productName", row.text("product_name")},
                     {"batchId", row.text("batch_id")},
                     {"batchNo", row.text("batch_no")},
                     {"warehouseId", row.text("warehouse_id")},
                     {"warehouse", row.text("warehouse")},
                     {"quantity", quantity_json(row.int64("quantity_thousandths"))},
                     {"unitCost", cost_json(row.int64("unit_cost"))}});
  }
  return http::Response::json(200, http::page_envelope(std::move(items), page, total));
}

// ---- Reconciliation.

constexpr db::Sql kStockAccount =
    "SELECT CAST(coalesce(SUM(l.debit_paise - l.credit_paise), 0) AS BIGINT) FROM voucher_lines l JOIN "
    "ledger_accounts a ON a.id = l.account_id WHERE a.system_code = 'STOCK'";

// Returns a list of differences, which is empty when everything agrees. The BALANCE entries
// compare stock balances with the movement ledger, and at most one STOCK_ACCOUNT entry compares
// the books with the stock's value. Finding differences is a normal answer with status 200, not an
// error.
Result<http::Response> reconciliation(const http::Request&, TenantContext& context) {
  // One snapshot for both checks, so a posting committed meanwhile cannot split them.
  CVL_TRY(tx, context.db.begin(db::Access::ReadOnly));
  // Takes the caller's id, whereas the valuation further down is asked for without any user.
  CVL_TRY(mismatches, stock::ledger_mismatches(tx, context.user().user_id));
  Json items = Json::array();
  // Sends both sides of each pair, on hand and reserved, so the reader can see which of the two
  // differs.
  for (const stock::Mismatch& m : mismatches) {
    items.push_back({{"check", "BALANCE"},
                     {"warehouseId", m.warehouse_id},
                     {"warehouse", m.warehouse},
                     {"productId", m.product_id},
                     {"productName", m.product_name},
                     {"batchId", m.batch_id},
                     {"batchNo", m.batch_no},
                     {"onHand", m.on_hand.to_string()},
                     {"ledgerOnHand", m.ledger_on_hand.to_string()},
                     {"reserved", m.reserved.to_string()},
                     {"ledgerReserved", m.ledger_reserved.to_string()}});
  }
  // The books: the STOCK account must hold the value of the stock ledger, stock in transit included.
  CVL_TRY(account, tx.query_int64(kStockAccount));
  CVL_TRY(valuation, stock::stock_valuation(tx));
  // The account is summed in paise, so two decimals turn 12345 into 123.45 and make it comparable
  // with the valuation.
  const auto stock_account = Decimal::of_units(account, 2);
  if (stock_account != valuation) {
    // The difference is the account less the valuation, so it is positive when the books hold
    // more. With 10000 paise in the account and a valuation of 99.50, it is 10000 - 9950 = 50
    // units, or 0.50. The subtraction needs the valuation to carry two decimals as well.
    items.push_back({{"check", "STOCK_ACCOUNT"},
                     {"stockAccount", stock_account.to_string()},
                     {"valuation", valuation.to_string()},
                     {"difference", Decimal::of_units(account - valuation.units(), 2).to_string()}});
  }
  // Read before items is moved into the reply, since a moved-from list no longer tells whether it
  // was empty.
  const bool reconciled = items.empty();
  return http::Response::json(200, Json{{"reconciled", reconciled}, {"mismatches", std::move(items)}});
}

}  // namespace

void add_inventory_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Access;
  using http::Method;
  // Covers all the reads; only the status change below asks for BATCH_MANAGE.
  const auto view = Access::all_of({"INVENTORY_VIEW"});
  routes.add({.method = Method::Get, .path = "/inventory/stock", .access = view, .handler = list_stock});
  // product_stock reads the segment by the name productId, so the path and the handler must keep
  // the same spelling.
  routes.add({.method = Method::Get,
              .path = "/inventory/stock/{productId}",
              .access = view,
              .handler = product_stock});
  routes.add({.method = Method::Get, .path = "/inventory/batches", .access = view, .handler = list_batches});
  routes.add({.method = Method::Patch,
              .path = "/inventory/batches/{id}/status",
              .access = Access::all_of({"BATCH_MANAGE"}),
              .handler = change_batch_status});
  routes.add({.method = Method::Get,
              .path = "/inventory/movements",
              .access = view,
              .handler = list_movements});
  routes.add({.method = Method::Get,
              .path = "/inventory/reconciliation",
              .access = view,
              .handler = reconciliation});
}

}  // namespace cvl::service::api
