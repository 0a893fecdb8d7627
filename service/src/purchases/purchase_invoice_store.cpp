/*
 * Writes draft purchase invoices to their header and line tables and reads them back as a request,
 * as rows to compare or as JSON. insert_draft and update_draft bind the header through
 * header_params and finish in write_figures, which stores the computed totals and inserts the
 * lines. stored_draft rebuilds the request from those columns, and same_figures holds its rows
 * against a fresh PricedPurchase. Money, quantities and rates are kept as whole units at a fixed
 * scale, so a column must be read at the scale it was written with. A save takes several
 * statements on the caller's executor, so they must share one transaction to succeed or fail
 * together.
 */
#include "purchases/purchase_invoice_store.hpp"

#include "db/ids.hpp"
#include "http/figures.hpp"
#include "http/records.hpp"

namespace cvl::service::purchases {

namespace {

using namespace http::figures;  // NOLINT(google-build-using-namespace)
using http::ApiError;

// The computed header columns, each bound in write_figures and compared in same_figures; a new
// figure has to be added in all three places. It is a macro because adjacent string literals are
// joined at compile time, which does not work with a constexpr variable.
#define CVL_PURCHASE_FIGURES                                                                                 \
  "is_interstate = :is_interstate, gross_paise = :gross, discount_paise = :discount, taxable_paise = :taxable, " \
  "cgst_paise = :cgst, sgst_paise = :sgst, igst_paise = :igst, cess_paise = :cess, round_off_paise = :round_off, " \
  "total_paise = :total"

// Leaves out the computed columns, so write_figures must follow in the same transaction to fill
// them. The version starts at 1, and :now serves both created_at and updated_at.
constexpr db::Sql kInsertHeader =
    "INSERT INTO purchase_invoices (id, status, branch_id, warehouse_id, supplier_id, supplier_name, supplier_gstin, "
    "supplier_state_code, purchase_order_id, supplier_invoice_no, supplier_invoice_date, received_date, "
    "supplier_invoice_total_paise, notes, created_by, created_at, updated_at, version) VALUES (:id, 'DRAFT', "
    ":branch_id, :warehouse_id, :supplier_id, :supplier_name, :supplier_gstin, :supplier_state_code, "
    ":purchase_order_id, :supplier_invoice_no, :supplier_invoice_date, :received_date, :supplier_invoice_total, "
    ":notes, :user_id, :now, :now, 1)";

// Tests neither status nor version. It may run only after this transaction has inserted the row or
// has passed the guard in kUpdateHeader.
constexpr db::Sql kSetFigures = "UPDATE purchase_invoices SET " CVL_PURCHASE_FIGURES " WHERE id = :id";

// The WHERE clause makes the check and the change one step. With version 4 stored, a save that
// carries 4 succeeds and leaves 5; a second save that still carries 4 matches no row and changes
// nothing.
constexpr db::Sql kUpdateHeader =
    "UPDATE purchase_invoices SET branch_id = :branch_id, warehouse_id = :warehouse_id, supplier_id = :supplier_id, "
    "supplier_name = :supplier_name, supplier_gstin = :supplier_gstin, supplier_state_code = :supplier_state_code, "
    "purchase_order_id = :purchase_order_id, supplier_invoice_no = :supplier_invoice_no, supplier_invoice_date = "
    ":supplier_invoice_date, received_date = :received_date, supplier_invoice_total_paise = :supplier_invoice_total, "
    "notes = :notes, updated_at = :now, version = version + 1 WHERE id = :id AND status = 'DRAFT' AND "
    "version = :version";

// Read before the guarded update so that update_draft can tell a missing invoice, a wrong status
// and an old version apart; the update alone would report just zero rows for all three.
constexpr db::Sql kHeaderState = "SELECT status, version FROM purchase_invoices WHERE id = :id";
constexpr db::Sql kDeleteLines = "DELETE FROM purchase_invoice_lines WHERE invoice_id = :id";

// Several placeholders are shorter than their columns: :quantity fills quantity_thousandths and
// :order_item_id fills purchase_order_item_id. The columns mrp, rate and unit_cost carry no unit
// in their names but hold ten-thousandths. batch_id and returned_base_quantity_thousandths are not
// set here, although purchase_invoice_json reads them.
constexpr db::Sql kInsertLine =
    "INSERT INTO purchase_invoice_lines (id, invoice_id, line_no, product_id, product_name, hsn_code, packing_id, "
    "packing_label, units_per_pack, purchase_order_item_id, batch_no, mfg_date, expiry_date, mrp, "
    "quantity_thousandths, free_quantity_thousandths, rate, discount_thousandths, base_quantity_thousandths, "
    "free_base_quantity_thousandths, cgst_rate_thousandths, sgst_rate_thousandths, igst_rate_thousandths, "
    "cess_rate_thousandths, gross_paise, discount_paise, taxable_paise, cgst_paise, sgst_paise, igst_paise, "
    "cess_paise, tax_paise, line_total_paise, unit_cost, version) VALUES (:id, :invoice_id, :line_no, :product_id, "
    ":product_name, :hsn_code, :packing_id, :packing_label, :units_per_pack, :order_item_id, :batch_no, :mfg_date, "
    ":expiry_date, :mrp, :quantity, :free_quantity, :rate, :discount_pct, :base_quantity, :free_base_quantity, "
    ":cgst_rate, :sgst_rate, :igst_rate, :cess_rate, :gross, :discount, :taxable, :cgst, :sgst, :igst, :cess, :tax, "
    ":line_total, :unit_cost, 1)";

// i.* also brings columns that the statements above do not write, such as document_no and
// amount_paid_paise. The inner join means that an invoice whose warehouse row is gone would be
// answered as not found.
constexpr db::Sql kHeader =
    "SELECT i.*, w.code AS warehouse_code FROM purchase_invoices i JOIN warehouses w ON w.id = i.warehouse_id "
    "WHERE i.id = :id";

// The order matters beyond display: same_figures pairs these rows with the priced lines by
// position, and stored_draft rebuilds the items in this order.
constexpr db::Sql kLines = "SELECT * FROM purchase_invoice_lines WHERE invoice_id = :id ORDER BY line_no";

constexpr db::Sql kWarehouse = "SELECT warehouse_id FROM purchase_invoices WHERE id = :id";

// Keeps a value that was not entered as NULL instead of 0, so the two can still be told apart when
// the draft is read back. An entered 12.50 at scale 2 becomes 1250.
std::optional<std::int64_t> optional_units(const std::optional<domain::Decimal>& value, int scale) {
  return value ? std::optional<std::int64_t>(units_at(*value, scale)) : std::nullopt;
}

// The values that insert and update have in common; the caller adds the id, and then either the
// user or the version. The supplier's name, GSTIN and state code are copied into the invoice from
// the priced supplier, so a saved invoice keeps them when the supplier's record changes later. The
// branch comes from the pricing as well, since the request has none.
db::Params header_params(const PurchaseInvoiceRequest& request, const PricedPurchase& priced) {
  return {{"branch_id", priced.branch_id},
          {"warehouse_id", request.warehouse_id},
          {"supplier_id", priced.supplier.id},
          {"supplier_name", priced.supplier.name},
          {"supplier_gstin", priced.supplier.gstin},
          {"supplier_state_code", priced.supplier.state_code},
          {"purchase_order_id", request.purchase_order_id},
          {"supplier_invoice_no", request.supplier_invoice_no},
          {"supplier_invoice_date", request.supplier_invoice_date},
          {"received_date", request.received_date},
          {"supplier_invoice_total", optional_units(request.supplier_invoice_total, 2)},
          {"notes", request.notes},
          {"now", db::now_text()}};
}

// Stores the computed totals and then inserts one row for each priced line. The header row must
// exist already, and the invoice must have no lines yet, or the line numbers would occur twice;
// update_draft deletes the old lines first for this reason.
http::Status write_figures(db::Executor& tx, const std::string& id, const PurchaseInvoiceRequest& request,
                           const PricedPurchase& priced) {
  const domain::tax::HeadTotals& heads = priced.totals.heads;
  // Amounts are stored in paise, which is scale 2: a total of 1180.00 is written as 118000.
  CVL_CHECK(tx.execute(kSetFigures, {{"is_interstate", priced.is_interstate ? 1 : 0},
                                     {"gross", units_at(priced.gross, 2)},
                                     {"discount", units_at(priced.discount, 2)},
                                     {"taxable", units_at(heads.taxable, 2)},
                                     {"cgst", units_at(heads.cgst, 2)},
                                     {"sgst", units_at(heads.sgst, 2)},
                                     {"igst", units_at(heads.igst, 2)},
                                     {"cess", units_at(heads.cess, 2)},
                                     {"round_off", units_at(priced.totals.round_off, 2)},
                                     {"total", units_at(priced.totals.grand_total, 2)},
                                     {"id", id}}));
  // Priced lines and request items belong together by position, so `priced` must come from this
  // same request with its lines in the same order. A shorter `request.items` would be read past
  // its end.
  for (std::size_t i = 0; i < priced.lines.size(); ++i) {
    const PricedPurchaseLine& l = priced.lines[i];
    // What was typed, such as batch, dates, mrp, quantities, rate and discount, is taken from the
    // request; names, pack data, tax rates and amounts come from the pricing. Storing the inputs
    // as entered is what lets stored_draft give the same request back.
    const PurchaseLineRequest& in = request.items[i];
    CVL_CHECK(tx.execute(kInsertLine, {{"id", db::new_id()},
                                       {"invoice_id", id},
                                       {"line_no", static_cast<std::int64_t>(i + 1)},
                                       {"product_id", l.product_id},
                                       {"product_name", l.product_name},
                                       {"hsn_code", l.hsn_code},
                                       {"packing_id", l.packing_id},
                                       {"packing_label", l.packing_label},
                                       {"units_per_pack", l.units_per_pack},
                                       {"order_item_id", l.purchase_order_item_id},
                                       {"batch_no", in.batch_no},
                                       {"mfg_date", in.mfg_date},
                                       {"expiry_date", in.expiry_date},
                                       {"mrp", units_at(in.mrp, 4)},
                                       {"quantity", units_at(in.quantity, 3)},
                                       {"free_quantity", optional_units(in.free_quantity, 3)},
                                       {"rate", units_at(in.rate, 4)},
                                       {"discount_pct", optional_units(in.discount_pct, 3)},
                                       {"base_quantity", units_at(l.base_quantity, 3)},
                                       {"free_base_quantity", units_at(l.free_base_quantity, 3)},
                                       {"cgst_rate", units_at(l.rates.cgst_pct, 3)},
                                       {"sgst_rate", units_at(l.rates.sgst_pct, 3)},
                                       {"igst_rate", units_at(l.rates.igst_pct, 3)},
                                       {"cess_rate", units_at(l.rates.cess_pct, 3)},
                                       {"gross", units_at(l.gross, 2)},
                                       {"discount", units_at(l.discount, 2)},
                                       {"taxable", units_at(l.tax.taxable, 2)},
                                       {"cgst", units_at(l.tax.cgst, 2)},
                                       {"sgst", units_at(l.tax.sgst, 2)},
                                       {"igst", units_at(l.tax.igst, 2)},
                                       {"cess", units_at(l.tax.cess, 2)},
                                       {"tax", units_at(l.tax.tax, 2)},
                                       {"line_total", units_at(l.tax.total, 2)},
                                       {"unit_cost", units_at(l.unit_cost, 4)}}));
  }
  return http::ok_status();
}

// A NULL column becomes JSON null, so a client can tell "not entered" from an entered zero.
Json optional_scaled(const db::Row& row, std::string_view column, int scale) {
  auto units = row.optional_int64(column);
  return units ? Json(at_scale(*units, scale)) : Json(nullptr);
}

// Reverses units_at when given the same scale: 125000 at scale 4 is 12.5000 again. With scale 3
// the same number would be read as 125.000, ten times too much.
domain::Decimal stored(const db::Row& row, std::string_view column, int scale) {
  return domain::Decimal::of_units(row.int64(column), scale);
}

// Like stored, but NULL stays an empty optional. Pricing the rebuilt request then sees the field
// as absent, just as it was when the draft was saved.
std::optional<domain::Decimal> stored_optional(const db::Row& row, std::string_view column, int scale) {
  auto units = row.optional_int64(column);
  return units ? std::optional<domain::Decimal>(domain::Decimal::of_units(*units, scale)) : std::nullopt;
}

}  // namespace

http::Result<std::string> insert_draft(db::Executor& tx, const PurchaseInvoiceRequest& request,
                                       const PricedPurchase& priced, const std::string& user_id) {
  // The id is made before the first statement because the header, the figures and the lines all
  // refer to it.
  const std::string id = db::new_id();
  db::Params params = header_params(request, priced);
  params.emplace_back("id", id);
  params.emplace_back("user_id", user_id);
  // The header goes in first: the UPDATE in write_figures needs a row to change, and the lines
  // point to it through invoice_id.
  CVL_CHECK(tx.execute(kInsertHeader, params));
  CVL_CHECK(write_figures(tx, id, request, priced));
  return id;
}

// Checks the stored row for a precise message, then relies on the guarded UPDATE for the real
// decision, and replaces the lines last. The lines are rewritten as a whole and not matched with
// the old ones, so `request` must hold the complete invoice and not just what changed.
http::Status update_draft(db::Executor& tx, const std::string& id, const PurchaseInvoiceRequest& request,
                          const PricedPurchase& priced, std::int64_t version) {
  CVL_TRY(state, tx.query_optional(kHeaderState, {{"id", id}}));
  if (!state) return ApiError::not_found("No such purchase invoice");
  if (state->text("status") != "DRAFT") return ApiError::conflict("Only a draft can be changed; this invoice is " +
                                                                   state->text("status") + ".");
  // Answers a caller who works from an old copy before anything is written. This alone is not
  // enough, since the row may still change before the UPDATE below.
  CVL_CHECK(http::check_version(version, state->int64("version")));
  db::Params params = header_params(request, priced);
  params.emplace_back("id", id);
  params.emplace_back("version", version);
  CVL_TRY(updated, tx.execute(kUpdateHeader, params));
  // Status and version were right a moment ago, so zero rows means that another save or a status
  // change came in between.
  if (updated == 0) return ApiError::stale_version();
  CVL_CHECK(tx.execute(kDeleteLines, {{"id", id}}));
  return write_figures(tx, id, request, priced);
}

// Rebuilds the request from the stored columns and keeps the raw rows beside it for same_figures.
// The status is reported and not tested, so an invoice that is no longer a draft is returned as
// well and the caller has to look at `status`.
http::Result<StoredDraft> stored_draft(db::Executor& tx, const std::string& id) {
  CVL_TRY(header, tx.query_optional(kHeader, {{"id", id}}));
  if (!header) return ApiError::not_found("No such purchase invoice");
  CVL_TRY(lines, tx.query(kLines, {{"id", id}}));
  // `h` refers into `header`, so `header` must not be moved away until the last field has been
  // read.
  const db::Row& h = *header;
  StoredDraft out{.status = h.text("status"), .version = h.int64("version"), .request = {}, .header = std::nullopt, .lines = {}};
  PurchaseInvoiceRequest& r = out.request;
  r.warehouse_id = h.text("warehouse_id");
  r.supplier_id = h.text("supplier_id");
  r.purchase_order_id = h.optional_text("purchase_order_id");
  r.supplier_invoice_no = h.text("supplier_invoice_no");
  r.supplier_invoice_date = h.text("supplier_invoice_date");
  r.received_date = h.optional_text("received_date");
  r.supplier_invoice_total = stored_optional(h, "supplier_invoice_total_paise", 2);
  r.notes = h.optional_text("notes");
  // The request carries the stored version, not one sent by a client.
  r.version = out.version;
  // The scales mirror those in write_figures: 4 for mrp and rate, 3 for quantities and the
  // discount. A quantity of 10.5 was stored as 10500 and comes back as 10.500. The named
  // initializers have to follow the order in which PurchaseLineRequest declares its fields.
  for (const db::Row& l : lines) {
    r.items.push_back({.product_id = l.text("product_id"),
                       .packing_id = l.optional_text("packing_id"),
                       .purchase_order_item_id = l.optional_text("purchase_order_item_id"),
                       .batch_no = l.text("batch_no"),
                       .mfg_date = l.optional_text("mfg_date"),
                       .expiry_date = l.text("expiry_date"),
                       .mrp = stored(l, "mrp", 4),
                       .quantity = stored(l, "quantity_thousandths", 3),
                       .free_quantity = stored_optional(l, "free_quantity_thousandths", 3),
                       .rate = stored(l, "rate", 4),
                       .discount_pct = stored_optional(l, "discount_thousandths", 3)});
  }
  // Header and rows are handed over only now, since `h` and the loop above still read from them.
  out.header = std::move(header);
  out.lines = std::move(lines);
  return out;
}

// Compares whole units without any tolerance, so a difference of one paisa gives false. Typed
// inputs such as batch, quantity and rate are not compared; the answer therefore means something
// only when `priced` was worked out from `draft.request`.
bool same_figures(const StoredDraft& draft, const PricedPurchase& priced) {
  // The equal line count is also what makes the indexing of `draft.lines` in the loop below valid.
  if (!draft.header || draft.lines.size() != priced.lines.size()) return false;
  const db::Row& h = *draft.header;
  const domain::tax::HeadTotals& heads = priced.totals.heads;
  // The supplier's details and the branch are compared along with the amounts, because the header
  // holds copies of them that may have gone out of date. For the GSTIN, two absent values count as
  // equal, while an absent and a present one differ.
  if (h.text("branch_id") != priced.branch_id || h.text("supplier_name") != priced.supplier.name ||
      h.optional_text("supplier_gstin") != priced.supplier.gstin ||
      h.text("supplier_state_code") != priced.supplier.state_code ||
      h.int64("is_interstate") != (priced.is_interstate ? 1 : 0) || h.int64("gross_paise") != units_at(priced.gross, 2) ||
      h.int64("discount_paise") != units_at(priced.discount, 2) || h.int64("taxable_paise") != units_at(heads.taxable, 2) ||
      h.int64("cgst_paise") != units_at(heads.cgst, 2) || h.int64("sgst_paise") != units_at(heads.sgst, 2) ||
      h.int64("igst_paise") != units_at(heads.igst, 2) || h.int64("cess_paise") != units_at(heads.cess, 2) ||
      h.int64("round_off_paise") != units_at(priced.totals.round_off, 2) ||
      h.int64("total_paise") != units_at(priced.totals.grand_total, 2)) {
    return false;
  }
  // Row and priced line are paired by position, which works because kLines sorts by line_no and
  // write_figures numbered the lines in request order. A computed line column added to kInsertLine
  // needs a comparison here, or a change in it would go unnoticed.
  for (std::size_t i = 0; i < priced.lines.size(); ++i) {
    const db::Row& l = draft.lines[i];
    const PricedPurchaseLine& p = priced.lines[i];
    if (l.text("product_name") != p.product_name || l.text("hsn_code") != p.hsn_code ||
        l.text("packing_label") != p.packing_label || l.int64("units_per_pack") != p.units_per_pack ||
        l.optional_text("purchase_order_item_id") != p.purchase_order_item_id ||
        l.int64("base_quantity_thousandths") != units_at(p.base_quantity, 3) ||
        l.int64("free_base_quantity_thousandths") != units_at(p.free_base_quantity, 3) ||
        l.int64("cgst_rate_thousandths") != units_at(p.rates.cgst_pct, 3) ||
        l.int64("sgst_rate_thousandths") != units_at(p.rates.sgst_pct, 3) ||
        l.int64("igst_rate_thousandths") != units_at(p.rates.igst_pct, 3) ||
        l.int64("cess_rate_thousandths") != units_at(p.rates.cess_pct, 3) || l.int64("gross_paise") != units_at(p.gross, 2) ||
        l.int64("discount_paise") != units_at(p.discount, 2) || l.int64("taxable_paise") != units_at(p.tax.taxable, 2) ||
        l.int64("cgst_paise") != units_at(p.tax.cgst, 2) || l.int64("sgst_paise") != units_at(p.tax.sgst, 2) ||
        l.int64("igst_paise") != units_at(p.tax.igst, 2) || l.int64("cess_paise") != units_at(p.tax.cess, 2) ||
        l.int64("tax_paise") != units_at(p.tax.tax, 2) || l.int64("line_total_paise") != units_at(p.tax.total, 2) ||
        l.int64("unit_cost") != units_at(p.unit_cost, 4)) {
      return false;
    }
  }
  return true;
}

// Loads the header and its lines with two queries and turns the stored units into the values the
// API shows. It takes no user and makes no access check; the caller can get the warehouse for that
// from invoice_warehouse.
http::Result<Json> purchase_invoice_json(db::Executor& tx, const std::string& id) {
  CVL_TRY(header, tx.query_optional(kHeader, {{"id", id}}));
  if (!header) return ApiError::not_found("No such purchase invoice");
  CVL_TRY(lines, tx.query(kLines, {{"id", id}}));
  const db::Row& h = *header;
  const std::int64_t total = h.int64("total_paise");
  // Only a posted invoice is owed. With a total of 118000 paise, 50000 paid and 18000 debited,
  // 50000 paise remain, while an invoice in another status shows 0 whatever its total.
  const std::int64_t outstanding = h.text("status") == "POSTED"
                                       ? total - h.int64("amount_paid_paise") - h.int64("amount_debited_paise")
                                       : 0;
  // Paise columns go through paise_text and the optional bill total through optional_scaled, which
  // keeps it null when none was entered. The interstate flag is stored as 0 or 1 and is answered
  // as a boolean.
  Json invoice = {{"id", h.text("id")},
                  {"status", h.text("status")},
                  {"documentNo", column_or_null(h, "document_no")},
                  {"grnNo", column_or_null(h, "grn_no")},
                  {"branchId", h.text("branch_id")},
                  {"supplierId", h.text("supplier_id")},
                  {"supplierName", h.text("supplier_name")},
                  {"supplierGstin", column_or_null(h, "supplier_gstin")},
                  {"warehouseId", h.text("warehouse_id")},
                  {"warehouseCode", h.text("warehouse_code")},
                  {"purchaseOrderId", column_or_null(h, "purchase_order_id")},
                  {"supplierInvoiceNo", h.text("supplier_invoice_no")},
                  {"supplierInvoiceDate", h.text("supplier_invoice_date")},
                  {"receivedDate", column_or_null(h, "received_date")},
                  {"supplierInvoiceTotal", optional_scaled(h, "supplier_invoice_total_paise", 2)},
                  {"notes", column_or_null(h, "notes")},
                  {"version", h.int64("version")},
                  {"grossAmount", paise_text(h.int64("gross_paise"))},
                  {"discountAmount", paise_text(h.int64("discount_paise"))},
                  {"taxableAmount", paise_text(h.int64("taxable_paise"))},
                  {"isInterstate", h.int64("is_interstate") == 1},
                  {"igstAmount", paise_text(h.int64("igst_paise"))},
                  {"cgstAmount", paise_text(h.int64("cgst_paise"))},
                  {"sgstAmount", paise_text(h.int64("sgst_paise"))},
                  {"cessAmount", paise_text(h.int64("cess_paise"))},
                  {"roundOff", paise_text(h.int64("round_off_paise"))},
                  {"totalAmount", paise_text(total)},
                  {"amountPaid", paise_text(h.int64("amount_paid_paise"))},
                  {"amountDebited", paise_text(h.int64("amount_debited_paise"))},
                  {"outstanding", paise_text(outstanding)},
                  {"postedAt", column_or_null(h, "posted_at")},
                  {"createdAt", h.text("created_at")}};
  Json items = Json::array();
  // Each column needs its own scale: 3 for quantities, tax rates and the discount, 4 for mrp, rate
  // and unit cost, and paise for amounts. Using the wrong one would shift the decimal point
  // without any error.
  for (const db::Row& l : lines) {
    items.push_back({{"id", l.text("id")},
                     {"productId", l.text("product_id")},
                     {"productName", l.text("product_name")},
                     {"hsnCode", l.text("hsn_code")},
                     {"packingId", column_or_null(l, "packing_id")},
                     {"packingLabel", l.text("packing_label")},
                     {"purchaseOrderItemId", column_or_null(l, "purchase_order_item_id")},
                     {"batchId", column_or_null(l, "batch_id")},
                     {"batchNo", l.text("batch_no")},
                     {"mfgDate", column_or_null(l, "mfg_date")},
                     {"expiryDate", l.text("expiry_date")},
                     {"mrp", at_scale(l.int64("mrp"), 4)},
                     {"quantity", at_scale(l.int64("quantity_thousandths"), 3)},
                     {"freeQuantity", optional_scaled(l, "free_quantity_thousandths", 3)},
                     {"rate", at_scale(l.int64("rate"), 4)},
                     {"discountPct", optional_scaled(l, "discount_thousandths", 3)},
                     {"baseQuantity", at_scale(l.int64("base_quantity_thousandths"), 3)},
                     {"freeBaseQuantity", at_scale(l.int64("free_base_quantity_thousandths"), 3)},
                     {"returnedBaseQuantity", at_scale(l.int64("returned_base_quantity_thousandths"), 3)},
                     {"grossAmount", paise_text(l.int64("gross_paise"))},
                     {"discountAmount", paise_text(l.int64("discount_paise"))},
                     {"taxableAmount", paise_text(l.int64("taxable_paise"))},
                     {"cgstRate", at_scale(l.int64("cgst_rate_thousandths"), 3)},
                     {"sgstRate", at_scale(l.int64("sgst_rate_thousandths"), 3)},
                     {"igstRate", at_scale(l.int64("igst_rate_thousandths"), 3)},
                     {"cessRate", at_scale(l.int64("cess_rate_thousandths"), 3)},
                     {"cgstAmount", paise_text(l.int64("cgst_paise"))},
                     {"sgstAmount", paise_text(l.int64("sgst_paise"))},
                     {"igstAmount", paise_text(l.int64("igst_paise"))},
                     {"cessAmount", paise_text(l.int64("cess_paise"))},
                     {"taxAmount", paise_text(l.int64("tax_paise"))},
                     {"lineTotal", paise_text(l.int64("line_total_paise"))},
                     {"unitCost", at_scale(l.int64("unit_cost"), 4)}});
  }
  return Json{{"invoice", std::move(invoice)}, {"items", std::move(items)}};
}

// Reads a single column, so access can be checked before the whole invoice is loaded or changed.
// It answers for an invoice in any status.
http::Result<std::string> invoice_warehouse(db::Executor& tx, const std::string& id) {
  CVL_TRY(row, tx.query_optional(kWarehouse, {{"id", id}}));
  if (!row) return ApiError::not_found("No such purchase invoice");
  return row->text("warehouse_id");
}

}  // namespace cvl::service::purchases
