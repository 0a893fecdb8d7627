// The chart of accounts as the books read it: an account's group, stored or implied.
//
// An account stored without a group gets the one its system code implies (CASH, BANK,
// SUNDRY_DEBTORS, DUTIES_TAXES for GST, …), else the general group of its type
// (CURRENT_ASSETS, CURRENT_LIABILITIES, CAPITAL, INDIRECT_INCOME, INDIRECT_EXPENSES).
#pragma once

#include <string_view>

// The group of the account aliased `a`, as an SQL expression.
#define CVL_ACCOUNT_GROUP_OF_A                                                                     \
  "COALESCE(a.account_group, CASE "                                                                \
  "WHEN a.system_code = 'CASH' THEN 'CASH' "                                                       \
  "WHEN a.system_code = 'BANK' OR a.is_default_bank = 1 THEN 'BANK' "                              \
  "WHEN a.system_code = 'DEBTORS' THEN 'SUNDRY_DEBTORS' "                                          \
  "WHEN a.system_code = 'STOCK' THEN 'STOCK' "                                                     \
  "WHEN a.system_code IN ('INPUT_CGST', 'INPUT_SGST', 'INPUT_IGST', 'INPUT_CESS', 'OUTPUT_CGST', " \
  "'OUTPUT_SGST', 'OUTPUT_IGST', 'OUTPUT_CESS') THEN 'DUTIES_TAXES' "                              \
  "WHEN a.system_code = 'SUPPLIER_ADVANCES' THEN 'LOANS_ADVANCES' "                                \
  "WHEN a.system_code = 'CREDITORS' THEN 'SUNDRY_CREDITORS' "                                      \
  "WHEN a.system_code = 'RETAINED_EARNINGS' THEN 'RESERVES' "                                      \
  "WHEN a.system_code IN ('SALES', 'SALES_RETURNS') THEN 'SALES' "                                 \
  "WHEN a.system_code IN ('COGS', 'PURCHASE_RETURNS', 'STOCK_ADJUSTMENT') THEN 'DIRECT_EXPENSES' " \
  "WHEN a.account_type = 'ASSET' THEN 'CURRENT_ASSETS' "                                           \
  "WHEN a.account_type = 'LIABILITY' THEN 'CURRENT_LIABILITIES' "                                  \
  "WHEN a.account_type = 'EQUITY' THEN 'CAPITAL' "                                                 \
  "WHEN a.account_type = 'INCOME' THEN 'INDIRECT_INCOME' "                                         \
  "ELSE 'INDIRECT_EXPENSES' END)"

namespace cvl::service::books {

inline constexpr std::string_view kAccountTypes[] = {"ASSET", "LIABILITY", "EQUITY", "INCOME", "EXPENSE"};

// Whether `group` is one of the groups of `type` (DUTIES_TAXES belongs to assets and liabilities).
bool group_of_type(std::string_view type, std::string_view group);

}  // namespace cvl::service::books
