/*
 * Pays suppliers: a request is read and checked, its amount is spread over posted bills, and a
 * voucher, a payment row and allocation rows are written through the caller's executor. The bills
 * come either from the request or from the supplier's open bills, oldest first; what they do not
 * absorb is booked as an advance. Bills are read early and updated last, so the update tests the
 * amount due again and reports a conflict if it no longer fits. An error can come after some
 * writes are done, which leaves it to the caller to roll back.
 */
#include "purchases/supplier_payments.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "books/number_series.hpp"
#include "books/posting.hpp"
#include "db/ids.hpp"
#include "domain/decimal.hpp"
#include "http/figures.hpp"
#include "purchases/request_fields.hpp"
#include "purchases/supplier_party.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::purchases {

namespace {

namespace figures = http::figures;
using http::ApiError;
using http::FieldErrors;
using http::Json;

// The error text in read_supplier_payment_request spells these out by hand, so a new mode has to
// be added there too. paying_account sends each mode other than CASH to the default bank account.
constexpr std::array<std::string_view, 5> kModes = {"CASH", "UPI", "CARD", "BANK", "CHEQUE"};
constexpr std::size_t kMaxAllocations = 500;
constexpr std::size_t kMaxNotes = 1000;

// The group as the chart of accounts shows it: the stored one, else the one its system code implies.
#define CVL_PAYING_ACCOUNT                                                                              \
  "SELECT id, name, status, COALESCE(account_group, CASE WHEN system_code = 'CASH' THEN 'CASH' WHEN "    \
  "system_code = 'BANK' OR is_default_bank = 1 THEN 'BANK' END) AS account_group FROM ledger_accounts "

constexpr db::Sql kAccountById = CVL_PAYING_ACCOUNT "WHERE id = :id";
constexpr db::Sql kCashAccount = CVL_PAYING_ACCOUNT "WHERE system_code = 'CASH'";
constexpr db::Sql kDefaultBank = CVL_PAYING_ACCOUNT "WHERE is_default_bank = 1";

// What a bill still owes, in paise: a total of 100000 with 30000 paid and 20000 debited leaves
// 50000. The statements below share it so that listing, checking and paying agree on the figure.
#define CVL_BILL_DUE "total_paise - amount_paid_paise - amount_debited_paise"

// Supplier and status are selected rather than filtered on, which lets check_allocations give a
// different error for a foreign bill and for one that is not posted.
constexpr db::Sql kBillForAllocation =
    "SELECT id, document_no, supplier_id, status, " CVL_BILL_DUE " AS due FROM purchase_invoices WHERE id = :id";

// Oldest first: the supplier's bill date, then the order of posting, then the purchase number.
constexpr db::Sql kOpenBills =
    "SELECT id, document_no, supplier_invoice_no, supplier_invoice_date, " CVL_BILL_DUE " AS due "
    "FROM purchase_invoices WHERE supplier_id = :supplier_id AND status = 'POSTED' AND " CVL_BILL_DUE " > 0 "
    "ORDER BY supplier_invoice_date, posted_at, document_no, id";

// The WHERE clause tests status and amount due in the same statement that adds the payment, so a
// bill cannot be paid beyond its due even if it changed after it was read. With 50000 due, a
// payment of 60000 matches no row, and pay_bill takes that as a conflict.
constexpr db::Sql kPayBill =
    "UPDATE purchase_invoices SET amount_paid_paise = amount_paid_paise + :paid, updated_at = :now, "
    "version = version + 1 WHERE id = :id AND status = 'POSTED' AND " CVL_BILL_DUE " >= :paid";

constexpr db::Sql kSupplierExists = "SELECT COUNT(*) FROM suppliers WHERE id = :id";

constexpr db::Sql kInsertPayment =
    "INSERT INTO supplier_payments (id, document_no, payment_date, branch_id, supplier_id, supplier_name, mode, "
    "reference_no, account_id, amount_paise, allocated_paise, notes, voucher_id, created_by, created_at, "
    "updated_at, version) VALUES (:id, :document_no, :payment_date, :branch_id, :supplier_id, :supplier_name, "
    ":mode, :reference_no, :account_id, :amount, :allocated, :notes, :voucher_id, :user_id, :now, :now, 1)";

constexpr db::Sql kInsertAllocation =
    "INSERT INTO supplier_payment_allocations (id, payment_id, purchase_invoice_id, amount_paise, created_at, "
    "version) VALUES (:id, :payment_id, :invoice_id, :amount, :now, 1)";

// The account name is the ledger's current one, whereas the supplier name comes from the payment
// row, where it was copied at posting.
constexpr db::Sql kPayment =
    "SELECT p.*, a.name AS account_name FROM supplier_payments p JOIN ledger_accounts a ON a.id = p.account_id "
    "WHERE p.id = :id";

// Follows the bill order of kOpenBills, so automatic allocations read back in the order they were
// made.
constexpr db::Sql kPaymentAllocations =
    "SELECT x.purchase_invoice_id, i.document_no, i.supplier_invoice_no, i.supplier_invoice_date, x.amount_paise "
    "FROM supplier_payment_allocations x JOIN purchase_invoices i ON i.id = x.purchase_invoice_id "
    "WHERE x.payment_id = :id ORDER BY i.supplier_invoice_date, i.posted_at, i.document_no, x.id";

#undef CVL_BILL_DUE
#undef CVL_PAYING_ACCOUNT

struct PayingAccount {
  std::string id;
  std::string name;
};

// Leaves out.allocations unset when the list is missing, null or empty; create_supplier_payment
// then picks the bills itself.
void read_allocations(const Json* list, SupplierPaymentRequest& out, FieldErrors& errors) {
  if (list == nullptr || list->is_null()) return;
  if (!list->is_array()) {
    errors.emplace("allocations", "Must be a list");
    return;
  }
  // Tested before the loop, so an oversized list gets one error rather than errors for its items.
  if (list->size() > kMaxAllocations) {
    errors.emplace("allocations", "At most " + std::to_string(kMaxAllocations) + " allocations");
    return;
  }
  // An empty list counts as no list: it does not ask for the whole payment to be kept as an
  // advance.
  if (list->empty()) return;
  std::vector<RequestedBillAllocation> allocations;
  std::set<std::string, std::less<>> seen;
  for (std::size_t i = 0; i < list->size(); ++i) {
    const Json& item = (*list)[i];
    const std::string invoice_key = line_key("allocations", i, "purchaseInvoiceId");
    RequestedBillAllocation allocation;
    allocation.purchase_invoice_id = required_text(member(item, "purchaseInvoiceId"), invoice_key, 64, errors);
    // Blank ids are left out of the duplicate test because they are refused as missing already.
    // Duplicates must be refused here, since check_allocations compares each line with the bill's
    // due separately: two lines of 600.00 on a bill owing 1000.00 would each fit, though together
    // they do not.
    if (!allocation.purchase_invoice_id.empty() && !seen.insert(allocation.purchase_invoice_id).second) {
      errors.emplace(invoice_key, "This bill is allocated twice");
    }
    allocation.amount_paise = positive_paise(member(item, "amount"), line_key("allocations", i, "amount"), errors);
    // A line with errors is kept too; that is harmless because read_supplier_payment_request
    // returns no request once there is an error.
    allocations.push_back(std::move(allocation));
  }
  out.allocations = std::move(allocations);
}

// The account the money leaves: the one chosen, or the automatic one for the mode.
http::Result<PayingAccount> paying_account(db::Executor& tx, const SupplierPaymentRequest& request) {
  // A chosen account is not matched against the mode: a CASH payment may name a bank account, as
  // long as the account's group is CASH or BANK and it is active.
  if (request.account_id) {
    CVL_TRY(row, tx.query_optional(kAccountById, {{"id", *request.account_id}}));
    if (!row) return ApiError::validation({{"accountId", "No such account"}});
    const auto group = row->optional_text("account_group");
    // An account with neither a stored nor an implied group has no value here, which differs from
    // both names and is refused.
    if (group != "CASH" && group != "BANK") {
      return ApiError::validation({{"accountId", "Pay from a cash or bank account"}});
    }
    if (row->text("status") != "ACTIVE") return ApiError::validation({{"accountId", "This account is inactive"}});
    return PayingAccount{row->text("id"), row->text("name")};
  }
  // UPI, CARD, BANK and CHEQUE share the default bank account.
  const bool cash = request.mode == "CASH";
  CVL_TRY(row, tx.query_optional(cash ? kCashAccount : kDefaultBank));
  const std::string which = cash ? "cash account" : "default bank account";
  if (!row) {
    const std::string detail = "There is no " + which + " to pay from; choose the account paid from.";
    return ApiError::validation({{"accountId", detail}}, detail);
  }
  if (row->text("status") != "ACTIVE") {
    const std::string detail = "The " + which + " " + row->text("name") + " is inactive; choose the account paid from.";
    return ApiError::validation({{"accountId", detail}}, detail);
  }
  return PayingAccount{row->text("id"), row->text("name")};
}

// Allocations given: each a posted bill of this supplier, within what it still owes.
http::Status check_allocations(db::Executor& tx, const SupplierPaymentRequest& request) {
  // Errors are gathered over the whole list, so the user sees each bad line at once. The caller
  // must have made sure that request.allocations is set.
  FieldErrors errors;
  std::int64_t total = 0;
  const auto& allocations = *request.allocations;
  for (std::size_t i = 0; i < allocations.size(); ++i) {
    const std::string invoice_key = line_key("allocations", i, "purchaseInvoiceId");
    CVL_TRY(row, tx.query_optional(kBillForAllocation, {{"id", allocations[i].purchase_invoice_id}}));
    // An unknown id and another supplier's bill get the same answer, which does not reveal that
    // the other bill exists.
    if (!row || row->text("supplier_id") != request.supplier_id) {
      errors.emplace(invoice_key, "Not a purchase invoice of this supplier");
      continue;
    }
    if (row->text("status") != "POSTED") {
      errors.emplace(invoice_key, "Only posted purchase invoices can be paid");
      continue;
    }
    // A bill debited beyond its total would give a negative due; counting it as 0 keeps the
    // message sensible and still refuses the line, as amounts are above 0.
    const std::int64_t due = std::max<std::int64_t>(0, row->int64("due"));
    if (allocations[i].amount_paise > due) {
      errors.emplace(line_key("allocations", i, "amount"),
                     "More than the " + figures::paise_text(due) + " due on " +
                         row->optional_text("document_no").value_or("this purchase invoice"));
    }
    // Lines over their due still count towards the total, while the bills skipped above do not.
    total += allocations[i].amount_paise;
  }
  // A total below the payment is fine, and the difference becomes an advance. When the total is
  // too high, the line errors found so far are returned along with it.
  if (total > request.amount_paise) {
    const std::string detail = "Allocations (" + figures::paise_text(total) + ") exceed the payment amount (" +
                               figures::paise_text(request.amount_paise) + ").";
    errors.emplace("allocations", detail);
    return ApiError::validation(std::move(errors), detail);
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return http::ok_status();
}

// The supplier's oldest unpaid bills, taking up to `amount` paise.
http::Result<std::vector<RequestedBillAllocation>> oldest_first(db::Executor& tx, const std::string& supplier_id,
                                                                std::int64_t amount) {
  // Paying 100000 paise against bills owing 60000 and 70000 takes 60000 from the first and 40000
  // from the second. Anything left after the last bill is not returned; the caller finds it by
  // subtracting what was allocated.
  CVL_TRY(rows, tx.query(kOpenBills, {{"supplier_id", supplier_id}}));
  std::vector<RequestedBillAllocation> out;
  for (const db::Row& row : rows) {
    if (amount <= 0) break;
    // The query returns bills with a due above 0, so each take is above 0 as well.
    const std::int64_t take = std::min(amount, row.int64("due"));
    out.push_back({.purchase_invoice_id = row.text("id"), .amount_paise = take});
    amount -= take;
  }
  return out;
}

// Raises the bill's paid amount first and writes the allocation row only if that succeeded, which
// keeps the two in step.
http::Status pay_bill(db::Executor& tx, const std::string& payment_id, const RequestedBillAllocation& allocation,
                      const std::string& now) {
  CVL_TRY(updated, tx.execute(kPayBill, {{"paid", allocation.amount_paise},
                                         {"now", now},
                                         {"id", allocation.purchase_invoice_id}}));
  // The bill fitted when it was read earlier, so no updated row means it has since been paid,
  // debited or otherwise changed. This is a conflict rather than a field error, because the
  // request itself was acceptable.
  if (updated == 0) {
    ApiError error = ApiError::conflict("A purchase invoice was paid or changed meanwhile. Reload it and try again.");
    error.may_pass_on_fresh_reads = true;
    return error;
  }
  CVL_CHECK(tx.execute(kInsertAllocation, {{"id", db::new_id()},
                                           {"payment_id", payment_id},
                                           {"invoice_id", allocation.purchase_invoice_id},
                                           {"amount", allocation.amount_paise},
                                           {"now", now}}));
  return http::ok_status();
}

}  // namespace

// An exact, case-sensitive match: "cash" is refused.
bool is_payment_mode(std::string_view mode) {
  return std::find(kModes.begin(), kModes.end(), mode) != kModes.end();
}

// Checks form only, without the database; supplier, account and bills are looked up in
// create_supplier_payment. Each field is read before the errors are tested, so one answer lists
// them together.
http::Result<SupplierPaymentRequest> read_supplier_payment_request(const Json& body) {
  FieldErrors errors;
  SupplierPaymentRequest out;
  out.supplier_id = required_text(member(body, "supplierId"), "supplierId", 64, errors);
  out.mode = required_text(member(body, "mode"), "mode", 20, errors);
  // A blank mode has its error from required_text already, hence the test for empty.
  if (!out.mode.empty() && !is_payment_mode(out.mode)) errors.emplace("mode", "Choose CASH, UPI, CARD, BANK or CHEQUE");
  out.account_id = optional_text(member(body, "accountId"), "accountId", 64, errors);
  out.amount_paise = positive_paise(member(body, "amount"), "amount", errors);
  out.reference_no = optional_text(member(body, "referenceNo"), "referenceNo", 60, errors);
  out.notes = optional_text(member(body, "notes"), "notes", kMaxNotes, errors);
  read_allocations(member(body, "allocations"), out, errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return out;
}

// The steps depend on each other: supplier, account and allocations are settled before a number is
// taken, the voucher is posted before the payment row that stores its id, and bills are paid last
// because their allocation rows name the payment.
http::Result<std::string> create_supplier_payment(db::Executor& tx, const SupplierPaymentRequest& request,
                                                  const std::string& today, const http::Principal& user) {
  // Paying lets money owed to a blocked or inactive supplier be settled.
  CVL_TRY(supplier, supplier_party(tx, request.supplier_id, SupplierUse::Paying));
  CVL_TRY(account, paying_account(tx, request));
  std::vector<RequestedBillAllocation> allocations;
  if (request.allocations) {
    CVL_CHECK(check_allocations(tx, request));
    allocations = *request.allocations;
  } else {
    CVL_TRY(oldest, oldest_first(tx, request.supplier_id, request.amount_paise));
    allocations = std::move(oldest);
  }
  // Both branches keep this sum within the payment amount, check_allocations by refusing more and
  // oldest_first by stopping, so the advance in the voucher cannot be negative.
  std::int64_t allocated = 0;
  for (const auto& allocation : allocations) allocated += allocation.amount_paise;

  // The branch comes from the user who pays, not from the bills, and it decides the number series
  // and where the voucher is booked.
  CVL_TRY(branch_id, stock::user_branch(tx, user.user_id));
  CVL_TRY(document_no, books::next_document_number(tx, branch_id, "PAY", today));
  // Made here rather than at the insert, since the voucher needs it as source_id before the
  // payment row exists.
  const std::string id = db::new_id();
  const std::string reference = request.reference_no ? " " + *request.reference_no : std::string();
  // The two debits add up to the credit whatever the split. A payment of 1000.00 with 600.00
  // allocated debits CREDITORS 60000 paise and SUPPLIER_ADVANCES 40000, and credits the paying
  // account 100000. Either debit may be 0.
  books::VoucherDraft draft{
      .voucher_type = "PAYMENT",
      .voucher_date = today,
      .branch_id = branch_id,
      .source_type = "SUPPLIER_PAYMENT",
      .source_id = id,
      .source_no = document_no,
      .narration = "Payment " + document_no + " to " + supplier.name + " (" + request.mode + reference + ")",
      .created_by = user.user_id,
      .lines = {books::party_line("CREDITORS", allocated, 0, books::kSupplierParty, supplier.id),
                books::party_line("SUPPLIER_ADVANCES", request.amount_paise - allocated, 0, books::kSupplierParty, supplier.id),
                books::account_line(account.id, 0, request.amount_paise)}};
  CVL_TRY(voucher, books::post_voucher(tx, draft));

  // Taken once, so the payment, its allocations and the updated bills carry the same time.
  const std::string now = db::now_text();
  CVL_CHECK(tx.execute(kInsertPayment, {{"id", id},
                                        {"document_no", document_no},
                                        {"payment_date", today},
                                        {"branch_id", branch_id},
                                        {"supplier_id", supplier.id},
                                        {"supplier_name", supplier.name},
                                        {"mode", request.mode},
                                        {"reference_no", request.reference_no},
                                        {"account_id", account.id},
                                        {"amount", request.amount_paise},
                                        {"allocated", allocated},
                                        {"notes", request.notes},
                                        {"voucher_id", voucher.id},
                                        {"user_id", user.user_id},
                                        {"now", now}}));
  // The first bill that fails ends the loop with the voucher and earlier bills already written, so
  // the transaction must not be committed after an error.
  for (const auto& allocation : allocations) CVL_CHECK(pay_bill(tx, id, allocation, now));
  return id;
}

// Rebuilds the answer from the stored rows, with paise turned into text amounts. The unallocated
// part is not given as a field; it is amount less allocatedAmount.
http::Result<Json> supplier_payment_json(db::Executor& tx, const std::string& id) {
  CVL_TRY(row, tx.query_optional(kPayment, {{"id", id}}));
  if (!row) return ApiError::not_found("No such supplier payment");
  CVL_TRY(allocations, tx.query(kPaymentAllocations, {{"id", id}}));
  const db::Row& p = *row;
  Json items = Json::array();
  for (const db::Row& a : allocations) {
    items.push_back({{"purchaseInvoiceId", a.text("purchase_invoice_id")},
                     {"documentNo", figures::column_or_null(a, "document_no")},
                     {"supplierInvoiceNo", a.text("supplier_invoice_no")},
                     {"supplierInvoiceDate", a.text("supplier_invoice_date")},
                     {"amount", figures::paise_text(a.int64("amount_paise"))}});
  }
  return Json{{"id", p.text("id")},
              {"documentNo", p.text("document_no")},
              {"paymentDate", p.text("payment_date")},
              {"supplierId", p.text("supplier_id")},
              {"supplierName", p.text("supplier_name")},
              {"mode", p.text("mode")},
              {"referenceNo", figures::column_or_null(p, "reference_no")},
              {"accountId", p.text("account_id")},
              {"accountName", p.text("account_name")},
              {"amount", figures::paise_text(p.int64("amount_paise"))},
              {"allocatedAmount", figures::paise_text(p.int64("allocated_paise"))},
              {"notes", figures::column_or_null(p, "notes")},
              {"version", p.int64("version")},
              {"allocations", std::move(items)}};
}

http::Result<Json> outstanding_invoices_json(db::Executor& tx, const std::string& supplier_id) {
  // Tells an unknown supplier, answered with not found, from a known one that owes nothing,
  // answered with an empty list.
  CVL_TRY(exists, tx.query_int64(kSupplierExists, {{"id", supplier_id}}));
  if (exists == 0) return ApiError::not_found("No such supplier");
  // This is the query oldest_first uses, so bills are listed in the order an automatic payment
  // would settle them.
  CVL_TRY(rows, tx.query(kOpenBills, {{"supplier_id", supplier_id}}));
  Json out = Json::array();
  for (const db::Row& row : rows) {
    out.push_back({{"id", row.text("id")},
                   {"documentNo", figures::column_or_null(row, "document_no")},
                   {"supplierInvoiceNo", row.text("supplier_invoice_no")},
                   {"supplierInvoiceDate", row.text("supplier_invoice_date")},
                   {"outstanding", figures::paise_text(row.int64("due"))}});
  }
  return out;
}

}  // namespace cvl::service::purchases
