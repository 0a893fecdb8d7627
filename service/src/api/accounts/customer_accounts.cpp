/*
 * Answers what customers owe: one customer's unpaid invoices and credit position, one customer's
 * statement, and a searchable list of the customers whose balance is not zero. Balances are summed
 * from voucher lines on two ledger accounts, whereas due and overdue amounts come from the paid
 * and credited columns of the invoices themselves. Each handler reads all its figures through one
 * read-only transaction. The list is paged by the database, but a statement is built whole in
 * memory and cut to the page afterwards.
 */
#include "api/accounts/customer_accounts.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "api/inventory/inventory_common.hpp"
#include "api/tenant_routes.hpp"
#include "domain/calendar_date.hpp"
#include "domain/decimal.hpp"
#include "http/paging.hpp"
#include "http/figures.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
namespace figures = http::figures;
using http::Json;
using http::Result;

constexpr db::Sql kCustomer = "SELECT id, credit_limit, credit_days FROM customers WHERE id = :id";

// Positive when the customer owes, negative when they are in advance: a DEBTORS net of 50000 and a
// CUSTOMER_ADVANCES net of -20000 give 30000. The account and party conditions are the same in
// kStatement and CVL_BALANCES_FROM and must change together, or the three balances drift apart.
constexpr db::Sql kBalance =
    "SELECT CAST(COALESCE(SUM(l.debit_paise - l.credit_paise), 0) AS BIGINT) FROM voucher_lines l "
    "JOIN ledger_accounts a ON a.id = l.account_id WHERE a.system_code IN ('DEBTORS', 'CUSTOMER_ADVANCES') AND "
    "l.party_type = 'CUSTOMER' AND l.party_id = :id";

// The part of posted receipts not yet set against an invoice: a receipt of 50000 with 30000
// allocated adds 20000. It is read from the receipts, not from the books.
constexpr db::Sql kUnallocated =
    "SELECT CAST(COALESCE(SUM(amount_paise - allocated_paise), 0) AS BIGINT) FROM receipts "
    "WHERE customer_id = :id AND status = 'POSTED'";

// Due is the total less payments less credits, so 100000 with 60000 paid and 10000 credited leaves
// 30000; an invoice with nothing left is dropped. The sort keys after the date keep invoices of
// one day in a fixed order.
constexpr db::Sql kOpenInvoices =
    "SELECT id, document_no, invoice_date, due_date, total_paise, total_paise - amount_paid_paise - "
    "amount_credited_paise AS due FROM sales_invoices WHERE customer_id = :id AND status = 'POSTED' AND "
    "total_paise - amount_paid_paise - amount_credited_paise > 0 ORDER BY invoice_date, posted_at, document_no, id";

// Grouping by voucher folds a voucher's lines on both accounts into one row. The running balance
// is added up in the order given here; created_at is grouped, though not selected, because the
// ordering needs it.
constexpr db::Sql kStatement =
    "SELECT v.id, v.voucher_date, v.voucher_type, v.source_type, v.voucher_no, v.source_no, "
    "CAST(SUM(l.debit_paise) AS BIGINT) AS debit, CAST(SUM(l.credit_paise) AS BIGINT) AS credit "
    "FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id JOIN ledger_accounts a ON a.id = l.account_id "
    "WHERE a.system_code IN ('DEBTORS', 'CUSTOMER_ADVANCES') AND l.party_type = 'CUSTOMER' AND l.party_id = :id "
    "GROUP BY v.id, v.voucher_date, v.voucher_type, v.source_type, v.voucher_no, v.source_no, v.created_at "
    "ORDER BY v.voucher_date, v.created_at, v.voucher_no";

// Every customer whose account does not stand at zero, with what of it is overdue and the oldest
// due date of an unpaid invoice. A negative balance is an advance.
#define CVL_BALANCES_FROM                                                                                  \
  "FROM customers c JOIN (SELECT l.party_id AS customer_id, CAST(SUM(l.debit_paise - l.credit_paise) AS "  \
  "BIGINT) AS balance FROM voucher_lines l JOIN ledger_accounts a ON a.id = l.account_id WHERE "            \
  "a.system_code IN ('DEBTORS', 'CUSTOMER_ADVANCES') AND l.party_type = 'CUSTOMER' GROUP BY l.party_id) b " \
  "ON b.customer_id = c.id LEFT JOIN (SELECT customer_id, CAST(SUM(CASE WHEN due_date < :today THEN due "   \
  "ELSE 0 END) AS BIGINT) AS overdue, MIN(due_date) AS oldest_due FROM (SELECT customer_id, due_date, "     \
  "total_paise - amount_paid_paise - amount_credited_paise AS due FROM sales_invoices WHERE status = "      \
  "'POSTED' AND total_paise - amount_paid_paise - amount_credited_paise > 0) open_invoices GROUP BY "        \
  "customer_id) o ON o.customer_id = c.id WHERE b.balance <> 0 AND (:pattern IS NULL OR lower(c.name) LIKE " \
  ":pattern ESCAPE '\\' OR lower(c.code) LIKE :pattern ESCAPE '\\') "

// The count, the totals and the list share one FROM clause, so they cover the same customers under
// the same search. Each therefore needs both :today and :pattern bound. An invoice due today is
// not overdue, since the test is due_date < :today, and neither is one without a due date.
constexpr db::Sql kCountBalances = "SELECT COUNT(*) " CVL_BALANCES_FROM;
constexpr db::Sql kBalanceTotals =
    "SELECT CAST(COALESCE(SUM(b.balance), 0) AS BIGINT) AS balance, "
    "CAST(COALESCE(SUM(o.overdue), 0) AS BIGINT) AS overdue " CVL_BALANCES_FROM;
// A customer with a balance but no unpaid invoice has no row on the overdue side of the left join,
// hence the COALESCE to 0; oldest_due stays NULL. There is no ORDER BY here because page_statement
// is given the sorts.
constexpr db::Sql kListBalances =
    "SELECT c.id, c.code, c.name, c.credit_limit, b.balance, COALESCE(o.overdue, 0) AS overdue, o.oldest_due "
    CVL_BALANCES_FROM;

// The expressions use the aliases c, b and o of CVL_BALANCES_FROM, so renaming one there breaks
// sorting when the query runs, not when it compiles. By default the largest debts come first and
// advances, being negative, last.
const http::SortWhitelist& balance_sorts() {
  static const http::SortWhitelist whitelist({{"name", "lower(c.name)"},
                                              {"balance", "b.balance"},
                                              {"overdue", "COALESCE(o.overdue, 0)"},
                                              {"oldestDue", "o.oldest_due"},
                                              {"creditLimit", "COALESCE(c.credit_limit, 0)"}},
                                             "balance", http::SortDirection::Descending, "c.id");
  return whitelist;
}

Result<http::Response> balances(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, balance_sorts()));
  // An empty search is bound as NULL, which the statement's `:pattern IS NULL` takes as no filter.
  const std::optional<std::string> pattern =
      page.q.empty() ? std::nullopt : std::optional<std::string>(db::like_contains(page.q));
  db::Params params = {{"today", context.today()}, {"pattern", pattern}};
  CVL_TRY(tx, context.db.begin(db::Access::ReadOnly));
  CVL_TRY(total, tx.query_int64(kCountBalances, params));
  CVL_TRY(sums, tx.query_one(kBalanceTotals, params));
  // Added only after the count and the totals have run, because those cover every match and have
  // no use for page parameters.
  inventory::add_page_params(params, page);
  CVL_TRY(rows, tx.query(http::page_statement(kListBalances, page, balance_sorts()), params));
  Json items = Json::array();
  for (const db::Row& r : rows) {
    // A limit of NULL or 0 is answered as null, so a client can tell "no limit" from an amount.
    const std::int64_t limit = r.optional_int64("credit_limit").value_or(0);
    const auto oldest = r.optional_text("oldest_due");
    items.push_back({{"customerId", r.text("id")},
                     {"code", r.text("code")},
                     {"name", r.text("name")},
                     {"balance", figures::paise_text(r.int64("balance"))},
                     {"overdue", figures::paise_text(r.int64("overdue"))},
                     {"oldestDueDate", oldest ? Json(*oldest) : Json(nullptr)},
                     {"creditLimit", limit > 0 ? Json(figures::paise_text(limit)) : Json(nullptr)}});
  }
  Json envelope = http::page_envelope(std::move(items), page, total);
  // Totals span all matching customers, not just this page. Advances offset debts in the balance:
  // 50000 owed by one customer and 20000 held for another give 30000.
  envelope["totals"] = {{"count", total},
                        {"balance", figures::paise_text(sums.int64("balance"))},
                        {"overdue", figures::paise_text(sums.int64("overdue"))}};
  return http::Response::json(200, envelope);
}

// Used only to parse the page request; the order of the entries comes from kStatement, on which
// the running balance depends.
const http::SortWhitelist& statement_sorts() {
  static const http::SortWhitelist whitelist({{"date", "v.voucher_date"}}, "date", http::SortDirection::Ascending,
                                             "v.id");
  return whitelist;
}

// Renames two cases and passes every other voucher type through. A PAYMENT is a REFUND only when
// its source is a sales return; one without a source stays PAYMENT, as an empty optional never
// equals a string.
std::string entry_type(const db::Row& row) {
  const std::string type = row.text("voucher_type");
  const auto source = row.optional_text("source_type");
  if (type == "SALES") return "SALES_INVOICE";
  if (type == "PAYMENT" && source == "SALES_RETURN") return "REFUND";
  return type;
}

// A missing customer becomes an error here, so a caller that gets past it can dereference the
// optional. Without this test an unknown id would look like a customer who owes nothing, because
// the sums answer 0 for it.
Result<std::optional<db::Row>> find_customer(db::Executor& tx, const std::string& id) {
  CVL_TRY(row, tx.query_optional(kCustomer, {{"id", id}}));
  if (!row) return ApiError::not_found("No such customer");
  return std::move(row);
}

Result<http::Response> outstanding(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(tx, context.db.begin(db::Access::ReadOnly));
  CVL_TRY(customer, find_customer(tx, id));
  CVL_TRY(balance, tx.query_int64(kBalance, {{"id", id}}));
  CVL_TRY(unallocated, tx.query_int64(kUnallocated, {{"id", id}}));
  CVL_TRY(rows, tx.query(kOpenInvoices, {{"id", id}}));

  const auto today = domain::parse_iso_date(context.today());
  Json invoices = Json::array();
  for (const db::Row& r : rows) {
    // Stays 0 without a due date. An invoice due on the 1st and read on the 10th gives 9; one due
    // on the 15th gives -5, which is raised to 0.
    std::int64_t overdue = 0;
    const auto due_date = r.optional_text("due_date");
    if (due_date && today) {
      if (auto due = domain::parse_iso_date(*due_date)) overdue = std::max<std::int64_t>(0, (*today - *due).count());
    }
    invoices.push_back({{"id", r.text("id")},
                        {"documentNo", r.text("document_no")},
                        {"invoiceDate", r.text("invoice_date")},
                        {"dueDate", due_date ? Json(*due_date) : Json(nullptr)},
                        {"daysOverdue", overdue},
                        {"totalAmount", figures::paise_text(r.int64("total_paise"))},
                        {"outstanding", figures::paise_text(r.int64("due"))}});
  }
  // No limit (NULL or 0) leaves the credit available open.
  const std::int64_t limit = customer->optional_int64("credit_limit").value_or(0);
  // Unlike the limit, 0 days is kept as 0; only NULL is answered as null.
  const auto days = customer->optional_int64("credit_days");
  // With a limit of 100000, a balance of 30000 leaves 70000 available and one of 120000 leaves 0,
  // not a negative figure. An advance adds to it: a balance of -20000 gives 120000.
  Json out = {{"customerId", id},
              {"balance", figures::paise_text(balance)},
              {"creditLimit", limit > 0 ? Json(figures::paise_text(limit)) : Json(nullptr)},
              {"creditDays", days ? Json(*days) : Json(nullptr)},
              {"creditAvailable", limit > 0 ? Json(figures::paise_text(std::max<std::int64_t>(0, limit - balance))) : Json(nullptr)},
              {"unallocatedReceipts", figures::paise_text(unallocated)},
              {"invoices", std::move(invoices)}};
  return http::Response::json(200, out);
}

Result<http::Response> ledger(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, statement_sorts()));
  const std::string id(request.param("id"));
  CVL_TRY(tx, context.db.begin(db::Access::ReadOnly));
  // The row itself is not needed, only the error for an unknown id, which would otherwise get an
  // empty statement.
  CVL_CHECK(find_customer(tx, id));
  CVL_TRY(rows, tx.query(kStatement, {{"id", id}}));
  // The running balance needs every earlier entry, so the page is cut after it is computed.
  Json entries = Json::array();
  // Starts at 0 because kStatement has no date limit and reaches back to the customer's first
  // voucher, so there is no opening balance to bring in.
  std::int64_t balance = 0;
  for (const db::Row& r : rows) {
    // A voucher that debits 100000 and credits 30000 is shown as a single debit of 70000.
    const std::int64_t net = r.int64("debit") - r.int64("credit");
    if (net == 0) continue;
    balance += net;
    const auto source_no = r.optional_text("source_no");
    // The net is not 0 here, so exactly one of debit and credit is above zero: a net of -5000
    // shows debit 0 and credit 5000. A voucher without a source number is shown under its own
    // number.
    entries.push_back({{"id", r.text("id")},
                       {"entryDate", r.text("voucher_date")},
                       {"entryType", entry_type(r)},
                       {"documentNo", source_no.value_or(r.text("voucher_no"))},
                       {"debit", figures::paise_text(std::max<std::int64_t>(0, net))},
                       {"credit", figures::paise_text(std::max<std::int64_t>(0, -net))},
                       {"balance", figures::paise_text(balance)}});
  }
  // Counts the entries that are shown, after the zero ones were skipped, so the page count fits
  // the list.
  const auto total = static_cast<std::int64_t>(entries.size());
  const http::SqlPage slice = http::to_sql_page(page);
  Json items = Json::array();
  // Both bounds matter: with 45 entries, offset 40 and limit 20, entries 40 to 44 are returned,
  // and an offset past the end gives an empty page.
  for (std::int64_t i = slice.offset; i < total && i < slice.offset + slice.limit; ++i) {
    items.push_back(std::move(entries[static_cast<std::size_t>(i)]));
  }
  return http::Response::json(200, http::page_envelope(std::move(items), page, total));
}

}  // namespace

void add_customer_account_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  const auto view = Access::any_of({"PAYMENT_VIEW", "ACCOUNTING_VIEW", "SALES_VIEW", "RECEIPT_CREATE"});
  routes.add({.method = Method::Get, .path = "/customers/{id}/outstanding", .access = view,
              .handler = outstanding});
  routes.add({.method = Method::Get, .path = "/customers/{id}/ledger", .access = view, .handler = ledger});
  routes.add({.method = Method::Get, .path = "/customer-accounts", .access = view, .handler = balances});
}

}  // namespace cvl::service::api
