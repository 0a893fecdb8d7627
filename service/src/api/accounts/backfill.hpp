// POST /accounting/backfill (ACCOUNTING_POST): posts the vouchers that posted documents lack, from
// the figures the documents keep, and links each document to its voucher. Idempotent: only
// documents without a voucher are taken, so a second run writes nothing. Answers {posted: n}.
//
// Covered: sales invoices (posted; a cancelled one gets its voucher and the reversal), customer
// receipts, purchase invoices (the stock value from the stock ledger's receipts of the bill),
// supplier payments, sales returns (the credit note and any refund) and stock adjustments (the
// value from the stock ledger). Purchase returns are not: how much of a debit note settled the
// bill and how much became an advance is not kept on the return. Each voucher is dated on its document's date, so a document dated in a
// closed year cannot be completed and the whole run is refused with that year's message.
// Vouchers are posted by the user who runs the backfill.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_backfill_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
