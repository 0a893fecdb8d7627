/*
 * Creates, lists and reads stock adjustments, which either bring in opening stock or correct the
 * stock of existing batches. A new one passes through read_form, which checks the body without the
 * database, then resolve_lines, which turns each line into a product, batch, quantity and cost,
 * and then post_adjustment, which writes the document, its stock movements and its voucher. The
 * last two run in one write transaction, and the answer is read back inside it. post_adjustment
 * sits outside the anonymous namespace, so other code can post an adjustment with lines it has
 * resolved itself.
 */
#include "api/inventory/stock_adjustments.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "api/inventory/inventory_common.hpp"
#include "api/tenant_routes.hpp"
#include "books/number_series.hpp"
#include "books/posting.hpp"
#include "db/ids.hpp"
#include "domain/calendar_date.hpp"
#include "domain/decimal.hpp"
#include "stock/stock_ledger.hpp"
#include "stock/warehouse_access.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api {

namespace {

using domain::Decimal;
using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;
using inventory::cost_json;
using inventory::quantity_json;
using inventory::user_document_list;

constexpr std::string_view kOpening = "OPENING";
constexpr std::string_view kAdjustment = "ADJUSTMENT";
// The messages in read_form spell these limits out as text, so changing a limit means changing its
// message too.
constexpr std::size_t kMaxLines = 500;
constexpr std::size_t kMaxReason = 500;
constexpr std::size_t kMaxBatchNo = 50;

// Only ADJUSTMENT lines use the signed rule, where -2.5 takes stock out and 2.5 puts it in. The
// scales of 3 and 4 match the thousandths and ten-thousandths in which post_adjustment stores
// quantities and costs.
constexpr domain::DecimalRule kSignedQuantity{.scale = 3, .integer_digits = 10, .allow_negative = true};
constexpr domain::DecimalRule kQuantity{.scale = 3, .integer_digits = 10};
constexpr domain::DecimalRule kPrice{.scale = 4, .integer_digits = 10};

// The index counts from 0 as in the request's array, so the first line's quantity is
// "items[0].quantity", although the same line is stored with line_no 1.
std::string line_key(std::size_t index, std::string_view field) {
  return "items[" + std::to_string(index) + "]." + std::string(field);
}

// Missing, null and whitespace-only text count as blank. The number 0 does not, which lets an
// explicit zero cost differ from no cost.
bool blank(const Json* value) {
  return value == nullptr || value->is_null() ||
         (value->is_string() && http::trim_blanks(value->get_ref<const std::string&>()).empty());
}

// The pointer refers into the given object and is good only while that object lives. A body that
// is not an object acts as one with no members, so it ends in ordinary field errors.
const Json* member(const Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// Trimmed text; a field error when it is not text.
std::optional<std::string> text_of(const Json* value, const std::string& key, FieldErrors& errors) {
  if (blank(value)) return std::string();
  if (!value->is_string()) {
    errors.emplace(key, "Must be text");
    return std::nullopt;
  }
  return std::string(http::trim_blanks(value->get_ref<const std::string&>()));
}

// A blank value is an error here, so the caller of an optional field has to test blank() first, as
// read_form does for unitCost.
std::optional<Decimal> decimal_of(const Json* value, const domain::DecimalRule& rule, const std::string& key,
                                  FieldErrors& errors) {
  if (blank(value)) {
    errors.emplace(key, "Required");
    return std::nullopt;
  }
  const domain::ParsedDecimal parsed = domain::decimal_from_json(*value, rule);
  if (!parsed) {
    errors.emplace(key, parsed.error == domain::DecimalError::TooManyDecimals
                            ? "Up to " + std::to_string(rule.scale) + " decimals"
                        : parsed.error == domain::DecimalError::TooManyDigits ? std::string("Too large")
                                                                               : std::string("Enter a number"));
    return std::nullopt;
  }
  return parsed.value;
}

// ---- The request.

struct Line {
  // ADJUSTMENT
  std::string batch_id;
  // OPENING
  std::string product_id;
  std::string batch_no;
  // Stays nullopt when the request gives no manufacturing date.
  std::optional<std::string> mfg_date;
  std::string expiry_date;
  Decimal mrp;
  // Empty means no cost was given, and resolve_lines then takes the default from the product's
  // purchase price.
  std::optional<Decimal> unit_cost;
  // both
  Decimal quantity;
};

// Holds trimmed values, and read_form hands it out only when no field error was recorded, so later
// steps need not repeat those checks.
struct Form {
  std::string warehouse_id;
  std::string type;
  std::string reason;
  std::vector<Line> lines;
};

// Writes to out only when the text is a valid date; in every other case out keeps its value, and
// an error is recorded unless the field is blank and optional.
void read_date(const Json* value, const std::string& key, bool required, std::optional<std::string>& out,
               FieldErrors& errors) {
  auto text = text_of(value, key, errors);
  if (!text) return;
  if (text->empty()) {
    if (required) errors.emplace(key, "Required");
    return;
  }
  if (!domain::parse_iso_date(*text)) {
    errors.emplace(key, "Enter a date as YYYY-MM-DD");
    return;
  }
  out = *text;
}

// Goes on after a bad field and gathers the errors of the header and all lines, so the client can
// correct them in one round.
Result<Form> read_form(const Json& body) {
  FieldErrors errors;
  Form form;
  // text_of gives nullopt when it has already recorded an error and an empty string for a blank
  // value, so "Required" is added only in the second case. The other text fields below follow the
  // same pattern.
  if (auto warehouse = text_of(member(body, "warehouseId"), "warehouseId", errors)) {
    if (warehouse->empty()) errors.emplace("warehouseId", "Required");
    form.warehouse_id = *warehouse;
  }
  if (auto type = text_of(member(body, "adjustmentType"), "adjustmentType", errors)) {
    if (*type != kOpening && *type != kAdjustment) errors.emplace("adjustmentType", "Choose OPENING or ADJUSTMENT");
    form.type = *type;
  }
  if (auto reason = text_of(member(body, "reason"), "reason", errors)) {
    if (reason->empty()) {
      errors.emplace("reason", "Required");
    } else if (tenancy::text_length(*reason) > kMaxReason) {
      errors.emplace("reason", "Must be at most 500 characters");
    }
    form.reason = *reason;
  }
  const Json* items = member(body, "items");
  if (items == nullptr || !items->is_array() || items->empty()) {
    errors.emplace("items", "Add at least one line");
  } else if (items->size() > kMaxLines) {
    errors.emplace("items", "At most 500 lines");
  } else {
    // Every type except OPENING, an invalid one included, has its lines read by the adjustment
    // rules. In the invalid case the type's own error already refuses the form.
    const bool opening = form.type == kOpening;
    for (std::size_t i = 0; i < items->size(); ++i) {
      const Json& item = (*items)[i];
      Line line;
      if (!item.is_object()) {
        errors.emplace(line_key(i, "quantity"), "Required");
        // No line is added for this item, but the recorded error refuses the whole form. In a form
        // that is returned, lines[i] therefore always comes from items[i], and resolve_lines
        // relies on that when it builds its error keys.
        continue;
      }
      const std::string quantity_key = line_key(i, "quantity");
      if (opening) {
        if (auto product = text_of(member(item, "productId"), line_key(i, "productId"), errors)) {
          if (product->empty()) errors.emplace(line_key(i, "productId"), "Required");
          line.product_id = *product;
        }
        if (auto batch_no = text_of(member(item, "batchNo"), line_key(i, "batchNo"), errors)) {
          if (batch_no->empty()) {
            errors.emplace(line_key(i, "batchNo"), "Required");
          } else if (tenancy::text_length(*batch_no) > kMaxBatchNo) {
            errors.emplace(line_key(i, "batchNo"), "Must be at most 50 characters");
          }
          line.batch_no = *batch_no;
        }
        read_date(member(item, "mfgDate"), line_key(i, "mfgDate"), false, line.mfg_date, errors);
        std::optional<std::string> expiry;
        read_date(member(item, "expiryDate"), line_key(i, "expiryDate"), true, expiry, errors);
        // The empty fallback never leaves read_form, because a missing or invalid expiry date has
        // already recorded an error.
        line.expiry_date = expiry.value_or("");
        if (auto mrp = decimal_of(member(item, "mrp"), kPrice, line_key(i, "mrp"), errors)) line.mrp = *mrp;
        // An explicit 0 is kept as a zero cost; only a blank value leaves unit_cost empty for the
        // default.
        if (!blank(member(item, "unitCost"))) {
          line.unit_cost = decimal_of(member(item, "unitCost"), kPrice, line_key(i, "unitCost"), errors);
        }
        if (auto quantity = decimal_of(member(item, "quantity"), kQuantity, quantity_key, errors)) {
          if (quantity->is_zero()) errors.emplace(quantity_key, "Must be above 0");
          line.quantity = *quantity;
        }
      } else {
        if (auto batch = text_of(member(item, "batchId"), line_key(i, "batchId"), errors)) {
          if (batch->empty()) errors.emplace(line_key(i, "batchId"), "Required");
          line.batch_id = *batch;
        }
        if (auto quantity = decimal_of(member(item, "quantity"), kSignedQuantity, quantity_key, errors)) {
          // Either sign is allowed, but a zero line would move nothing.
          if (quantity->is_zero()) errors.emplace(quantity_key, "Must not be zero");
          line.quantity = *quantity;
        }
      }
      form.lines.push_back(std::move(line));
    }
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return form;
}

// ---- Statements.

constexpr db::Sql kProductForOpening =
    "SELECT p.status, p.purchase_price, coalesce((SELECT k.units_per_pack FROM product_packings k WHERE "
    "k.product_id = p.id AND k.is_price_unit = 1 ORDER BY k.position LIMIT 1), 1) AS price_pack_units "
    "FROM products p WHERE p.id = :id";

// An adjustment line names only its batch. The product and cost come from this row, so neither can
// be set by the request.
constexpr db::Sql kBatchForAdjustment = "SELECT product_id, landed_cost FROM batches WHERE id = :id";

// voucher_id starts as NULL because the voucher names this row as its source and so has to be
// posted after it.
constexpr db::Sql kInsertAdjustment =
    "INSERT INTO stock_adjustments (id, document_no, adjustment_date, adjustment_type, branch_id, warehouse_id, "
    "reason, voucher_id, source_type, source_id, created_by, created_at, updated_at, version) VALUES (:id, "
    ":document_no, :date, :type, :branch_id, :warehouse_id, :reason, NULL, :source_type, :source_id, :created_by, "
    ":now, :now, 1)";

constexpr db::Sql kInsertLine =
    "INSERT INTO stock_adjustment_lines (id, adjustment_id, line_no, product_id, batch_id, quantity_thousandths, "
    "unit_cost, created_at, version) VALUES (:id, :adjustment_id, :line_no, :product_id, :batch_id, :quantity, "
    ":unit_cost, :now, 1)";

constexpr db::Sql kSetVoucher = "UPDATE stock_adjustments SET voucher_id = :voucher_id WHERE id = :id";

// Kept as a literal so that the list and the single read select the same columns, all of which
// header_json expects. The count is a subquery because joining the lines would repeat the header
// once per line. The trailing space lets a WHERE clause follow directly.
#define CVL_ADJUSTMENT_COLUMNS                                                                           \
  "SELECT a.id, a.document_no, a.adjustment_date, a.adjustment_type, a.warehouse_id, w.name AS warehouse, " \
  "a.reason, a.voucher_id, a.created_at, a.version, (SELECT COUNT(*) FROM stock_adjustment_lines l WHERE "  \
  "l.adjustment_id = a.id) AS line_count FROM stock_adjustments a JOIN warehouses w ON w.id = a.warehouse_id "

// The warehouse condition is part of the statement, so rows outside the caller's warehouses are
// never fetched. Creation time and document number settle the order within one date.
constexpr db::Sql kListAdjustments =
    CVL_ADJUSTMENT_COLUMNS "WHERE " CVL_WAREHOUSE_ALLOWED("a.warehouse_id")
    " ORDER BY a.adjustment_date DESC, a.created_at DESC, a.document_no DESC";

// Has no warehouse condition, so whoever runs it must check access to the row's warehouse, as
// adjustment_json does.
constexpr db::Sql kSelectAdjustment = CVL_ADJUSTMENT_COLUMNS "WHERE a.id = :id";

constexpr db::Sql kAdjustmentLines =
    "SELECT l.id, l.product_id, p.name AS product_name, l.batch_id, b.batch_no, b.expiry_date, "
    "l.quantity_thousandths, l.unit_cost FROM stock_adjustment_lines l JOIN products p ON p.id = l.product_id "
    "JOIN batches b ON b.id = l.batch_id WHERE l.adjustment_id = :id ORDER BY l.line_no";

// Serves both the register and the single document. voucherId is null for an adjustment whose net
// value was zero, since no voucher is posted for it.
Json header_json(const db::Row& row) {
  auto voucher = row.optional_text("voucher_id");
  return {{"id", row.text("id")},
          {"documentNo", row.text("document_no")},
          {"adjustmentDate", row.text("adjustment_date")},
          {"adjustmentType", row.text("adjustment_type")},
          {"warehouseId", row.text("warehouse_id")},
          {"warehouse", row.text("warehouse")},
          {"reason", row.text("reason")},
          {"voucherId", voucher ? Json(*voucher) : Json(nullptr)},
          {"createdAt", row.text("created_at")},
          {"lineCount", row.int64("line_count")},
          {"version", row.int64("version")}};
}

// Takes an Executor so that create_adjustment can read its new rows through the open transaction,
// while get_adjustment reads straight from the tenant database.
Result<Json> adjustment_json(db::Executor& tx, const std::string& id, const TenantContext& context) {
  CVL_TRY(header, tx.query_optional(kSelectAdjustment, {{"id", id}}));
  if (!header) return ApiError::not_found("No such stock adjustment");
  // The check has to follow the header query, because the warehouse is known only from the row. It
  // comes before the lines are read, so a refused caller costs no further query.
  CVL_CHECK(stock::allowed_warehouse(tx, context.user().user_id, header->text("warehouse_id")));
  CVL_TRY(lines, tx.query(kAdjustmentLines, {{"id", id}}));
  Json out = header_json(*header);
  Json items = Json::array();
  for (const db::Row& row : lines) {
    items.push_back({{"id", row.text("id")},
                     {"productId", row.text("product_id")},
                     {"productName", row.text("product_name")},
                     {"batchId", row.text("batch_id")},
                     {"batchNo", row.text("batch_no")},
                     {"expiryDate", row.text("expiry_date")},
                     {"quantity", quantity_json(row.int64("quantity_thousandths"))},
                     {"unitCost", cost_json(row.int64("unit_cost"))}});
  }
  out["items"] = std::move(items);
  return out;
}

// ---- Posting.

using Posted = inventory::AdjustmentLine;

// The cost per base unit of a blank opening cost: the purchase price of the price pack over the
// pack's base units, or 0.
Decimal default_opening_cost(const db::Row& product) {
  // The price is stored in ten-thousandths: 1500000 is 150.0000, and with 10 base units in the
  // price pack the cost is 15.0000.
  const auto price = product.optional_int64("purchase_price");
  if (!price) return Decimal::of_units(0, 4);
  // A pack size of zero or less counts as 1, which keeps the division below defined.
  const std::int64_t units = product.int64("price_pack_units");
  return divide(Decimal::of_units(*price, 4), Decimal::of_units(units > 0 ? units : 1, 0), 4)
      .value_or(Decimal::of_units(0, 4));
}

// Resolves each line to a batch and a cost, making opening batches; field errors per line.
Result<std::vector<Posted>> resolve_lines(db::Executor& tx, const Form& form) {
  FieldErrors errors;
  std::vector<Posted> posted;
  for (std::size_t i = 0; i < form.lines.size(); ++i) {
    const Line& line = form.lines[i];
    if (form.type == kOpening) {
      CVL_TRY(product, tx.query_optional(kProductForOpening, {{"id", line.product_id}}));
      if (!product) {
        errors.emplace(line_key(i, "productId"), "No such product");
        continue;
      }
      if (product->text("status") != "ACTIVE") {
        errors.emplace(line_key(i, "productId"), "This product is inactive");
        continue;
      }
      const Decimal cost = line.unit_cost ? *line.unit_cost : default_opening_cost(*product);
      // This can add a batch row, so it belongs inside the caller's write transaction. The cost
      // chosen above goes in as the batch's landed cost.
      auto batch = stock::find_or_create_batch(tx, {.product_id = line.product_id,
                                                    .batch_no = line.batch_no,
                                                    .mfg_date = line.mfg_date,
                                                    .expiry_date = line.expiry_date,
                                                    .mrp = line.mrp,
                                                    .landed_cost = cost});
      if (!batch) {
        const ApiError& error = batch.error();
        // Only validation errors are gathered and tied to the line; any other failure ends the
        // whole request at once. A field error on mrp in the third line becomes "items[2].mrp".
        if (error.code != http::ErrorCode::Validation) return std::move(batch).error();
        for (const auto& [field, message] : error.errors) errors.emplace(line_key(i, field), message);
        continue;
      }
      posted.push_back({line.product_id, batch->id, line.quantity, cost});
    } else {
      CVL_TRY(batch, tx.query_optional(kBatchForAdjustment, {{"id", line.batch_id}}));
      if (!batch) {
        errors.emplace(line_key(i, "batchId"), "No such batch");
        continue;
      }
      // The landed cost is stored as ten-thousandths, hence scale 4. The quantity keeps its sign,
      // so a removal reaches the ledger as a negative movement.
      posted.push_back({batch->text("product_id"), line.batch_id, line.quantity,
                        Decimal::of_units(batch->int64("landed_cost"), 4)});
    }
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return posted;
}

// Σ round(quantity × cost, 2): each line's value to paise, then summed.
Result<Decimal> stock_value(const std::vector<Posted>& lines) {
  // Rounding per line matters: three lines of 1 at 0.3333 give 0.33 each and 0.99 in total,
  // whereas rounding the sum 0.9999 would give 1.00. Negative lines reduce the total.
  Decimal total = Decimal::of_units(0, 2);
  for (const Posted& line : lines) {
    auto value = multiply(line.quantity, line.unit_cost, 2);
    if (!value) return ApiError::validation({}, "The adjustment's value is too large");
    auto sum = add(total, *value);
    if (!sum) return ApiError::validation({}, "The adjustment's value is too large");
    total = *sum;
  }
  return total;
}

Result<http::Response> create_adjustment(const http::Request& request, TenantContext& context) {
  // The body is checked before the transaction opens, so a malformed request never starts a write.
  CVL_TRY(form, read_form(request.json));
  const std::string& user_id = context.user().user_id;
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(warehouse, stock::allowed_warehouse(tx, user_id, form.warehouse_id, "warehouseId"));
    // Access is settled first, so the status of a warehouse the caller may not use is not revealed
    // by this message.
    if (warehouse.status != "ACTIVE") return ApiError::validation({{"warehouseId", "Select an active warehouse"}});
    CVL_TRY(lines, resolve_lines(tx, form));
    CVL_TRY(id, inventory::post_adjustment(tx, {.warehouse = warehouse,
                                                .type = form.type,
                                                .reason = form.reason,
                                                .date = context.today(),
                                                .user_id = user_id},
                                           lines));
    CVL_TRY(out, adjustment_json(tx, id, context));
    return http::Response::json(201, out);
  });
}

Result<http::Response> list_adjustments(const http::Request&, TenantContext& context) {
  return user_document_list(context, kListAdjustments, header_json);
}

Result<http::Response> get_adjustment(const http::Request& request, TenantContext& context) {
  CVL_TRY(out, adjustment_json(context.db, std::string(request.param("id")), context));
  return http::Response::json(200, out);
}

}  // namespace

namespace inventory {

// Makes several dependent writes through tx and undoes none of them on failure, so the caller must
// run it in a transaction. The lines must already be resolved to products and batches. Returns the
// id of the new adjustment.
Result<std::string> post_adjustment(db::Executor& tx, const AdjustmentPosting& posting,
                                    const std::vector<AdjustmentLine>& lines) {
  CVL_CHECK(stock_value(lines));  // refuses a value out of range before anything is numbered
  const stock::Warehouse& warehouse = posting.warehouse;
  // The number comes from the ADJ series of the warehouse's branch for the posting date.
  CVL_TRY(document_no, books::next_document_number(tx, warehouse.branch_id, "ADJ", posting.date));
  const std::string id = db::new_id();
  const std::string now = db::timestamp_utc(std::chrono::system_clock::now());
  // The header goes in before the loop because every line, movement and voucher below refers to
  // its id. One timestamp serves the header and all its lines.
  CVL_CHECK(tx.execute(kInsertAdjustment, {{"id", id},
                                           {"document_no", document_no},
                                           {"date", posting.date},
                                           {"type", posting.type},
                                           {"branch_id", warehouse.branch_id},
                                           {"warehouse_id", warehouse.id},
                                           {"reason", posting.reason},
                                           {"source_type", posting.source_type},
                                           {"source_id", posting.source_id},
                                           {"created_by", posting.user_id},
                                           {"now", now}}));

  // Any type other than OPENING is posted as an ordinary stock adjustment, in the movement type,
  // the narration and the voucher's second account.
  const bool opening = posting.type == kOpening;
  // The voucher carries what the stock ledger moved: removals at the batches' average cost.
  Decimal value = Decimal::of_units(0, 2);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Posted& line = lines[i];
    // The columns hold scaled integers: a quantity of -2.5 is stored as -2500 and a cost of 12.5
    // as 125000.
    CVL_CHECK(tx.execute(kInsertLine, {{"id", db::new_id()},
                                       {"adjustment_id", id},
                                       {"line_no", static_cast<std::int64_t>(i + 1)},
                                       {"product_id", line.product_id},
                                       {"batch_id", line.batch_id},
                                       {"quantity", line.quantity.rescaled(3)->units()},
                                       {"unit_cost", line.unit_cost.rescaled(4)->units()},
                                       {"now", now}}));
    // Returns the value the ledger actually moved, which for a removal can differ from the
    // quantity times the unit cost stored on the line. The voucher total is built from this result
    // so that the books follow the stock ledger.
    auto moved = stock::apply_movement(
        tx, {.movement_type = std::string(opening ? stock::kOpeningStock : stock::kStockAdjustment),
             .product_id = line.product_id,
             .batch_id = line.batch_id,
             .warehouse_id = warehouse.id,
             .quantity = line.quantity,
             .unit_cost = line.unit_cost,
             .movement_date = posting.date,
             .source_type = "STOCK_ADJUSTMENT",
             .source_id = id,
             .reference_no = document_no,
             .created_by = posting.user_id});
    if (!moved) {
      ApiError error = std::move(moved).error();
      // A refusal by the ledger is shown against the line that caused it, so one on the second
      // line appears under "items[1].quantity". Errors of other kinds pass on unchanged.
      if (error.code == http::ErrorCode::Validation) error.errors.emplace(line_key(i, "quantity"), error.detail);
      return error;
    }
    auto sum = add(value, *moved);
    if (!sum) return ApiError::validation({}, "The adjustment's value is too large");
    value = *sum;
  }
  // The test is on the net value, so a gain of 50.00 and a loss of 50.00 in one document also end
  // here, with the stock moved and voucher_id left null.
  if (value.is_zero()) return id;  // stock at no cost posts no voucher

  books::VoucherDraft draft{.voucher_type = "STOCK",
                            .voucher_date = posting.date,
                            .branch_id = warehouse.branch_id,
                            .source_type = "STOCK_ADJUSTMENT",
                            .source_id = id,
                            .source_no = document_no,
                            .narration = (opening ? "Opening stock: " : "Stock adjustment: ") + posting.reason,
                            .created_by = posting.user_id,
                            .lines = {}};
  // A net gain debits stock; a net loss credits it against the adjustment account.
  const bool loss = value.is_negative();
  // The sign picks the side and the amount itself is positive: a net value of -120.50 has units of
  // -12050 and becomes 120.50, credited to STOCK and debited to STOCK_ADJUSTMENT.
  const Decimal amount = loss ? Decimal::of_units(-value.units(), value.scale()) : value;
  books::VoucherLine stock_line;
  stock_line.account_system_code = "STOCK";
  books::VoucherLine other_line;
  // Opening stock is set against capital, so it does not pass through the adjustment account.
  other_line.account_system_code = opening ? "CAPITAL" : "STOCK_ADJUSTMENT";
  (loss ? stock_line.credit : stock_line.debit) = amount;
  (loss ? other_line.debit : other_line.credit) = amount;
  // Both lines carry the same amount on opposite sides, so the voucher balances.
  draft.lines = {stock_line, other_line};
  CVL_TRY(voucher, books::post_voucher(tx, draft));
  // Links the document back to its voucher, which is possible only now that the voucher has an id.
  CVL_CHECK(tx.execute(kSetVoucher, {{"voucher_id", voucher.id}, {"id", id}}));
  return id;
}

}  // namespace inventory

// The routes check permissions only: both reads need INVENTORY_VIEW and creating needs
// STOCK_ADJUSTMENT. Which warehouses the caller may use is decided in the handlers and their
// statements, so a new handler here has to make that check itself.
void add_stock_adjustment_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  const auto view = Access::all_of({"INVENTORY_VIEW"});
  routes.add({.method = Method::Get, .path = "/stock-adjustments", .access = view, .handler = list_adjustments});
  routes.add({.method = Method::Get,
              .path = "/stock-adjustments/{id}",
              .access = view,
              .handler = get_adjustment});
  routes.add({.method = Method::Post,
              .path = "/stock-adjustments",
              .access = Access::all_of({"STOCK_ADJUSTMENT"}),
              .handler = create_adjustment});
}

}  // namespace cvl::service::api
