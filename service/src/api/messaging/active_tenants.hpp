// The active tenants' databases, one after another, for the work that spans tenants (the daily
// alerts' scheduler, the WhatsApp receipts webhook).
#pragma once

#include <functional>
#include <string>

#include "db/db.hpp"
#include "db/tenant_store.hpp"
#include "cvl/result.hpp"

namespace cvl::service::api {

using TenantVisit = std::function<cvl::Status(const std::string& code, db::Db& tenant)>;
using TenantFailure = std::function<void(const std::string& code, const cvl::Error& error)>;

// Visits every active tenant in code order. A tenant that does not open, or whose visit fails, is
// handed to `failed` and the rest are still visited; without `failed` the first failure is answered.
cvl::Status for_each_active_tenant(db::TenantStore& store, const TenantVisit& visit, const TenantFailure& failed = {});

}  // namespace cvl::service::api
