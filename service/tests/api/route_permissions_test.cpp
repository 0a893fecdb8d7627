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

// Compares codes written as plain text in routes and system roles with the permission catalogue,
// and checks which codes open the purchase and supplier payment routes. The tests build a router
// and question its access rules directly, so no request is sent. This set is the common reference
// for both catalogue checks; it holds views, so the catalogue's text must outlive it.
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
  // The router keeps to a verifier given by address, so auth must outlive it. Being declared after
  // its helpers, the router is destroyed before them.
  http::Router router(http::RouterOptions{.verifier = &auth});
  tenancy::add_tenancy_routes(router, store(), provisioner);
  auth.add_routes(router);
  add_api_routes(router, store());
  add_whatsapp_settings_routes(router, store(), *secrets_, graph);

  const std::set<std::string_view> catalogue = catalogue_codes();
  // Counts the routes that name at least one code. Those that name none are passed over, and the
  // total guards against a loop that passes because it had nothing to check.
  std::size_t guarded = 0;
  for (const http::Route* route : router.routes()) {
    const std::vector<std::string>& codes = route->access.codes();
    if (!codes.empty()) ++guarded;
    // EXPECT lets the walk go on after a miss, so one run reports each unknown code together with
    // its route.
    for (const std::string& code : codes) {
      EXPECT_TRUE(catalogue.contains(code))
          << http::method_name(route->method) << " " << route->path << " names " << code << ", not in the catalogue";
    }
  }
  // The walk saw the API's guarded routes, not an empty router.
  EXPECT_GT(guarded, 50u);
}

// Who may call each purchase and supplier payment route: a principal holding only the listed codes is let in or not.
TEST_P(RoutePermissionsTest, EachPurchaseRouteLetsInTheCodesItNamesOnly) {
  // No verifier is set, since the test hands its own principals to the access rules and never
  // signs anyone in.
  http::Router router(http::RouterOptions{});
  add_api_routes(router, store());
  // Compares the path pattern as text, so "{id}" must be written just as it was registered. It
  // gives null when nothing matches.
  const auto find = [&](http::Method method, std::string_view path) -> const http::Route* {
    for (const http::Route* route : router.routes()) {
      if (route->method == method && route->path == path) return route;
    }
    return nullptr;
  };
  using http::Method;
  // The codes are everything the principal holds, not what the route asks for.
  struct Case {
    Method method;
    std::string_view path;
    std::set<std::string, std::less<>> codes;
    bool allowed;
  };
  // Where a route names several codes, one is enough: PAYMENT_VIEW or ACCOUNTING_VIEW alone opens
  // the supplier payments list. The refused rows hold related codes, which catches a rule that is
  // too wide: closing an order with PURCHASE_CREATE and PURCHASE_VIEW must fail, as it takes
  // PURCHASE_POST. A new purchase route needs a row of each kind.
  const Case cases[] = {
      {Method::Get, "/purchase-orders", {"PURCHASE_VIEW"}, true},
      {Method::Get, "/purchase-orders", {"PURCHASE_CREATE", "PURCHASE_POST"}, false},
      {Method::Get, "/purchase-orders/{id}", {"PURCHASE_VIEW"}, true},
      {Method::Post, "/purchase-orders", {"PURCHASE_CREATE"}, true},
      {Method::Post, "/purchase-orders", {"PURCHASE_VIEW", "PURCHASE_POST"}, false},
      {Method::Put, "/purchase-orders/{id}", {"PURCHASE_CREATE"}, true},
      {Method::Put, "/purchase-orders/{id}", {"PURCHASE_POST"}, false},
      {Method::Post, "/purchase-orders/{id}/approve", {"PURCHASE_POST"}, true},
      {Method::Post, "/purchase-orders/{id}/approve", {"PURCHASE_CREATE"}, false},
      {Method::Post, "/purchase-orders/{id}/cancel", {"PURCHASE_POST"}, true},
      {Method::Post, "/purchase-orders/{id}/cancel", {"PURCHASE_CREATE"}, false},
      {Method::Post, "/purchase-orders/{id}/close", {"PURCHASE_POST"}, true},
      {Method::Post, "/purchase-orders/{id}/close", {"PURCHASE_CREATE", "PURCHASE_VIEW"}, false},
      {Method::Get, "/supplier-payments", {"PAYMENT_VIEW"}, true},
      {Method::Get, "/supplier-payments", {"ACCOUNTING_VIEW"}, true},
      {Method::Get, "/supplier-payments", {"PURCHASE_VIEW", "PAYMENT_CREATE"}, false},
      {Method::Get, "/supplier-payments/{id}", {"PAYMENT_VIEW"}, true},
      {Method::Get, "/supplier-payments/{id}", {"ACCOUNTING_VIEW"}, true},
      {Method::Get, "/supplier-payments/{id}", {"PURCHASE_VIEW"}, false},
      {Method::Post, "/supplier-payments", {"PAYMENT_CREATE"}, true},
      {Method::Post, "/supplier-payments", {"PAYMENT_VIEW", "ACCOUNTING_VIEW", "PURCHASE_POST"}, false},
      {Method::Get, "/suppliers/{id}/outstanding-invoices", {"PAYMENT_VIEW"}, true},
      {Method::Get, "/suppliers/{id}/outstanding-invoices", {"ACCOUNTING_VIEW"}, true},
      {Method::Get, "/suppliers/{id}/outstanding-invoices", {"PURCHASE_VIEW"}, true},
      {Method::Get, "/suppliers/{id}/outstanding-invoices", {"SUPPLIER_VIEW", "PAYMENT_CREATE"}, false},
  };
  for (const Case& c : cases) {
    const http::Route* route = find(c.method, c.path);
    // Stops here when a route was renamed or dropped, because the lines below dereference it.
    ASSERT_NE(route, nullptr) << http::method_name(c.method) << " " << c.path << " is not registered";
    // The ids are arbitrary; the rows expect the decision to follow from the codes alone.
    http::Principal principal{.user_id = "u", .tenant_code = "t", .permissions = c.codes};
    EXPECT_EQ(route->access.allows(principal), c.allowed) << http::method_name(c.method) << " " << c.path;
  }
}

// The checks look at routes and not at stored data, so one backend covers them.
CVL_SQLITE_ONLY(RoutePermissionsTest);

// A plain TEST, as both lists come from functions that need no store. It covers the other side of
// the match: the codes that system roles hold.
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
