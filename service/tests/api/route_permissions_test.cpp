// The permission codes the routes and the system roles name, against the permission catalogue:
// a code the catalogue lacks can be granted to no role, so a misspelt code closes its route to
// everybody but the owner, silently.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <string_view>

#include "api/api_routes.hpp"
#include "api/messaging/whatsapp_settings.hpp"
#include "auth/sessions.hpp"
#include "auth/tokens.hpp"
#include "http/router.hpp"
#include "messaging/graph_client.hpp"
#include "support/test_storage.hpp"
#include "tenancy/permissions.hpp"
#include "tenancy/provisioning.hpp"
#include "tenancy/routes.hpp"

namespace cvl::service::api::testing {
namespace {

std::set<std::string_view> catalogue_codes() {
  std::set<std::string_view> codes;
  for (const tenancy::Permission& permission : tenancy::permission_catalogue()) codes.insert(permission.code);
  return codes;
}

class RoutePermissionsTest : public db::testing::BackendTest {};

// The whole router as `serve` builds it (the health route is public and names no code).
TEST_P(RoutePermissionsTest, EveryCodeARouteNamesIsInTheCatalogue) {
  const auth::TokenSigner signer(auth::TokenSigner::random_key());
  auth::AuthService auth(store(), signer, *secrets_);
  tenancy::Provisioner provisioner(store());
  const messaging::GraphClient graph("http://127.0.0.1:9");
  http::Router router(http::RouterOptions{.verifier = &auth});
  tenancy::add_tenancy_routes(router, store(), provisioner);
  auth.add_routes(router);
  add_api_routes(router, store());
  add_whatsapp_settings_routes(router, store(), *secrets_, graph);

  const std::set<std::string_view> catalogue = catalogue_codes();
  std::size_t guarded = 0;
  for (const http::Route* route : router.routes()) {
    const std::vector<std::string>& codes = route->access.codes();
    if (!codes.empty()) ++guarded;
    for (const std::string& code : codes) {
      EXPECT_TRUE(catalogue.contains(code))
          << http::method_name(route->method) << " " << route->path << " names " << code << ", not in the catalogue";
    }
  }
  // The walk saw the API's guarded routes, not an empty router.
  EXPECT_GT(guarded, 50u);
}

CVL_SQLITE_ONLY(RoutePermissionsTest);

TEST(SystemRolePermissions, EveryCodeARoleHoldsIsInTheCatalogue) {
  const std::set<std::string_view> catalogue = catalogue_codes();
  for (const tenancy::SystemRole& role : tenancy::system_roles()) {
    for (const std::string_view code : role.permissions) {
      EXPECT_TRUE(catalogue.contains(code)) << role.code << " holds " << code << ", not in the catalogue";
    }
  }
}

}  // namespace
}  // namespace cvl::service::api::testing
