// Every resource group of the API, added to the router in one place.
#pragma once

#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

// `clock` gives "today" to requests that leave their date out.
void add_api_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
