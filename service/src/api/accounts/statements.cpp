/*
 * Answers four read-only accounting requests with JSON: an account's ledger, the trial balance,
 * the profit and loss statement and the balance sheet. A handler settles its dates from the query
 * string, calls the matching function in books with the tenant's database and the signed-in user's
 * branch scope, and copies the result into a JSON object. Amounts stay in paise until paise_text
 * writes them out, so nothing is added up here. A failure in books leaves the handler through
 * CVL_TRY before a response is built. add_statement_routes ties the handlers to their paths and
 * permissions.
 */
#include "api/accounts/statements.hpp"

#include <optional>
#include <string>

#include "api/tenant_routes.hpp"
#include "books/statements.hpp"
#include "http/figures.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using http::Result;
using http::figures::paise_text;

// A parameter that is present but empty counts as missing, so `?to=` gets the default date instead
// of sending an empty text to books. Spaces are not trimmed: a parameter holding one blank counts
// as given.
std::optional<std::string> param(const http::Request& request, const char* name) {
  const auto given = request.query_param(name);
  if (!given || given->empty()) return std::nullopt;
  return std::string(*given);
}

std::string param_or(const http::Request& request, const char* name, std::string fallback) {
  auto given = param(request, name);
  return given ? *given : fallback;
}

books::BranchScope scope_of(const TenantContext& context) { return books::BranchScope::of_user(context.user().user_id); }

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

Result<http::Response> ledger(const http::Request& request, TenantContext& context) {
  const auto account = param(request, "accountId");
  if (!account) return ApiError::bad_request("`accountId` is required");
  const std::string to = param_or(request, "to", context.today());
  // `to` has to be settled first because this default is cut from it: "2024-05-17" keeps its first
  // 8 characters, "2024-05-", and gains "01", giving "2024-05-01". A `to` shorter than 8
  // characters is used unchanged as `from`.
  const std::string from = param_or(request, "from", to.size() >= 8 ? to.substr(0, 8) + "01" : to);
  CVL_TRY(book, books::account_ledger(context.db, *account, from, to, scope_of(context)));
  Json entries = Json::array();
  for (const books::LedgerEntry& e : book.entries) {
    entries.push_back({{"voucherId", e.voucher_id},
                       {"date", e.date},
                       {"voucherNo", e.voucher_no},
                       {"partyName", text_or_null(e.party_name)},
                       {"narration", e.narration},
                       {"debit", paise_text(e.debit)},
                       {"credit", paise_text(e.credit)},
                       {"balance", paise_text(e.balance)}});
  }
  // `from` and `to` are sent back as settled above, so a client that left them out learns which
  // period the figures cover.
  return http::Response::json(200, Json{{"accountId", *account},
                                        {"from", from},
                                        {"to", to},
                                        {"openingBalance", paise_text(book.opening)},
                                        {"entries", std::move(entries)},
                                        {"totalDebit", paise_text(book.total_debit)},
                                        {"totalCredit", paise_text(book.total_credit)},
                                        {"closingBalance", paise_text(book.closing)}});
}

// The part of a row that the trial balance and the other statements have in common. Callers add
// their own amounts to the returned object.
Json account_fields(const books::StatementAccount& a) {
  return {{"id", a.id}, {"code", a.code}, {"name", a.name}, {"accountType", a.account_type},
          {"accountGroup", a.account_group}};
}

// Shared by profit and loss and the balance sheet, whose rows carry one amount rather than a debit
// and a credit. The order from books is kept, and no rows give an empty array, not null.
Json statement_rows(const std::vector<books::StatementRow>& rows) {
  Json out = Json::array();
  for (const books::StatementRow& row : rows) {
    Json item = account_fields(row.account);
    item["amount"] = paise_text(row.amount);
    out.push_back(std::move(item));
  }
  return out;
}

Result<http::Response> trial_balance(const http::Request& request, TenantContext& context) {
  const std::string as_of = param_or(request, "asOf", context.today());
  CVL_TRY(trial, books::trial_balance(context.db, as_of, scope_of(context)));
  Json rows = Json::array();
  for (const books::TrialBalanceRow& row : trial.rows) {
    Json item = account_fields(row.account);
    item["debit"] = paise_text(row.debit);
    item["credit"] = paise_text(row.credit);
    rows.push_back(std::move(item));
  }
  // Whether the sheet balances is asked of the books result, which still holds the numbers; the
  // texts written here are for display only.
  return http::Response::json(200, Json{{"asOf", as_of},
                                        {"rows", std::move(rows)},
                                        {"totalDebit", paise_text(trial.total_debit)},
                                        {"totalCredit", paise_text(trial.total_credit)},
                                        {"balanced", trial.balanced()}});
}

Result<http::Response> profit_and_loss(const http::Request& request, TenantContext& context) {
  const std::string to = param_or(request, "to", context.today());
  // `from` is passed on as an optional, without a default made here, because books picks the start
  // when it is absent. For that reason the answer below takes its dates from the statement and not
  // from the request.
  CVL_TRY(statement, books::profit_and_loss(context.db, param(request, "from"), to, scope_of(context)));
  return http::Response::json(200, Json{{"rows", statement_rows(statement.rows)},
                                        {"from", statement.from},
                                        {"to", statement.to},
                                        {"totalIncome", paise_text(statement.total_income)},
                                        {"totalExpense", paise_text(statement.total_expense)},
                                        {"grossProfit", paise_text(statement.gross_profit)},
                                        {"netProfit", paise_text(statement.net_profit)}});
}

Result<http::Response> balance_sheet(const http::Request& request, TenantContext& context) {
  const std::string as_of = param_or(request, "asOf", context.today());
  CVL_TRY(sheet, books::balance_sheet(context.db, as_of, scope_of(context)));
  // The profit and loss figure travels beside the rows as a value of its own, so a client that
  // lists only `rows` does not show it.
  return http::Response::json(200, Json{{"asOf", as_of},
                                        {"rows", statement_rows(sheet.rows)},
                                        {"profitAndLoss", paise_text(sheet.profit_and_loss)},
                                        {"totalLiabilities", paise_text(sheet.total_liabilities)},
                                        {"totalEquity", paise_text(sheet.total_equity)},
                                        {"totalAssets", paise_text(sheet.total_assets)},
                                        {"balanced", sheet.balanced()}});
}

}  // namespace

void add_statement_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  // The ledger asks for one permission and the three reports for another, so a user holding only
  // ACCOUNTING_VIEW can open the ledger but not the reports.
  const auto view = http::Access::all_of({"ACCOUNTING_VIEW"});
  const auto reports = http::Access::all_of({"FINANCIAL_REPORT_VIEW"});
  routes.add({http::Method::Get, "/accounting/ledger", view, ledger});
  routes.add({http::Method::Get, "/accounting/reports/trial-balance", reports, trial_balance});
  routes.add({http::Method::Get, "/accounting/reports/profit-and-loss", reports, profit_and_loss});
  routes.add({http::Method::Get, "/accounting/reports/balance-sheet", reports, balance_sheet});
}

}  // namespace cvl::service::api
