// Audit events of the API's own writes (users, roles, settings): recorded in the request's
// transaction, by the caller, from the request's address (audit/audit_trail.hpp).
#pragma once

#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api/tenant_routes.hpp"
#include "audit/audit_trail.hpp"
#include "db/db.hpp"
#include "http/error.hpp"

namespace cvl::service::api {

using CodeSet = std::set<std::string, std::less<>>;

// The event, by the caller unless it names its user.
http::Status record_change(db::Executor& tx, const TenantContext& context, audit::AuditEvent event);

// "Granted: A, B. Withdrawn: C." (empty when nothing changed).
std::string grant_changes(const CodeSet& before, const CodeSet& after);

// A user's role codes as they stand in the transaction.
http::Result<CodeSet> role_codes_of_user(db::Executor& tx, std::string_view user_id);

// The users' events: "USER_CREATED" with the roles given, "USER_UPDATED" (or "ROLES_CHANGED"
// with what was granted and withdrawn when `roles_before` differs from the roles now held).
http::Status record_user_change(db::Executor& tx, const TenantContext& context, std::string_view action,
                                const std::string& user_id, const CodeSet& roles_before = {});

}  // namespace cvl::service::api
