// Manufacturers: the pharmaceutical companies whose products are distributed. Products point to
// them; the lookups offer the active ones.
//
//   GET   /manufacturers               MANUFACTURER_VIEW, MANUFACTURER_MANAGE or PRODUCT_VIEW;
//                                      paged (sort code, name, status; default name,asc; q over
//                                      code, name and short name; filter `status` ACTIVE/INACTIVE)
//   GET   /manufacturers/{id}          as the list
//   POST  /manufacturers               MANUFACTURER_MANAGE; 201 with the record
//   PUT   /manufacturers/{id}          MANUFACTURER_MANAGE; the whole form with `version`
//   PATCH /manufacturers/{id}/status   MANUFACTURER_MANAGE; ACTIVE or INACTIVE
//
// The record's `active` flag is its status (ACTIVE or INACTIVE); both are answered. Rules beyond
// the form's: a blank code is numbered M00001, M00002, … skipping codes in use, and a blank code on
// update keeps the stored one; codes are unique in any case; a GSTIN carries a valid check digit
// (no state to match); a missing `active` is true on create and unchanged on update.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_manufacturer_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
