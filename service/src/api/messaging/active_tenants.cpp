/*
 * Opens the active tenants' databases in turn and runs a callback in each; if the tenant list
 * itself cannot be read, that error is answered even when a failure callback was given.
 */
#include "api/messaging/active_tenants.hpp"

namespace cvl::service::api {

cvl::Status for_each_active_tenant(db::TenantStore& store, const TenantVisit& visit, const TenantFailure& failed) {
  CVL_TRY(tenants, store.active_tenants());
  for (const db::TenantCode& code : tenants) {
    const std::string& code_text = code.str();
    auto tenant = store.open(code);
    cvl::Status visited = tenant ? visit(code_text, **tenant) : cvl::Status(tenant.error());
    if (visited) continue;
    if (!failed) return visited;
    failed(code_text, visited.error());
  }
  return cvl::ok_status();
}

}  // namespace cvl::service::api
