// Suppliers: the parties the distributor buys from.
//
//   GET   /suppliers               paged (sort code, name, status; default name,asc; q over name,
//                                  code, GSTIN and phone; filter `status`). SUPPLIER_VIEW or
//                                  SUPPLIER_MANAGE see whole rows. The purchase, order, payment and
//                                  report screens choose from the same list (`status=ACTIVE`,
//                                  `size=200`, `sort=name,asc`); callers holding only their
//                                  permissions get option rows: id, code, name, stateCode, state,
//                                  gstin, status.
//   GET   /suppliers/{id}          SUPPLIER_VIEW or SUPPLIER_MANAGE
//   POST  /suppliers               SUPPLIER_MANAGE; 201 with the record
//   PUT   /suppliers/{id}          SUPPLIER_MANAGE; the whole form with `version`
//   PATCH /suppliers/{id}/status   SUPPLIER_MANAGE; ACTIVE, BLOCKED or INACTIVE
//
// Rules beyond the form's: a blank code is numbered S00001, S00002, … skipping codes in use, and a
// blank code on update keeps the stored one; codes are unique in any case; the GSTIN carries a
// valid check digit and begins with the state code; the state's name comes from the state
// table; a missing `status` is ACTIVE on create and unchanged on update.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_supplier_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
