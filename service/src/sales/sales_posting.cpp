/*
 * Turns a priced draft into a posted invoice and undoes that on cancellation. post_draft first
 * refuses bills that break the customer, licence, credit or payment rules, then holds the batches.
 * It issues stock line by line, takes the invoice number, books the sale and its receipts, and
 * marks the row posted last. The cost the stock ledger answers for each issue feeds the stored
 * lines, the header and the sale voucher, so the three agree. cancel_invoice deletes a draft, or
 * marks a posted invoice cancelled and then puts its stock back and reverses its voucher. Both
 * write in steps and return early on failure, so the caller must roll back the transaction on any
 * error.
 */
#include "sales/sales_posting.hpp"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "books/number_series.hpp"
#include "books/posting.hpp"
#include "sales/batched_reads.hpp"
#include "domain/calendar_date.hpp"
#include "messaging/whatsapp_queue.hpp"
#include "http/figures.hpp"
#include "stock/stock_ledger.hpp"
#include "stock/warehouse_access.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::sales {

namespace {

using namespace http::figures;  // NOLINT(google-build-using-namespace)
using http::ApiError;
namespace pricing = domain::sales;

// Measured with tenancy::text_length. The refusal text in cancel_invoice spells out the same
// number, so change both together.
constexpr std::size_t kMaxReason = 500;

// The status condition makes this a claim: if the invoice is no longer a draft, no row changes and
// post_draft answers a conflict. voucher_id may be null, for a bill with neither an amount nor a
// cost.
constexpr db::Sql kMarkPosted =
    "UPDATE sales_invoices SET status = 'POSTED', document_no = :document_no, payment_status = :payment_status, "
    "amount_paid_paise = :paid, seller_snapshot = :seller_snapshot, voucher_id = :voucher_id, posted_at = :now, "
    "posted_by = :user_id, updated_at = :now, version = version + 1 WHERE id = :id AND status = 'DRAFT'";

// Quantities of a line are in base units: the line keeps the base unit's UQC as it is now, since
// the product's units may change after the bill.
constexpr db::Sql kStampUnitCodes =
    "UPDATE sales_invoice_lines SET unit_code = COALESCE((SELECT u.uqc FROM products p JOIN unit_quantity_codes u "
    "ON u.unit_code = p.base_unit WHERE p.id = sales_invoice_lines.product_id), 'OTH') WHERE invoice_id = :id";

// There is no WHERE clause, so the table is expected to hold a single row. The column names are
// read again by seller_snapshot; a column added there must be selected here too.
constexpr db::Sql kCompany =
    "SELECT legal_name, trade_name, gstin, pan, drug_licence_no, drug_licence_no2, address_line1, address_line2, "
    "city, pincode, state, state_code, phone, email, bank_name, bank_account_no, bank_ifsc, bank_branch, "
    "invoice_terms, invoice_footer FROM company";

// Gives the values that seller_snapshot lays over the company's own.
constexpr db::Sql kBranch =
    "SELECT code, name, gstin, address_line1, address_line2, city, pincode, state, state_code, phone, email "
    "FROM branches WHERE id = :id";

// :amount fills both amount_paise and allocated_paise, because a receipt written here is for one
// invoice and is fully allocated to it from the start.
constexpr db::Sql kInsertReceipt =
    "INSERT INTO receipts (id, document_no, receipt_date, branch_id, customer_id, customer_name, mode, reference_no, "
    "amount_paise, allocated_paise, status, voucher_id, created_by, created_at, updated_at, version) VALUES (:id, "
    ":document_no, :receipt_date, :branch_id, :customer_id, :customer_name, :mode, :reference_no, :amount, :amount, "
    "'POSTED', :voucher_id, :user_id, :now, :now, 1)";

// Rows written here are counted by kCancelHeader, so an invoice that took a payment when it was
// posted is refused cancellation.
constexpr db::Sql kInsertAllocation =
    "INSERT INTO receipt_allocations (id, receipt_id, sales_invoice_id, amount_paise, created_at, version) VALUES "
    "(:id, :receipt_id, :invoice_id, :amount, :now, 1)";

// Gathers in one read what cancel_invoice needs to decide: the status, the money paid or credited,
// and how many allocations and returned lines point at the invoice.
constexpr db::Sql kCancelHeader =
    "SELECT status, voucher_id, document_no, warehouse_id, amount_paid_paise, amount_credited_paise, "
    "(SELECT COUNT(*) FROM receipt_allocations a WHERE a.sales_invoice_id = sales_invoices.id) AS allocations, "
    "(SELECT COUNT(*) FROM sales_invoice_lines l WHERE l.invoice_id = sales_invoices.id AND "
    "l.returned_base_quantity_thousandths > 0) AS returned_lines FROM sales_invoices WHERE id = :id";

// Repeats the status and amount conditions that cancel_invoice has already tested, so a payment or
// credit recorded between that read and this update leaves zero rows changed instead of a
// cancelled invoice with money on it.
constexpr db::Sql kMarkCancelled =
    "UPDATE sales_invoices SET status = 'CANCELLED', cancel_reason = :reason, cancelled_at = :now, "
    "cancelled_by = :user_id, updated_at = :now, version = version + 1 WHERE id = :id AND status = 'POSTED' AND "
    "amount_paid_paise = 0 AND amount_credited_paise = 0";

// Free goods left the shelf too, so issued is billed plus free quantity, in thousandths of a base
// unit. unit_cost and cost_paise are those booked at posting, after any correction by kLineCost.
constexpr db::Sql kIssuedLines =
    "SELECT product_id, batch_id, base_quantity_thousandths + free_base_quantity_thousandths AS issued, unit_cost, "
    "cost_paise, request_index FROM sales_invoice_lines WHERE invoice_id = :id ORDER BY line_no";

// The stock ledger values an issue at the batch's average when it posts; a line priced at another
// average (a receipt of the batch came in meanwhile, or the issue emptied the batch and took its
// last paise) keeps the cost that was booked.
constexpr db::Sql kLineCost =
    "UPDATE sales_invoice_lines SET unit_cost = :unit_cost, cost_paise = :cost WHERE invoice_id = :id AND "
    "line_no = :line_no";
// Run only when at least one line's booked cost differs from its priced cost; otherwise the total
// stored with the draft still holds.
constexpr db::Sql kInvoiceCost = "UPDATE sales_invoices SET cost_paise = :cost WHERE id = :id";

// The issues are written before the invoice takes its number (see post_draft).
constexpr db::Sql kNumberIssues =
    "UPDATE stock_movements SET reference_no = :document_no WHERE source_type = 'SALES_INVOICE' AND "
    "source_id = :id AND movement_type = 'SALES_ISSUE'";

// Runs before kDeleteDraft and does not look at the status. If the header then turns out not to be
// a draft, only a rollback brings the lines back.
constexpr db::Sql kDeleteLines = "DELETE FROM sales_invoice_lines WHERE invoice_id = :id";
// The status condition keeps a posted invoice from being deleted; zero rows tells cancel_invoice
// that the draft was posted meanwhile.
constexpr db::Sql kDeleteDraft = "DELETE FROM sales_invoices WHERE id = :id AND status = 'DRAFT'";

// Builds the seller details stored with the invoice, so later edits to the company or branch do
// not change a posted bill. Company values go in first and the branch's overwrite them. A failed
// read is reported through status, which is left untouched on success, so the caller must pass it
// in as ok.
Json seller_snapshot(db::Executor& tx, const std::string& branch_id, http::Status& status) {
  Json out = Json::object();
  auto company = tx.query_optional(kCompany);
  auto branch = tx.query_optional(kBranch, {{"id", branch_id}});
  if (!company || !branch) {
    // When both reads fail, the company's error is the one reported.
    status = !company ? company.error() : branch.error();
    return out;
  }
  // Pairs of the name in the snapshot and the column in kCompany.
  const std::pair<const char*, const char*> company_fields[] = {
      {"legalName", "legal_name"},        {"tradeName", "trade_name"},         {"gstin", "gstin"},
      {"pan", "pan"},                     {"drugLicenceNo", "drug_licence_no"}, {"drugLicenceNo2", "drug_licence_no2"},
      {"addressLine1", "address_line1"},  {"addressLine2", "address_line2"},   {"city", "city"},
      {"pincode", "pincode"},             {"state", "state"},                  {"stateCode", "state_code"},
      {"phone", "phone"},                 {"email", "email"},                  {"bankName", "bank_name"},
      {"bankAccountNo", "bank_account_no"}, {"bankIfsc", "bank_ifsc"},         {"bankBranch", "bank_branch"},
      {"invoiceTerms", "invoice_terms"},  {"invoiceFooter", "invoice_footer"}};
  // A missing company row is not an error: the snapshot then simply lacks these fields.
  if (*company) {
    for (const auto& [name, column] : company_fields) out[name] = column_or_null(**company, column);
  }
  if (*branch) {
    const db::Row& b = **branch;
    out["branchCode"] = b.text("code");
    out["branchName"] = b.text("name");
    // The issuing branch is the place of business: its registration and address, when it has
    // them, are what the buyer's copy must carry.
    if (b.optional_text("gstin")) out["gstin"] = b.text("gstin");
    // A first address line switches the whole address to the branch's, including columns the
    // branch leaves empty. A branch without a second line therefore does not inherit the company's
    // second line, which would mix two places in one address.
    if (b.optional_text("address_line1")) {
      for (const auto& [name, column] : {std::pair{"addressLine1", "address_line1"}, std::pair{"addressLine2", "address_line2"},
                                         std::pair{"city", "city"}, std::pair{"pincode", "pincode"}}) {
        out[name] = column_or_null(b, column);
      }
      out["state"] = b.text("state");
      out["stateCode"] = b.text("state_code");
    }
    // Phone and email are replaced one by one, whether or not the branch has its own address;
    // without a value the company's stays.
    if (b.optional_text("phone")) out["phone"] = b.text("phone");
    if (b.optional_text("email")) out["email"] = b.text("email");
  }
  return out;
}

// Applies the rules that a draft may break but a posted invoice may not, and answers the first one
// broken. It reads nothing from the database: the customer's state and credit position are those
// found when the bill was priced. Without a customer, only the payment rules apply.
http::Status check_postable(const SalesRequest& request, const PricedBill& bill) {
  const pricing::PricedInvoice& inv = bill.invoice;
  if (bill.customer) {
    const CustomerInfo& c = *bill.customer;
    if (c.status != "ACTIVE") {
      const std::string detail = "The customer " + c.name + " is " + (c.status == "BLOCKED" ? "blocked" : "inactive") +
                                 "; invoices cannot be posted to them.";
      return ApiError::validation({{"customerId", detail}}, detail);
    }
    // Dates are compared as text, which needs both in the same year-first form. The last day still
    // counts: a licence valid to 2025-03-31 allows a bill of that date and refuses one dated
    // 2025-04-01.
    if (c.drug_licence_valid_to && *c.drug_licence_valid_to < request.invoice_date) {
      const std::string detail = "The drug licence of " + c.name + " expired on " + *c.drug_licence_valid_to + ".";
      return ApiError::validation({{"customerId", detail}}, detail);
    }
    // The credit position is absent for a customer without a limit, and the check is then skipped.
    if (inv.credit && inv.credit->exceeded) {
      const std::string detail = "This bill would take " + c.name + "'s balance above the credit limit of " +
                                 text_of(inv.credit->limit, 2) + " (balance " + text_of(inv.credit->balance, 2) +
                                 ", available " + text_of(inv.credit->available, 2) + ", unpaid on this bill " +
                                 text_of(inv.credit->unpaid, 2) + ").";
      return ApiError::validation({{"customerId", detail}}, detail);
    }
  }
  // Paying the exact total is allowed. Refusing more keeps the receipts, which are allocated in
  // full to this invoice, from exceeding what it is worth.
  if (request.payments_total > inv.total_amount) {
    return ApiError::validation({{"payments", "More than the bill total"}},
                                "The payments (" + text_of(request.payments_total, 2) + ") are more than the bill total (" +
                                    text_of(inv.total_amount, 2) + ").");
  }
  // With the check above, a retail bill's payments must equal its total exactly. The walk-in
  // branch of post_draft depends on this: it debits the payments, not the total, and the voucher
  // would not balance otherwise.
  if (request.invoice_type == pricing::InvoiceType::Retail && request.payments_total < inv.total_amount) {
    return ApiError::validation({{"payments", "Walk-in customers pay the full amount"}},
                                "Walk-in customers pay the full amount: " + text_of(inv.total_amount, 2) + ".");
  }
  return http::ok_status();
}

// Decides between the two money accounts: CASH goes to the cash account, and every other mode goes
// to the bank.
bool is_cash(std::string_view mode) { return mode == "CASH"; }

// The batches of the bill's products in its warehouse: every batch the bill takes, or would take
// when priced again.
constexpr db::Sql kStockedBatches =
    "SELECT batch_id FROM stock_balances WHERE warehouse_id = :warehouse_id AND product_id IN " CVL_SLOTS;

// Row locks on those batches, in one order (by id, each group of ids after the one before), the
// lock the stock ledger takes first: postings of the same batches queue here instead of
// deadlocking. NO KEY UPDATE, as the ledger's own update: rows that only refer to a batch (lines
// of a draft) do not wait for it.
constexpr db::Sql kLockBatches = "SELECT id FROM batches WHERE id IN " CVL_SLOTS " ORDER BY id FOR NO KEY UPDATE";

// Read once the locks are held, so it sees what every posting before this one committed.
constexpr db::Sql kBatchesAvailable =
    "SELECT batch_id, on_hand_thousandths - reserved_thousandths AS available FROM stock_balances "
    "WHERE warehouse_id = :warehouse_id AND batch_id IN " CVL_SLOTS;

// What the bill takes of each batch, in thousandths of a base unit, by batch id.
std::map<std::string, std::int64_t> taken_by_batch(const pricing::PricedInvoice& invoice) {
  // Lines taking the same batch are added up, since each alone could fit while the sum does not. A
  // line of 10 with 1 free and another of 5 from one batch give 11000 + 5000 = 16000.
  std::map<std::string, std::int64_t> taken;
  for (const pricing::PricedLine& line : invoice.lines) {
    auto issued = add(line.base_quantity, line.free_base_quantity);
    if (!issued || issued->is_zero()) continue;
    taken[line.batch_id] += issued->rescaled(3).value_or(*issued).units();
  }
  return taken;
}

}  // namespace

// Locks the batches of the bill's products, then checks that they still cover the bill. True means
// the bill can go on as priced, false that some batch no longer holds enough, and an error that a
// query failed. The locks last until the transaction ends, also after a false answer.
http::Result<bool> hold_bill_batches(db::Transaction& tx, const PricedBill& bill) {
  if (tx.backend() != db::Backend::Postgres) return true;  // one SQLite writer at a time: nothing changed
  const std::map<std::string, std::int64_t> taken = taken_by_batch(bill.invoice);
  std::vector<std::string> products;
  for (const pricing::PricedLine& line : bill.invoice.lines) {
    // Each product is listed once, so a product on several lines does not bring its batches into
    // ids more than once.
    if (std::find(products.begin(), products.end(), line.product_id) == products.end()) products.push_back(line.product_id);
  }
  std::vector<std::string> ids;
  CVL_CHECK(for_each_row(tx, kStockedBatches, products, {{"warehouse_id", bill.warehouse_id}},
                         [&](const db::Row& row) { ids.push_back(row.text("batch_id")); }));
  // ORDER BY in kLockBatches orders only the ids of one statement. Sorting the whole list first
  // keeps the order across statements when the ids are split into groups.
  std::sort(ids.begin(), ids.end());
  // The rows themselves are not needed; the query is run for its locks.
  CVL_CHECK(for_each_row(tx, kLockBatches, ids, {}, [](const db::Row&) {}));
  std::map<std::string, std::int64_t, std::less<>> available;
  CVL_CHECK(for_each_row(tx, kBatchesAvailable, ids, {{"warehouse_id", bill.warehouse_id}},
                         [&](const db::Row& row) { available[row.text("batch_id")] = row.int64("available"); }));
  // A batch without a balance row in this warehouse counts as short. With 20000 on hand and 5000
  // reserved, 15000 is available, so a bill taking 16000 answers false. A bill that takes nothing
  // answers true.
  return std::all_of(taken.begin(), taken.end(), [&](const auto& entry) {
    const auto found = available.find(entry.first);
    return found != available.end() && found->second >= entry.second;
  });
}

// Answers true once posted and false when the held batches no longer cover the bill. The draft
// must already be stored from this same bill, with lines numbered from 1 in the order of
// bill.invoice.lines, because cost corrections find a line by its position.
http::Result<bool> post_draft(db::Transaction& tx, const std::string& id, const SalesRequest& request,
                              const PricedBill& bill, const http::Principal& user) {
  CVL_CHECK(check_postable(request, bill));
  const pricing::PricedInvoice& inv = bill.invoice;
  const std::string& date = request.invoice_date;
  // Reads first, the stock next, and the rows every posting shares (the number series, then the
  // books' series and audit chain) last: each lock is held from where it is taken until the
  // commit, so a shared one taken late queues other postings least.
  CVL_TRY(year, books::open_financial_year(tx, date));
  // Starts as ok because seller_snapshot only writes to it on failure.
  http::Status snapshot_status = http::ok_status();
  const Json snapshot = seller_snapshot(tx, bill.branch.id, snapshot_status);
  CVL_CHECK(snapshot_status);
  // Comes before the first change to the invoice's lines, so on false the draft is still as stored
  // and the caller can price it again while the batch locks are held.
  CVL_TRY(held, hold_bill_batches(tx, bill));
  if (!held) return false;
  CVL_CHECK(tx.execute(kStampUnitCodes, {{"id", id}}));

  // Adds up what the ledger really booked. This sum, not the priced cost, goes into the voucher's
  // COGS and STOCK lines.
  std::int64_t cost_paise = 0;
  bool cost_moved = false;
  for (std::size_t i = 0; i < inv.lines.size(); ++i) {
    const pricing::PricedLine& line = inv.lines[i];
    auto issued = add(line.base_quantity, line.free_base_quantity);
    if (!issued || issued->is_zero()) continue;
    // The quantity is negative because stock leaves. No cost is passed, so the ledger sets the
    // value, and reference_no stays empty until the invoice has its number.
    auto moved = stock::apply_movement(tx, {.movement_type = std::string(stock::kSalesIssue),
                                            .product_id = line.product_id,
                                            .batch_id = line.batch_id,
                                            .warehouse_id = bill.warehouse_id,
                                            .quantity = Decimal::of_units(-issued->units(), issued->scale()),
                                            .movement_date = date,
                                            .source_type = "SALES_INVOICE",
                                            .source_id = id,
                                            .reference_no = std::nullopt,
                                            .created_by = user.user_id});
    // A validation failure is also attached to the item as the request numbered it, through
    // request_index rather than the loop's index, so the message points at the row the user
    // entered. Other errors pass through unchanged.
    if (!moved) {
      ApiError error = std::move(moved).error();
      if (error.code == http::ErrorCode::Validation) {
        error.errors.emplace("items[" + std::to_string(line.request_index) + "].quantity", error.detail);
      }
      return error;
    }
    // The ledger answers the signed value of the movement, negative for an issue; the minus turns
    // it into a positive cost in paise.
    const std::int64_t cost = -moved->units();
    cost_paise += cost;
    if (cost != units_at(line.cost_amount, 2)) {
      cost_moved = true;
      const std::int64_t base = issued->rescaled(3).value_or(*issued).units();
      // Unit cost has four decimals: paise times 100000, divided by thousandths of a base unit,
      // with half the divisor added to round to nearest. A cost of 200 paise for 3 units gives
      // (20000000 + 1500) / 3000 = 6667, that is 0.6667 per unit.
      const std::int64_t unit_cost = base > 0 ? (cost * 100'000 + base / 2) / base : 0;
      CVL_CHECK(tx.execute(kLineCost, {{"unit_cost", unit_cost},
                                       {"cost", cost},
                                       {"id", id},
                                       {"line_no", static_cast<std::int64_t>(i + 1)}}));
    }
  }
  if (cost_moved) CVL_CHECK(tx.execute(kInvoiceCost, {{"cost", cost_paise}, {"id", id}}));
  // Uses the financial year found at the start. The number has to exist before the voucher is
  // built, which carries it as source number and in its narration.
  CVL_TRY(document_no, books::next_number_in_year(tx, bill.branch.id, "INV", year));
  CVL_CHECK(tx.execute(kNumberIssues, {{"document_no", document_no}, {"id", id}}));
  const Decimal cost_amount = Decimal::of_units(cost_paise, 2);

  const Decimal zero = Decimal::of_units(0, 2);
  // Empty for a walk-in; it is dereferenced only in branches where bill.customer is set.
  const std::optional<std::string> party = bill.customer ? std::optional<std::string>(bill.customer->id) : std::nullopt;
  // Each line takes a debit, then a credit, and both sides must come to the same sum. For example,
  // a total of 1120.00 and a cost of 700.00 are debited; sales of 1000.20, CGST and SGST of 60.01
  // each, a round-off of -0.22 and stock of 700.00 are credited: 1820.00 on both sides.
  books::VoucherDraft sale{.voucher_type = "SALES",
                           .voucher_date = date,
                           .branch_id = bill.branch.id,
                           .source_type = "SALES_INVOICE",
                           .source_id = id,
                           .source_no = document_no,
                           .narration = "Sales invoice " + document_no + " to " +
                                        (bill.customer ? bill.customer->name
                                                       : request.customer_name.value_or(std::string(kCashCustomer))),
                           .created_by = user.user_id,
                           .lines = {}};
  // The customer is debited with the full total even when paying at once; the receipt vouchers
  // below credit the payments back.
  if (bill.customer) {
    sale.lines.push_back(books::party_line("DEBTORS", inv.total_amount, zero, books::kCustomerParty, *party));
  } else {
    Decimal cash = zero;
    Decimal bank = zero;
    for (const RequestedPayment& payment : request.payments) {
      Decimal& into = is_cash(payment.mode) ? cash : bank;
      into = add(into, payment.amount).value_or(into);
    }
    sale.lines.push_back(books::system_line("CASH", cash, zero));
    sale.lines.push_back(books::system_line("BANK", bank, zero));
  }
  sale.lines.push_back(books::system_line("SALES", zero, inv.taxable_amount));
  sale.lines.push_back(books::system_line("OUTPUT_CGST", zero, inv.cgst_amount));
  sale.lines.push_back(books::system_line("OUTPUT_SGST", zero, inv.sgst_amount));
  sale.lines.push_back(books::system_line("OUTPUT_IGST", zero, inv.igst_amount));
  sale.lines.push_back(books::system_line("OUTPUT_CESS", zero, inv.cess_amount));
  sale.lines.push_back(books::system_line("ROUND_OFF", zero, inv.round_off));  // a negative round-off is a debit
  sale.lines.push_back(books::system_line("COGS", cost_amount, zero));
  sale.lines.push_back(books::system_line("STOCK", zero, cost_amount));

  std::optional<std::string> voucher_id;
  // Goods given free can have a zero total and still a cost, so either amount alone is enough for
  // a voucher. With both at zero none is posted, voucher_id stays empty, and a later cancellation
  // has nothing to reverse.
  if (!inv.total_amount.is_zero() || !cost_amount.is_zero()) {
    CVL_TRY(voucher, books::post_voucher(tx, sale));
    voucher_id = voucher.id;
  }

  // One timestamp for the receipts, their allocations and the posted header.
  const std::string now = db::now_text();
  // Each payment becomes its own receipt with its own number, allocated in full to this invoice.
  // The receipt's id is made first because the voucher names it as its source, and the voucher is
  // posted before the row is inserted because the row stores the voucher's id.
  for (const RequestedPayment& payment : request.payments) {
    CVL_TRY(receipt_no, books::next_document_number(tx, bill.branch.id, "RCT", date));
    const std::string receipt_id = db::new_id();
    std::optional<std::string> receipt_voucher = voucher_id;  // a walk-in's money sits in the sale's voucher
    // Only a customer has a DEBTORS balance to bring down: after a bill of 1120.00, a receipt of
    // 500.00 leaves 620.00 owed.
    if (bill.customer) {
      books::VoucherDraft draft{.voucher_type = "RECEIPT",
                                .voucher_date = date,
                                .branch_id = bill.branch.id,
                                .source_type = "RECEIPT",
                                .source_id = receipt_id,
                                .source_no = receipt_no,
                                .narration = "Receipt " + receipt_no + " from " + bill.customer->name + " against " +
                                             document_no,
                                .created_by = user.user_id,
                                .lines = {books::system_line(is_cash(payment.mode) ? "CASH" : "BANK", payment.amount, zero),
                                          books::party_line("DEBTORS", zero, payment.amount, books::kCustomerParty, *party)}};
      CVL_TRY(voucher, books::post_voucher(tx, draft));
      receipt_voucher = voucher.id;
    }
    const std::int64_t amount = units_at(payment.amount, 2);
    auto receipt = tx.execute(kInsertReceipt, {{"id", receipt_id},
                                               {"document_no", receipt_no},
                                               {"receipt_date", date},
                                               {"branch_id", bill.branch.id},
                                               {"customer_id", party},
                                               {"customer_name", bill.customer ? std::optional<std::string>(bill.customer->name)
                                                                                : std::nullopt},
                                               {"mode", payment.mode},
                                               {"reference_no", payment.reference_no},
                                               {"amount", amount},
                                               {"voucher_id", receipt_voucher},
                                               {"user_id", user.user_id},
                                               {"now", now}});
    if (!receipt) return receipt.error();
    CVL_CHECK(tx.execute(kInsertAllocation, {{"id", db::new_id()},
                                                     {"receipt_id", receipt_id},
                                                     {"invoice_id", id},
                                                     {"amount", amount},
                                                     {"now", now}}));
  }

  const std::int64_t paid = units_at(request.payments_total, 2);
  const std::int64_t total = units_at(inv.total_amount, 2);
  // The order of the tests matters: a bill with a zero total is PAID, not UNPAID, since 0 >= 0 is
  // tested first. With a total of 112000 paise, 0 is UNPAID, 50000 is PARTIAL and 112000 is PAID.
  const std::string payment_status = paid >= total ? "PAID" : paid == 0 ? "UNPAID" : "PARTIAL";
  CVL_TRY(marked, tx.execute(kMarkPosted, {{"document_no", document_no},
                                         {"payment_status", payment_status},
                                         {"paid", paid},
                                         {"seller_snapshot", snapshot.dump()},
                                         {"voucher_id", voucher_id},
                                         {"now", now},
                                         {"user_id", user.user_id},
                                         {"id", id}}));
  // By now the stock, number, vouchers and receipts are written, so this conflict must end in a
  // rollback or they would stay without a posted invoice.
  if (marked == 0) return ApiError::conflict("This invoice was posted or changed meanwhile. Reload it.");
  messaging::queue_after_posting(tx, id, user.user_id);  // never refuses the posting
  return true;
}

// What happens depends on the stored status: a draft is deleted and needs no reason, while a
// posted invoice needs SALES_CANCEL and a reason, and keeps its row and number. The stock and
// books entries that undo it are dated today, not on the invoice's date.
http::Status cancel_invoice(db::Executor& tx, const std::string& id, const std::optional<std::string>& reason,
                            const std::string& today, const http::Principal& user) {
  CVL_TRY(row, tx.query_optional(kCancelHeader, {{"id", id}}));
  if (!row) return ApiError::not_found("No such sales invoice");
  const db::Row& head = *row;
  // Checked before the status, so a user limited to other warehouses is refused whatever state the
  // invoice is in. The warehouse answered here is also the one the stock goes back to.
  CVL_TRY(warehouse, stock::allowed_warehouse(tx, user.user_id, head.text("warehouse_id")));
  const std::string status = head.text("status");

  if (status == "DRAFT") {
    if (!user.has_permission("SALES_CREATE")) return ApiError::forbidden("Discarding a draft needs SALES_CREATE.");
    CVL_CHECK(tx.execute(kDeleteLines, {{"id", id}}));
    CVL_TRY(deleted, tx.execute(kDeleteDraft, {{"id", id}}));
    if (deleted == 0) return ApiError::conflict("This draft was posted meanwhile. Reload it.");
    return http::ok_status();
  }
  if (status == "CANCELLED") return ApiError::conflict("This invoice is cancelled already.");
  if (!user.has_permission("SALES_CANCEL")) return ApiError::forbidden("Cancelling an invoice needs SALES_CANCEL.");
  if (!reason || reason->empty()) return ApiError::validation({{"reason", "Required"}});
  if (tenancy::text_length(*reason) > kMaxReason) {
    return ApiError::validation({{"reason", "Must be at most 500 characters"}});
  }
  // Any one of the four is enough to refuse: an allocation or a returned line blocks the
  // cancellation even when both amounts are zero.
  if (head.int64("amount_paid_paise") != 0 || head.int64("amount_credited_paise") != 0 ||
      head.int64("allocations") != 0 || head.int64("returned_lines") != 0) {
    return ApiError::validation(
        {}, "Invoices with payments or returns cannot be cancelled; use a sales return (credit note).");
  }

  const std::string now = db::now_text();
  // Marking comes before the stock and the books, so of two cancellations at once only one changes
  // the row; the other gets zero rows and stops before returning the goods a second time.
  CVL_TRY(marked, tx.execute(kMarkCancelled, {{"reason", *reason}, {"now", now}, {"user_id", user.user_id}, {"id", id}}));
  if (marked == 0) return ApiError::conflict("This invoice was changed meanwhile. Reload it.");

  CVL_TRY(lines, tx.query(kIssuedLines, {{"id", id}}));
  const std::string document_no = head.optional_text("document_no").value_or("");
  for (const db::Row& line : lines) {
    if (line.int64("issued") == 0) continue;
    // The same movement type as the issue, with a positive quantity, so the two offset each other.
    // Unit cost and value are passed as booked at posting: goods that left at 123.45 come back at
    // 123.45, even if the batch's average has moved since.
    auto moved = stock::apply_movement(tx, {.movement_type = std::string(stock::kSalesIssue),
                                            .product_id = line.text("product_id"),
                                            .batch_id = line.text("batch_id"),
                                            .warehouse_id = warehouse.id,
                                            .quantity = Decimal::of_units(line.int64("issued"), 3),
                                            .unit_cost = Decimal::of_units(line.int64("unit_cost"), 4),
                                            .value = Decimal::of_units(line.int64("cost_paise"), 2),
                                            .movement_date = today,
                                            .source_type = "SALES_INVOICE",
                                            .source_id = id,
                                            .reference_no = document_no,
                                            .created_by = user.user_id});
    if (!moved) return std::move(moved).error();
  }
  // Absent when the bill had neither an amount nor a cost; the cancellation is then complete
  // without an entry in the books.
  if (auto voucher = head.optional_text("voucher_id")) {
    CVL_CHECK(books::post_reversal(tx, *voucher, today, "Cancelled: " + *reason, user.user_id));
  }
  return http::ok_status();
}

}  // namespace cvl::service::sales
