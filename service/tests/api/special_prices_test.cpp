// Customer special prices over loopback, on both backends. Customers and products are written
// straight into the tenants' databases (pricing_test_records.hpp).
#include "api/pricing/special_prices.hpp"

#include <gtest/gtest.h>

#include <string>

#include "db/ids.hpp"
#include "pricing_test_records.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Gives each test one customer, one product with an MRP of 25.00 and three levels of access:
// acme_token_ may write prices, the clerk may only read them, and the agent may do neither. Only
// the special price routes are mounted, which is why the customer and product are inserted
// directly.
class SpecialPricesApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip in the base SetUp() returns only from that function, so it has to be checked here
    // before the tenant database is used.
    if (IsSkipped()) return;
    add_user(*acme_, "clerk", "BILLING_CLERK");  // CUSTOMER_VIEW, no PRICING_MANAGE
    add_user(*acme_, "agent", "DELIVERY_AGENT");  // neither
    clerk_token_ = sign_in("acme", "clerk");
    agent_token_ = sign_in("acme", "agent");
    customer_ = testing::add_test_customer(*acme_, "C00001", "Shree Medicals");
    product_ = testing::add_test_product(*acme_, "P-PARA", "Paracetamol 500", 250'000);  // MRP 25.00
    prices_ = "/customers/" + customer_ + "/prices";
  }

  void add_routes(http::Router& router) override { add_special_price_routes(router, store()); }

  // A valid price body unless the caller changes it. Rate and discount are Json, so tests can send
  // strings, numbers or null. The product is always the fixture's own, so a test for another
  // product overwrites that field.
  Json price(Json rate, std::string from, Json discount = "0") const {
    return {{"productId", product_}, {"rate", std::move(rate)}, {"discountPct", std::move(discount)},
            {"effectiveFrom", std::move(from)}};
  }

  std::string clerk_token_;
  std::string agent_token_;
  std::string customer_;
  std::string product_;
  std::string prices_;
};

// Prices of a product form a chain: a new one ends its predecessor the day before it starts, and
// removing the newest opens the predecessor again.
TEST_P(SpecialPricesApiTest, APriceClosesTheOneBeforeAndIsRemovedAgain) {
  EXPECT_EQ(get(prices_, clerk_token_).json(), Json::array());
  const auto first = call("POST", prices_, price("22", "2026-12-01", "1.5"), acme_token_);
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(first.json()["productName"], "Paracetamol 500");
  EXPECT_EQ(first.json()["productCode"], "P-PARA");
  EXPECT_EQ(first.json()["rate"], "22.0000");
  EXPECT_EQ(first.json()["discountPct"], "1.500");
  EXPECT_TRUE(first.json()["effectiveTo"].is_null());
  // The rate goes as a number here and as a string above; both come back as strings with four
  // decimals.
  const auto second = call("POST", prices_, price(20.25, "2027-02-01"), acme_token_);
  ASSERT_EQ(second.status, 201) << second.body;

  Json listed = get(prices_, clerk_token_).json();
  // Newest first. The second price starts on 2027-02-01, so the first one now ends on 2027-01-31,
  // and the two neither overlap nor leave a gap.
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0]["rate"], "20.2500");
  EXPECT_TRUE(listed[0]["effectiveTo"].is_null());
  EXPECT_EQ(listed[1]["effectiveTo"], "2027-01-31");

  // Index 0 is the latest price. With it gone the remaining one must have no end date again, or
  // the customer would have no special price from February on.
  ASSERT_EQ(call("DELETE", prices_ + "/" + listed[0]["id"].get<std::string>(), nullptr, acme_token_).status, 204);
  listed = get(prices_, clerk_token_).json();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_TRUE(listed[0]["effectiveTo"].is_null());
  EXPECT_EQ(call("DELETE", prices_ + "/" + db::new_id(), nullptr, acme_token_).status, 404);

  // Each customer keeps its own prices.
  const std::string other = testing::add_test_customer(*acme_, "C00002", "City Hospital");
  EXPECT_EQ(get("/customers/" + other + "/prices", acme_token_).json(), Json::array());
  // The id is a real one, but it belongs to the first customer. The customer in the path must
  // match the price, so the answer is 404.
  EXPECT_EQ(call("DELETE", "/customers/" + other + "/prices/" + listed[0]["id"].get<std::string>(), nullptr,
                 acme_token_).status,
            404);
}

TEST_P(SpecialPricesApiTest, RefusedPricesNameTheFieldAndStoreNothing) {
  // A stored price is needed for the date case: a new one must start strictly after 2027-01-01, so
  // the same day is refused too.
  ASSERT_EQ(call("POST", prices_, price("20", "2027-01-01"), acme_token_).status, 201);
  const Json before = get(prices_, acme_token_).json();
  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  const Case cases[] = {
      {"productId", "", "Select a product"},
      {"productId", "'; DELETE FROM products;--", "Select a product"},
      {"rate", nullptr, "Required"},
      {"rate", "30", "Must not be above the product's MRP"},
      {"discountPct", "101", "0-100"},
      {"effectiveFrom", "2027-01-01", "Must be after 2027-01-01, when the latest price for this product starts"},
      {"effectiveFrom", "tomorrow", "Enter a date as YYYY-MM-DD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    // The base body is valid (19 is below the MRP of 25.00, and March is after January), so
    // exactly one error is expected, on the field replaced next.
    Json body = price("19", "2027-03-01");
    body[c.field] = c.value;
    const auto answer = call("POST", prices_, body, acme_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    EXPECT_EQ(answer.json()["errors"].size(), 1u) << answer.body;
    // value() returns an empty string if the field is absent, so a wrong field fails the
    // comparison instead of throwing.
    EXPECT_EQ(answer.json()["errors"].value(c.field, ""), c.message) << answer.body;
  }
  // Comparing the whole list also shows that no refused price set an end date on the existing one.
  EXPECT_EQ(get(prices_, acme_token_).json(), before);
  // An unknown customer is a 404 for reading and writing alike, not a field error, because the
  // customer is part of the path.
  const std::string nobody = "/customers/" + db::new_id() + "/prices";
  EXPECT_EQ(get(nobody, acme_token_).status, 404);
  EXPECT_EQ(call("POST", nobody, price("19", "2027-03-01"), acme_token_).status, 404);
}

TEST_P(SpecialPricesApiTest, ViewersReadAndOnlyPricingManagersWrite) {
  const auto made = call("POST", prices_, price("20", "2027-01-01"), acme_token_);
  ASSERT_EQ(made.status, 201) << made.body;
  const std::string one = prices_ + "/" + made.json()["id"].get<std::string>();
  struct Case {
    const char* method;
    std::string path;
    Json body;
    // The status expected for the clerk, the one role whose answer differs by method; the other
    // callers get the same answer in every case.
    int clerk;
  };
  const Case cases[] = {
      {"GET", prices_, nullptr, 200},
      {"POST", prices_, price("19", "2027-03-01"), 403},
      {"DELETE", one, nullptr, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // Access is refused in two stages: 401 for a missing or unknown token, then 403 for a known
    // user without the permission.
    EXPECT_EQ(call(c.method, c.path, c.body).status, 401);
    EXPECT_EQ(call(c.method, c.path, c.body, "not-a-token").status, 401);
    EXPECT_EQ(call(c.method, c.path, c.body, agent_token_).status, 403);
    EXPECT_EQ(call(c.method, c.path, c.body, clerk_token_).status, c.clerk);
  }
  // Still one price: neither the refused POST nor the refused DELETE took effect.
  EXPECT_EQ(get(prices_, acme_token_).json().size(), 1u);
}

TEST_P(SpecialPricesApiTest, ReplaysAndOtherTenants) {
  const Json body = price("20", "2027-01-01");
  const auto first = call("POST", prices_, body, acme_token_, "key-price-1");
  ASSERT_EQ(first.status, 201) << first.body;
  // Without the key this request would be refused, since its start date equals that of the price
  // just stored. A 201 with the same id therefore has to be the first answer again.
  const auto again = call("POST", prices_, body, acme_token_, "key-price-1");
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(again.json()["id"], first.json()["id"]);
  EXPECT_EQ(get(prices_, acme_token_).json().size(), 1u);

  const std::string one = prices_ + "/" + first.json()["id"].get<std::string>();
  EXPECT_EQ(get(prices_, beta_token_).status, 404);
  // The body is valid for acme, so the 404 comes from the customer, which does not exist in beta's
  // data.
  EXPECT_EQ(call("POST", prices_, price("19", "2027-03-01"), beta_token_).status, 404);
  EXPECT_EQ(call("DELETE", one, nullptr, beta_token_).status, 404);
  // Beta's customer cannot be given acme's product.
  const std::string beta_customer = testing::add_test_customer(*beta_, "C00001", "Beta Chemist");
  const auto foreign = call("POST", "/customers/" + beta_customer + "/prices", body, beta_token_);
  EXPECT_EQ(foreign.status, 422) << foreign.body;
  EXPECT_EQ(foreign.json()["errors"].value("productId", ""), "Select a product");
  EXPECT_EQ(get(prices_, acme_token_).json().size(), 1u);
}

// Runs each TEST_P above on both backends.
CVL_BOTH_BACKENDS(SpecialPricesApiTest);

}  // namespace
}  // namespace cvl::service::api
