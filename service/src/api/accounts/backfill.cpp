/*
 * Posts the vouchers that stored documents still lack, from sales invoices to stock adjustments.
 * Each Kind joins a select that finds such documents, a function that turns a row into voucher
 * drafts, and an update that writes the voucher's id back on the document. backfill goes through
 * the kinds in one write transaction and commits once at the end, so an error on one document
 * means none are committed. Documents whose voucher exists under their source type and id are not
 * selected, which is what makes a repeated run possible.
 */
#include "api/accounts/backfill.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "api/tenant_routes.hpp"
#include "books/posting.hpp"

namespace cvl::service::api {

namespace {

using http::Json;
using http::Result;

// Takes a string literal, joined into the SQL at compile time, and expects the document table
// under the alias d. The type must equal the source type the matching draft function passes to
// draft_of; otherwise a document already posted would be selected again.
#define CVL_LACKS_VOUCHER(type) \
  " AND NOT EXISTS (SELECT 1 FROM vouchers v WHERE v.source_type = '" type "' AND v.source_id = d.id)"

// Cancelled invoices are included, since their voucher is posted and then reversed. An invoice
// with total 0 still counts when it has a cost, because stock and cost of goods move. cash_paise
// is the part settled by CASH receipts, and cancelled_on the first ten characters of cancelled_at.
constexpr db::Sql kSalesInvoices =
    "SELECT d.id, d.document_no, d.invoice_date AS day, d.branch_id, d.customer_id, d.customer_name, d.status, "
    "d.taxable_paise, d.cgst_paise, d.sgst_paise, d.igst_paise, d.cess_paise, d.round_off_paise, d.total_paise, "
    "d.cost_paise, substr(d.cancelled_at, 1, 10) AS cancelled_on, CAST(COALESCE((SELECT SUM(a.amount_paise) FROM receipt_allocations a JOIN receipts r ON "
    "r.id = a.receipt_id WHERE a.sales_invoice_id = d.id AND r.mode = 'CASH'), 0) AS BIGINT) AS cash_paise "
    "FROM sales_invoices d WHERE d.status IN ('POSTED', 'CANCELLED') AND (d.total_paise <> 0 OR d.cost_paise <> 0)"
    CVL_LACKS_VOUCHER("SALES_INVOICE") " ORDER BY d.invoice_date, d.created_at";

// Receipts without a customer stay out: the voucher of a walk-in invoice already debits cash or
// bank, and posting its receipt too would count the money twice.
constexpr db::Sql kReceipts =
    "SELECT d.id, d.document_no, d.receipt_date AS day, d.branch_id, d.customer_id, d.customer_name, d.mode, "
    "d.amount_paise, d.allocated_paise FROM receipts d WHERE d.customer_id IS NOT NULL" CVL_LACKS_VOUCHER("RECEIPT")
    " ORDER BY d.receipt_date, d.created_at";

// stock_paise comes from the stock movements of the invoice, not from its taxable amount, so the
// debit to stock equals what the movements recorded.
constexpr db::Sql kPurchaseInvoices =
    "SELECT d.id, d.document_no, d.supplier_invoice_date AS day, d.branch_id, d.supplier_id, d.supplier_invoice_no, "
    "s.name AS supplier_name, d.cgst_paise, d.sgst_paise, d.igst_paise, d.cess_paise, d.round_off_paise, "
    "d.total_paise, CAST(COALESCE((SELECT SUM(m.value_paise) FROM stock_movements m WHERE m.source_type = "
    "'PURCHASE_INVOICE' AND m.source_id = d.id), 0) AS BIGINT) AS stock_paise FROM purchase_invoices d "
    "JOIN suppliers s ON s.id = d.supplier_id WHERE d.status = 'POSTED' AND d.total_paise <> 0"
    CVL_LACKS_VOUCHER("PURCHASE_INVOICE") " ORDER BY d.supplier_invoice_date, d.created_at";

// The 1 = 1 gives the macro's leading AND a condition to follow.
constexpr db::Sql kSupplierPayments =
    "SELECT d.id, d.document_no, d.payment_date AS day, d.branch_id, d.supplier_id, d.supplier_name, d.mode, "
    "d.account_id, d.amount_paise, d.allocated_paise FROM supplier_payments d WHERE 1 = 1"
    CVL_LACKS_VOUCHER("SUPPLIER_PAYMENT") " ORDER BY d.payment_date, d.created_at";

// The credit note number takes the alias document_no because draft_of reads the voucher's source
// number from that column; the return's own number is kept as return_no for the narration.
constexpr db::Sql kSalesReturns =
    "SELECT d.id, d.credit_note_no AS document_no, d.document_no AS return_no, d.return_date AS day, d.branch_id, "
    "d.customer_id, d.customer_name, d.invoice_no, d.taxable_paise, d.cgst_paise, d.sgst_paise, d.igst_paise, "
    "d.cess_paise, d.total_paise, d.restocked_cost_paise, d.refund_paise, d.refund_mode FROM sales_returns d "
    "WHERE (d.total_paise <> 0 OR d.restocked_cost_paise <> 0)" CVL_LACKS_VOUCHER("SALES_RETURN")
    " ORDER BY d.return_date, d.created_at";

// The branch is that of the warehouse. One movement with a value is enough to select the
// adjustment, so movements of +500 and -500 qualify although value_paise is then 0.
constexpr db::Sql kStockAdjustments =
    "SELECT d.id, d.document_no, d.adjustment_date AS day, w.branch_id, d.adjustment_type, d.reason, "
    "CAST(COALESCE((SELECT SUM(m.value_paise) FROM stock_movements m WHERE m.source_type = 'STOCK_ADJUSTMENT' "
    "AND m.source_id = d.id), 0) AS BIGINT) AS value_paise FROM stock_adjustments d "
    "JOIN warehouses w ON w.id = d.warehouse_id WHERE EXISTS (SELECT 1 FROM stock_movements m WHERE "
    "m.source_type = 'STOCK_ADJUSTMENT' AND m.source_id = d.id AND m.value_paise <> 0)"
    CVL_LACKS_VOUCHER("STOCK_ADJUSTMENT") " ORDER BY d.adjustment_date, d.created_at";

#undef CVL_LACKS_VOUCHER

// Table names cannot be parameters: one link statement per document table.
constexpr db::Sql kLinkSalesInvoice = "UPDATE sales_invoices SET voucher_id = :voucher_id WHERE id = :id";
// The link statements must all use :voucher_id and :id, the two names backfill binds for whichever
// kind it is on.
constexpr db::Sql kLinkReceipt = "UPDATE receipts SET voucher_id = :voucher_id WHERE id = :id";
constexpr db::Sql kLinkPurchaseInvoice = "UPDATE purchase_invoices SET voucher_id = :voucher_id WHERE id = :id";
constexpr db::Sql kLinkSupplierPayment = "UPDATE supplier_payments SET voucher_id = :voucher_id WHERE id = :id";
constexpr db::Sql kLinkSalesReturn = "UPDATE sales_returns SET voucher_id = :voucher_id WHERE id = :id";
constexpr db::Sql kLinkStockAdjustment = "UPDATE stock_adjustments SET voucher_id = :voucher_id WHERE id = :id";

using books::party_line;
using books::system_line;

// Fills in the voucher's header and leaves the lines to the caller. It relies on each select
// giving id, day, branch_id and document_no under these names, whatever the table calls them; a
// NULL document_no leaves the voucher without a source number.
books::VoucherDraft draft_of(const db::Row& d, const char* type, const char* source, std::string narration,
                             const std::string& user_id) {
  books::VoucherDraft draft;
  draft.voucher_type = type;
  draft.voucher_date = d.text("day");
  draft.branch_id = d.text("branch_id");
  draft.source_type = source;
  draft.source_id = d.text("id");
  draft.source_no = d.optional_text("document_no");
  draft.narration = std::move(narration);
  draft.created_by = user_id;
  return draft;
}

using Drafts = std::vector<books::VoucherDraft>;

// Two balanced halves in one voucher. With taxable 100000, CGST 9000 and SGST 9000, DEBTORS is
// debited 118000 against the same sum in credits; a cost of 70000 is then debited to COGS and
// credited to STOCK.
Drafts sales_invoice(const db::Row& d, const std::string& user_id) {
  const std::string customer = d.text("customer_name");
  books::VoucherDraft draft =
      draft_of(d, "SALES", "SALES_INVOICE", "Sales invoice " + d.text("document_no") + " to " + customer, user_id);
  const std::int64_t total = d.int64("total_paise");
  if (!d.is_null("customer_id")) {
    draft.lines.push_back(party_line("DEBTORS", total, 0, books::kCustomerParty, d.text("customer_id")));
  } else {
    // A walk-in paid in full: cash as its cash receipts say, the rest into the bank.
    const std::int64_t cash = d.int64("cash_paise");
    // With a total of 1000 and 400 in cash receipts, CASH gets 400 and BANK the other 600.
    draft.lines.push_back(system_line("CASH", cash, 0));
    draft.lines.push_back(system_line("BANK", total - cash, 0));
  }
  draft.lines.push_back(system_line("SALES", 0, d.int64("taxable_paise")));
  draft.lines.push_back(system_line("OUTPUT_CGST", 0, d.int64("cgst_paise")));
  draft.lines.push_back(system_line("OUTPUT_SGST", 0, d.int64("sgst_paise")));
  draft.lines.push_back(system_line("OUTPUT_IGST", 0, d.int64("igst_paise")));
  draft.lines.push_back(system_line("OUTPUT_CESS", 0, d.int64("cess_paise")));
  draft.lines.push_back(system_line("ROUND_OFF", 0, d.int64("round_off_paise")));
  draft.lines.push_back(system_line("COGS", d.int64("cost_paise"), 0));
  draft.lines.push_back(system_line("STOCK", 0, d.int64("cost_paise")));
  return {draft};
}

// The money comes in whole, and the credit is split by what has been set against invoices: of 1000
// received with 700 allocated, DEBTORS gets 700 and CUSTOMER_ADVANCES 300. A mode other than CASH
// goes to BANK.
Drafts receipt(const db::Row& d, const std::string& user_id) {
  const std::string party = d.text("customer_id");
  const std::int64_t amount = d.int64("amount_paise");
  const std::int64_t allocated = d.int64("allocated_paise");
  books::VoucherDraft draft = draft_of(d, "RECEIPT", "RECEIPT",
                                       "Receipt " + d.text("document_no") + " from " +
                                           d.optional_text("customer_name").value_or(std::string()) + " (" +
                                           d.text("mode") + ")",
                                       user_id);
  draft.lines = {system_line(d.text("mode") == "CASH" ? "CASH" : "BANK", amount, 0),
                 party_line("DEBTORS", 0, allocated, books::kCustomerParty, party),
                 party_line("CUSTOMER_ADVANCES", 0, amount - allocated, books::kCustomerParty, party)};
  return {draft};
}

// Debits and credit agree when stock value, taxes and round-off add up to the total: 100000 + 9000
// + 9000 + 0 = 118000. The lines take these figures as stored and derive none of them from the
// others.
Drafts purchase_invoice(const db::Row& d, const std::string& user_id) {
  books::VoucherDraft draft =
      draft_of(d, "PURCHASE", "PURCHASE_INVOICE",
               "Purchase " + d.text("document_no") + " from " + d.text("supplier_name") + ", supplier bill " +
                   d.text("supplier_invoice_no"),
               user_id);
  draft.lines = {system_line("STOCK", d.int64("stock_paise"), 0),
                 system_line("INPUT_CGST", d.int64("cgst_paise"), 0),
                 system_line("INPUT_SGST", d.int64("sgst_paise"), 0),
                 system_line("INPUT_IGST", d.int64("igst_paise"), 0),
                 system_line("INPUT_CESS", d.int64("cess_paise"), 0),
                 system_line("ROUND_OFF", d.int64("round_off_paise"), 0),
                 party_line("CREDITORS", 0, d.int64("total_paise"), books::kSupplierParty, d.text("supplier_id"))};
  return {draft};
}

// The mirror of receipt: of 1000 paid with 700 allocated, CREDITORS is debited 700 and
// SUPPLIER_ADVANCES 300. The credit goes to the account named on the payment itself; the mode
// appears only in the narration.
Drafts supplier_payment(const db::Row& d, const std::string& user_id) {
  const std::string party = d.text("supplier_id");
  const std::int64_t amount = d.int64("amount_paise");
  const std::int64_t allocated = d.int64("allocated_paise");
  books::VoucherDraft draft = draft_of(d, "PAYMENT", "SUPPLIER_PAYMENT",
                                       "Payment " + d.text("document_no") + " to " + d.text("supplier_name") + " (" +
                                           d.text("mode") + ")",
                                       user_id);
  draft.lines = {party_line("CREDITORS", allocated, 0, books::kSupplierParty, party),
                 party_line("SUPPLIER_ADVANCES", amount - allocated, 0, books::kSupplierParty, party),
                 books::account_line(d.text("account_id"), 0, amount)};
  return {draft};
}

// A missing mode counts as BANK.
std::string cash_or_bank(const std::optional<std::string>& mode) { return mode && *mode == "CASH" ? "CASH" : "BANK"; }

// The credit note, and the refund paid out of it to a customer on account.
Drafts sales_return(const db::Row& d, const std::string& user_id) {
  const std::int64_t taxable = d.int64("taxable_paise");
  const std::int64_t cgst = d.int64("cgst_paise");
  const std::int64_t sgst = d.int64("sgst_paise");
  const std::int64_t igst = d.int64("igst_paise");
  const std::int64_t cess = d.int64("cess_paise");
  const std::int64_t total = d.int64("total_paise");
  const std::int64_t cost = d.int64("restocked_cost_paise");
  const std::string number = d.text("document_no");
  const auto customer = d.optional_text("customer_id");
  const auto mode = d.optional_text("refund_mode");
  books::VoucherDraft note = draft_of(d, "CREDIT_NOTE", "SALES_RETURN",
                                      "Credit note " + number + " (return " + d.text("return_no") + ") to " +
                                          d.text("customer_name") + " against " + d.text("invoice_no"),
                                      user_id);
  // The round-off is what remains of the total after taxable value and taxes, so these debits
  // always add up to the total. With total 11800, taxable 10003 and two taxes of 900 it is -3.
  note.lines = {system_line("SALES_RETURNS", taxable, 0), system_line("OUTPUT_CGST", cgst, 0),
                system_line("OUTPUT_SGST", sgst, 0),      system_line("OUTPUT_IGST", igst, 0),
                system_line("OUTPUT_CESS", cess, 0),
                system_line("ROUND_OFF", total - taxable - cgst - sgst - igst - cess, 0)};
  // A customer's account is credited with the whole note. A walk-in has no account, so the money
  // is credited as paid out at once.
  if (customer) {
    note.lines.push_back(party_line("DEBTORS", 0, total, books::kCustomerParty, *customer));
  } else {
    note.lines.push_back(system_line(cash_or_bank(mode), 0, total));
  }
  // Puts the goods back at their cost: the same amount on both sides, so the balance of the note
  // is not touched.
  note.lines.push_back(system_line("STOCK", cost, 0));
  note.lines.push_back(system_line("COGS", 0, cost));
  // The note must come first, because backfill links the document to its first voucher.
  Drafts drafts = {note};
  const std::int64_t refund = d.int64("refund_paise");
  // Only for a customer, since a walk-in's refund is already in the note. With a note of 5000 and
  // a refund of 2000, DEBTORS is credited 5000 and debited 2000, leaving 3000 in the customer's
  // favour. Both drafts carry the same source type and id.
  if (customer && refund > 0) {
    books::VoucherDraft payout = draft_of(d, "PAYMENT", "SALES_RETURN",
                                          "Refund on credit note " + number + " to " + d.text("customer_name"), user_id);
    payout.lines = {party_line("DEBTORS", refund, 0, books::kCustomerParty, *customer),
                    system_line(cash_or_bank(mode), 0, refund)};
    drafts.push_back(std::move(payout));
  }
  return drafts;
}

// A net gain debits stock, a net loss credits it, against capital for opening stock and the
// adjustment account otherwise.
Drafts stock_adjustment(const db::Row& d, const std::string& user_id) {
  const bool opening = d.text("adjustment_type") == "OPENING";
  books::VoucherDraft draft = draft_of(d, "STOCK", "STOCK_ADJUSTMENT",
                                       (opening ? "Opening stock: " : "Stock adjustment: ") + d.text("reason"), user_id);
  const std::int64_t value = d.int64("value_paise");
  // The value keeps its sign and there is no separate branch for a loss: -500 is passed as a debit
  // of -500 to STOCK and a credit of -500 to the other account, so the two sides stay equal.
  draft.lines = {system_line("STOCK", value, 0), system_line(opening ? "CAPITAL" : "STOCK_ADJUSTMENT", 0, value)};
  return {draft};
}

// One document type to backfill. The select must return each column the drafts function reads and,
// when reverses_cancelled is set, also status and cancelled_on.
struct Kind {
  db::Sql select;
  db::Sql link;
  std::function<Drafts(const db::Row&, const std::string&)> drafts;  // the first is the one the document keeps
  bool reverses_cancelled = false;  // a cancelled document's voucher is reversed at once
};

Result<http::Response> backfill(const http::Request&, TenantContext& context) {
  const std::string& user_id = context.user().user_id;
  // Only sales invoices set the last flag; theirs is the one select that picks up cancelled
  // documents.
  const Kind kinds[] = {{kSalesInvoices, kLinkSalesInvoice, sales_invoice, true},
                        {kReceipts, kLinkReceipt, receipt},
                        {kPurchaseInvoices, kLinkPurchaseInvoice, purchase_invoice},
                        {kSupplierPayments, kLinkSupplierPayment, supplier_payment},
                        {kSalesReturns, kLinkSalesReturn, sales_return},
                        {kStockAdjustments, kLinkStockAdjustment, stock_adjustment}};
  CVL_TRY(tx, context.db.begin(db::Access::ReadWrite));
  std::int64_t posted = 0;
  for (const Kind& kind : kinds) {
    CVL_TRY(rows, tx.query(kind.select));
    for (const db::Row& row : rows) {
      std::optional<books::PostedVoucher> first;
      // Each draft is posted, but only the first voucher is remembered for the link, so a refund
      // payout is found through its source id and not through the document.
      for (const books::VoucherDraft& draft : kind.drafts(row, user_id)) {
        CVL_TRY(voucher, books::post_voucher(tx, draft));
        if (!first) first = voucher;
      }
      // A kind that yields no drafts is neither linked nor counted, and `first` is not read while
      // empty.
      if (!first) continue;
      const books::PostedVoucher& voucher = *first;
      CVL_CHECK(tx.execute(kind.link, {{"voucher_id", voucher.id}, {"id", row.text("id")}}));
      // Counts documents, not vouchers: a return with a refund posts two vouchers and adds one,
      // and the reversal of a cancelled invoice adds nothing.
      ++posted;
      if (kind.reverses_cancelled && row.text("status") == "CANCELLED") {
        // The reversal is dated to the day of cancellation, or to the invoice's own day when none
        // is recorded. It comes after post_voucher because it needs the id of the voucher it
        // reverses.
        const std::string day = row.optional_text("cancelled_on").value_or(row.text("day"));
        CVL_CHECK(books::post_reversal(tx, voucher.id, day, "Invoice cancelled", user_id));
      }
    }
  }
  // The single commit for all kinds; the log note and the answer follow it, so they report only
  // what was saved.
  CVL_CHECK(tx.commit());
  context.log_note = "backfill " + std::to_string(posted);
  return http::Response::json(200, Json{{"posted", posted}});
}

}  // namespace

// The handler reads nothing from the request: there is no choice of period, branch or document
// type, and a call works through whatever the six selects return.
void add_backfill_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  routes.add({http::Method::Post, "/accounting/backfill", http::Access::all_of({"ACCOUNTING_POST"}), backfill});
}

}  // namespace cvl::service::api
