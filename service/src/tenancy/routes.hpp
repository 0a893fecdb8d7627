// The public tenancy routes: registration of a new workspace and its provisioning progress.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"
#include "tenancy/provisioning.hpp"

namespace cvl::service::tenancy {

// POST /public/tenants/register → 202 {jobId, tenantCode}; 422 with field errors.
// GET /public/tenants/provisioning/{id} → {id, tenantCode, status, currentStep, completedSteps}.
void add_tenancy_routes(http::Router& router, db::TenantStore& store, Provisioner& provisioner);

}  // namespace cvl::service::tenancy
