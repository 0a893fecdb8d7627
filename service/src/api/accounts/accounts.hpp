// GET /accounting/accounts: the chart of accounts as a plain array ordered by code, each account
// with its balance over the posted vouchers of the caller's branches (positive: debit balance).
// Open to ACCOUNTING_VIEW and PAYMENT_VIEW (supplier payments choose accounts from it). Groups
// stored or implied as books/chart.hpp says.
//
// POST /accounting/accounts and PUT /accounting/accounts/{id} (ACCOUNTING_POST; the update
// guarded by `version`) answer the account. Rules:
// - The code is unique (any case); the group belongs to the type; bank details are kept only on
//   accounts of group BANK (a `bank` sent for another group is dropped).
// - A system account keeps its code, type, group and status; its name, description and bank
//   details may change. Control accounts stay control accounts; the form never makes one.
// - Exactly one default bank: an account made the default takes it from the one before, and
//   the default bank cannot give it up (nor leave BANK, nor be deactivated) until another takes
//   it. The default bank is where UPI, card, bank and cheque receipts are posted.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_account_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
