/*
 * Stores sales invoices with their lines and turns them into JSON answers, either from a priced
 * bill not yet stored or from the saved rows. A priced bill is flattened into named parameters by
 * one helper, which creating, editing and repricing share, so the three write the same header
 * columns. Creating and editing write the header first and the lines after it, and go on to post
 * in the same transaction when the request asks for it. Amounts and quantities are kept as scaled
 * whole numbers and become decimal text on the way out. Callers own the transaction: a failure
 * part way leaves earlier writes for their rollback to undo.
 */
#include "sales/sales_invoice_store.hpp"

#include <algorithm>
#include <utility>

#include "db/ids.hpp"
#include "http/figures.hpp"
#include "http/json_writer.hpp"
#include "sales/sales_posting.hpp"
#include "sales/sales_returns.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::sales {

namespace {

using namespace http::figures;  // NOLINT(google-build-using-namespace)
using http::ApiError;
namespace pricing = domain::sales;

// The order here must match the column list of kInsertInvoice between id and status, because an
// INSERT pairs columns and values by position. Each name must also be one that header_params
// supplies, so a new header column means a change here, in both statements and in that function.
#define CVL_HEADER_VALUES                                                                                      \
  ":invoice_type, :branch_id, :warehouse_id, :customer_id, :customer_name, :customer_phone, :customer_gstin, " \
  ":customer_dl_no, :customer_address, :customer_address_line1, :customer_address_line2, :customer_city, "            \
  ":customer_pincode, :customer_state, :customer_state_code, :is_interstate, "               \
  ":prices_include_tax, :invoice_date, :due_date, :notes, :whatsapp_preference, :gross, :discount, :taxable, " \
  ":cgst, :sgst, :igst, :cess, :round_off, :total, :cost, :prescriber_name, :prescriber_reg_no"

// A new invoice starts as an unpaid draft at version 1, even when it is posted moments later in
// the same transaction. The paid and credited amounts and the document number are not named, so
// they take the column defaults. One :now fills both timestamps, making them equal on a fresh row.
constexpr db::Sql kInsertInvoice =
    "INSERT INTO sales_invoices (id, invoice_type, branch_id, warehouse_id, customer_id, customer_name, "
    "customer_phone, customer_gstin, customer_dl_no, customer_address, customer_address_line1, "
    "customer_address_line2, customer_city, customer_pincode, customer_state, customer_state_code, "
    "is_interstate, prices_include_tax, invoice_date, due_date, notes, whatsapp_preference, gross_paise, "
    "discount_paise, taxable_paise, cgst_paise, sgst_paise, igst_paise, cess_paise, round_off_paise, total_paise, "
    "cost_paise, prescriber_name, prescriber_reg_no, status, payment_status, created_by, created_at, updated_at, "
    "version) VALUES (:id, " CVL_HEADER_VALUES
    ", 'DRAFT', 'UNPAID', :user_id, :now, :now, 1)";

// Ends in a comma on purpose: each statement built on it must add the version step and its own
// WHERE clause. Status, payment status and the creation columns are left out, so rewriting a draft
// cannot alter them.
#define CVL_WRITE_DRAFT_HEADER                                                                                       \
  "UPDATE sales_invoices SET invoice_type = :invoice_type, branch_id = :branch_id, warehouse_id = :warehouse_id, "   \
  "customer_id = :customer_id, customer_name = :customer_name, customer_phone = :customer_phone, "                   \
  "customer_gstin = :customer_gstin, customer_dl_no = :customer_dl_no, customer_address = :customer_address, "       \
  "customer_address_line1 = :customer_address_line1, customer_address_line2 = :customer_address_line2, "             \
  "customer_city = :customer_city, customer_pincode = :customer_pincode, "                                           \
  "customer_state = :customer_state, customer_state_code = :customer_state_code, is_interstate = :is_interstate, "   \
  "prices_include_tax = :prices_include_tax, invoice_date = :invoice_date, due_date = :due_date, notes = :notes, "   \
  "whatsapp_preference = :whatsapp_preference, gross_paise = :gross, discount_paise = :discount, "                   \
  "taxable_paise = :taxable, cgst_paise = :cgst, sgst_paise = :sgst, igst_paise = :igst, cess_paise = :cess, "       \
  "round_off_paise = :round_off, total_paise = :total, cost_paise = :cost, prescriber_name = :prescriber_name, "     \
  "prescriber_reg_no = :prescriber_reg_no, updated_at = :now, "

// The version in the WHERE clause is an optimistic lock. If two editors both read version 3, the
// first update moves the row to 4 and the second matches nothing. A row that is no longer a draft
// matches nothing either, and update_draft reads a count of zero as stale.
constexpr db::Sql kUpdateDraft =
    CVL_WRITE_DRAFT_HEADER "version = version + 1 WHERE id = :id AND status = 'DRAFT' AND version = :version";

// The same draft priced again inside the posting's transaction (see post_written_draft).
constexpr db::Sql kRewriteDraft = CVL_WRITE_DRAFT_HEADER "version = version + 1 WHERE id = :id AND status = 'DRAFT'";

// Lines are replaced as a whole, not matched one by one, so their ids do not survive an edit of
// the draft.
constexpr db::Sql kDeleteLines = "DELETE FROM sales_invoice_lines WHERE invoice_id = :id";

// Scales differ by column: mrp, rate and unit_cost hold four decimals, quantities and percentages
// three, and paise amounts two. The returned quantity that line_json reads is not set here and
// starts from its column default.
constexpr db::Sql kInsertLine =
    "INSERT INTO sales_invoice_lines (id, invoice_id, line_no, request_index, product_id, product_name, packing_id, "
    "packing_label, hsn_code, batch_id, batch_no, expiry_date, mrp, quantity_thousandths, "
    "free_quantity_thousandths, base_quantity_thousandths, free_base_quantity_thousandths, rate, "
    "discount_thousandths, scheme_id, gross_paise, discount_paise, taxable_paise, cgst_rate_thousandths, "
    "sgst_rate_thousandths, igst_rate_thousandths, cess_rate_thousandths, cgst_paise, sgst_paise, igst_paise, "
    "cess_paise, tax_paise, line_total_paise, unit_cost, cost_paise, version) VALUES (:id, :invoice_id, :line_no, "
    ":request_index, :product_id, :product_name, :packing_id, :packing_label, :hsn_code, :batch_id, :batch_no, "
    ":expiry_date, :mrp, :quantity, :free_quantity, :base_quantity, :free_base_quantity, :rate, :discount_pct, "
    ":scheme_id, :gross, :discount, :taxable, :cgst_rate, :sgst_rate, :igst_rate, :cess_rate, :cgst, :sgst, :igst, "
    ":cess, :tax, :line_total, :unit_cost, :cost, 1)";

// Just the columns needed to decide whether a change may go ahead, without loading the whole
// invoice.
constexpr db::Sql kHeaderForChange = "SELECT status, version, warehouse_id FROM sales_invoices WHERE id = :id";

// The selected i.* is read by column name in invoice_json, so renaming a column breaks that
// function at run time, not at compile time. The alias keeps the warehouse code apart from the
// invoice's own columns.
constexpr db::Sql kInvoice =
    "SELECT i.*, w.code AS warehouse_code FROM sales_invoices i JOIN warehouses w ON w.id = i.warehouse_id "
    "WHERE i.id = :id";

constexpr db::Sql kInvoiceLines =
    "SELECT * FROM sales_invoice_lines WHERE invoice_id = :id ORDER BY line_no";

// The amount comes from the allocation, not the receipt: a receipt of 1000.00 split 700.00 and
// 300.00 over two invoices shows 700.00 on one and 300.00 on the other. Receipts in any status but
// POSTED are left out.
constexpr db::Sql kInvoicePayments =
    "SELECT r.id, r.document_no, r.mode, r.reference_no, r.receipt_date, a.amount_paise FROM receipt_allocations a "
    "JOIN receipts r ON r.id = a.receipt_id WHERE a.sales_invoice_id = :id AND r.status = 'POSTED' "
    "ORDER BY r.receipt_date, r.document_no";

// Copies the customer's details into the invoice, so that a stored invoice is answered from its
// own columns and not from the customer's current record. Returns only what comes from the request
// and the bill; callers add id, now and, where their statement names them, user_id or version.
// Amounts are turned into whole paise, so 118.50 is stored as 11850.
db::Params header_params(const SalesRequest& request, const PricedBill& bill) {
  const pricing::PricedInvoice& inv = bill.invoice;
  // The priced bill decides this, not the request. An empty customer must not be dereferenced,
  // which is why each customer field below sits behind this test.
  const bool walk_in = !bill.customer.has_value();
  // The default name applies only when the request gives none; an empty string that was given is
  // kept as it is.
  std::string name = walk_in ? request.customer_name.value_or(std::string(kCashCustomer)) : bill.customer->name;
  std::optional<std::string> phone = walk_in ? request.customer_phone : bill.customer->phone;
  // A walk-in sale stores null for the tax number, licence and address fields, but takes its state
  // and state code from the branch, so those two columns are filled from the branch when there is
  // no customer to supply them.
  return {{"invoice_type", invoice_type_name(request.invoice_type)},
          {"branch_id", bill.branch.id},
          {"warehouse_id", bill.warehouse_id},
          {"customer_id", walk_in ? std::nullopt : std::optional<std::string>(bill.customer->id)},
          {"customer_name", name},
          {"customer_phone", phone},
          {"customer_gstin", walk_in ? std::nullopt : bill.customer->gstin},
          {"customer_dl_no", walk_in ? std::nullopt : bill.customer->drug_licence_no},
          {"customer_address", walk_in ? std::nullopt : bill.customer->address},
          {"customer_address_line1", walk_in ? std::nullopt : bill.customer->address_line1},
          {"customer_address_line2", walk_in ? std::nullopt : bill.customer->address_line2},
          {"customer_city", walk_in ? std::nullopt : bill.customer->city},
          {"customer_pincode", walk_in ? std::nullopt : bill.customer->pincode},
          {"customer_state", walk_in ? bill.branch.state : bill.customer->state},
          {"customer_state_code", walk_in ? bill.branch.state_code : bill.customer->state_code},
          {"is_interstate", inv.is_interstate},
          {"prices_include_tax", inv.prices_include_tax},
          {"invoice_date", request.invoice_date},
          {"due_date", inv.due_date},
          {"notes", request.notes},
          {"whatsapp_preference", request.whatsapp_preference},
          {"gross", units_at(inv.gross_amount, 2)},
          {"discount", units_at(inv.discount_amount, 2)},
          {"taxable", units_at(inv.taxable_amount, 2)},
          {"cgst", units_at(inv.cgst_amount, 2)},
          {"sgst", units_at(inv.sgst_amount, 2)},
          {"igst", units_at(inv.igst_amount, 2)},
          {"cess", units_at(inv.cess_amount, 2)},
          {"round_off", units_at(inv.round_off, 2)},
          {"total", units_at(inv.total_amount, 2)},
          {"cost", units_at(inv.cost_amount, 2)},
          {"prescriber_name", request.prescriber_name},
          {"prescriber_reg_no", request.prescriber_reg_no}};
}

// Writes one row per priced line and stops at the first failure, leaving the rows already written
// to the caller's rollback. The invoice must have no lines beforehand, since numbering restarts at
// 1; both rewriting paths therefore delete first. A bill without lines succeeds and writes
// nothing.
http::Status insert_lines(db::Executor& tx, const std::string& invoice_id, const pricing::PricedInvoice& invoice) {
  for (std::size_t i = 0; i < invoice.lines.size(); ++i) {
    const pricing::PricedLine& l = invoice.lines[i];
    // line_no is the position in the priced bill, counted from 1, while request_index is carried
    // over from the priced line, so the two need not agree. Reading back by line_no restores the
    // priced order.
    auto inserted = tx.execute(kInsertLine, {{"id", db::new_id()},
                                             {"invoice_id", invoice_id},
                                             {"line_no", static_cast<std::int64_t>(i + 1)},
                                             {"request_index", static_cast<std::int64_t>(l.request_index)},
                                             {"product_id", l.product_id},
                                             {"product_name", l.product_name},
                                             {"packing_id", l.packing_id},
                                             {"packing_label", l.packing_label},
                                             {"hsn_code", l.hsn_code},
                                             {"batch_id", l.batch_id},
                                             {"batch_no", l.batch_no},
                                             {"expiry_date", l.expiry_date},
                                             {"mrp", units_at(l.mrp, 4)},
                                             {"quantity", units_at(l.quantity, 3)},
                                             {"free_quantity", units_at(l.free_quantity, 3)},
                                             {"base_quantity", units_at(l.base_quantity, 3)},
                                             {"free_base_quantity", units_at(l.free_base_quantity, 3)},
                                             {"rate", units_at(l.rate, 4)},
                                             {"discount_pct", units_at(l.discount_pct, 3)},
                                             {"scheme_id", l.scheme_id},
                                             {"gross", units_at(l.gross_amount, 2)},
                                             {"discount", units_at(l.discount_amount, 2)},
                                             {"taxable", units_at(l.taxable_amount, 2)},
                                             {"cgst_rate", units_at(l.cgst_rate, 3)},
                                             {"sgst_rate", units_at(l.sgst_rate, 3)},
                                             {"igst_rate", units_at(l.igst_rate, 3)},
                                             {"cess_rate", units_at(l.cess_rate, 3)},
                                             {"cgst", units_at(l.cgst_amount, 2)},
                                             {"sgst", units_at(l.sgst_amount, 2)},
                                             {"igst", units_at(l.igst_amount, 2)},
                                             {"cess", units_at(l.cess_amount, 2)},
                                             {"tax", units_at(l.tax_amount, 2)},
                                             {"line_total", units_at(l.line_total, 2)},
                                             {"unit_cost", units_at(l.unit_cost, 4)},
                                             {"cost", units_at(l.cost_amount, 2)}});
    if (!inserted) return inserted.error();
  }
  return http::ok_status();
}

// Reverses the scaling of insert_lines, and must use the same number of decimals for each column:
// a quantity stored as 2500 at three places reads 2.500, and a rate stored as 123450 at four reads
// 12.3450. Unit cost and line cost are stored but not answered.
Json line_json(const db::Row& row) {
  const std::int64_t tax = row.int64("tax_paise");
  return {{"id", row.text("id")},
          {"productId", row.text("product_id")},
          {"productName", row.text("product_name")},
          {"packingId", row.text("packing_id")},
          {"packingLabel", row.text("packing_label")},
          {"hsnCode", row.text("hsn_code")},
          {"batchId", row.text("batch_id")},
          {"batchNo", row.text("batch_no")},
          {"expiryDate", row.text("expiry_date")},
          {"mrp", at_scale(row.int64("mrp"), 4)},
          {"quantity", at_scale(row.int64("quantity_thousandths"), 3)},
          {"freeQuantity", at_scale(row.int64("free_quantity_thousandths"), 3)},
          {"baseQuantity", at_scale(row.int64("base_quantity_thousandths"), 3)},
          {"freeBaseQuantity", at_scale(row.int64("free_base_quantity_thousandths"), 3)},
          {"returnedBaseQuantity", at_scale(row.int64("returned_base_quantity_thousandths"), 3)},
          {"rate", at_scale(row.int64("rate"), 4)},
          {"discountPct", at_scale(row.int64("discount_thousandths"), 3)},
          {"schemeId", column_or_null(row, "scheme_id")},
          {"grossAmount", paise_text(row.int64("gross_paise"))},
          {"discountAmount", paise_text(row.int64("discount_paise"))},
          {"taxableAmount", paise_text(row.int64("taxable_paise"))},
          {"cgstRate", at_scale(row.int64("cgst_rate_thousandths"), 3)},
          {"sgstRate", at_scale(row.int64("sgst_rate_thousandths"), 3)},
          {"igstRate", at_scale(row.int64("igst_rate_thousandths"), 3)},
          {"cessRate", at_scale(row.int64("cess_rate_thousandths"), 3)},
          {"cgstAmount", paise_text(row.int64("cgst_paise"))},
          {"sgstAmount", paise_text(row.int64("sgst_paise"))},
          {"igstAmount", paise_text(row.int64("igst_paise"))},
          {"cessAmount", paise_text(row.int64("cess_paise"))},
          {"taxAmount", paise_text(tax)},
          {"lineTotal", paise_text(row.int64("line_total_paise"))}};
}

}  // namespace

// Written straight to text (a bill of many lines costs less so than as a Json tree), members in
// the byte order of their names, as every other answer's.
std::string preview_json(const SalesRequest& request, const PricedBill& bill) {
  const pricing::PricedInvoice& inv = bill.invoice;
  // Points into the bill, so it holds only while the bill does; null stands for a walk-in sale.
  const CustomerInfo* customer = bill.customer ? &*bill.customer : nullptr;
  const std::optional<std::string> none;
  // The written return type makes this hand back a reference; a deduced one would copy the string
  // on each call. That reference may be to `none`, which must therefore be declared outside the
  // lambda and outlive its calls.
  auto of_customer = [&](const std::optional<std::string> CustomerInfo::*member) -> const std::optional<std::string>& {
    return customer != nullptr ? customer->*member : none;
  };
  auto unpaid = subtract(inv.total_amount, request.payments_total);
  // Falls back to zero when the subtraction yields no value or the payments exceed the total: a
  // bill of 500.00 with 600.00 offered shows 0.00, not -100.00.
  const Decimal outstanding = unpaid && !unpaid->is_negative() ? *unpaid : Decimal::of_units(0, 2);
  // A limit of 0 means the customer has no limit: there is no remaining credit to show.
  const bool limited = inv.credit && !inv.credit->limit.is_zero() && !inv.credit->limit.is_negative();

  // The figure grows with the bill: ten lines give 2048 + 11000 = 13048.
  http::JsonWriter out(2048 + 1100 * inv.lines.size());
  // Nothing is stored yet, so paid and credited are fixed at zero, even though the outstanding
  // figure further down already takes off the payments named in the request.
  out.begin_object()
      .field("amountCredited", "0.00")
      .field("amountPaid", "0.00")
      .null_field("cancelReason")
      .field("cessAmount", text_of(inv.cess_amount, 2))
      .field("cgstAmount", text_of(inv.cgst_amount, 2));
  // Both members are left out, not set to null, when there is no limit. They have to be written at
  // this point because the members follow byte order, and "creditAvailable" and "creditLimit" sort
  // before "customerAddress".
  if (limited) {
    out.field("creditAvailable", text_of(inv.credit->available, 2)).field("creditLimit", text_of(inv.credit->limit, 2));
  }
  out.field("customerAddress", of_customer(&CustomerInfo::address));
  // Depends only on credit figures being present, so a customer without a limit still shows a
  // balance.
  if (inv.credit) out.field("customerBalance", text_of(inv.credit->balance, 2));
  out.field("customerDlNo", of_customer(&CustomerInfo::drug_licence_no))
      .field("customerGstin", of_customer(&CustomerInfo::gstin));
  if (customer != nullptr) {
    out.field("customerId", customer->id).field("customerName", customer->name).field("customerPhone", customer->phone);
  } else {
    // Uses the same fallback name as header_params, so the preview and the saved invoice name a
    // walk-in customer alike.
    out.null_field("customerId")
        .field("customerName", request.customer_name.value_or(std::string(kCashCustomer)))
        .field("customerPhone", request.customer_phone);
  }
  // The branch's state stands in for a walk-in customer's, as it does in the stored header.
  out.field("customerState", customer != nullptr ? customer->state : bill.branch.state)
      .field("customerStateCode", customer != nullptr ? customer->state_code : bill.branch.state_code)
      .field("discountAmount", text_of(inv.discount_amount, 2))
      .null_field("documentNo")
      .field("dueDate", inv.due_date)
      .field("grossAmount", text_of(inv.gross_amount, 2))
      .null_field("id")
      .field("igstAmount", text_of(inv.igst_amount, 2))
      .field("invoiceDate", request.invoice_date)
      .field("invoiceType", invoice_type_name(request.invoice_type))
      .field("isInterstate", inv.is_interstate)
      .key("items")
      .begin_array();
  // Lines keep the order of the priced bill. A new member must go in at its byte-order place,
  // where capitals sort before small letters: "taxAmount" comes before "taxableAmount" because 'A'
  // precedes 'a'. Scales match line_json, so the same line reads the same before and after saving.
  for (const pricing::PricedLine& l : inv.lines) {
    out.begin_object()
        .field("baseQuantity", text_of(l.base_quantity, 3))
        .field("batchId", l.batch_id)
        .field("batchNo", l.batch_no)
        .field("cessAmount", text_of(l.cess_amount, 2))
        .field("cessRate", text_of(l.cess_rate, 3))
        .field("cgstAmount", text_of(l.cgst_amount, 2))
        .field("cgstRate", text_of(l.cgst_rate, 3))
        .field("discountAmount", text_of(l.discount_amount, 2))
        .field("discountPct", text_of(l.discount_pct, 3))
        .field("expiryDate", l.expiry_date)
        .field("freeBaseQuantity", text_of(l.free_base_quantity, 3))
        .field("freeQuantity", text_of(l.free_quantity, 3))
        .field("grossAmount", text_of(l.gross_amount, 2))
        .field("hsnCode", l.hsn_code)
        .field("igstAmount", text_of(l.igst_amount, 2))
        .field("igstRate", text_of(l.igst_rate, 3))
        .field("lineTotal", text_of(l.line_total, 2))
        .field("mrp", text_of(l.mrp, 4))
        .field("packingId", l.packing_id)
        .field("packingLabel", l.packing_label)
        .field("productId", l.product_id)
        .field("productName", l.product_name)
        .field("quantity", text_of(l.quantity, 3))
        .field("rate", text_of(l.rate, 4))
        .field("schemeId", l.scheme_id)
        .field("sgstAmount", text_of(l.sgst_amount, 2))
        .field("sgstRate", text_of(l.sgst_rate, 3))
        .field("taxAmount", text_of(l.tax_amount, 2))
        .field("taxableAmount", text_of(l.taxable_amount, 2))
        .end_object();
  }
  // Payments and returns are present but empty, and version is null, because these belong to a
  // stored invoice. Clients can thus read a preview with much the same code as a saved one.
  out.end_array()
      .field("notes", request.notes)
      .field("outstanding", text_of(outstanding, 2))
      .field("paymentStatus", "UNPAID")
      .key("payments")
      .begin_array()
      .end_array()
      .field("prescriberName", request.prescriber_name)
      .field("prescriberRegNo", request.prescriber_reg_no)
      .field("pricesIncludeTax", inv.prices_include_tax)
      .key("returns")
      .begin_array()
      .end_array()
      .field("roundOff", text_of(inv.round_off, 2))
      .null_field("sellerSnapshot")
      .field("sgstAmount", text_of(inv.sgst_amount, 2))
      .field("status", "DRAFT")
      .field("taxableAmount", text_of(inv.taxable_amount, 2))
      .field("totalAmount", text_of(inv.total_amount, 2))
      .null_field("version")
      .field("warehouseCode", bill.warehouse_code)
      .field("warehouseId", bill.warehouse_id)
      .field("whatsappPreference", request.whatsapp_preference)
      .end_object();
  // Moves the finished text out, so the writer must not be used after this.
  return std::move(out).take();
}

namespace {

// Posts the draft just written from `bill`. When another posting took stock the bill was priced
// on (PostgreSQL), the bill is priced again under the batch locks the posting now holds and the
// draft written again, so that it posts against the stock it read and a shortfall it reports is
// real.
http::Status post_written_draft(db::Transaction& tx, const std::string& id, const SalesRequest& request,
                                const PricedBill& bill, const http::Principal& user) {
  // Three outcomes: an error leaves the function at once, true means posted, and false means the
  // stock had moved and the bill needs new prices. Only the last goes on to the steps below.
  CVL_TRY(posted, post_draft(tx, id, request, bill, user));
  if (posted) return http::ok_status();
  // Has to come after the first attempt, since that is what takes the batch locks. Pricing before
  // it would read stock that another posting could still change.
  CVL_TRY(repriced, price_bill(tx, request, user));
  // No version is passed, because this transaction wrote the row itself just before and has
  // nothing to compare. The version still rises again: a new invoice goes from 1 to 2, and an edit
  // that began at 3 goes to 4 and then 5.
  db::Params params = {{"id", id}, {"now", db::now_text()}};
  const db::Params header = header_params(request, repriced);
  params.insert(params.end(), header.begin(), header.end());
  CVL_CHECK(tx.execute(kRewriteDraft, params));
  // The new prices may draw on other batches or give a different number of lines, so the old ones
  // are removed before the new set is numbered from 1.
  CVL_CHECK(tx.execute(kDeleteLines, {{"id", id}}));
  CVL_CHECK(insert_lines(tx, id, repriced.invoice));
  // Posts with the new bill; passing the first one would post figures that no longer match the
  // rows just written. There is no third attempt.
  CVL_TRY(again, post_draft(tx, id, request, repriced, user));
  if (again) return http::ok_status();
  // A batch made after the locks were taken, and sold from meanwhile: the whole request again.
  ApiError error = ApiError::conflict("The stock of this bill changed while it was posted. Try again.");
  error.may_pass_on_fresh_reads = true;
  return error;
}

}  // namespace

// The bill must have been priced from this same request, since the header mixes values from both.
// When posting fails the error is returned with the draft already written, so the caller has to
// roll back if no draft is to remain.
http::Result<std::string> create_invoice(db::Transaction& tx, const SalesRequest& request, const PricedBill& bill,
                                         const http::Principal& user) {
  const std::string id = db::new_id();
  // These values are added here and not in header_params because they vary by statement; the
  // insert needs the user, the updates do not.
  db::Params params = {{"id", id}, {"user_id", user.user_id}, {"now", db::now_text()}};
  const db::Params header = header_params(request, bill);
  params.insert(params.end(), header.begin(), header.end());
  CVL_CHECK(tx.execute(kInsertInvoice, params));
  CVL_CHECK(insert_lines(tx, id, bill.invoice));
  // Without this flag the invoice stays a draft and its id is returned all the same.
  if (request.post) CVL_CHECK(post_written_draft(tx, id, request, bill, user));
  return id;
}

// Reads what a caller needs before changing an invoice and passes no judgement on status or
// version. An unknown id is answered as not found before access is looked at.
http::Result<StoredHeader> stored_header(db::Executor& tx, const std::string& id, const http::Principal& user) {
  CVL_TRY(row, tx.query_optional(kHeaderForChange, {{"id", id}}));
  if (!row) return ApiError::not_found("No such sales invoice");
  StoredHeader header{.status = row->text("status"),
                      .version = row->int64("version"),
                      .warehouse_id = row->text("warehouse_id")};
  // Tests the warehouse saved on the invoice, which may differ from the one a change request
  // names.
  CVL_CHECK(stock::allowed_warehouse(tx, user.user_id, header.warehouse_id));
  return header;
}

// The request must carry a version: it is dereferenced without a test, and doing that to an empty
// optional is undefined behaviour. The header goes first because its guarded update decides
// whether the lines may be touched at all.
http::Status update_draft(db::Transaction& tx, const std::string& id, const SalesRequest& request, const PricedBill& bill,
                          const http::Principal& user) {
  db::Params params = {{"id", id}, {"version", *request.version}, {"now", db::now_text()}};
  const db::Params header = header_params(request, bill);
  params.insert(params.end(), header.begin(), header.end());
  CVL_TRY(updated, tx.execute(kUpdateDraft, params));
  // Zero rows covers a changed version, an invoice that is no longer a draft, and an id that does
  // not exist; all three get the same answer. Returning here keeps the existing lines from being
  // deleted on behalf of an outdated edit.
  if (updated == 0) return ApiError::stale_version();
  CVL_CHECK(tx.execute(kDeleteLines, {{"id", id}}));
  CVL_CHECK(insert_lines(tx, id, bill.invoice));
  // Posting comes last, once the header and lines in the database both reflect this bill.
  if (request.post) CVL_CHECK(post_written_draft(tx, id, request, bill, user));
  return http::ok_status();
}

// Gathers the header, lines, payments and returns with separate queries, so a consistent answer
// relies on the transaction the caller runs it in.
http::Result<Json> invoice_json(db::Executor& tx, const std::string& id, const http::Principal& user) {
  CVL_TRY(row, tx.query_optional(kInvoice, {{"id", id}}));
  if (!row) return ApiError::not_found("No such sales invoice");
  const db::Row& h = *row;
  // Checked before lines, payments and returns are read, so a refused user costs no further
  // queries and gets none of their data.
  CVL_CHECK(stock::allowed_warehouse(tx, user.user_id, h.text("warehouse_id")));
  CVL_TRY(lines, tx.query(kInvoiceLines, {{"id", id}}));
  CVL_TRY(payments, tx.query(kInvoicePayments, {{"id", id}}));
  CVL_TRY(returns, invoice_returns_json(tx, id));

  const std::string status = h.text("status");
  const std::int64_t total = h.int64("total_paise");
  const std::int64_t paid = h.int64("amount_paid_paise");
  const std::int64_t credited = h.int64("amount_credited_paise");
  // Only a posted invoice owes anything; a draft, or an invoice in another status, answers 0. The
  // floor matters when credits come on top of payments: total 100000, paid 60000 and credited
  // 50000 give -10000 paise, shown as 0.00.
  const std::int64_t outstanding = status == "POSTED" ? std::max<std::int64_t>(0, total - paid - credited) : 0;

  Json items = Json::array();
  for (const db::Row& line : lines) items.push_back(line_json(line));
  Json paid_rows = Json::array();
  for (const db::Row& p : payments) {
    paid_rows.push_back({{"receiptId", p.text("id")},
                         {"receiptNo", p.text("document_no")},
                         {"mode", p.text("mode")},
                         {"referenceNo", column_or_null(p, "reference_no")},
                         {"receiptDate", p.text("receipt_date")},
                         {"amount", paise_text(p.int64("amount_paise"))}});
  }
  // Null means that no snapshot was stored. Parsing runs with exceptions off, so unreadable text
  // comes back as a discarded value and is replaced by an empty object; one bad snapshot then does
  // not stop the whole invoice from being answered.
  Json snapshot = nullptr;
  if (auto text = h.optional_text("seller_snapshot")) {
    snapshot = Json::parse(*text, nullptr, false);
    if (snapshot.is_discarded()) snapshot = Json::object();
  }
  // Flags are stored as integers, and anything other than 1 reads as false. The separate address
  // lines, city and pincode are stored but not part of this answer, nor is the invoice's cost. The
  // arrays and the snapshot are moved in, so they must not be used afterwards.
  return Json{{"id", h.text("id")},
              {"documentNo", column_or_null(h, "document_no")},
              {"invoiceType", h.text("invoice_type")},
              {"status", status},
              {"paymentStatus", h.text("payment_status")},
              {"branchId", h.text("branch_id")},
              {"warehouseId", h.text("warehouse_id")},
              {"warehouseCode", h.text("warehouse_code")},
              {"customerId", column_or_null(h, "customer_id")},
              {"customerName", h.text("customer_name")},
              {"customerPhone", column_or_null(h, "customer_phone")},
              {"customerGstin", column_or_null(h, "customer_gstin")},
              {"customerDlNo", column_or_null(h, "customer_dl_no")},
              {"customerAddress", column_or_null(h, "customer_address")},
              {"customerState", h.text("customer_state")},
              {"customerStateCode", h.text("customer_state_code")},
              {"isInterstate", h.int64("is_interstate") == 1},
              {"invoiceDate", h.text("invoice_date")},
              {"dueDate", column_or_null(h, "due_date")},
              {"notes", column_or_null(h, "notes")},
              {"prescriberName", column_or_null(h, "prescriber_name")},
              {"prescriberRegNo", column_or_null(h, "prescriber_reg_no")},
              {"whatsappPreference", h.text("whatsapp_preference")},
              {"version", h.int64("version")},
              {"grossAmount", paise_text(h.int64("gross_paise"))},
              {"discountAmount", paise_text(h.int64("discount_paise"))},
              {"taxableAmount", paise_text(h.int64("taxable_paise"))},
              {"cgstAmount", paise_text(h.int64("cgst_paise"))},
              {"sgstAmount", paise_text(h.int64("sgst_paise"))},
              {"igstAmount", paise_text(h.int64("igst_paise"))},
              {"cessAmount", paise_text(h.int64("cess_paise"))},
              {"roundOff", paise_text(h.int64("round_off_paise"))},
              {"totalAmount", paise_text(total)},
              {"pricesIncludeTax", h.int64("prices_include_tax") == 1},
              {"amountPaid", paise_text(paid)},
              {"amountCredited", paise_text(credited)},
              {"outstanding", paise_text(outstanding)},
              {"cancelReason", column_or_null(h, "cancel_reason")},
              {"sellerSnapshot", std::move(snapshot)},
              {"items", std::move(items)},
              {"payments", std::move(paid_rows)},
              {"returns", std::move(returns)}};
}

}  // namespace cvl::service::sales
