// Ledgers and financial statements over HTTP; the computations are books/statements.hpp.
//
//   GET /accounting/ledger?accountId&from&to           (ACCOUNTING_VIEW) opening, entries with
//       running balance, totals and closing; `from` defaults to the first of the month of `to`,
//       `to` to today. The cash and bank books are the ledgers of those accounts.
//   GET /accounting/reports/trial-balance?asOf          (FINANCIAL_REPORT_VIEW)
//   GET /accounting/reports/profit-and-loss?from&to     (FINANCIAL_REPORT_VIEW; `from` blank:
//       the start of the financial year of `to`)
//   GET /accounting/reports/balance-sheet?asOf          (FINANCIAL_REPORT_VIEW)
//
// Dates left out mean today. Amounts are decimal strings; balances signed (positive: debit). A
// user limited to some branches counts only their vouchers.
#pragma once

#include "domain/clock.hpp"
#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_statement_routes(http::Router& router, db::TenantStore& store,
                          const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
