#include "api/messaging/active_tenants.hpp"

#include "db/tenant_code.hpp"

namespace cvl::service::api {

namespace {

constexpr db::Sql kActiveTenants = "SELECT code FROM tenants WHERE status = 'ACTIVE' ORDER BY code";

}  // namespace

cvl::Status for_each_active_tenant(db::TenantStore& store, const TenantVisit& visit, const TenantFailure& failed) {
  CVL_TRY(tenants, store.control().query(kActiveTenants));
  for (const db::Row& row : tenants) {
    const std::string code_text = row.text("code");
    auto code = db::TenantCode::parse(code_text);
    if (!code) continue;
    auto tenant = store.open(*code);
    cvl::Status visited = tenant ? visit(code_text, **tenant) : cvl::Status(tenant.error());
    if (visited) continue;
    if (!failed) return visited;
    failed(code_text, visited.error());
  }
  return cvl::ok_status();
}

}  // namespace cvl::service::api
