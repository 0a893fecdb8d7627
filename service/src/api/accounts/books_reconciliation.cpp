/*
 * Runs pairs of SQL figures that ought to be equal and answers, as JSON, whether each pair agrees
 * and whether all of them do. The pairs sit in one constant table, and books_reconciliation walks
 * it through the executor it is handed, so the same checks serve the GET route with its own
 * read-only transaction and a caller that is already inside one. The statements are put together
 * from string literals at compile time and take no parameters. A mismatch is part of the answer,
 * while a query that fails ends the walk with an error.
 */
#include "api/accounts/books_reconciliation.hpp"

#include <array>
#include <string>

#include "api/tenant_routes.hpp"
#include "http/figures.hpp"

namespace cvl::service::api {

namespace {

using http::Json;
using http::Result;

// Decides only how the figures are printed; the comparison is made on the integers either way.
enum class Figure { Money, Count };

// One check: two figures that must agree, each one SQL statement answering one integer.
struct Check {
  std::string_view code;
  std::string_view label;
  Figure figure;
  // The reported difference is `ledger` less `expected`, so the side a statement is put on fixes
  // the sign: 810 documents with a voucher against 812 expected reads -2.
  db::Sql ledger;
  db::Sql expected;
};

#define CVL_ACCOUNT_NET(code)                                                                             \
  "SELECT CAST(coalesce(SUM(l.debit_paise - l.credit_paise), 0) AS BIGINT) FROM voucher_lines l JOIN "  \
  "ledger_accounts a ON a.id = l.account_id WHERE a.system_code = '" code "'"

// The same net, narrowed to lines that carry this party type. Set against CVL_ACCOUNT_NET for the
// same code, it differs by exactly the lines with no party type or another one, so a DEBTORS line
// posted without a customer shows up as the difference.
#define CVL_PARTY_NET(code, party)                                                                         \
  "SELECT CAST(coalesce(SUM(l.debit_paise - l.credit_paise), 0) AS BIGINT) FROM voucher_lines l JOIN "  \
  "ledger_accounts a ON a.id = l.account_id WHERE a.system_code = '" code "' AND l.party_type = '" party "'"

// Posted documents that move money or stock, and so carry a voucher: a walk-in's receipt is
// settled inside its sale's voucher, and a document of nothing at no cost posts none. Table names
// cannot be parameters, so each document's select is spelt out.
constexpr db::Sql kDocuments =
    "SELECT COUNT(*) FROM ("
    "SELECT d.id FROM sales_invoices d WHERE d.status IN ('POSTED', 'CANCELLED') AND (d.total_paise <> 0 OR "
    "d.cost_paise <> 0) UNION ALL SELECT d.id FROM receipts d WHERE d.customer_id IS NOT NULL UNION ALL "
    "SELECT d.id FROM sales_returns d WHERE d.total_paise <> 0 OR d.restocked_cost_paise <> 0 UNION ALL "
    "SELECT d.id FROM purchase_invoices d WHERE d.status = 'POSTED' AND d.total_paise <> 0 UNION ALL "
    "SELECT d.id FROM purchase_returns d WHERE d.total_paise <> 0 OR d.cost_paise <> 0 UNION ALL "
    "SELECT d.id FROM supplier_payments d UNION ALL SELECT d.id FROM stock_adjustments d WHERE EXISTS (SELECT 1 "
    "FROM stock_movements m WHERE m.source_type = 'STOCK_ADJUSTMENT' AND m.source_id = d.id AND "
    "m.value_paise <> 0)) documents";

// Goes after a select whose document is aliased `d` and which already has a WHERE. It starts with
// AND, which binds tighter than OR, so a condition containing an OR must be in parentheses before
// it. EXISTS counts a document once, however many vouchers name it as their source.
#define CVL_HAS_VOUCHER(type) \
  " AND EXISTS (SELECT 1 FROM vouchers v WHERE v.source_type = '" type "' AND v.source_id = d.id)"

// Repeats the selects and conditions of kDocuments with the voucher test added. Change both
// together: a condition altered in one alone makes the counts differ even when every voucher is
// there. The `1 = 1` on supplier payments only gives the macro's AND something to follow.
constexpr db::Sql kDocumentsWithVouchers =
    "SELECT COUNT(*) FROM ("
    "SELECT d.id FROM sales_invoices d WHERE d.status IN ('POSTED', 'CANCELLED') AND (d.total_paise <> 0 OR "
    "d.cost_paise <> 0)" CVL_HAS_VOUCHER("SALES_INVOICE")
    " UNION ALL SELECT d.id FROM receipts d WHERE d.customer_id IS NOT NULL" CVL_HAS_VOUCHER("RECEIPT")
    " UNION ALL SELECT d.id FROM sales_returns d WHERE (d.total_paise <> 0 OR d.restocked_cost_paise <> 0)"
    CVL_HAS_VOUCHER("SALES_RETURN")
    " UNION ALL SELECT d.id FROM purchase_invoices d WHERE d.status = 'POSTED' AND d.total_paise <> 0"
    CVL_HAS_VOUCHER("PURCHASE_INVOICE")
    " UNION ALL SELECT d.id FROM purchase_returns d WHERE (d.total_paise <> 0 OR d.cost_paise <> 0)"
    CVL_HAS_VOUCHER("PURCHASE_RETURN")
    " UNION ALL SELECT d.id FROM supplier_payments d WHERE 1 = 1" CVL_HAS_VOUCHER("SUPPLIER_PAYMENT")
    " UNION ALL SELECT d.id FROM stock_adjustments d WHERE EXISTS (SELECT 1 FROM stock_movements m WHERE "
    "m.source_type = 'STOCK_ADJUSTMENT' AND m.source_id = d.id AND m.value_paise <> 0)"
    CVL_HAS_VOUCHER("STOCK_ADJUSTMENT") ") documents";

// A voucher with a NULL source type has no document to look for and stays out of this check.
constexpr db::Sql kAutomaticVouchers = "SELECT COUNT(*) FROM vouchers WHERE source_type IS NOT NULL";

// Ties each source type to its own table, so an id found in another document's table does not
// count. A source type with no such term in kVouchersWithDocuments is still counted by
// kAutomaticVouchers, and so fails the check.
#define CVL_SOURCE_OF(type, table) \
  "(v.source_type = '" type "' AND EXISTS (SELECT 1 FROM " table " d WHERE d.id = v.source_id))"

constexpr db::Sql kVouchersWithDocuments =
    "SELECT COUNT(*) FROM vouchers v WHERE " CVL_SOURCE_OF("SALES_INVOICE", "sales_invoices") " OR "
    CVL_SOURCE_OF("RECEIPT", "receipts") " OR " CVL_SOURCE_OF("SALES_RETURN", "sales_returns") " OR "
    CVL_SOURCE_OF("PURCHASE_INVOICE", "purchase_invoices") " OR " CVL_SOURCE_OF("PURCHASE_RETURN", "purchase_returns")
    " OR " CVL_SOURCE_OF("SUPPLIER_PAYMENT", "supplier_payments") " OR "
    CVL_SOURCE_OF("STOCK_ADJUSTMENT", "stock_adjustments");

// The answer lists the checks in this order. The size is spelt out, so a seventh entry does not
// compile until the 6 is raised.
const std::array<Check, 6> kChecks = {{
    {"BOOKS_BALANCE", "Debits equal credits over every voucher", Figure::Money,
     "SELECT CAST(coalesce(SUM(debit_paise), 0) AS BIGINT) FROM voucher_lines",
     "SELECT CAST(coalesce(SUM(credit_paise), 0) AS BIGINT) FROM voucher_lines"},
    {"DEBTORS_PARTIES", "Debtors control equals the customers' ledgers", Figure::Money, CVL_ACCOUNT_NET("DEBTORS"),
     CVL_PARTY_NET("DEBTORS", "CUSTOMER")},
    {"CREDITORS_PARTIES", "Creditors control equals the suppliers' ledgers", Figure::Money,
     CVL_ACCOUNT_NET("CREDITORS"), CVL_PARTY_NET("CREDITORS", "SUPPLIER")},
    {"STOCK_VALUATION", "Stock account equals the stock ledger's value", Figure::Money, CVL_ACCOUNT_NET("STOCK"),
     "SELECT CAST(coalesce(SUM(stock_value_paise), 0) AS BIGINT) FROM batches"},
    {"DOCUMENT_VOUCHERS", "Every posted document has its voucher", Figure::Count, kDocumentsWithVouchers,
     kDocuments},
    {"VOUCHER_DOCUMENTS", "Every automatic voucher has its document", Figure::Count, kVouchersWithDocuments,
     kAutomaticVouchers},
}};

std::string figure_text(std::int64_t value, Figure figure) {
  return figure == Figure::Money ? http::figures::paise_text(value) : std::to_string(value);
}

Result<http::Response> reconcile(const http::Request&, TenantContext& context) {
  // One snapshot for all the checks: a posting committed halfway through cannot make two figures
  // of one check disagree.
  CVL_TRY(tx, context.db.begin(db::Access::ReadOnly));
  CVL_TRY(answer, books_reconciliation(tx));
  return http::Response::json(200, answer);
}

}  // namespace

// Two statements run per check, so the figures belong to one moment only as far as the isolation
// of `tx` provides it.
Result<Json> books_reconciliation(db::Executor& tx) {
  Json checks = Json::array();
  bool all_ok = true;
  for (const Check& check : kChecks) {
    CVL_TRY(ledger, tx.query_int64(check.ledger));
    CVL_TRY(expected, tx.query_int64(check.expected));
    // There is no tolerance: the figures are whole paise or counts, and a difference of 1 fails
    // the check.
    const bool ok = ledger == expected;
    // Stays false after the first failure, yet the loop goes on so that the answer shows every
    // failing check, not just the first.
    all_ok = all_ok && ok;
    checks.push_back({{"code", check.code},
                      {"label", check.label},
                      {"ok", ok},
                      {"ledger", figure_text(ledger, check.figure)},
                      {"expected", figure_text(expected, check.figure)},
                      {"difference", figure_text(ledger - expected, check.figure)}});
  }
  return Json{{"ok", all_ok}, {"checks", std::move(checks)}};
}

void add_books_reconciliation_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  routes.add({.method = http::Method::Get,
              .path = "/accounting/reconciliation",
              .access = http::Access::all_of({"ACCOUNTING_VIEW"}),
              .handler = reconcile});
}

}  // namespace cvl::service::api
