// GET /lookups: the short reference lists every select of the client reads, in one answer.
//
//   branches (id, code, name) · warehouses (id, code, name, branchId) · manufacturers (id, name)
//   categories (id, name) · dosageForms (codes) · schedules (code, name) · taxProfiles (id, name)
//   units (code, name) · priceLists (id, name) · customerTypes (code, name)
//
// Open to every signed-in user of the tenant. Only ACTIVE records are listed. Order: lists with a
// sort order of their own (dosage forms, schedules, units, customer types) by it; tax profiles by
// the IGST rate in force today (0 %, 5 %, 12 % …; a profile without one last); the rest by name,
// ignoring case.
//
// Branch and warehouse limits (user_branches, user_warehouses):
// - The owner is never limited: the owner holds every permission, and a branch or warehouse the
//   owner opens later must be offered to the owner at once.
// - Anyone else with no user_branches rows may work in every branch; with rows, only in those.
// - A warehouse is offered only when its branch is offered (active and within the user's
//   branches); among those, a user with user_warehouses rows gets only the listed ones.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_lookup_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
