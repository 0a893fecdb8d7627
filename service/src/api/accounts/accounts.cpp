/*
 * Answers the chart of accounts from one SQL statement: the database settles each account's group
 * and sums its balance, and the code here only shapes the rows into JSON. add_account_routes
 * registers list_accounts, which runs kAccounts with the caller's id, passes each row through
 * account_json and sends a single array. A failed query returns its error before any JSON is
 * built.
 */
#include "api/accounts/accounts.hpp"

#include <string>

#include "http/paging.hpp"
#include "api/tenant_routes.hpp"
#include "domain/decimal.hpp"

namespace cvl::service::api {

namespace {

using http::Json;
using http::Result;

// Balances count the vouchers of the branches the caller may see (see vouchers.hpp).
constexpr db::Sql kAccounts =
    "SELECT a.id, a.code, a.name, a.description, a.account_type, a.status, a.is_control, a.system_code, "
    "a.is_default_bank, a.bank_name, a.bank_account_number, a.bank_ifsc, a.bank_branch, a.version, "
    "COALESCE(a.account_group, CASE "
    "WHEN a.system_code = 'CASH' THEN 'CASH' "
    "WHEN a.system_code = 'BANK' OR a.is_default_bank = 1 THEN 'BANK' "
    "WHEN a.system_code = 'DEBTORS' THEN 'SUNDRY_DEBTORS' "
    "WHEN a.system_code = 'STOCK' THEN 'STOCK' "
    "WHEN a.system_code IN ('INPUT_CGST', 'INPUT_SGST', 'INPUT_IGST', 'INPUT_CESS', 'OUTPUT_CGST', "
    "'OUTPUT_SGST', 'OUTPUT_IGST', 'OUTPUT_CESS') THEN 'DUTIES_TAXES' "
    "WHEN a.system_code = 'SUPPLIER_ADVANCES' THEN 'LOANS_ADVANCES' "
    "WHEN a.system_code = 'CREDITORS' THEN 'SUNDRY_CREDITORS' "
    "WHEN a.system_code = 'RETAINED_EARNINGS' THEN 'RESERVES' "
    "WHEN a.system_code IN ('SALES', 'SALES_RETURNS') THEN 'SALES' "
    "WHEN a.system_code IN ('COGS', 'PURCHASE_RETURNS', 'STOCK_ADJUSTMENT') THEN 'DIRECT_EXPENSES' "
    "WHEN a.account_type = 'ASSET' THEN 'CURRENT_ASSETS' "
    "WHEN a.account_type = 'LIABILITY' THEN 'CURRENT_LIABILITIES' "
    "WHEN a.account_type = 'EQUITY' THEN 'CAPITAL' "
    "WHEN a.account_type = 'INCOME' THEN 'INDIRECT_INCOME' "
    "ELSE 'INDIRECT_EXPENSES' END) AS account_group, "
    "CAST(COALESCE((SELECT SUM(l.debit_paise - l.credit_paise) FROM voucher_lines l "
    "JOIN vouchers v ON v.id = l.voucher_id WHERE l.account_id = a.id AND ("
    "EXISTS (SELECT 1 FROM users u WHERE u.id = :user_id AND u.is_owner = 1) "
    "OR NOT EXISTS (SELECT 1 FROM user_branches ub WHERE ub.user_id = :user_id) "
    "OR EXISTS (SELECT 1 FROM user_branches ub WHERE ub.user_id = :user_id AND ub.branch_id = v.branch_id))), 0) "
    "AS BIGINT) AS balance "
    "FROM ledger_accounts a ORDER BY a.code";

// Keeps SQL NULL as JSON null, so a client can tell a missing value from an empty text.
Json text_or_null(const db::Row& row, const char* column) {
  auto text = row.optional_text(column);
  return text ? Json(*text) : Json(nullptr);
}

// Relies on the column names and aliases of kAccounts, so a rename there has to be made here too.
// The balance arrives as whole paise and is read with two decimal places: 123450 stands for
// 1234.50, and a credit balance stays negative.
Json account_json(const db::Row& a) {
  const std::string group = a.text("account_group");
  // Bank details go out only for the BANK group, whether stored or implied by the SQL. In another
  // group they are null even when the columns are filled.
  const bool bank = group == "BANK";
  return {{"id", a.text("id")},
          {"code", a.text("code")},
          {"name", a.text("name")},
          {"description", text_or_null(a, "description")},
          {"accountType", a.text("account_type")},
          {"accountGroup", group},
          {"status", a.text("status")},
          {"isControl", a.int64("is_control") != 0},
          {"systemCode", text_or_null(a, "system_code")},
          {"balance", domain::Decimal::of_units(a.int64("balance"), 2).to_string()},
          {"bankName", bank ? text_or_null(a, "bank_name") : Json(nullptr)},
          {"accountNumber", bank ? text_or_null(a, "bank_account_number") : Json(nullptr)},
          {"ifsc", bank ? text_or_null(a, "bank_ifsc") : Json(nullptr)},
          {"bankBranch", bank ? text_or_null(a, "bank_branch") : Json(nullptr)},
          {"isDefaultBank", a.int64("is_default_bank") != 0},
          {"version", a.int64("version")}};
}

// The caller's id fills every :user_id in kAccounts. An owner, or a user without rows in
// user_branches, gets balances over all branches; anyone else gets those of their own branches.
// The accounts themselves are not filtered, so one without visible vouchers is still listed, with
// balance 0.
Result<http::Response> list_accounts(const http::Request&, TenantContext& context) {
  CVL_TRY(rows, context.db.query(kAccounts, {{"user_id", context.user().user_id}}));
  Json list = Json::array();
  for (const db::Row& row : rows) list.push_back(account_json(row));
  return http::Response::json(200, list);
}

}  // namespace

void add_account_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  // Either permission opens the route, and the figures then depend on the caller's branches, not
  // on which of the two was held.
  routes.add({http::Method::Get, "/accounting/accounts", http::Access::any_of({"ACCOUNTING_VIEW", "PAYMENT_VIEW"}),
              list_accounts});
}

}  // namespace cvl::service::api
