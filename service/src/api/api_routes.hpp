// Every resource group of the API, added to the router in one place.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_api_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
