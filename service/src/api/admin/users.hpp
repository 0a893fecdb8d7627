// Staff accounts of the tenant.
//
//   GET   /users                      USER_VIEW or USER_MANAGE; paged (sort fullName, username,
//                                     lastLoginAt, status; q over full name, user name and e-mail;
//                                     `status` filter ACTIVE, INACTIVE or LOCKED)
//   GET   /users/{id}                 USER_VIEW or USER_MANAGE
//   POST  /users                      USER_MANAGE; with the initial `password`
//   PUT   /users/{id}                 USER_MANAGE; with `version`, never a password
//   PATCH /users/{id}/status          USER_MANAGE; ACTIVE or INACTIVE
//   POST  /users/{id}/reset-password  USER_MANAGE; {newPassword}
//
// Rules beyond the form's own checks:
// - A caller assigns a role only when they hold every permission of that role (403 otherwise);
//   roles a user already had are not checked again.
// - A caller edits, resets or changes the status of another user only when they hold every
//   permission that user holds (403 otherwise): managing a user must never be a way to act with
//   more rights than one's own. Only the owner manages the owner, and the owner always keeps
//   the DISTRIBUTOR_OWNER role.
// - Nobody changes their own status or resets their own password here (that is
//   /auth/change-password, which asks for the current one). The owner cannot be deactivated.
// - Warehouses whose branch is not among `branchIds` are dropped: the form hides them once their
//   branch is unticked, so keeping them would leave access nobody can see. A default branch or
//   warehouse must be among the chosen (kept) ones, else a field error: a default is not changed
//   behind the user's back.
// - Deactivating a user and resetting a password end all of that user's sessions; activating a
//   LOCKED user clears its count of failed sign-ins.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_user_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
