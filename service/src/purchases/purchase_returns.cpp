/*
 * Sends goods of a posted purchase bill back to the supplier and books the debit note, either for
 * lines the user picked or for claims on expiring and held-back batches. Claims are grouped by
 * bill and reason, and each group then goes through the same create_purchase_return as a plain
 * return. The bill itself carries the shared state: the returned quantity on its lines and the
 * debited amount on its header. Both are changed by updates that test the values they rely on, so
 * two returns running at once cannot take the same units or the same balance twice. Errors after
 * the first write rely on the caller's rollback.
 */
#include "purchases/purchase_returns.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>

#include "books/number_series.hpp"
#include "books/posting.hpp"
#include "db/ids.hpp"
#include "domain/calendar_date.hpp"
#include "domain/money.hpp"
#include "domain/tax/document_totals.hpp"
#include "http/figures.hpp"
#include "stock/stock_ledger.hpp"
#include "stock/warehouse_access.hpp"
#include "tenancy/body_fields.hpp"

namespace cvl::service::purchases {

namespace {

using namespace http::figures;  // NOLINT(google-build-using-namespace)
using http::ApiError;
using http::FieldErrors;
using tenancy::line_key;
using tenancy::member;
using tenancy::optional_decimal;
using tenancy::optional_text;

// The refusal in read_items spells out the number 500, so the two have to be changed together.
constexpr std::size_t kMaxItems = 500;
// read_items uses units() directly as thousandths, which holds only while the scale is 3: a
// quantity of 1.5 is carried as 1500.
constexpr domain::DecimalRule kQuantity{.scale = 3, .integer_digits = 9};

constexpr db::Sql kInvoice =
    "SELECT id, status, document_no, branch_id, warehouse_id, supplier_id, supplier_name, total_paise, "
    "amount_paid_paise, amount_debited_paise FROM purchase_invoices WHERE id = :id";

// Received counts bought and free units together, so free goods can be returned too: 10 bought and
// 2 free allow up to 12. Amounts and rates are those stored with the bill, so a later change of
// tax rate does not alter a return.
constexpr db::Sql kInvoiceLines =
    "SELECT id, line_no, product_id, product_name, batch_id, batch_no, base_quantity_thousandths + "
    "free_base_quantity_thousandths AS received, returned_base_quantity_thousandths AS returned, taxable_paise, "
    "cgst_paise, sgst_paise, igst_paise, cess_paise, cgst_rate_thousandths, sgst_rate_thousandths, "
    "igst_rate_thousandths, cess_rate_thousandths FROM purchase_invoice_lines WHERE invoice_id = :id ORDER BY line_no";

// The coalesce gives 0 for the first return of a bill, where SUM alone would give null. The cast
// keeps the result an integer for query_int64.
constexpr db::Sql kEarlierDebit =
    "SELECT CAST(coalesce(SUM(total_paise), 0) AS BIGINT) FROM purchase_returns WHERE purchase_invoice_id = :id";

// Compare and set: the new quantity is written only if the old one is still what was read. With
// 4000 read and 2000 going back, the row becomes 6000, or stays untouched if another return has
// already moved it.
constexpr db::Sql kTakeBack =
    "UPDATE purchase_invoice_lines SET returned_base_quantity_thousandths = :after, version = version + 1 WHERE "
    "id = :id AND returned_base_quantity_thousandths = :before";

// The balance is tested inside the update against the row as it is now, so a payment made since
// the bill was read cannot push paid plus debited above the total.
constexpr db::Sql kDebit =
    "UPDATE purchase_invoices SET amount_debited_paise = amount_debited_paise + :applied, updated_at = :now, "
    "version = version + 1 WHERE id = :id AND total_paise - amount_paid_paise - amount_debited_paise >= :applied";

// Supplier name and bill number are copied from the bill, so a return can be shown later from its
// own row without a join.
constexpr db::Sql kInsertReturn =
    "INSERT INTO purchase_returns (id, document_no, return_date, branch_id, warehouse_id, purchase_invoice_id, "
    "purchase_invoice_no, supplier_id, supplier_name, reason, taxable_paise, cgst_paise, sgst_paise, igst_paise, "
    "cess_paise, total_paise, cost_paise, voucher_id, created_by, created_at, updated_at, version) VALUES (:id, "
    ":document_no, :date, :branch_id, :warehouse_id, :invoice_id, :invoice_no, :supplier_id, :supplier_name, "
    ":reason, :taxable, :cgst, :sgst, :igst, :cess, :total, :cost, :voucher_id, :user_id, :now, :now, 1)";

constexpr db::Sql kInsertLine =
    "INSERT INTO purchase_return_lines (id, purchase_return_id, line_no, purchase_invoice_line_id, product_id, "
    "product_name, batch_id, batch_no, base_quantity_thousandths, taxable_paise, cgst_paise, sgst_paise, "
    "igst_paise, cess_paise, tax_paise, cost_paise, version) VALUES (:id, :return_id, :line_no, :line_id, "
    ":product_id, :product_name, :batch_id, :batch_no, :quantity, :taxable, :cgst, :sgst, :igst, :cess, :tax, "
    ":cost, 1)";

constexpr db::Sql kReturn =
    "SELECT id, document_no, return_date, purchase_invoice_id, purchase_invoice_no, supplier_id, supplier_name, "
    "warehouse_id, reason, taxable_paise, cgst_paise, sgst_paise, igst_paise, cess_paise, total_paise, cost_paise "
    "FROM purchase_returns WHERE id = :id";

constexpr db::Sql kReturnLines =
    "SELECT id, purchase_invoice_line_id, product_name, batch_no, base_quantity_thousandths, taxable_paise, "
    "tax_paise FROM purchase_return_lines WHERE purchase_return_id = :id ORDER BY line_no";

// Shared by returns and claims. Problems are gathered under each line's own key rather than
// stopping at the first, and the caller throws the list away when there are any. A missing,
// non-array or empty list and an overlong one are refused as a whole.
std::vector<ReturnedLine> read_items(const http::Json& body, FieldErrors& errors) {
  std::vector<ReturnedLine> out;
  const http::Json* items = member(body, "items");
  if (items == nullptr || !items->is_array() || items->empty()) {
    errors.emplace("items", "Choose at least one line to return");
    return out;
  }
  if (items->size() > kMaxItems) {
    errors.emplace("items", "At most 500 lines");
    return out;
  }
  // Duplicates have to be refused here because create_purchase_return checks each item alone
  // against what is left: two entries of 6 on a line with 10 left would each pass.
  std::set<std::string> seen;
  for (std::size_t i = 0; i < items->size(); ++i) {
    const http::Json& item = (*items)[i];
    const std::string id_key = line_key("items", i, "purchaseInvoiceItemId");
    const std::string quantity_key = line_key("items", i, "baseQuantity");
    ReturnedLine line;
    line.invoice_item_id = optional_text(member(item, "purchaseInvoiceItemId"), id_key, 64, errors).value_or("");
    if (line.invoice_item_id.empty() && !errors.contains(id_key)) errors.emplace(id_key, "Required");
    // An empty id is left out of the set, so several lines without an id are each reported as
    // required and not as duplicates.
    if (!line.invoice_item_id.empty() && !seen.insert(line.invoice_item_id).second) {
      errors.emplace(id_key, "This line is listed twice");
    }
    auto quantity = optional_decimal(member(item, "baseQuantity"), kQuantity, quantity_key, errors);
    if (!quantity && !errors.contains(quantity_key)) errors.emplace(quantity_key, "Required");
    if (quantity && quantity->units() <= 0) errors.emplace(quantity_key, "Must be above 0");
    // The 0 is only a filler: a missing quantity has already put an error in the map, so it never
    // reaches a return.
    line.base_thousandths = quantity ? quantity->units() : 0;
    out.push_back(std::move(line));
  }
  return out;
}

// One line on its way through create_purchase_return. The two pointers borrow from the request's
// items and from the queried rows, so both must outlive it and must not be resized; figures and
// cost are filled in by the posting loop.
struct DebitLine {
  const ReturnedLine* item = nullptr;
  const db::Row* line = nullptr;
  domain::tax::LineTax figures{};
  std::int64_t cost = 0;
};

}  // namespace

// Checks only the shape of the body and reports all field errors in one answer. Whether the bill
// and its lines exist, and how much can go back, is left to create_purchase_return.
http::Result<PurchaseReturnRequest> read_purchase_return_request(const http::Json& body) {
  FieldErrors errors;
  PurchaseReturnRequest out;
  out.purchase_invoice_id = optional_text(member(body, "purchaseInvoiceId"), "purchaseInvoiceId", 64, errors).value_or("");
  if (out.purchase_invoice_id.empty() && !errors.contains("purchaseInvoiceId")) {
    errors.emplace("purchaseInvoiceId", "Required");
  }
  out.reason = optional_text(member(body, "reason"), "reason", 500, errors).value_or("");
  if (out.reason.empty() && !errors.contains("reason")) errors.emplace("reason", "Required");
  out.items = read_items(body, errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return out;
}

// Checks every line first, then per line takes the quantity back and moves the stock, and only
// then works out the note's total, voucher and balance. The order matters: the voucher needs the
// cost the stock moves report, and the return's row needs the voucher's id.
http::Result<std::string> create_purchase_return(db::Executor& tx, const PurchaseReturnRequest& request,
                                                 const std::string& today, const std::string& user_id) {
  CVL_TRY(found, tx.query_optional(kInvoice, {{"id", request.purchase_invoice_id}}));
  if (!found) return ApiError::validation({{"purchaseInvoiceId", "No such purchase invoice"}});
  const db::Row invoice = *found;
  // Goods leave the warehouse the bill was received into, and the user must be allowed to work
  // there. Access is settled before the status, so the status of a bill elsewhere is not revealed.
  CVL_TRY(warehouse, stock::allowed_warehouse(tx, user_id, invoice.text("warehouse_id"), "purchaseInvoiceId"));
  if (invoice.text("status") != "POSTED") {
    return ApiError::validation({{"purchaseInvoiceId", "Goods are returned only against a posted purchase invoice"}});
  }
  CVL_TRY(rows, tx.query(kInvoiceLines, {{"id", request.purchase_invoice_id}}));
  // Points into rows, which must stay unchanged until the return is stored.
  std::map<std::string, const db::Row*, std::less<>> by_id;
  for (const db::Row& row : rows) by_id[row.text("id")] = &row;

  FieldErrors errors;
  std::vector<DebitLine> debits;
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    const ReturnedLine& item = request.items[i];
    const auto line = by_id.find(item.invoice_item_id);
    if (line == by_id.end()) {
      errors.emplace(line_key("items", i, "purchaseInvoiceItemId"), "Not a line of this purchase invoice");
      continue;
    }
    const db::Row& l = *line->second;
    // Units already sent back are no longer available: 12 received and 5 returned leave 7, so a
    // request for 7 passes and one for 7.001 is refused.
    const std::int64_t returnable = l.int64("received") - l.int64("returned");
    if (item.base_thousandths > returnable) {
      errors.emplace(line_key("items", i, "baseQuantity"),
                     "At most " + at_scale(returnable, 3) + " of " + l.text("product_name") + " can be returned");
      continue;
    }
    debits.push_back({.item = &item, .line = &l});
  }
  // Nothing has been written up to here, so one answer can list all the lines that do not fit.
  if (!errors.empty()) {
    return ApiError::validation(std::move(errors), "Some quantities are more than can be returned, or lines are unknown.");
  }

  const std::string branch_id = invoice.text("branch_id");
  const std::string invoice_no = invoice.text("document_no");
  const std::string supplier_id = invoice.text("supplier_id");
  // Taken after the line checks, so a return refused by them does not touch the series.
  CVL_TRY(document_no, books::next_document_number(tx, branch_id, "PRN", today));
  // Made before any row exists because the stock movements and the voucher name the return as
  // their source.
  const std::string id = db::new_id();

  domain::tax::DocumentSums sums;
  std::int64_t cost = 0;
  for (std::size_t i = 0; i < debits.size(); ++i) {
    DebitLine& debit = debits[i];
    const db::Row& l = *debit.line;
    const std::int64_t before = l.int64("returned");
    const std::int64_t quantity = debit.item->base_thousandths;
    // Takes the slice of the stored line tax that starts after the units returned earlier, out of
    // all units received. With 12 received, 4 back before and 2 now, it covers the units from 4 to
    // 6.
    auto figures = domain::tax::slice_of(stored_line_tax(l), domain::thousandths(before),
                                         domain::thousandths(quantity), domain::thousandths(l.int64("received")));
    if (!figures) return ApiError::internal("a returned line's figures are out of range");
    debit.figures = *figures;
    sums.add(stored_rates(l), debit.figures);
    CVL_TRY(taken, tx.execute(kTakeBack, {{"after", before + quantity}, {"id", l.text("id")}, {"before", before}}));
    if (taken == 0) return ApiError::conflict("This bill was returned against meanwhile. Reload it and try again.");
    // The quantity is negative because the goods go out. No value is given, unlike on a receipt;
    // the amount the ledger answers is used as the cost below.
    auto moved = stock::apply_movement(tx, {.movement_type = std::string(stock::kPurchaseReturn),
                                            .product_id = l.text("product_id"),
                                            .batch_id = l.text("batch_id"),
                                            .warehouse_id = warehouse.id,
                                            .quantity = domain::Decimal::of_units(-quantity, 3),
                                            .movement_date = today,
                                            .source_type = "PURCHASE_RETURN",
                                            .source_id = id,
                                            .reference_no = document_no,
                                            .created_by = user_id});
    if (!moved) {
      ApiError error(moved.error());
      if (error.code == http::ErrorCode::Validation) {
        // The refusal's detail is also put under the quantity of the line it concerns. The pointer
        // difference gives the position in the request, which is the index the form knows.
        const std::string key = line_key("items", static_cast<std::size_t>(debit.item - request.items.data()), "baseQuantity");
        error.errors.emplace(key, error.detail);
      }
      return error;
    }
    // An outgoing move is valued below zero, so the sign is turned: -950 paise from the ledger is
    // a cost of 950.
    debit.cost = -moved->units();
    cost += debit.cost;
  }
  const auto totals = sums.totals();
  if (!totals) return ApiError::internal("the debit note's totals are out of range");
  const std::int64_t taxable = units_at(totals->heads.taxable, 2);
  const std::int64_t cgst = units_at(totals->heads.cgst, 2);
  const std::int64_t sgst = units_at(totals->heads.sgst, 2);
  const std::int64_t igst = units_at(totals->heads.igst, 2);
  const std::int64_t cess = units_at(totals->heads.cess, 2);
  const std::int64_t lines_total = units_at(totals->lines_total, 2);

  // The rows in memory still hold the returned quantities from before the updates, so this
  // return's units are added separately to find out what is left.
  std::map<std::string, std::int64_t, std::less<>> taken;
  for (const DebitLine& debit : debits) taken[debit.line->text("id")] += debit.item->base_thousandths;
  // True when nothing of the bill remains with the buyer. With lines of 5 and 2 received, 3 and 2
  // back earlier and 2 more of the first now, both lines are full; a line of the bill that is not
  // in this return counts as well.
  const bool last = std::all_of(rows.begin(), rows.end(), [&taken](const db::Row& row) {
    const auto found = taken.find(row.text("id"));
    return row.int64("returned") + (found == taken.end() ? 0 : found->second) == row.int64("received");
  });
  // Has to run before this return's own row is inserted, or its total would be counted among the
  // earlier ones.
  CVL_TRY(earlier, tx.query_int64(kEarlierDebit, {{"id", request.purchase_invoice_id}}));
  // The final return is marked as such and comes with the bill's total and the sum of the earlier
  // notes, because rounding each note by itself need not add up to the bill.
  const std::int64_t total =
      domain::tax::take_back_total_paise(*totals, last, invoice.int64("total_paise"), earlier);
  // Signed: a total of 1000 paise against lines of 960 gives 40, against lines of 1040 gives -40.
  const std::int64_t round_off = total - lines_total;
  // What is still owed on the bill, held at 0 so that the part applied cannot turn negative.
  const std::int64_t due = std::max<std::int64_t>(
      0, invoice.int64("total_paise") - invoice.int64("amount_paid_paise") - invoice.int64("amount_debited_paise"));
  // Only the open part of the bill is reduced, and the rest becomes an advance with the supplier.
  // A bill of 1000.00 with 700.00 paid and 100.00 debited has 200.00 open, so a note of 300.00
  // applies 200.00 and leaves 100.00 as advance.
  const std::int64_t applied = std::min(total, due);

  std::optional<std::string> voucher_id;
  // Goods with no price and no cost give nothing to book; the return is then stored with a null
  // voucher id.
  if (total != 0 || cost != 0) {
    // The debits add up to the total. On the credit side the cost cancels out between STOCK and
    // PURCHASE_RETURNS, leaving taxable, taxes and round-off. Goods billed at 100.00 but carried
    // at 95.00 credit STOCK with 95.00 and PURCHASE_RETURNS with 5.00; goods carried at 104.00
    // make the latter -4.00.
    books::VoucherDraft note{.voucher_type = "DEBIT_NOTE",
                             .voucher_date = today,
                             .branch_id = branch_id,
                             .source_type = "PURCHASE_RETURN",
                             .source_id = id,
                             .source_no = document_no,
                             .narration = "Debit note " + document_no + " to " + invoice.text("supplier_name") +
                                          " against " + invoice_no + ": " + request.reason,
                             .created_by = user_id,
                             .lines = {books::party_line("CREDITORS", applied, 0, books::kSupplierParty, supplier_id),
                                       books::party_line("SUPPLIER_ADVANCES", total - applied, 0, books::kSupplierParty, supplier_id),
                                       books::system_line("STOCK", 0, cost),
                                       books::system_line("INPUT_CGST", 0, cgst),
                                       books::system_line("INPUT_SGST", 0, sgst),
                                       books::system_line("INPUT_IGST", 0, igst),
                                       books::system_line("INPUT_CESS", 0, cess),
                                       books::system_line("ROUND_OFF", 0, round_off),             // signed
                                       books::system_line("PURCHASE_RETURNS", 0, taxable - cost)}};  // signed
    CVL_TRY(voucher, books::post_voucher(tx, note));
    voucher_id = voucher.id;
  }
  const std::string now = db::now_text();
  // A bill with nothing open is left alone, since the whole note went to the supplier's advances.
  if (applied > 0) {
    CVL_TRY(debited, tx.execute(kDebit, {{"applied", applied}, {"now", now}, {"id", request.purchase_invoice_id}}));
    if (debited == 0) return ApiError::conflict("This bill was paid or returned against meanwhile. Reload it.");
  }
  CVL_CHECK(tx.execute(kInsertReturn, {{"id", id},
                                       {"document_no", document_no},
                                       {"date", today},
                                       {"branch_id", branch_id},
                                       {"warehouse_id", warehouse.id},
                                       {"invoice_id", request.purchase_invoice_id},
                                       {"invoice_no", invoice_no},
                                       {"supplier_id", supplier_id},
                                       {"supplier_name", invoice.text("supplier_name")},
                                       {"reason", request.reason},
                                       {"taxable", taxable},
                                       {"cgst", cgst},
                                       {"sgst", sgst},
                                       {"igst", igst},
                                       {"cess", cess},
                                       {"total", total},
                                       {"cost", cost},
                                       {"voucher_id", voucher_id},
                                       {"user_id", user_id},
                                       {"now", now}}));
  // Lines are numbered from 1 in the order of the request, not in that of the bill. Their tax
  // figures are the slices worked out above, so header and lines rest on the same amounts.
  for (std::size_t i = 0; i < debits.size(); ++i) {
    const DebitLine& debit = debits[i];
    const db::Row& l = *debit.line;
    CVL_CHECK(tx.execute(kInsertLine, {{"id", db::new_id()},
                                       {"return_id", id},
                                       {"line_no", static_cast<std::int64_t>(i + 1)},
                                       {"line_id", l.text("id")},
                                       {"product_id", l.text("product_id")},
                                       {"product_name", l.text("product_name")},
                                       {"batch_id", l.text("batch_id")},
                                       {"batch_no", l.text("batch_no")},
                                       {"quantity", debit.item->base_thousandths},
                                       {"taxable", units_at(debit.figures.taxable, 2)},
                                       {"cgst", units_at(debit.figures.cgst, 2)},
                                       {"sgst", units_at(debit.figures.sgst, 2)},
                                       {"igst", units_at(debit.figures.igst, 2)},
                                       {"cess", units_at(debit.figures.cess, 2)},
                                       {"tax", units_at(debit.figures.tax, 2)},
                                       {"cost", debit.cost}}));
  }
  return id;
}

// Built wholly from what was stored with the return, so later changes to the bill or the product
// names do not show. Quantities go out as text with 3 decimals, amounts as text made from paise.
http::Result<http::Json> purchase_return_json(db::Executor& tx, const std::string& id) {
  CVL_TRY(header, tx.query_optional(kReturn, {{"id", id}}));
  if (!header) return ApiError::not_found("No such purchase return");
  CVL_TRY(lines, tx.query(kReturnLines, {{"id", id}}));
  const db::Row& r = *header;
  // Starts as an array so that a return without lines would still answer an empty list and not
  // null.
  http::Json items = http::Json::array();
  for (const db::Row& l : lines) {
    items.push_back({{"id", l.text("id")},
                     {"purchaseInvoiceItemId", l.text("purchase_invoice_line_id")},
                     {"productName", l.text("product_name")},
                     {"batchNo", l.text("batch_no")},
                     {"baseQuantity", at_scale(l.int64("base_quantity_thousandths"), 3)},
                     {"taxableAmount", paise_text(l.int64("taxable_paise"))},
                     {"taxAmount", paise_text(l.int64("tax_paise"))}});
  }
  return http::Json{{"id", r.text("id")},
                    {"documentNo", r.text("document_no")},
                    {"returnDate", r.text("return_date")},
                    {"purchaseInvoiceId", r.text("purchase_invoice_id")},
                    {"purchaseInvoiceNo", r.text("purchase_invoice_no")},
                    {"supplierId", r.text("supplier_id")},
                    {"supplierName", r.text("supplier_name")},
                    {"warehouseId", r.text("warehouse_id")},
                    {"reason", r.text("reason")},
                    {"taxableAmount", paise_text(r.int64("taxable_paise"))},
                    {"cgstAmount", paise_text(r.int64("cgst_paise"))},
                    {"sgstAmount", paise_text(r.int64("sgst_paise"))},
                    {"igstAmount", paise_text(r.int64("igst_paise"))},
                    {"cessAmount", paise_text(r.int64("cess_paise"))},
                    {"totalAmount", paise_text(r.int64("total_paise"))},
                    {"costAmount", paise_text(r.int64("cost_paise"))},
                    {"items", std::move(items)}};
}

// ---- Claims.

namespace {

// Lines of the supplier's posted bills with something returnable, whose batch still has
// available stock in the bill's warehouse and is expired, near expiry or held back.
constexpr db::Sql kClaimable =
    "SELECT l.id, i.id AS invoice_id, i.document_no, i.supplier_invoice_date, l.product_name, l.batch_no, "
    "b.expiry_date, b.status AS batch_status, w.code AS warehouse_code, "
    "sb.on_hand_thousandths - sb.reserved_thousandths AS in_stock, l.base_quantity_thousandths + "
    "l.free_base_quantity_thousandths - l.returned_base_quantity_thousandths AS returnable "
    "FROM purchase_invoice_lines l JOIN purchase_invoices i ON i.id = l.invoice_id "
    "JOIN batches b ON b.id = l.batch_id JOIN warehouses w ON w.id = i.warehouse_id "
    "JOIN stock_balances sb ON sb.batch_id = l.batch_id AND sb.warehouse_id = i.warehouse_id "
    "WHERE i.supplier_id = :supplier_id AND i.status = 'POSTED' AND "
    "l.base_quantity_thousandths + l.free_base_quantity_thousandths > l.returned_base_quantity_thousandths AND "
    "sb.on_hand_thousandths > sb.reserved_thousandths AND (b.expiry_date <= :window_end OR b.status IN "
    "('QUARANTINED', 'BLOCKED')) AND " CVL_WAREHOUSE_ALLOWED("i.warehouse_id")
    " ORDER BY i.supplier_invoice_date, i.document_no, l.line_no";

constexpr db::Sql kWindow = "SELECT near_expiry_days FROM company";

// A held-back batch that is not yet near expiry is a breakage claim; the rest claim expiry.
std::string_view claim_reason(const db::Row& row, const std::string& window_end) {
  // Compares dates as text, which works because ISO dates sort in calendar order. The boundary
  // agrees with the query's <=: with a window of 90 days, a blocked batch expiring on day 90 is an
  // expiry claim and one expiring on day 91 is breakage.
  return row.text("expiry_date") > window_end ? kBreakage : kExpiryClaim;
}

// The last day that counts as near expiry, as an ISO date. Without a company row the window is 90
// days. A bad `today` is an internal error, because it is no field of the form.
http::Result<std::string> window_end(db::Executor& tx, const std::string& today) {
  CVL_TRY(company, tx.query_optional(kWindow));
  const std::int64_t days = company ? company->int64("near_expiry_days") : 90;
  auto date = domain::parse_iso_date(today);
  if (!date) return ApiError::internal("today is not a date");
  return domain::format_iso_date(*date + std::chrono::days{days});
}

}  // namespace

// Gives the user the lines to choose from. Stock and returnable quantity are separate limits and
// are shown side by side: a line with 10 returnable may have only 4 left in the warehouse.
http::Result<http::Json> claimable_lines(db::Executor& tx, const std::string& supplier_id, const std::string& today,
                                         const std::string& user_id) {
  CVL_TRY(end, window_end(tx, today));
  // The user id feeds the warehouse condition of the query, so lines of warehouses the user may
  // not work in are left out and not refused.
  CVL_TRY(rows, tx.query(kClaimable, {{"supplier_id", supplier_id}, {"window_end", end}, {"user_id", user_id}}));
  http::Json out = http::Json::array();
  for (const db::Row& r : rows) {
    out.push_back({{"purchaseInvoiceId", r.text("invoice_id")},
                   {"purchaseInvoiceNo", r.text("document_no")},
                   {"purchaseInvoiceItemId", r.text("id")},
                   {"productName", r.text("product_name")},
                   {"batchNo", r.text("batch_no")},
                   {"expiryDate", r.text("expiry_date")},
                   {"batchStatus", r.text("batch_status")},
                   {"warehouseCode", r.text("warehouse_code")},
                   {"inStock", at_scale(r.int64("in_stock"), 3)},
                   {"returnable", at_scale(r.int64("returnable"), 3)},
                   {"reason", std::string(claim_reason(r, end))}});
  }
  return out;
}

// Uses the same item rules as a plain return. No reason is read, because create_claims derives it
// from the batch.
http::Result<ClaimRequest> read_claim_request(const http::Json& body) {
  FieldErrors errors;
  ClaimRequest out;
  out.supplier_id = optional_text(member(body, "supplierId"), "supplierId", 64, errors).value_or("");
  if (out.supplier_id.empty() && !errors.contains("supplierId")) errors.emplace("supplierId", "Required");
  out.items = read_items(body, errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return out;
}

// Makes one purchase return for each bill and reason among the chosen lines. The claimable list is
// queried again instead of trusting the one shown earlier, so a line that has since been sold out,
// returned or released is refused.
http::Result<http::Json> create_claims(db::Executor& tx, const ClaimRequest& request, const std::string& today,
                                       const std::string& user_id) {
  CVL_TRY(end, window_end(tx, today));
  CVL_TRY(rows, tx.query(kClaimable, {{"supplier_id", request.supplier_id}, {"window_end", end}, {"user_id", user_id}}));
  std::map<std::string, const db::Row*, std::less<>> claimable;
  for (const db::Row& row : rows) claimable[row.text("id")] = &row;

  // One return per bill and reason, in the order of the bills.
  std::vector<std::pair<std::string, std::string>> order;
  // Keyed by bill id and reason. A bill with one expired line and one blocked line far from expiry
  // therefore gives two returns, each with its own debit note.
  std::map<std::pair<std::string, std::string>, PurchaseReturnRequest> returns;
  FieldErrors errors;
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    const auto found = claimable.find(request.items[i].invoice_item_id);
    if (found == claimable.end()) {
      errors.emplace(line_key("items", i, "purchaseInvoiceItemId"), "Not a claimable line of this supplier");
      continue;
    }
    const std::pair key{found->second->text("invoice_id"), std::string(claim_reason(*found->second, end))};
    // The first line of a group creates the request and records its key in `order`; later lines of
    // the same group only add their item.
    auto [slot, made] = returns.try_emplace(key);
    if (made) {
      slot->second.purchase_invoice_id = key.first;
      slot->second.reason = key.second;
      order.push_back(key);
    }
    slot->second.items.push_back(request.items[i]);
  }
  // All lines are judged before the first return is made, so an unknown line stops the claim with
  // nothing written.
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  // Sorts by supplier bill date, then document number, then reason, so the numbers are taken in
  // that order whatever order the lines were sent in. Bill data comes from a group's first item,
  // which exists because each group gets an item as soon as it is created.
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    auto first = [&](const auto& key) {
      const auto& items = returns.at(key).items;
      return claimable.at(items.front().invoice_item_id);
    };
    const db::Row* ra = first(a);
    const db::Row* rb = first(b);
    return std::tie(ra->text("supplier_invoice_date"), ra->text("document_no"), a.second) <
           std::tie(rb->text("supplier_invoice_date"), rb->text("document_no"), b.second);
  });
  http::Json made = http::Json::array();
  // Each return is complete before the next one starts, so a later group sees the bill as the
  // earlier one left it. A refusal halfway ends the loop with returns already written, which only
  // the caller's rollback undoes.
  for (const auto& key : order) {
    CVL_TRY(id, create_purchase_return(tx, returns.at(key), today, user_id));
    // Read back for the document number, since creating a return answers only its id.
    CVL_TRY(out, purchase_return_json(tx, id));
    made.push_back({{"id", id}, {"documentNo", out["documentNo"]}, {"reason", key.second}});
  }
  return http::Json{{"returns", std::move(made)}};
}

}  // namespace cvl::service::purchases
