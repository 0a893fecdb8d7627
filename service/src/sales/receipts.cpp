/*
 * Records money received from customers, spreads it over their posted invoices and books it. A
 * JSON body is first turned into a checked request without touching storage; creating the receipt
 * then picks the allocations, posts the voucher, inserts the receipt and settles the invoices.
 * Whatever no invoice takes stays a customer advance, which a later journal can allocate. The
 * steps run in the caller's transaction and nothing here commits, so the caller must roll back on
 * an error or a voucher could remain without its receipt. Races are caught by conditions inside
 * the UPDATE statements.
 */
#include "sales/receipts.hpp"

#include <algorithm>
#include <array>
#include <set>
#include <utility>

#include "books/number_series.hpp"
#include "books/posting.hpp"
#include "domain/calendar_date.hpp"
#include "tenancy/body_fields.hpp"
#include "http/figures.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::sales {

namespace {

using namespace http::figures;  // NOLINT(google-build-using-namespace)
using http::ApiError;
using tenancy::blank;
using tenancy::member;
using tenancy::optional_text;
using http::FieldErrors;

// The error text in read_receipt_request() spells out the same modes, so a new mode has to be
// added there too. create_receipt() books a mode other than CASH to the bank account.
constexpr std::array<std::string_view, 5> kModes = {"CASH", "UPI", "CARD", "BANK", "CHEQUE"};
// The largest amount is 999,999,999,999.99, just under 10^14 paise. Even 500 allocations of that
// size add up to less than 5 x 10^16, so the 64-bit sums below can't overflow.
constexpr domain::DecimalRule kAmount{.scale = 2, .integer_digits = 12};
// Bounds the work of one request: an allocation costs a lookup, an update of its invoice and an
// insert.
constexpr std::size_t kMaxAllocations = 500;

constexpr db::Sql kCustomer = "SELECT id, name FROM customers WHERE id = :id";

// Oldest first: invoice date, then number (numbers rise with posting order within a series).
constexpr db::Sql kOpenInvoices =
    "SELECT id, document_no, total_paise - amount_paid_paise - amount_credited_paise AS due FROM sales_invoices "
    "WHERE customer_id = :customer_id AND status = 'POSTED' AND "
    "total_paise - amount_paid_paise - amount_credited_paise > 0 ORDER BY invoice_date, posted_at, document_no, id";

// Customer and status are selected, not filtered on, so that check_allocations() can tell a
// foreign invoice from one that isn't posted and word the error accordingly.
constexpr db::Sql kInvoiceForAllocation =
    "SELECT id, document_no, customer_id, status, total_paise - amount_paid_paise - amount_credited_paise AS due "
    "FROM sales_invoices WHERE id = :id";

// The CASE sees the row as it was before the update, which is why it adds :paid and :credited
// again. With a total of 100000, 40000 paid and 10000 credited, a payment of 50000 reaches 100000
// and gives PAID; a payment of 20000 gives PARTIAL. The last condition refuses a payment above
// what is still due. With :paid at 0 it lets the update through, so a credit may exceed the amount
// due.
constexpr db::Sql kSettle =
    "UPDATE sales_invoices SET amount_paid_paise = amount_paid_paise + :paid, "
    "amount_credited_paise = amount_credited_paise + :credited, payment_status = CASE "
    "WHEN amount_paid_paise + amount_credited_paise + :paid + :credited >= total_paise THEN 'PAID' "
    "WHEN amount_paid_paise + amount_credited_paise + :paid + :credited = 0 THEN 'UNPAID' ELSE 'PARTIAL' END, "
    "updated_at = :now, version = version + 1 WHERE id = :id AND status = 'POSTED' AND "
    "(:paid = 0 OR total_paise - amount_paid_paise - amount_credited_paise >= :paid)";

constexpr db::Sql kInsertReceipt =
    "INSERT INTO receipts (id, document_no, receipt_date, branch_id, customer_id, customer_name, mode, reference_no, "
    "amount_paise, allocated_paise, status, voucher_id, created_by, created_at, updated_at, version) VALUES (:id, "
    ":document_no, :receipt_date, :branch_id, :customer_id, :customer_name, :mode, :reference_no, :amount, "
    ":allocated, 'POSTED', :voucher_id, :user_id, :now, :now, 1)";

constexpr db::Sql kInsertAllocation =
    "INSERT INTO receipt_allocations (id, receipt_id, sales_invoice_id, amount_paise, created_at, version) VALUES "
    "(:id, :receipt_id, :invoice_id, :amount, :now, 1)";

constexpr db::Sql kReceipt =
    "SELECT id, document_no, receipt_date, branch_id, customer_id, customer_name, mode, reference_no, amount_paise, "
    "allocated_paise, status, version FROM receipts WHERE id = :id";

// Allocations made in one go share a created_at, so the list shows them batch by batch, and by
// invoice date within a batch.
constexpr db::Sql kReceiptAllocations =
    "SELECT a.sales_invoice_id, i.document_no, i.invoice_date, a.amount_paise FROM receipt_allocations a "
    "JOIN sales_invoices i ON i.id = a.sales_invoice_id WHERE a.receipt_id = :id ORDER BY a.created_at, "
    "i.invoice_date, i.document_no";

// Applies only if allocated_paise still has the value the caller read; if another request has
// allocated in between, no row changes. The second condition keeps the allocated sum within the
// amount received.
constexpr db::Sql kAddAllocated =
    "UPDATE receipts SET allocated_paise = allocated_paise + :amount, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND allocated_paise = :before AND allocated_paise + :amount <= amount_paise";

// A money amount above 0, in paise; 0 with a field error otherwise.
std::int64_t positive_amount(const http::Json* value, const std::string& key, FieldErrors& errors) {
  if (blank(value)) {
    errors.emplace(key, "Required");
    return 0;
  }
  const domain::ParsedDecimal parsed = domain::decimal_from_json(*value, kAmount);
  if (!parsed) {
    // TooManyDecimals and TooManyDigits have their own wording; other parse failures count as not
    // being a number.
    errors.emplace(key, parsed.error == domain::DecimalError::TooManyDecimals ? "Up to 2 decimals"
                        : parsed.error == domain::DecimalError::TooManyDigits ? "Too large"
                                                                              : "Enter a number");
    return 0;
  }
  // kAmount lets through at most two decimals, so the conversion to paise loses nothing: 12.5
  // becomes 1250.
  const std::int64_t paise = units_at(*parsed.value, 2);
  // A zero or negative figure is still returned after its error is noted, so callers must go by
  // the errors and not by the returned value.
  if (paise <= 0) errors.emplace(key, "Must be above 0");
  return paise;
}

http::Status insert_allocation(db::Executor& tx, const std::string& receipt_id, const RequestedAllocation& allocation,
                               const std::string& now) {
  // Settling comes first because its UPDATE holds the guard against paying more than is due; if
  // that fails, no allocation row is written.
  CVL_CHECK(settle_invoice(tx, allocation.invoice_id, allocation.amount_paise, 0));
  CVL_CHECK(tx.execute(kInsertAllocation, {{"id", db::new_id()},
                                                 {"receipt_id", receipt_id},
                                                 {"invoice_id", allocation.invoice_id},
                                                 {"amount", allocation.amount_paise},
                                                 {"now", now}}));
  return http::ok_status();
}

// The customer's oldest unpaid invoices, taking up to `amount` paise.
http::Result<std::vector<RequestedAllocation>> oldest_first(db::Executor& tx, const std::string& customer_id,
                                                            std::int64_t amount) {
  // The query returns only invoices with something due, so each allocation made below is above 0
  // as long as some amount is left.
  CVL_TRY(rows, tx.query(kOpenInvoices, {{"customer_id", customer_id}}));
  std::vector<RequestedAllocation> out;
  for (const db::Row& row : rows) {
    if (amount <= 0) break;
    // Takes the smaller of what is left and what is due. With 1000.00 against dues of 600.00,
    // 300.00 and 500.00, the allocations are 600.00, 300.00 and 100.00, and the last invoice stays
    // partly paid. Money left over after the last invoice isn't reported; callers find it by
    // adding up the allocations.
    const std::int64_t take = std::min(amount, row.int64("due"));
    out.push_back({.invoice_id = row.text("id"), .amount_paise = take});
    amount -= take;
  }
  return out;
}

// Explicit allocations: each a posted invoice of this customer, within what it still owes.
http::Status check_allocations(db::Executor& tx, const ReceiptRequest& request) {
  // Problems are gathered over the whole list so the form can show them together. The caller must
  // have made sure that request.allocations is set, as it is dereferenced unchecked.
  FieldErrors errors;
  std::int64_t total = 0;
  const auto& allocations = *request.allocations;
  for (std::size_t i = 0; i < allocations.size(); ++i) {
    const std::string key = "allocations[" + std::to_string(i) + "]";
    CVL_TRY(row, tx.query_optional(kInvoiceForAllocation, {{"id", allocations[i].invoice_id}}));
    // A missing invoice and one of another customer get the same message, so the reply doesn't
    // reveal that the other invoice exists. An invoice without a customer fails as well, since an
    // empty optional differs from every id.
    if (!row || row->optional_text("customer_id") != request.customer_id) {
      errors.emplace(key + ".salesInvoiceId", "Not an invoice of this customer");
      continue;
    }
    if (row->text("status") != "POSTED") {
      errors.emplace(key + ".salesInvoiceId", "Only posted invoices can be settled");
      continue;
    }
    // Credits can push the due amount below zero; it is raised to 0 so the message doesn't quote a
    // negative figure.
    const std::int64_t due = std::max<std::int64_t>(0, row->int64("due"));
    if (allocations[i].amount_paise > due) {
      errors.emplace(key + ".amount", "More than the " + paise_text(due) + " due on " +
                                          row->optional_text("document_no").value_or("this invoice"));
    }
    // Entries skipped above as foreign or unposted don't count here, while one above its due does.
    total += allocations[i].amount_paise;
  }
  // Allocating less than was received is fine, the rest becoming an advance; allocating more is
  // not. Receiving 500.00 and allocating 300.00 and 250.00 fails with 550.00 in the message.
  // Errors already found for single entries are returned along with this one.
  if (total > request.amount_paise) {
    const std::string detail = "Allocations (" + paise_text(total) + ") exceed the amount received.";
    errors.emplace("allocations", detail);
    return ApiError::validation(std::move(errors), detail);
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return http::ok_status();
}

}  // namespace

bool is_payment_mode(std::string_view mode) {
  // The comparison is exact, so "cash" in lower case is not a mode.
  return std::find(kModes.begin(), kModes.end(), mode) != kModes.end();
}

// Checks what can be judged from the body alone and collects the errors before answering. Whether
// the customer and invoices exist, and what they owe, is left to create_receipt(). The caller
// supplies today, which serves both as the default date and as the latest one accepted.
http::Result<ReceiptRequest> read_receipt_request(const http::Json& body, const std::string& today) {
  FieldErrors errors;
  ReceiptRequest out;
  out.customer_id = optional_text(member(body, "customerId"), "customerId", 64, errors).value_or("");
  // The contains() test leaves the field alone when optional_text() has already reported it, for
  // example as too long, since the value is empty in that case too.
  if (out.customer_id.empty() && !errors.contains("customerId")) errors.emplace("customerId", "Required");
  out.mode = optional_text(member(body, "mode"), "mode", 20, errors).value_or("");
  if (out.mode.empty()) {
    if (!errors.contains("mode")) errors.emplace("mode", "Required");
  } else if (!is_payment_mode(out.mode)) {
    errors.emplace("mode", "Choose CASH, UPI, CARD, BANK or CHEQUE");
  }
  out.reference_no = optional_text(member(body, "referenceNo"), "referenceNo", 60, errors);
  out.amount_paise = positive_amount(member(body, "amount"), "amount", errors);
  out.receipt_date = today;
  if (auto date = optional_text(member(body, "receiptDate"), "receiptDate", 10, errors)) {
    // The format has to be checked before the comparison with today: comparing dates as text
    // follows the calendar only when both are written as YYYY-MM-DD.
    if (!domain::parse_iso_date(*date)) {
      errors.emplace("receiptDate", "Enter a date as YYYY-MM-DD");
    } else if (*date > today) {
      errors.emplace("receiptDate", "Cannot be after today");
    } else {
      out.receipt_date = *date;
    }
  }
  // An absent member, null and an empty list all leave out.allocations unset, which
  // create_receipt() takes as oldest first. An empty list therefore does not mean keeping the
  // whole amount as an advance.
  if (const http::Json* list = member(body, "allocations"); list != nullptr && !list->is_null()) {
    if (!list->is_array()) {
      errors.emplace("allocations", "Must be a list");
    } else if (list->size() > kMaxAllocations) {
      errors.emplace("allocations", "At most " + std::to_string(kMaxAllocations) + " allocations");
    } else if (!list->empty()) {
      std::vector<RequestedAllocation> allocations;
      // Repeats have to be caught here because check_allocations() holds each entry against the
      // same stored due: two of 60.00 would each pass for an invoice owing 100.00.
      std::set<std::string, std::less<>> seen;
      for (std::size_t i = 0; i < list->size(); ++i) {
        const std::string key = "allocations[" + std::to_string(i) + "]";
        const http::Json& item = (*list)[i];
        RequestedAllocation allocation;
        allocation.invoice_id =
            optional_text(member(item, "salesInvoiceId"), key + ".salesInvoiceId", 64, errors).value_or("");
        if (allocation.invoice_id.empty()) {
          errors.emplace(key + ".salesInvoiceId", "Required");
        } else if (!seen.insert(allocation.invoice_id).second) {
          errors.emplace(key + ".salesInvoiceId", "This invoice is allocated twice");
        }
        allocation.amount_paise = positive_amount(member(item, "amount"), key + ".amount", errors);
        // Faulty entries are appended too, which does no harm because the errors they left make
        // the function return before the request is used.
        allocations.push_back(std::move(allocation));
      }
      out.allocations = std::move(allocations);
    }
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return out;
}

// Adds to the invoice's paid and credited sums and updates its payment status in one statement.
// The two amounts are increments, not new totals, and a payment must fit within what is due.
http::Status settle_invoice(db::Executor& tx, const std::string& invoice_id, std::int64_t paid_paise,
                            std::int64_t credited_paise) {
  CVL_TRY(updated, tx.execute(kSettle, {{"paid", paid_paise},
                                      {"credited", credited_paise},
                                      {"now", db::now_text()},
                                      {"id", invoice_id}}));
  if (updated == 0) {
    // The invoice's outstanding was read before another payment settled it: the request may pass
    // when it is run again on fresh reads (its oldest invoices chosen anew, or its given allocation
    // judged against what is outstanding now).
    ApiError error = ApiError::conflict("An invoice was settled or changed meanwhile. Reload it and try again.");
    error.may_pass_on_fresh_reads = true;
    return error;
  }
  return http::ok_status();
}

// The order of steps follows from what refers to what: the voucher needs the receipt's id and
// number, the receipt row stores the voucher's id, and the allocation rows store the receipt's id.
// Returns the new receipt's id.
http::Result<std::string> create_receipt(db::Executor& tx, const ReceiptRequest& request, const http::Principal& user) {
  CVL_TRY(customer, tx.query_optional(kCustomer, {{"id", request.customer_id}}));
  if (!customer) return ApiError::validation({{"customerId", "No such customer"}});
  // The name is stored on the receipt, and receipt_json() shows that copy, so renaming the
  // customer later leaves old receipts as they were.
  const std::string customer_name = customer->text("name");

  std::vector<RequestedAllocation> allocations;
  if (request.allocations) {
    // These amounts are checked against what is due now, and settle_invoice() tests them again at
    // the moment of the update, in case another payment came in between.
    CVL_CHECK(check_allocations(tx, request));
    allocations = *request.allocations;
  } else {
    CVL_TRY(oldest, oldest_first(tx, request.customer_id, request.amount_paise));
    allocations = std::move(oldest);
  }
  // May be less than the amount received, or 0 when the customer has no open invoice; the
  // difference goes to the advances line of the voucher.
  std::int64_t allocated = 0;
  for (const auto& allocation : allocations) allocated += allocation.amount_paise;

  CVL_TRY(branch_id, stock::user_branch(tx, user.user_id));
  // The number is drawn for the receipt's own date, which may lie before today.
  CVL_TRY(document_no, books::next_document_number(tx, branch_id, "RCT", request.receipt_date));
  const std::string id = db::new_id();
  const std::string& party = request.customer_id;
  // Money in is balanced by what it settles and what is left over. For 1000.00 received with
  // 900.00 allocated, CASH or BANK is debited 100000 paise, DEBTORS is credited 90000 and
  // CUSTOMER_ADVANCES 10000. The two credits add up to the debit by construction, as the advance
  // is computed as the remainder.
  books::VoucherDraft draft{.voucher_type = "RECEIPT",
                            .voucher_date = request.receipt_date,
                            .branch_id = branch_id,
                            .source_type = "RECEIPT",
                            .source_id = id,
                            .source_no = document_no,
                            .narration = "Receipt " + document_no + " from " + customer_name + " (" + request.mode +
                                         (request.reference_no ? " " + *request.reference_no : std::string()) + ")",
                            .created_by = user.user_id,
                            .lines = {books::system_line(request.mode == "CASH" ? "CASH" : "BANK", request.amount_paise, 0),
                                      books::party_line("DEBTORS", 0, allocated, books::kCustomerParty, party),
                                      books::party_line("CUSTOMER_ADVANCES", 0, request.amount_paise - allocated, books::kCustomerParty, party)}};
  CVL_TRY(voucher, books::post_voucher(tx, draft));

  const std::string now = db::now_text();
  auto inserted = tx.execute(kInsertReceipt, {{"id", id},
                                              {"document_no", document_no},
                                              {"receipt_date", request.receipt_date},
                                              {"branch_id", branch_id},
                                              {"customer_id", request.customer_id},
                                              {"customer_name", customer_name},
                                              {"mode", request.mode},
                                              {"reference_no", request.reference_no},
                                              {"amount", request.amount_paise},
                                              {"allocated", allocated},
                                              {"voucher_id", voucher.id},
                                              {"user_id", user.user_id},
                                              {"now", now}});
  if (!inserted) return inserted.error();
  // Runs after the receipt is inserted, as the allocation rows carry its id. If an invoice can no
  // longer take its share, the error returned here comes after the voucher and receipt were
  // written, so the transaction must not be committed.
  for (const auto& allocation : allocations) CVL_CHECK(insert_allocation(tx, id, allocation, now));
  return id;
}

// Spends what is left of an earlier receipt on the customer's oldest open invoices. No money
// moves, so the cash or bank account isn't touched. The given date is that of the journal, not of
// the receipt.
http::Status allocate_advance(db::Executor& tx, const std::string& receipt_id, const std::string& date,
                              const http::Principal& user) {
  CVL_TRY(row, tx.query_optional(kReceipt, {{"id", receipt_id}}));
  if (!row) return ApiError::not_found("No such receipt");
  const db::Row& receipt = *row;
  const auto customer_id = receipt.optional_text("customer_id");
  if (!customer_id) return ApiError::conflict("A walk-in receipt has no customer account to allocate to.");
  if (receipt.text("status") != "POSTED") return ApiError::conflict("This receipt is cancelled.");
  // Kept for the update further down, which goes through only if the receipt still shows this
  // figure.
  const std::int64_t before = receipt.int64("allocated_paise");
  const std::int64_t unallocated = receipt.int64("amount_paise") - before;
  if (unallocated <= 0) return ApiError::conflict("This receipt is fully allocated.");

  CVL_TRY(allocations, oldest_first(tx, *customer_id, unallocated));
  // Stops before anything is written, so an advance with nothing to settle leaves no empty journal
  // behind.
  if (allocations.empty()) {
    const std::string detail = receipt.text("customer_name") + " has no unpaid invoices; the amount stays an advance.";
    return ApiError::validation({}, detail);
  }
  // Can be less than the unallocated amount when the open invoices owe less; the rest stays an
  // advance and can be allocated by a later call.
  std::int64_t allocated = 0;
  for (const auto& allocation : allocations) allocated += allocation.amount_paise;

  const std::string document_no = receipt.text("document_no");
  // Undoes part of the advance booked by create_receipt(): for 100.00 allocated, CUSTOMER_ADVANCES
  // is debited 10000 paise and DEBTORS credited 10000. The journal goes to the receipt's own
  // branch, not the user's, so the advance is cleared where it was booked.
  books::VoucherDraft draft{.voucher_type = "JOURNAL",
                            .voucher_date = date,
                            .branch_id = receipt.text("branch_id"),
                            .source_type = "RECEIPT",
                            .source_id = receipt_id,
                            .source_no = document_no,
                            .narration = "Advance of receipt " + document_no + " allocated to invoices",
                            .created_by = user.user_id,
                            .lines = {books::party_line("CUSTOMER_ADVANCES", allocated, 0, books::kCustomerParty, *customer_id),
                                      books::party_line("DEBTORS", 0, allocated, books::kCustomerParty, *customer_id)}};
  CVL_CHECK(books::post_voucher(tx, draft));
  const std::string now = db::now_text();
  CVL_TRY(updated, tx.execute(kAddAllocated, {{"amount", allocated}, {"now", now}, {"id", receipt_id}, {"before", before}}));
  // The journal has already been posted at this point, so this conflict too depends on the caller
  // rolling back.
  if (updated == 0) return ApiError::conflict("This receipt was allocated meanwhile. Reload it and try again.");
  // Settles the invoices after the receipt's own guard has passed, so two requests spending the
  // same advance can't both get this far.
  for (const auto& allocation : allocations) CVL_CHECK(insert_allocation(tx, receipt_id, allocation, now));
  return http::ok_status();
}

// Builds the reply from what is stored, so it includes allocations added after the receipt was
// created. Amounts go out as text and not as JSON numbers, which keeps them clear of
// floating-point rounding.
http::Result<http::Json> receipt_json(db::Executor& tx, const std::string& id) {
  CVL_TRY(row, tx.query_optional(kReceipt, {{"id", id}}));
  if (!row) return ApiError::not_found("No such receipt");
  CVL_TRY(allocations, tx.query(kReceiptAllocations, {{"id", id}}));
  const db::Row& r = *row;
  http::Json items = http::Json::array();
  for (const db::Row& a : allocations) {
    items.push_back({{"salesInvoiceId", a.text("sales_invoice_id")},
                     {"invoiceNo", column_or_null(a, "document_no")},
                     {"invoiceDate", a.text("invoice_date")},
                     {"amount", paise_text(a.int64("amount_paise"))}});
  }
  // A walk-in receipt has no customer id, hence the columns that may come out as null.
  return http::Json{{"id", r.text("id")},
                    {"documentNo", r.text("document_no")},
                    {"receiptDate", r.text("receipt_date")},
                    {"customerId", column_or_null(r, "customer_id")},
                    {"customerName", column_or_null(r, "customer_name")},
                    {"mode", r.text("mode")},
                    {"referenceNo", column_or_null(r, "reference_no")},
                    {"amount", paise_text(r.int64("amount_paise"))},
                    {"allocatedAmount", paise_text(r.int64("allocated_paise"))},
                    {"status", r.text("status")},
                    {"version", r.int64("version")},
                    {"allocations", std::move(items)}};
}

}  // namespace cvl::service::sales
