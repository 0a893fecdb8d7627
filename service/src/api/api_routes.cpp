#include "api/api_routes.hpp"

#include "api/organisation.hpp"

namespace cvl::service::api {

void add_api_routes(http::Router& router, db::TenantStore& store) {
  add_organisation_routes(router, store);
}

}  // namespace cvl::service::api
