/*
 * Turns a saved purchase draft into a posted bill, or cancels the draft. Posting prices the stored
 * lines again, makes the checks on bill total and supplier number, takes the document numbers,
 * then walks the lines once to settle batch, stock and ordered quantity. The stock values gathered
 * on that walk become the stock debit of the voucher, and the voucher's id goes into the last
 * update, which flips the status. That update also checks the draft's version, so a save that
 * slipped in between ends the run as a conflict. An error after the first write counts on the
 * caller rolling the transaction back.
 */
#include "purchases/purchase_posting.hpp"

#include "books/number_series.hpp"
#include "books/posting.hpp"
#include "db/ids.hpp"
#include "http/figures.hpp"
#include "purchases/order_receipts.hpp"
#include "purchases/purchase_figures.hpp"
#include "purchases/purchase_invoice_store.hpp"
#include "stock/stock_ledger.hpp"
#include "tenancy/body_fields.hpp"

namespace cvl::service::purchases {

namespace {

using namespace http::figures;  // NOLINT(google-build-using-namespace)
using domain::Decimal;
using http::ApiError;

// Only POSTED bills count, so two drafts may carry the same supplier number, and the second one to
// be posted is refused. Both sides go through lower(), so INV-7 and inv-7 are the same bill.
constexpr db::Sql kSameBill =
    "SELECT document_no FROM purchase_invoices WHERE supplier_id = :supplier_id AND lower(supplier_invoice_no) = "
    "lower(:supplier_invoice_no) AND status = 'POSTED' AND id <> :id";

constexpr db::Sql kSetBatch =
    "UPDATE purchase_invoice_lines SET batch_id = :batch_id WHERE invoice_id = :id AND line_no = :line_no";

// Matches no row when the draft was saved, posted or cancelled after it was read, so the affected
// row count has to be looked at.
constexpr db::Sql kMarkPosted =
    "UPDATE purchase_invoices SET status = 'POSTED', document_no = :document_no, grn_no = :grn_no, "
    "voucher_id = :voucher_id, posted_at = :now, posted_by = :user_id, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND status = 'DRAFT' AND version = :version";

// Checks the status but not the version: a cancel applies to whatever was last saved, as long as
// it is still a draft.
constexpr db::Sql kCancelDraft =
    "UPDATE purchase_invoices SET status = 'CANCELLED', updated_at = :now, version = version + 1 WHERE id = :id AND "
    "status = 'DRAFT'";

constexpr db::Sql kStatus = "SELECT status FROM purchase_invoices WHERE id = :id";

http::Status check_bill_total(const PurchaseInvoiceRequest& request, const PricedPurchase& priced) {
  if (!request.supplier_invoice_total) return http::ok_status();
  const std::int64_t given = units_at(*request.supplier_invoice_total, 2);
  const std::int64_t computed = units_at(priced.totals.grand_total, 2);
  const std::int64_t difference = given > computed ? given - computed : computed - given;
  if (difference <= kBillTotalTolerancePaise) return http::ok_status();
  const std::string detail = "The supplier bill total ₹" + paise_text(given) + " differs from the computed total ₹" +
                             paise_text(computed) + " by ₹" + paise_text(difference) +
                             "; check the lines against the bill.";
  return ApiError::validation({{"supplierInvoiceTotal", detail}}, detail);
}

// A line's batch refusal (another MRP or expiry on record) under the line's keys.
ApiError keyed_to_line(ApiError error, std::size_t index) {
  // Only validation errors name fields of a line; a conflict or an internal error goes back
  // unchanged. The fields are rebuilt in a new map because their keys change.
  if (error.code != http::ErrorCode::Validation) return error;
  http::FieldErrors keyed;
  for (auto& [field, message] : error.errors) keyed.emplace(tenancy::line_key("items", index, field), message);
  error.errors = std::move(keyed);
  return error;
}

}  // namespace

http::Status post_purchase_invoice(db::Executor& tx, const std::string& id, const std::string& user_id) {
  CVL_TRY(draft, stored_draft(tx, id));
  if (draft.status != "DRAFT") return ApiError::conflict("This purchase invoice is " + draft.status + " already.");
  const PurchaseInvoiceRequest& request = draft.request;
  if (request.items.empty()) return ApiError::validation({{"items", "Add at least one product"}});
  CVL_TRY(priced, price_purchase(tx, request, user_id));
  CVL_CHECK(check_bill_total(request, priced));
  CVL_TRY(same, tx.query_optional(kSameBill, {{"supplier_id", request.supplier_id},
                                              {"supplier_invoice_no", request.supplier_invoice_no},
                                              {"id", id}}));
  if (same) {
    const std::string detail = "Supplier bill " + request.supplier_invoice_no + " of " + priced.supplier.name +
                               " is already recorded as " + same->text("document_no") + ".";
    return ApiError::validation({{"supplierInvoiceNo", detail}}, detail);
  }
  // The posted figures are those of this pricing: a rate or pack changed since the save is
  // written to the draft first (the usual case, nothing changed, writes nothing).
  std::int64_t version = draft.version;
  // The version must follow the extra save, since the final update compares it. A draft read at
  // version 3 and saved again here is expected at 4, and posting then leaves it at 5.
  if (!same_figures(draft, priced)) {
    CVL_CHECK(update_draft(tx, id, request, priced, version));
    ++version;
  }

  const std::string& bill_date = request.supplier_invoice_date;
  const std::string received_on = request.received_date.value_or(bill_date);
  // Numbers are taken after the total and duplicate checks, so those refusals never reach the
  // series. Each series goes by its own date, which can differ when goods arrive after the bill
  // was written.
  CVL_TRY(document_no, books::next_document_number(tx, priced.branch_id, "PUR", bill_date));
  CVL_TRY(grn_no, books::next_document_number(tx, priced.branch_id, "GRN", received_on));

  Decimal stock_value = Decimal::of_units(0, 2);
  // Priced lines and request items are paired by index, and the stored line number is that index
  // plus one. Pricing therefore has to keep the order and count of the items, or batches would be
  // set on the wrong lines.
  for (std::size_t i = 0; i < priced.lines.size(); ++i) {
    const PricedPurchaseLine& line = priced.lines[i];
    const PurchaseLineRequest& in = request.items[i];
    auto batch = stock::find_or_create_batch(tx, {.product_id = line.product_id,
                                                  .batch_no = in.batch_no,
                                                  .mfg_date = in.mfg_date,
                                                  .expiry_date = in.expiry_date,
                                                  .mrp = in.mrp,
                                                  .landed_cost = line.unit_cost});
    if (!batch) return keyed_to_line(ApiError(batch.error()), i);
    CVL_CHECK(tx.execute(kSetBatch, {{"batch_id", batch->id}, {"id", id}, {"line_no", static_cast<std::int64_t>(i + 1)}}));
    auto received = add(line.base_quantity, line.free_base_quantity);
    if (!received) return ApiError::internal("a received quantity out of range");
    // A line with nothing received still gets its batch, but no stock movement.
    if (!received->is_zero()) {
      auto moved = stock::apply_movement(tx, {.movement_type = std::string(stock::kPurchaseReceipt),
                                              .product_id = line.product_id,
                                              .batch_id = batch->id,
                                              .warehouse_id = request.warehouse_id,
                                              .quantity = *received,
                                              .unit_cost = line.unit_cost,
                                              .value = line.tax.taxable,
                                              .movement_date = received_on,
                                              .source_type = "PURCHASE_INVOICE",
                                              .source_id = id,
                                              .reference_no = document_no,
                                              .created_by = user_id});
      if (!moved) return keyed_to_line(ApiError(moved.error()), i);
      // Sums what the ledger says it booked rather than the taxable amounts, so that the voucher's
      // STOCK debit follows the stock ledger.
      stock_value = add(stock_value, *moved).value_or(stock_value);
    }
    // Free units go into stock but do not count against the order: with 10 bought and 2 free,
    // stock rises by 12 and the order line by 10.
    if (line.purchase_order_item_id) {
      CVL_CHECK(receive_on_order_line(tx, *line.purchase_order_item_id, line.base_quantity));
    }
  }
  // Runs once after the loop, so that the order's status is judged on the quantities of all its
  // lines.
  if (request.purchase_order_id) CVL_CHECK(refresh_order_status(tx, *request.purchase_order_id));

  const domain::tax::HeadTotals& heads = priced.totals.heads;
  const Decimal zero = Decimal::of_units(0, 2);
  std::optional<std::string> voucher_id;
  // A bill with no amount and no stock value has nothing to book, so it is posted with a null
  // voucher id.
  if (!priced.totals.grand_total.is_zero() || !stock_value.is_zero()) {
    // The single credit must equal the sum of the debits, so the round-off is the signed gap:
    // value and taxes of 1234.56 against a total of 1235.00 need 0.44, and 1234.44 against 1234.00
    // need -0.44.
    books::VoucherDraft voucher{.voucher_type = "PURCHASE",
                                .voucher_date = bill_date,
                                .branch_id = priced.branch_id,
                                .source_type = "PURCHASE_INVOICE",
                                .source_id = id,
                                .source_no = document_no,
                                .narration = "Purchase " + document_no + " from " + priced.supplier.name +
                                             ", supplier bill " + request.supplier_invoice_no,
                                .created_by = user_id,
                                .lines = {books::system_line("STOCK", stock_value, zero),
                                          books::system_line("INPUT_CGST", heads.cgst, zero),
                                          books::system_line("INPUT_SGST", heads.sgst, zero),
                                          books::system_line("INPUT_IGST", heads.igst, zero),
                                          books::system_line("INPUT_CESS", heads.cess, zero),
                                          books::system_line("ROUND_OFF", priced.totals.round_off, zero),  // signed
                                          books::party_line("CREDITORS", zero, priced.totals.grand_total,
                                                            books::kSupplierParty, priced.supplier.id)}};
    CVL_TRY(posted, books::post_voucher(tx, voucher));
    voucher_id = posted.id;
  }
  const std::string now = db::now_text();
  // Comes last because it stores the voucher's id along with both numbers.
  CVL_TRY(marked, tx.execute(kMarkPosted, {{"document_no", document_no},
                                           {"grn_no", grn_no},
                                           {"voucher_id", voucher_id},
                                           {"now", now},
                                           {"user_id", user_id},
                                           {"id", id},
                                           {"version", version}}));
  // Saved again by someone else since it was read: what was posted would not be what was saved.
  if (marked == 0) return ApiError::conflict("This purchase invoice was posted or changed meanwhile. Reload it.");
  return http::ok_status();
}

http::Status cancel_purchase_draft(db::Executor& tx, const std::string& id, const std::string&) {
  // The status is read first only to tell a missing invoice from one that is past draft. The
  // update below tests the status again, which catches a posting that happened between the two
  // statements.
  CVL_TRY(row, tx.query_optional(kStatus, {{"id", id}}));
  if (!row) return ApiError::not_found("No such purchase invoice");
  if (row->text("status") != "DRAFT") {
    return ApiError::conflict("Only a draft can be cancelled; a posted bill is corrected with a purchase return.");
  }
  CVL_TRY(cancelled, tx.execute(kCancelDraft, {{"now", db::now_text()}, {"id", id}}));
  if (cancelled == 0) return ApiError::conflict("This purchase invoice was posted meanwhile. Reload it.");
  return http::ok_status();
}

}  // namespace cvl::service::purchases
