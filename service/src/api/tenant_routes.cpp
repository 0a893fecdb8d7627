/*
 * Wraps each tenant handler in an ordinary router handler that identifies the caller, opens the
 * caller's tenant database and only then runs the handler.
 */
#include "api/tenant_routes.hpp"

#include <algorithm>
#include <utility>

#include "audit/audit_trail.hpp"

namespace cvl::service::api {

// An empty list gives false.
bool TenantContext::holds_any(std::initializer_list<std::string_view> codes) const {
  return std::any_of(codes.begin(), codes.end(), [&](std::string_view code) { return caller.has_permission(code); });
}

void TenantRoutes::add(TenantRoute route) {
  // Captures the store and clock themselves, not this table, so the table may be destroyed after
  // registration while both of those must outlive the router's handlers.
  http::Handler handler = [&store = store_, &clock = clock_, run = std::move(route.handler)](
                              const http::Request& request, http::Context& context) -> http::Result<http::Response> {
    if (!context.principal) return http::ApiError::unauthenticated();
    const http::Principal& caller = *context.principal;
    auto code = db::TenantCode::parse(caller.tenant_code);
    if (!code) return http::ApiError::unauthenticated();
    auto opened = store.open_within(*code, db::kRequestUpgradeWait);
    // Storage that is unavailable gets its own answer; any other failure to open is an internal
    // error.
    if (!opened && opened.error().unavailable()) return http::ApiError::from_storage(opened.error());
    if (!opened) return http::ApiError::internal("opening the tenant's database: " + opened.error().message);
    TenantContext tenant{.db = **opened,
                         .clock = clock,
                         .caller = caller,
                         .reference = context.reference,
                         .log_note = context.log_note,
                         .document_key = context.document_key};
    // Has to remain a named local: its scope must span the handler's run for events recorded there
    // to find the address.
    const audit::RequestAddress from(request.remote_address);  // for audit events recorded below the API
    return run(request, tenant);
  };
  router_.add({.method = route.method,
               .path = std::move(route.path),
               .access = std::move(route.access),
               .handler = std::move(handler),
               .body = route.body,
               .idempotency = route.idempotency});
}

}  // namespace cvl::service::api
