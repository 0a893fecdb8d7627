// Roles and the permission catalogue.
//
//   GET    /roles               ROLE_VIEW, ROLE_MANAGE, USER_VIEW or USER_MANAGE (the user dialog
//                               lists the roles); a plain list, system roles first, then by name
//   GET    /roles/permissions   the same; the whole catalogue {module, code, description}
//   GET    /roles/{id}          the same
//   POST   /roles               ROLE_MANAGE; {code, name, description, permissions}
//   PUT    /roles/{id}          ROLE_MANAGE; the same with `version`
//   DELETE /roles/{id}          ROLE_MANAGE
//
// Rules:
// - A caller grants only what they hold: every permission added to a role, or taken from it,
//   must be one the caller holds, else 403 (the form disables exactly those tick boxes, so only
//   a request made by hand meets this).
// - DISTRIBUTOR_OWNER always holds the whole catalogue and cannot be changed or deleted; a
//   system role keeps its code and cannot be deleted; a role still assigned to a user cannot be
//   deleted (409).
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_role_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
