// Customers: the buyers supplied on account, with their billing and shipping addresses.
//
//   GET   /customers               paged (sort code, name, creditLimit, status; default name,asc;
//                                  q over name, code, GSTIN and phone; filters `status` and `type`).
//                                  CUSTOMER_VIEW or CUSTOMER_MANAGE see whole rows. The pages that
//                                  choose a customer for a document (sales, receipts, customer
//                                  accounts, reports) ask the same list, usually `status=ACTIVE`,
//                                  `size=200`, `sort=name,asc`; callers holding only their
//                                  permissions get option rows: id, code, name, phone, stateCode,
//                                  state, status.
//   GET   /customers/{id}          CUSTOMER_VIEW or CUSTOMER_MANAGE; {customer, addresses}
//   POST  /customers               CUSTOMER_MANAGE; 201 with the same envelope
//   PUT   /customers/{id}          CUSTOMER_MANAGE; the whole form with `version`; the addresses
//                                  sent replace the stored ones (ids of this customer's addresses
//                                  are kept, others are new)
//   PATCH /customers/{id}/status   CUSTOMER_MANAGE; ACTIVE, BLOCKED or INACTIVE
//
// Rules the service holds to beyond the form's: a blank code is numbered C00001, C00002, …
// skipping codes in use, and a blank code on update keeps the stored one; codes are unique in any
// case; the GSTIN carries a valid check digit and begins with the state code; the state's name
// comes from the state table, not from the body; the customer type must be an active one and the
// price list an active one (a record may keep one that was deactivated since); the credit limit
// is rupees with up to 12 integer and 2 fraction digits, the default discount 0-100 % with up to
// 3 decimals; at most one default address per type; a missing `status` is ACTIVE on create and
// unchanged on update.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_customer_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
