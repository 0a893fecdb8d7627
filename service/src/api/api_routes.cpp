#include "api/api_routes.hpp"

#include "api/lookups.hpp"
#include "api/notifications.hpp"
#include "api/organisation.hpp"
#include "api/roles.hpp"
#include "api/users.hpp"

namespace cvl::service::api {

void add_api_routes(http::Router& router, db::TenantStore& store) {
  add_organisation_routes(router, store);
  add_user_routes(router, store);
  add_role_routes(router, store);
  add_lookup_routes(router, store);
  add_notification_routes(router, store);
}

}  // namespace cvl::service::api
