// What customers and suppliers owe as of a date, aged by due date: each open document's unpaid
// part falls into 0–30 (not yet due included), 31–60, 61–90 or over 90 days past its due date,
// and each party's row adds them up. A customer's invoice is due on its due date (its date when it
// has none); a supplier's bill its date plus the supplier's credit days. The documents are those
// dated up to the "as of" date, each with what it owed on that date: receipts, payments, credit and
// debit notes dated after it are added back.
#include <map>

#include "reports/catalogue.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::reports {

namespace {

// What a document owed on the "as of" date: what it owes now, plus what was settled after that date.
#define CVL_SETTLED_AFTER_SALE                                                                             \
  "coalesce((SELECT SUM(ra.amount_paise) FROM receipt_allocations ra JOIN receipts r ON r.id = ra.receipt_id " \
  "WHERE ra.sales_invoice_id = i.id AND r.status = 'POSTED' AND r.receipt_date > :to), 0) + coalesce((SELECT " \
  "SUM(sr.applied_paise) FROM sales_returns sr WHERE sr.sales_invoice_id = i.id AND sr.return_date > :to), 0)"
// A debit note settles the part of its total its voucher took off CREDITORS.
#define CVL_SETTLED_AFTER_BILL                                                                              \
  "coalesce((SELECT SUM(pa.amount_paise) FROM supplier_payment_allocations pa JOIN supplier_payments p ON p.id = " \
  "pa.payment_id WHERE pa.purchase_invoice_id = i.id AND p.payment_date > :to), 0) + coalesce((SELECT "             \
  "SUM(l.debit_paise) FROM purchase_returns pr JOIN voucher_lines l ON l.voucher_id = pr.voucher_id JOIN "            \
  "ledger_accounts a ON a.id = l.account_id WHERE pr.purchase_invoice_id = i.id AND pr.return_date > :to AND "       \
  "a.system_code = 'CREDITORS'), 0)"

constexpr db::Sql kOpenInvoices =
    "SELECT i.customer_id AS party_id, c.name AS party_name, c.credit_limit, coalesce(i.due_date, i.invoice_date) AS "
    "due_date, CAST(i.total_paise - i.amount_paid_paise - i.amount_credited_paise + " CVL_SETTLED_AFTER_SALE
    " AS BIGINT) AS open_paise FROM sales_invoices i JOIN customers c ON c.id = i.customer_id WHERE i.status = "
    "'POSTED' AND i.invoice_date <= :to" CVL_WHEN_SET("i.branch_id", "branch_id")
    CVL_WHEN_SET("i.customer_id", "customer_id") " AND " CVL_WAREHOUSE_ALLOWED("i.warehouse_id")
    " ORDER BY c.name, c.id, i.invoice_date";

constexpr db::Sql kOpenBills =
    "SELECT i.supplier_id AS party_id, s.name AS party_name, s.credit_days, i.supplier_invoice_date AS bill_date, "
    "CAST(i.total_paise - i.amount_paid_paise - i.amount_debited_paise + " CVL_SETTLED_AFTER_BILL
    " AS BIGINT) AS open_paise FROM purchase_invoices i JOIN suppliers s ON s.id = i.supplier_id WHERE i.status = "
    "'POSTED' AND i.supplier_invoice_date <= :to" CVL_WHEN_SET("i.branch_id", "branch_id")
    CVL_WHEN_SET("i.supplier_id", "supplier_id") " AND " CVL_WAREHOUSE_ALLOWED("i.warehouse_id")
    " ORDER BY s.name, s.id, i.supplier_invoice_date";

// The column of the bucket a document falls in, counted from the first bucket.
std::size_t bucket_of(std::int64_t days_overdue) {
  if (days_overdue <= 30) return 0;
  if (days_overdue <= 60) return 1;
  if (days_overdue <= 90) return 2;
  return 3;
}

std::vector<Column> ageing_columns(std::string_view party, bool with_credit_limit) {
  using enum ColumnType;
  std::vector<Column> columns = {{"partyName", party, Text, false, 30}};
  if (with_credit_limit) columns.push_back({"creditLimit", "Credit limit", Money, false, 14});
  for (const Column& column : std::vector<Column>{{"openDocuments", "Open", Count, true, 7},
                                                  {"days0To30", "0–30 days", Money, true, 14},
                                                  {"days31To60", "31–60 days", Money, true, 14},
                                                  {"days61To90", "61–90 days", Money, true, 14},
                                                  {"over90Days", "Over 90 days", Money, true, 14},
                                                  {"totalOutstanding", "Total", Money, true, 15}}) {
    columns.push_back(column);
  }
  return columns;
}

// Adds one open document to its party's row (rows keep the statement's order of parties).
void age(std::vector<Cells>& rows, std::map<std::string, std::size_t>& index, const db::Row& document,
         bool with_credit_limit, std::int64_t days_overdue) {
  const std::int64_t open = document.int64("open_paise");
  if (open <= 0) return;  // settled by that date
  const std::string party = document.text("party_id");
  auto [at, added] = index.try_emplace(party, rows.size());
  if (added) {
    Cells row = {document.text("party_name")};
    if (with_credit_limit) {
      row.emplace_back();
      if (const auto limit = document.optional_int64("credit_limit")) row.back() = *limit;
    }
    for (int i = 0; i < 6; ++i) row.emplace_back(std::int64_t{0});
    rows.push_back(std::move(row));
  }
  Cells& row = rows[at->second];
  const std::size_t first = with_credit_limit ? 2 : 1;
  std::get<std::int64_t>(row[first]) += 1;
  std::get<std::int64_t>(row[first + 1 + bucket_of(days_overdue)]) += open;
  std::get<std::int64_t>(row[first + 5]) += open;
}

domain::Result<Table> customer_ageing(db::Executor& tx, const Parameters& parameters) {
  CVL_TRY(documents, tx.query(kOpenInvoices, parameters.bound_for(kOpenInvoices)));
  Table table;
  std::map<std::string, std::size_t> index;
  for (const db::Row& document : documents) {
    age(table.rows, index, document, true, days_between(document.text("due_date"), parameters.to));
  }
  return table;
}

domain::Result<Table> supplier_ageing(db::Executor& tx, const Parameters& parameters) {
  CVL_TRY(documents, tx.query(kOpenBills, parameters.bound_for(kOpenBills)));
  Table table;
  std::map<std::string, std::size_t> index;
  for (const db::Row& document : documents) {
    const std::string due = add_days(document.text("bill_date"), document.optional_int64("credit_days").value_or(0));
    age(table.rows, index, document, false, days_between(due, parameters.to));
  }
  return table;
}

}  // namespace

std::vector<Definition> outstanding_reports() {
  using enum Filter;
  return {{.code = "customer-outstanding",
           .title = "Customer outstanding",
           .group = "Outstanding",
           .filters = {To, BranchId, CustomerId},
           .columns = ageing_columns("Customer", true),
           .compute = customer_ageing},
          {.code = "supplier-outstanding",
           .title = "Supplier outstanding",
           .group = "Outstanding",
           .filters = {To, BranchId, SupplierId},
           .columns = ageing_columns("Supplier", false),
           .compute = supplier_ageing}};
}

}  // namespace cvl::service::reports
