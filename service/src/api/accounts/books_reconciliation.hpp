// GET /accounting/reconciliation (ACCOUNTING_VIEW): whether the books agree with themselves and
// with the documents and the stock ledger, as {ok, checks: [{code, label, ok, ledger, expected,
// difference}]}. Money checks answer amounts ("1234.50"), document checks counts ("812").
//
//   BOOKS_BALANCE       the debits of every voucher line against the credits
//   DEBTORS_PARTIES     the DEBTORS control account against the sum of the customers' ledgers
//   CREDITORS_PARTIES   the CREDITORS control account against the sum of the suppliers' ledgers
//   STOCK_VALUATION     the STOCK account against the value of the stock ledger (every batch's
//                       stock at its moving average cost)
//   DOCUMENT_VOUCHERS   posted documents that move money or stock against those whose voucher is there
//   VOUCHER_DOCUMENTS   automatic vouchers against those whose document is there
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_books_reconciliation_routes(http::Router& router, db::TenantStore& store);

// The checks' answer, {ok, checks}, read through `tx` (closing a year requires `ok`).
http::Result<http::Json> books_reconciliation(db::Executor& tx);

}  // namespace cvl::service::api
