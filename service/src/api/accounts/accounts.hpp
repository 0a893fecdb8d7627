// GET /accounting/accounts: the chart of accounts as a plain array ordered by code, each account
// with its balance over the posted vouchers of the caller's branches (positive: debit balance).
// Open to ACCOUNTING_VIEW and PAYMENT_VIEW (supplier payments choose accounts from it).
//
// An account stored without a group gets the one its system code implies (CASH, BANK,
// SUNDRY_DEBTORS, DUTIES_TAXES for GST, …), else the general group of its type
// (CURRENT_ASSETS, CURRENT_LIABILITIES, CAPITAL, INDIRECT_INCOME, INDIRECT_EXPENSES).
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_account_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
