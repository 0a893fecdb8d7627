// The day book and vouchers: GET /accounting/vouchers (a period's vouchers), GET
// /accounting/vouchers/{id} (one voucher with its lines), POST /accounting/vouchers (a manual
// voucher) and POST /accounting/vouchers/{id}/reverse.
//
// Rules of this service:
// - Reading needs ACCOUNTING_VIEW, posting and reversing ACCOUNTING_POST. A user limited to some
//   branches sees only their vouchers; another branch's voucher is simply not found.
// - A manual voucher is JOURNAL, PAYMENT, RECEIPT or CONTRA, dated no later than today (UTC), on
//   active accounts that are not control accounts. It belongs to the user's default branch when
//   that branch is active, else to the head office. Amounts may be typed with more decimals;
//   each is rounded to the paise (half away from zero) before the balance check, as the form
//   does. A CONTRA uses only cash and bank accounts; a PAYMENT credits and a RECEIPT debits at
//   least one cash or bank account.
// - Only manual vouchers are reversed here, on today's date; a voucher posted by a document is
//   corrected through that document.
#pragma once

#include "domain/clock.hpp"
#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

// `clock` gives "today" to requests that leave their date out.
void add_voucher_routes(http::Router& router, db::TenantStore& store,
                  const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
