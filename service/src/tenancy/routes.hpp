// The public tenancy routes: registration of a new workspace and its provisioning progress.
#pragma once

#include "db/tenant_store.hpp"
#include "http/rate_limit.hpp"
#include "http/router.hpp"
#include "tenancy/provisioning.hpp"

namespace cvl::service::tenancy {

// How often one address may register a workspace: each costs a password hash and a database.
// Refused forms do not count.
struct RegistrationLimits {
  http::RateLimit per_address{5, std::chrono::minutes(12)};
  http::WallClock clock = [] { return std::chrono::system_clock::now(); };
};

// POST /public/tenants/register → 202 {jobId, tenantCode}; 422 with field errors; 429 past the
// limit.
// GET /public/tenants/provisioning/{id} → {id, tenantCode, status, currentStep, completedSteps}.
void add_tenancy_routes(http::Router& router, db::TenantStore& store, Provisioner& provisioner,
                        RegistrationLimits limits = {});

}  // namespace cvl::service::tenancy
