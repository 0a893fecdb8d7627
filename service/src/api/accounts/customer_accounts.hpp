// A customer's account: what they owe, invoice by invoice, and their statement.
//
//   GET /customers/{id}/outstanding  PAYMENT_VIEW, ACCOUNTING_VIEW, SALES_VIEW or RECEIPT_CREATE;
//                                    balance, credit position, unallocated receipts and the
//                                    unpaid posted invoices oldest first with daysOverdue
//   GET /customers/{id}/ledger       the same permissions; the statement, oldest first with a
//                                    running balance, as a paged list (page, size)
//
// The balance is the customer's DEBTORS balance less the advances held for them
// (CUSTOMER_ADVANCES), both read from the books, so it matches the statement's last balance.
// Statement entries are the customer's vouchers, one entry each, netted over the two accounts;
// a voucher that nets to nothing for the customer (an advance moved onto invoices) is left out.
// Entry types: SALES_INVOICE, RECEIPT, CREDIT_NOTE, REFUND, REVERSAL, or the voucher type.
#pragma once

#include "domain/clock.hpp"
#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

// `clock` gives "today" to requests that leave their date out.
void add_customer_account_routes(http::Router& router, db::TenantStore& store,
                  const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
