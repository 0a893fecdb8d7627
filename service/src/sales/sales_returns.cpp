/*
 * Records goods coming back against a posted sales invoice and gives stored returns as JSON.
 * read_sales_return_request checks the body alone; create_sales_return then checks it against the
 * invoice, takes a slice of each line's figures, raises the returned quantities, restocks what can
 * be sold again, posts the vouchers, settles the invoice and stores the return. It writes as it
 * goes and can still fail late, so run it in one transaction that is rolled back on error. The
 * JSON functions read what was stored and do not price anything again.
 */
#include "sales/sales_returns.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "books/number_series.hpp"
#include "books/posting.hpp"
#include "domain/money.hpp"
#include "domain/tax/document_totals.hpp"
#include "sales/receipts.hpp"
#include "tenancy/body_fields.hpp"
#include "http/figures.hpp"
#include "stock/stock_ledger.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::sales {

namespace {

using namespace http::figures;  // NOLINT(google-build-using-namespace)
using http::ApiError;
using tenancy::blank;
using tenancy::member;
using tenancy::optional_text;
using http::FieldErrors;

// The error text is built from this constant, so changing it here is enough.
constexpr std::size_t kMaxItems = 500;
constexpr domain::DecimalRule kQuantity{.scale = 3, .integer_digits = 9};

constexpr db::Sql kInvoice =
    "SELECT id, status, document_no, branch_id, warehouse_id, customer_id, customer_name, total_paise, "
    "amount_paid_paise, amount_credited_paise FROM sales_invoices WHERE id = :id";

// issued counts paid and free goods together: 10 sold with 2 free can bring back 12. The rows need
// no order, since they are looked up by id or scanned as a whole.
constexpr db::Sql kInvoiceLines =
    "SELECT id, product_id, product_name, batch_id, batch_no, expiry_date, base_quantity_thousandths + "
    "free_base_quantity_thousandths AS issued, returned_base_quantity_thousandths AS returned, taxable_paise, "
    "cgst_paise, sgst_paise, igst_paise, cess_paise, igst_rate_thousandths, cgst_rate_thousandths, "
    "sgst_rate_thousandths, cess_rate_thousandths, unit_cost, cost_paise FROM sales_invoice_lines "
    "WHERE invoice_id = :id";

// Guards against two returns of the same line at once. The update matches only while the returned
// quantity is still the one read earlier: with 4000 read and 6000 coming back it writes 10000, but
// if another return has made it 5000 no row changes and the caller reports a conflict. The last
// condition also keeps the result within what was issued.
constexpr db::Sql kTakeBack =
    "UPDATE sales_invoice_lines SET returned_base_quantity_thousandths = :after, version = version + 1 WHERE id = "
    ":id AND returned_base_quantity_thousandths = :before AND :after <= base_quantity_thousandths + "
    "free_base_quantity_thousandths";

// There is no column for the rounding; sales_return_json works it out from the total. voucher_id
// holds the credit note's voucher, while a separate refund voucher is found only through its
// source_id.
constexpr db::Sql kInsertReturn =
    "INSERT INTO sales_returns (id, document_no, credit_note_no, return_date, branch_id, warehouse_id, "
    "sales_invoice_id, invoice_no, customer_id, customer_name, reason, taxable_paise, cgst_paise, sgst_paise, "
    "igst_paise, cess_paise, total_paise, restocked_cost_paise, applied_paise, refund_paise, refund_mode, "
    "voucher_id, created_by, created_at, updated_at, version) VALUES (:id, :document_no, :credit_note_no, "
    ":return_date, :branch_id, :warehouse_id, :invoice_id, :invoice_no, :customer_id, :customer_name, :reason, "
    ":taxable, :cgst, :sgst, :igst, :cess, :total, :cost, :applied, :refund, :refund_mode, :voucher_id, :user_id, "
    ":now, :now, 1)";

constexpr db::Sql kInsertLine =
    "INSERT INTO sales_return_lines (id, sales_return_id, line_no, sales_invoice_line_id, product_id, product_name, "
    "batch_id, batch_no, base_quantity_thousandths, resaleable, restocked, inspection_note, taxable_paise, "
    "cgst_paise, sgst_paise, igst_paise, cess_paise, tax_paise, unit_cost, cost_paise, version) VALUES (:id, "
    ":return_id, :line_no, :invoice_line_id, :product_id, :product_name, :batch_id, :batch_no, :quantity, "
    ":resaleable, :restocked, :note, :taxable, :cgst, :sgst, :igst, :cess, :tax, :unit_cost, :cost, 1)";

// Adds the four stored tax heads into one figure, as the JSON shows a single tax amount.
constexpr db::Sql kReturn =
    "SELECT id, document_no, credit_note_no, return_date, sales_invoice_id, invoice_no, customer_id, customer_name, "
    "reason, taxable_paise, cgst_paise + sgst_paise + igst_paise + cess_paise AS tax_paise, total_paise, "
    "applied_paise, refund_paise, refund_mode, warehouse_id, version FROM sales_returns WHERE id = :id";

constexpr db::Sql kReturnLines =
    "SELECT id, sales_invoice_line_id, product_id, product_name, batch_id, batch_no, base_quantity_thousandths, "
    "resaleable, restocked, inspection_note, taxable_paise, tax_paise FROM sales_return_lines "
    "WHERE sales_return_id = :id ORDER BY line_no";

// SUM over no rows is null, so COALESCE makes the first return read as 0. It must run before the
// new return is inserted, or that return would count among the earlier ones.
constexpr db::Sql kEarlierCredit =
    "SELECT CAST(COALESCE(SUM(total_paise), 0) AS BIGINT) FROM sales_returns WHERE sales_invoice_id = :id";

// Returns made on the same day are put in order of creation, then by document number.
constexpr db::Sql kInvoiceReturns =
    "SELECT id, document_no, credit_note_no, return_date, total_paise, applied_paise, refund_paise, refund_mode "
    "FROM sales_returns WHERE sales_invoice_id = :id ORDER BY return_date, created_at, document_no";

Decimal paise_of(const db::Row& row, std::string_view column) { return domain::paise(row.int64(column)); }

// One accepted item joined to its invoice line. Both pointers are borrowed, item from the request
// and line from the loaded rows, so those must outlive the CreditLine and must not be reallocated.
struct CreditLine {
  const ReturnedItem* item = nullptr;
  const db::Row* line = nullptr;
  bool restocked = false;
  domain::tax::LineTax figures{};  // the returned slice of the invoice line
  // In paise. Stays 0 when the goods do not go back into stock, so their cost remains in cost of
  // goods sold.
  std::int64_t cost = 0;
};

// What this return takes of each line: a slice of the line's figures in proportion to the base
// quantity (issued includes free goods), taken after the earlier returns so that all the slices
// of a line add up to it exactly; the cost only when the goods go back into stock.
http::Status slice_lines(std::vector<CreditLine>& credits) {
  // Needs restocked to be set already, because that decides whether the cost is kept.
  for (CreditLine& credit : credits) {
    const db::Row& l = *credit.line;
    const Decimal issued = domain::thousandths(l.int64("issued"));
    const Decimal before = domain::thousandths(l.int64("returned"));
    const Decimal quantity = domain::thousandths(credit.item->base_thousandths);
    // The slice starts where the earlier returns ended. With 10 issued, 4 already back and 3
    // coming now, it covers 4 to 7 of 10, so a taxable value of 1000.00 gives 300.00.
    const auto figures = domain::tax::slice_of(stored_line_tax(l), before, quantity, issued);
    const auto cost = domain::slice_of(paise_of(l, "cost_paise"), before, quantity, issued);
    if (!figures || !cost) return ApiError::internal("a returned line's figures are out of range");
    credit.figures = *figures;
    if (credit.restocked) credit.cost = units_at(*cost, 2);
  }
  return http::ok_status();
}

// Modes other than CASH, such as UPI or CHEQUE, share the one BANK account.
std::string cash_or_bank(const std::string& mode) { return mode == "CASH" ? "CASH" : "BANK"; }

// True when this return takes back what is left of every line, so the invoice is then wholly returned.
bool returns_the_rest(const db::Rows& lines, const std::vector<CreditLine>& credits) {
  // A line left out of this return counts as 0 now, so it must already be fully returned. If A has
  // 4 of 10 back and B has 5 of 5, returning 6 of A gives true and returning 5 of A gives false.
  // The rows must hold the quantities read before kTakeBack ran; freshly read ones would count
  // this return twice.
  std::map<std::string, std::int64_t, std::less<>> taken;
  for (const CreditLine& credit : credits) taken[credit.line->text("id")] += credit.item->base_thousandths;
  return std::all_of(lines.begin(), lines.end(), [&taken](const db::Row& line) {
    const auto found = taken.find(line.text("id"));
    const std::int64_t now = found == taken.end() ? 0 : found->second;
    return line.int64("returned") + now == line.int64("issued");
  });
}


}  // namespace

// Checks only what the body can show by itself and collects the errors of all items before
// refusing. Whether the lines exist and how much may come back is left to create_sales_return.
http::Result<SalesReturnRequest> read_sales_return_request(const http::Json& body) {
  FieldErrors errors;
  SalesReturnRequest out;
  // An absent text becomes empty and is then reported as required, unless reading it has already
  // left an error under the same key.
  out.invoice_id = optional_text(member(body, "salesInvoiceId"), "salesInvoiceId", 64, errors).value_or("");
  if (out.invoice_id.empty() && !errors.contains("salesInvoiceId")) errors.emplace("salesInvoiceId", "Required");
  out.reason = optional_text(member(body, "reason"), "reason", 500, errors).value_or("");
  if (out.reason.empty() && !errors.contains("reason")) errors.emplace("reason", "Required");
  // Optional at this point, because only the invoice tells whether the buyer is a walk-in, for
  // whom a mode is compulsory.
  out.refund_mode = optional_text(member(body, "refundMode"), "refundMode", 20, errors);
  if (out.refund_mode && !is_payment_mode(*out.refund_mode)) {
    errors.emplace("refundMode", "Choose CASH, UPI, CARD, BANK or CHEQUE");
  }
  const http::Json* items = member(body, "items");
  if (items == nullptr || items->is_null() || (items->is_array() && items->empty())) {
    errors.emplace("items", "Return at least one item");
  } else if (!items->is_array()) {
    errors.emplace("items", "Must be a list");
  } else if (items->size() > kMaxItems) {
    errors.emplace("items", "At most " + std::to_string(kMaxItems) + " items");
  } else {
    // Each invoice line may appear once per return. create_sales_return compares each item with
    // the same loaded quantity, so two items of 6 on a line of 10 would each pass that check, and
    // the second update would then fail as a false conflict.
    std::set<std::string, std::less<>> seen;
    for (std::size_t i = 0; i < items->size(); ++i) {
      const std::string key = "items[" + std::to_string(i) + "]";
      const http::Json& item = (*items)[i];
      ReturnedItem row;
      row.invoice_line_id =
          optional_text(member(item, "salesInvoiceItemId"), key + ".salesInvoiceItemId", 64, errors).value_or("");
      if (row.invoice_line_id.empty()) {
        errors.emplace(key + ".salesInvoiceItemId", "Required");
      } else if (!seen.insert(row.invoice_line_id).second) {
        errors.emplace(key + ".salesInvoiceItemId", "This line is returned twice");
      }
      const http::Json* quantity = member(item, "baseQuantity");
      if (blank(quantity)) {
        errors.emplace(key + ".baseQuantity", "Required");
      } else if (const auto parsed = domain::decimal_from_json(*quantity, kQuantity); !parsed) {
        errors.emplace(key + ".baseQuantity", parsed.error == domain::DecimalError::TooManyDecimals
                                                  ? "Up to 3 decimals"
                                                  : "Enter a number");
      } else {
        // Held as whole thousandths, so 2.5 becomes 2500. Zero and negative quantities are refused
        // on the next line.
        row.base_thousandths = units_at(*parsed.value, 3);
        if (row.base_thousandths <= 0) errors.emplace(key + ".baseQuantity", "Must be above 0");
      }
      const http::Json* resaleable = member(item, "resaleable");
      if (resaleable != nullptr && !resaleable->is_null() && !resaleable->is_boolean()) {
        errors.emplace(key + ".resaleable", "Must be true or false");
      } else {
        // A missing or null flag means not resaleable, so goods return to stock only when the
        // caller says so outright.
        row.resaleable = resaleable != nullptr && resaleable->is_boolean() && resaleable->get<bool>();
      }
      row.inspection_note = optional_text(member(item, "inspectionNote"), key + ".inspectionNote", 500, errors);
      out.items.push_back(std::move(row));
    }
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return out;
}

// Returns the id of the new return. The checks come first and write nothing; from the document
// numbers onwards each step relies on them having passed. The date is used for the numbers, the
// stock movements and the vouchers alike, and also decides whether a batch has expired.
http::Result<std::string> create_sales_return(db::Executor& tx, const SalesReturnRequest& request,
                                              const std::string& date, const http::Principal& user) {
  CVL_TRY(found, tx.query_optional(kInvoice, {{"id", request.invoice_id}}));
  if (!found) return ApiError::validation({{"salesInvoiceId", "No such sales invoice"}});
  const db::Row& invoice = *found;
  // The warehouse is known only from the invoice, so access is checked right after loading it and
  // before its status is told to the caller.
  CVL_CHECK(stock::allowed_warehouse(tx, user.user_id, invoice.text("warehouse_id"), "salesInvoiceId"));
  if (invoice.text("status") != "POSTED") {
    return ApiError::conflict("Only a posted invoice takes a return; this invoice is " + invoice.text("status") + ".");
  }
  const auto customer_id = invoice.optional_text("customer_id");
  // A walk-in has no debtor account to credit, so the money has to be paid out. The credit note
  // below reads refund_mode without testing it for such buyers and depends on this check.
  if (!customer_id && !request.refund_mode) {
    return ApiError::validation({{"refundMode", "Walk-in returns are refunded: choose a refund mode"}},
                                "Walk-in returns are refunded: choose a refund mode.");
  }

  CVL_TRY(rows, tx.query(kInvoiceLines, {{"id", request.invoice_id}}));
  // The map points into rows, which therefore has to stay unchanged until the function ends.
  std::map<std::string, const db::Row*, std::less<>> lines;
  for (const db::Row& row : rows) lines.emplace(row.text("id"), &row);

  FieldErrors errors;
  std::vector<CreditLine> credits;
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    const ReturnedItem& item = request.items[i];
    const std::string key = "items[" + std::to_string(i) + "]";
    auto line = lines.find(item.invoice_line_id);
    if (line == lines.end()) {
      errors.emplace(key + ".salesInvoiceItemId", "Not a line of this invoice");
      continue;
    }
    const db::Row& l = *line->second;
    // In thousandths, free goods included. Returning exactly what is left is allowed; only more
    // than that is refused.
    const std::int64_t returnable = l.int64("issued") - l.int64("returned");
    if (item.base_thousandths > returnable) {
      // The floor of 0 keeps a negative figure out of the message.
      errors.emplace(key + ".baseQuantity", "At most " + at_scale(std::max<std::int64_t>(0, returnable), 3) +
                                                " of " + l.text("product_name") + " (batch " + l.text("batch_no") +
                                                ") can be returned");
      continue;
    }
    // Goods go back on the shelf only if marked resaleable and not expired. A batch expiring on
    // the return date still qualifies, one that expired the day before does not. The dates are
    // compared as text, which relies on both being written year first.
    credits.push_back({.item = &item, .line = &l, .restocked = item.resaleable && l.text("expiry_date") >= date});
  }
  if (!errors.empty()) {
    return ApiError::validation(std::move(errors), "Some quantities are more than can be returned, or lines are unknown.");
  }

  const std::string branch_id = invoice.text("branch_id");
  const std::string invoice_no = invoice.text("document_no");
  // Two numbers are drawn: document_no names the return and its stock movements, credit_note_no
  // the vouchers. Drawing them after the checks means that a request refused above uses none.
  CVL_TRY(document_no, books::next_document_number(tx, branch_id, "SRN", date));
  CVL_TRY(credit_note_no, books::next_document_number(tx, branch_id, "CRN", date));
  // Made now because the stock movements and vouchers refer to the return before its own row is
  // inserted.
  const std::string id = db::new_id();

  // Has to come before the sums and the stock movements, as both read the figures and costs it
  // fills in.
  CVL_CHECK(slice_lines(credits));
  domain::tax::DocumentSums sums;
  std::int64_t cost = 0;
  for (const CreditLine& credit : credits) {
    // Uses the rates stored on the invoice line, so a tax rate changed since the sale does not
    // alter the credit.
    sums.add(stored_rates(*credit.line), credit.figures);
    cost += credit.cost;
  }
  const std::optional<domain::tax::DocumentTotals> note_totals = sums.totals();
  if (!note_totals) return ApiError::internal("the credit note's totals are out of range");
  const std::int64_t taxable = units_at(note_totals->heads.taxable, 2);
  const std::int64_t cgst = units_at(note_totals->heads.cgst, 2);
  const std::int64_t sgst = units_at(note_totals->heads.sgst, 2);
  const std::int64_t igst = units_at(note_totals->heads.igst, 2);
  const std::int64_t cess = units_at(note_totals->heads.cess, 2);
  const std::int64_t lines_total = units_at(note_totals->lines_total, 2);

  // Claims the quantity on each invoice line before moving its stock, so a return that lost the
  // race stops before that line's goods are added.
  for (const CreditLine& credit : credits) {
    const db::Row& l = *credit.line;
    const std::int64_t before = l.int64("returned");
    const std::int64_t quantity = credit.item->base_thousandths;
    CVL_TRY(taken, tx.execute(kTakeBack, {{"after", before + quantity}, {"id", l.text("id")}, {"before", before}}));
    if (taken == 0) return ApiError::conflict("This invoice was returned against meanwhile. Reload it and try again.");
    // Damaged or expired goods are credited to the buyer but make no stock movement. For the rest,
    // the movement value is the same credit.cost that is summed for the voucher, which keeps the
    // stock value and the STOCK account in step.
    if (credit.restocked) {
      CVL_CHECK(stock::apply_movement(tx, {.movement_type = std::string(stock::kSalesReturn),
                                           .product_id = l.text("product_id"),
                                           .batch_id = l.text("batch_id"),
                                           .warehouse_id = invoice.text("warehouse_id"),
                                           .quantity = Decimal::of_units(quantity, 3),
                                           .unit_cost = Decimal::of_units(l.int64("unit_cost"), 4),
                                           .value = Decimal::of_units(credit.cost, 2),  // what the sale took out
                                           .movement_date = date,
                                           .source_type = "SALES_RETURN",
                                           .source_id = id,
                                           .reference_no = document_no,
                                           .created_by = user.user_id}));
    }
  }
  // Read before this return is stored, so it holds only the credits given earlier on the invoice.
  CVL_TRY(earlier, tx.query_int64(kEarlierCredit, {{"id", request.invoice_id}}));
  const std::int64_t total = domain::tax::take_back_total_paise(*note_totals, returns_the_rest(rows, credits),
                                               invoice.int64("total_paise"), earlier);
  // What rounding added to the exact sum of the lines, in paise: lines of 23560 with a total of
  // 23600 give 40, and with a total of 23500 they give -60.
  const std::int64_t round_off = total - lines_total;

  // The part of the invoice still unpaid, never below 0. With a total of 1000, 700 paid and 100
  // credited, 200 is due.
  const std::int64_t due = std::max<std::int64_t>(
      0, invoice.int64("total_paise") - invoice.int64("amount_paid_paise") - invoice.int64("amount_credited_paise"));
  // Only a customer's credit is set against the invoice, and only up to what is due: a return of
  // 300 against 200 due applies 200.
  const std::int64_t applied = customer_id ? std::min(total, due) : 0;
  // A walk-in is refunded in full. A customer gets the excess, 100 in that example, only if a
  // refund mode was chosen; otherwise the refund is 0 and the 100 stays as credit on the account.
  const std::int64_t refund = !customer_id ? total : request.refund_mode ? total - applied : 0;
  const std::string customer_name = invoice.text("customer_name");

  std::optional<std::string> voucher_id;
  // A return with no money and no restocked cost, such as unsaleable goods that were sold at no
  // charge, posts no voucher and leaves voucher_id null. A cost alone is enough to need one.
  if (total != 0 || round_off != 0 || cost > 0) {
    // Reverses the sale. Each line takes its debit first and its credit second: taxable value,
    // taxes and rounding are debited and together equal the total credited below. For example,
    // 20000 taxable, 3560 tax and 40 rounding match a credit of 23600.
    books::VoucherDraft note{.voucher_type = "CREDIT_NOTE",
                             .voucher_date = date,
                             .branch_id = branch_id,
                             .source_type = "SALES_RETURN",
                             .source_id = id,
                             .source_no = credit_note_no,
                             .narration = "Credit note " + credit_note_no + " (return " + document_no + ") to " +
                                          customer_name + " against " + invoice_no,
                             .created_by = user.user_id,
                             .lines = {books::system_line("SALES_RETURNS", taxable, 0), books::system_line("OUTPUT_CGST", cgst, 0),
                                       books::system_line("OUTPUT_SGST", sgst, 0), books::system_line("OUTPUT_IGST", igst, 0),
                                       books::system_line("OUTPUT_CESS", cess, 0),
                                       books::system_line("ROUND_OFF", round_off, 0)}};  // a negative one is a credit
    // The customer is credited with the whole total, not just the applied part; a refund is taken
    // off again by the payout voucher.
    if (customer_id) {
      note.lines.push_back(books::party_line("DEBTORS", 0, total, books::kCustomerParty, *customer_id));
    } else {
      // For a walk-in the money leaves in this same voucher, so no separate payout follows.
      note.lines.push_back(books::system_line(cash_or_bank(*request.refund_mode), 0, total));
    }
    // Brings the cost of the restocked goods back from COGS into STOCK. Both lines are 0 when
    // nothing was restocked.
    note.lines.push_back(books::system_line("STOCK", cost, 0));
    note.lines.push_back(books::system_line("COGS", 0, cost));
    CVL_TRY(voucher, books::post_voucher(tx, note));
    voucher_id = voucher.id;
  }
  // Debits the customer for the cash handed back, so a credit of 300 with a refund of 100 leaves
  // 200 on the account, the amount applied. A customer's refund is above 0 only when a mode was
  // given, so reading refund_mode here cannot fail.
  if (customer_id && refund > 0) {
    books::VoucherDraft payout{.voucher_type = "PAYMENT",
                               .voucher_date = date,
                               .branch_id = branch_id,
                               .source_type = "SALES_RETURN",
                               .source_id = id,
                               .source_no = credit_note_no,
                               .narration = "Refund on credit note " + credit_note_no + " to " + customer_name,
                               .created_by = user.user_id,
                               .lines = {books::party_line("DEBTORS", refund, 0, books::kCustomerParty, *customer_id),
                                         books::system_line(cash_or_bank(*request.refund_mode), 0, refund)}};
    CVL_CHECK(books::post_voucher(tx, payout));
  }
  // Passes on the full credit, refunded part included, and does so for walk-ins too. The invoice
  // was read before this step, so the due amount above does not include this return.
  if (total > 0) CVL_CHECK(settle_invoice(tx, request.invoice_id, 0, total));

  const std::string now = db::now_text();
  // Comes after the postings because the row stores the voucher id. The refund mode is kept only
  // if money was paid out; a mode sent with a return that the amount due absorbed entirely is
  // stored as null.
  auto inserted = tx.execute(kInsertReturn, {{"id", id},
                                             {"document_no", document_no},
                                             {"credit_note_no", credit_note_no},
                                             {"return_date", date},
                                             {"branch_id", branch_id},
                                             {"warehouse_id", invoice.text("warehouse_id")},
                                             {"invoice_id", request.invoice_id},
                                             {"invoice_no", invoice_no},
                                             {"customer_id", customer_id},
                                             {"customer_name", customer_name},
                                             {"reason", request.reason},
                                             {"taxable", taxable},
                                             {"cgst", cgst},
                                             {"sgst", sgst},
                                             {"igst", igst},
                                             {"cess", cess},
                                             {"total", total},
                                             {"cost", cost},
                                             {"applied", applied},
                                             {"refund", refund},
                                             {"refund_mode", refund > 0 ? request.refund_mode : std::nullopt},
                                             {"voucher_id", voucher_id},
                                             {"user_id", user.user_id},
                                             {"now", now}});
  if (!inserted) return inserted.error();
  // Numbers start at 1 and follow the order of the request, which kReturnLines uses to list them
  // again.
  std::int64_t line_no = 0;
  for (const CreditLine& credit : credits) {
    const db::Row& l = *credit.line;
    // resaleable records what the caller said and restocked what was done; they differ when a
    // resaleable item had expired.
    auto line = tx.execute(kInsertLine, {{"id", db::new_id()},
                                         {"return_id", id},
                                         {"line_no", ++line_no},
                                         {"invoice_line_id", l.text("id")},
                                         {"product_id", l.text("product_id")},
                                         {"product_name", l.text("product_name")},
                                         {"batch_id", l.text("batch_id")},
                                         {"batch_no", l.text("batch_no")},
                                         {"quantity", credit.item->base_thousandths},
                                         {"resaleable", credit.item->resaleable},
                                         {"restocked", credit.restocked},
                                         {"note", credit.item->inspection_note},
                                         {"taxable", units_at(credit.figures.taxable, 2)},
                                         {"cgst", units_at(credit.figures.cgst, 2)},
                                         {"sgst", units_at(credit.figures.sgst, 2)},
                                         {"igst", units_at(credit.figures.igst, 2)},
                                         {"cess", units_at(credit.figures.cess, 2)},
                                         {"tax", units_at(credit.figures.tax, 2)},
                                         {"unit_cost", l.int64("unit_cost")},
                                         {"cost", credit.cost}});
    if (!line) return line.error();
  }
  return id;
}

// Builds the reply from the stored row and its lines, so later changes to the invoice do not alter
// it. An unknown id gives a not found error.
http::Result<http::Json> sales_return_json(db::Executor& tx, const std::string& id) {
  CVL_TRY(row, tx.query_optional(kReturn, {{"id", id}}));
  if (!row) return ApiError::not_found("No such sales return");
  CVL_TRY(lines, tx.query(kReturnLines, {{"id", id}}));
  const db::Row& r = *row;
  http::Json items = http::Json::array();
  // Quantities are turned from thousandths back into decimal text, and the flags, stored as
  // numbers, are true only for 1.
  for (const db::Row& l : lines) {
    items.push_back({{"id", l.text("id")},
                     {"salesInvoiceItemId", l.text("sales_invoice_line_id")},
                     {"productId", l.text("product_id")},
                     {"productName", l.text("product_name")},
                     {"batchId", l.text("batch_id")},
                     {"batchNo", l.text("batch_no")},
                     {"baseQuantity", at_scale(l.int64("base_quantity_thousandths"), 3)},
                     {"resaleable", l.int64("resaleable") == 1},
                     {"restocked", l.int64("restocked") == 1},
                     {"inspectionNote", column_or_null(l, "inspection_note")},
                     {"taxableAmount", paise_text(l.int64("taxable_paise"))},
                     {"taxAmount", paise_text(l.int64("tax_paise"))}});
  }
  // roundOff is worked out as total less taxable less tax: 23600 - 20000 - 3560 gives 40 paise.
  // customerId is null for a walk-in, and refundMode when nothing was refunded.
  return http::Json{{"id", r.text("id")},
                    {"documentNo", r.text("document_no")},
                    {"creditNoteNo", r.text("credit_note_no")},
                    {"returnDate", r.text("return_date")},
                    {"salesInvoiceId", r.text("sales_invoice_id")},
                    {"invoiceNo", r.text("invoice_no")},
                    {"customerId", column_or_null(r, "customer_id")},
                    {"customerName", r.text("customer_name")},
                    {"reason", r.text("reason")},
                    {"taxableAmount", paise_text(r.int64("taxable_paise"))},
                    {"taxAmount", paise_text(r.int64("tax_paise"))},
                    {"roundOff", paise_text(r.int64("total_paise") - r.int64("taxable_paise") - r.int64("tax_paise"))},
                    {"totalAmount", paise_text(r.int64("total_paise"))},
                    {"appliedToInvoice", paise_text(r.int64("applied_paise"))},
                    {"refundAmount", paise_text(r.int64("refund_paise"))},
                    {"refundMode", column_or_null(r, "refund_mode")},
                    {"version", r.int64("version")},
                    {"items", std::move(items)}};
}

// Lists the returns of one invoice by their headings and amounts, without their lines. The invoice
// itself is not looked up, so an unknown id gives an empty list, just like an invoice with no
// returns.
http::Result<http::Json> invoice_returns_json(db::Executor& tx, const std::string& invoice_id) {
  CVL_TRY(rows, tx.query(kInvoiceReturns, {{"id", invoice_id}}));
  http::Json out = http::Json::array();
  for (const db::Row& r : rows) {
    out.push_back({{"id", r.text("id")},
                   {"documentNo", r.text("document_no")},
                   {"creditNoteNo", r.text("credit_note_no")},
                   {"returnDate", r.text("return_date")},
                   {"totalAmount", paise_text(r.int64("total_paise"))},
                   {"appliedToInvoice", paise_text(r.int64("applied_paise"))},
                   {"refundAmount", paise_text(r.int64("refund_paise"))},
                   {"refundMode", column_or_null(r, "refund_mode")}});
  }
  return out;
}

}  // namespace cvl::service::sales
