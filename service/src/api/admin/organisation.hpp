// The organisation's own records: the company profile, branches and warehouses.
//
//   GET   /company                   COMPANY_VIEW or COMPANY_MANAGE
//   PUT   /company                   COMPANY_MANAGE; the profile's fields and `version`
//   GET   /branches                  BRANCH_VIEW or BRANCH_MANAGE; paged (sort code, name, city,
//                                    status; q over code, name, GSTIN and city; `status` filter)
//   GET   /branches/{id}             BRANCH_VIEW or BRANCH_MANAGE
//   POST  /branches                  BRANCH_MANAGE
//   PUT   /branches/{id}             BRANCH_MANAGE; with `version`
//   PATCH /branches/{id}/status      BRANCH_MANAGE; the head office stays ACTIVE
//   and the same for /warehouses with WAREHOUSE_VIEW and WAREHOUSE_MANAGE (q over code, name and
//   city; the default warehouse stays ACTIVE).
//
// Every query runs in the caller's own tenant database, so another tenant's ids are simply not
// found (404). Texts are trimmed; empty optional texts are stored as NULL and answered as null.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_organisation_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
