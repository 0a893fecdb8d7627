// Price lists and their per-product overrides over loopback, on both backends. Products are
// written straight into the tenants' databases (pricing_test_records.hpp).
#include "api/pricing/price_lists.hpp"

#include <gtest/gtest.h>

#include <string>

#include "api/admin/lookups.hpp"
#include "db/ids.hpp"
#include "pricing_test_records.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Creates price lists and dated product rates through the API and checks what is answered, what is
// stored and which neighbouring rates change. The fixture puts two products with known MRPs
// straight into acme, since a rate is checked against its product's MRP, and adds a clerk who
// lacks the pricing permission. A list comes first, then its overrides, which are addressed under
// the list's path. Within a list and product the dated rates form a chain: a new one ends the one
// before it, and removing the newest opens that one again. Lists also carry a version for edits.
class PriceListsApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip in the base SetUp does not end this function, and the lines below need acme_ to be
    // there.
    if (IsSkipped()) return;
    add_user(*acme_, "clerk", "BILLING_CLERK");  // no PRICING_MANAGE
    clerk_token_ = sign_in("acme", "clerk");
    // Prices are whole numbers in ten-thousandths, so 250'000 is 25.0000. The ids returned here
    // are what the rate forms below refer to.
    paracetamol_ = testing::add_test_product(*acme_, "P-PARA", "Paracetamol 500", 250'000);  // MRP 25.00
    azithro_ = testing::add_test_product(*acme_, "P-AZI", "Azithromycin 250", 1'200'000);   // MRP 120.00
  }

  // The lookup routes are needed as well, because one test checks that an active list is offered
  // there and an inactive one is not.
  void add_routes(http::Router& router) override {
    add_price_list_routes(router, store());
    add_lookup_routes(router, store());
  }

  // A valid list form without a version, which makes it ready for creating; edits add the version
  // themselves. The adjustment is sent as text with one decimal.
  static Json list_form(std::string code, std::string name = "Retail chemists") {
    return {{"code", std::move(code)}, {"name", std::move(name)}, {"basis", "PTS"}, {"adjustmentPct", "-5.5"},
            {"active", true}};
  }

  // Rate and discount are Json values so that a test can send text, a number or null. The start
  // date is text, and the end date is not part of the form because the server works it out.
  static Json item(const std::string& product, Json rate, std::string from, Json discount = "0") {
    return {{"productId", product}, {"rate", std::move(rate)}, {"discountPct", std::move(discount)},
            {"effectiveFrom", std::move(from)}};
  }

  // Creates a list and returns its id for building paths. The check is an EXPECT because an ASSERT
  // cannot be used in a function that returns a value; after a failed create the id comes back
  // empty and the test goes on.
  std::string make_list(const std::string& code, const std::string& token) {
    const auto created = call("POST", "/price-lists", list_form(code), token);
    EXPECT_EQ(created.status, 201) << created.body;
    return created.json().value("id", "");
  }

  std::string clerk_token_;
  std::string paracetamol_;
  std::string azithro_;
};

// Follows a list through creation, listing, editing and a stale edit, and watches /lookups beside
// it to see when the list is on offer.
TEST_P(PriceListsApiTest, ListsAreCreatedListedAndEditedWithTheirVersion) {
  const auto created = call("POST", "/price-lists", list_form("RET"), acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const Json retail = created.json();
  EXPECT_EQ(retail["code"], "RET");
  EXPECT_EQ(retail["basis"], "PTS");
  // Percentages are answered as text with three decimals, so -5.5 becomes -5.500.
  EXPECT_EQ(retail["adjustmentPct"], "-5.500");
  EXPECT_EQ(retail["active"], true);
  EXPECT_EQ(retail["itemCount"], 0);
  EXPECT_EQ(retail["version"], 1);

  // Left out: basis PTR, no adjustment, active; a blank adjustment reads as 0 too.
  const auto plain = call("POST", "/price-lists", {{"code", "HOSP"}, {"name", "Hospitals"}, {"adjustmentPct", ""}},
                          acme_token_);
  ASSERT_EQ(plain.status, 201) << plain.body;
  EXPECT_EQ(plain.json()["basis"], "PTR");
  EXPECT_EQ(plain.json()["adjustmentPct"], "0.000");
  EXPECT_EQ(plain.json()["active"], true);

  // A plain array and not a page object, unlike the branch list.
  const Json all = get("/price-lists", acme_token_).json();
  ASSERT_TRUE(all.is_array());
  ASSERT_EQ(all.size(), 2u);
  // HOSP was created second but comes first, so the order is not that of creation.
  EXPECT_EQ(all[0]["code"], "HOSP");
  EXPECT_EQ(all[1], retail);
  // The customer form offers every active list through /lookups.
  EXPECT_NE(find(get("/lookups", clerk_token_).json()["priceLists"], "name", "Hospitals"), nullptr);

  // Starts from the same code, so keeping a list's own code in an edit must not count as taking
  // one already in use.
  Json edit = list_form("RET", "Retail (old)");
  edit["active"] = false;
  // A JSON number this time, and the highest value allowed; it is answered as the text 100.000.
  edit["adjustmentPct"] = 100;
  edit["version"] = 1;
  const std::string path = "/price-lists/" + retail["id"].get<std::string>();
  const auto edited = call("PUT", path, edit, acme_token_);
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["active"], false);
  EXPECT_EQ(edited.json()["adjustmentPct"], "100.000");
  EXPECT_EQ(edited.json()["version"], 2);
  EXPECT_EQ(get(path, acme_token_).json(), edited.json());
  // Switching the list off takes it out of the lookups, although it can still be read by its path.
  EXPECT_EQ(find(get("/lookups", clerk_token_).json()["priceLists"], "name", "Retail (old)"), nullptr);

  // The form still holds version 1 while the list is at 2, so the new name must not be stored.
  edit["name"] = "Lost update";
  const auto stale = call("PUT", path, edit, acme_token_);
  EXPECT_EQ(stale.status, 409) << stale.body;
  EXPECT_EQ(stale.json()["code"], "STALE_VERSION");
  EXPECT_EQ(get(path, acme_token_).json(), edited.json());
}

TEST_P(PriceListsApiTest, RefusedListsNameTheFieldAndStoreNothing) {
  const std::string id = make_list("RET", acme_token_);
  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  // Several cases lie just past a limit: 21 characters for a code of 20, 121 for a name of 120,
  // 100.001 for a maximum of 100, and four decimals where three are allowed. Codes are compared
  // without regard to case, so ret clashes with RET, but a basis must be in capitals.
  const Case cases[] = {
      {"code", "  ", "Required"},
      {"code", nullptr, "Required"},
      {"code", std::string(21, 'C'), "Must be at most 20 characters"},
      {"code", "ret", "This code is already in use"},
      {"name", "", "Required"},
      {"name", 5, "Must be text"},
      {"name", std::string(121, 'n'), "Must be at most 120 characters"},
      {"basis", "COST", "Choose MRP, PTR, PTS, SELLING or PURCHASE"},
      {"basis", "ptr", "Choose MRP, PTR, PTS, SELLING or PURCHASE"},
      {"adjustmentPct", "100.001", "-100 to 100"},
      {"adjustmentPct", -101, "-100 to 100"},
      {"adjustmentPct", "five", "-100 to 100"},
      {"adjustmentPct", "1.2345", "Up to 3 decimals"},
      {"active", "yes", "Must be true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    // WHOLE is never stored by these attempts, which is why the list created after the loop can
    // use it.
    Json form = list_form("WHOLE");
    form[c.field] = c.value;
    const auto answer = call("POST", "/price-lists", form, acme_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    EXPECT_EQ(answer.json()["errors"].size(), 1u) << answer.body;
    EXPECT_EQ(answer.json()["errors"].value(c.field, ""), c.message) << answer.body;
  }
  // RET from the first line is still the one list there.
  EXPECT_EQ(get("/price-lists", acme_token_).json().size(), 1u);

  // An edit needs its version, and may not take another list's code.
  const std::string other = make_list("WHOLE", acme_token_);
  const Json before = get("/price-lists/" + other, acme_token_).json();
  // WHOLE2 is free and the form is otherwise valid, so the missing version is the reason for the
  // refusal.
  const auto unversioned = call("PUT", "/price-lists/" + other, list_form("WHOLE2"), acme_token_);
  EXPECT_EQ(unversioned.status, 422);
  EXPECT_TRUE(unversioned.json()["errors"].contains("version")) << unversioned.body;
  Json taken = list_form("Ret");
  // The right version, so that the taken code is what stops the edit.
  taken["version"] = 1;
  EXPECT_EQ(call("PUT", "/price-lists/" + other, taken, acme_token_).json()["errors"].value("code", ""),
            "This code is already in use");
  EXPECT_EQ(get("/price-lists/" + other, acme_token_).json(), before);
  (void)id;
}

// Builds a chain of two rates for one product, with a second product beside it, then takes the
// rates away again. The dates matter: each new rate starts after the latest one for its product.
TEST_P(PriceListsApiTest, OverridesCloseTheOneBeforeAndReopenItWhenRemoved) {
  const std::string list = make_list("RET", acme_token_);
  const std::string items = "/price-lists/" + list + "/items";
  EXPECT_EQ(get(items, acme_token_).json(), Json::array());

  // A blank discount reads as 0. The rate 21.5 is answered with four decimals as 21.5000, and the
  // end stays null because no later rate exists yet.
  const auto first = call("POST", items, item(paracetamol_, "21.5", "2026-12-01", ""), acme_token_);
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(first.json()["productId"], paracetamol_);
  EXPECT_EQ(first.json()["productName"], "Paracetamol 500");
  EXPECT_EQ(first.json()["productCode"], "P-PARA");
  EXPECT_EQ(first.json()["rate"], "21.5000");
  EXPECT_EQ(first.json()["discountPct"], "0.000");
  EXPECT_EQ(first.json()["effectiveFrom"], "2026-12-01");
  EXPECT_TRUE(first.json()["effectiveTo"].is_null());

  // Up to the MRP itself, with a discount of up to two decimals.
  const auto second = call("POST", items, item(paracetamol_, 25, "2027-01-01", "2.25"), acme_token_);
  ASSERT_EQ(second.status, 201) << second.body;
  // The other product has dates of its own, so a start in January 2026 is fine although
  // paracetamol already has later rates. 99.9999 uses the full four decimals, and 100 is the
  // highest discount.
  ASSERT_EQ(call("POST", items, item(azithro_, "99.9999", "2026-01-01", 100), acme_token_).status, 201);

  Json listed = get(items, acme_token_).json();
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]["productCode"], "P-AZI");  // by product name, each product's newest first
  EXPECT_EQ(listed[0]["discountPct"], "100.000");
  EXPECT_EQ(listed[1]["id"], second.json()["id"]);
  EXPECT_EQ(listed[1]["discountPct"], "2.250");
  EXPECT_TRUE(listed[1]["effectiveTo"].is_null());
  EXPECT_EQ(listed[2]["id"], first.json()["id"]);
  // The second rate starts on 2027-01-01, so the first one now ends the day before. The periods
  // neither overlap nor leave a gap.
  EXPECT_EQ(listed[2]["effectiveTo"], "2026-12-31");
  // The closed rate counts too: two for paracetamol and one for azithromycin.
  EXPECT_EQ(get("/price-lists/" + list, acme_token_).json()["itemCount"], 3);

  const std::string newest = second.json()["id"];
  const auto removed = call("DELETE", items + "/" + newest, nullptr, acme_token_);
  EXPECT_EQ(removed.status, 204) << removed.body;
  // A repeated delete finds nothing and gets 404, not a second 204.
  EXPECT_EQ(call("DELETE", items + "/" + newest, nullptr, acme_token_).status, 404);
  listed = get(items, acme_token_).json();
  ASSERT_EQ(listed.size(), 2u);
  // Index 1 is now the first paracetamol rate. Its end date is gone again, so the product is not
  // left without a rate after 2026-12-31.
  EXPECT_TRUE(listed[1]["effectiveTo"].is_null());

  // Another list's path does not reach this list's override.
  const std::string other = make_list("HOSP", acme_token_);
  const std::string azithro_item = listed[0]["id"];
  // The item exists, but under the first list. The delete through the right path on the next line
  // succeeds, which shows that this one removed nothing.
  EXPECT_EQ(call("DELETE", "/price-lists/" + other + "/items/" + azithro_item, nullptr, acme_token_).status, 404);
  ASSERT_EQ(call("DELETE", items + "/" + azithro_item, nullptr, acme_token_).status, 204);
  ASSERT_EQ(call("DELETE", items + "/" + listed[1]["id"].get<std::string>(), nullptr, acme_token_).status, 204);
  EXPECT_EQ(get(items, acme_token_).json(), Json::array());
  EXPECT_EQ(get("/price-lists/" + list, acme_token_).json()["itemCount"], 0);
}

// One stored rate from 2027-01-01 sets the scene; each case then spoils one field of a form that
// would be accepted.
TEST_P(PriceListsApiTest, RefusedOverridesNameTheFieldAndStoreNothing) {
  const std::string list = make_list("RET", acme_token_);
  const std::string items = "/price-lists/" + list + "/items";
  ASSERT_EQ(call("POST", items, item(paracetamol_, "20", "2027-01-01"), acme_token_).status, 201);
  const Json before = get(items, acme_token_).json();
  // A real product, but in beta's database, so acme must see it as unknown.
  const std::string beta_product = testing::add_test_product(*beta_, "P-BETA", "Beta only", 10'000);
  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  // 25.0001 is one ten-thousandth above the MRP of 25.00, while exactly 25 is allowed. A discount
  // takes two decimals on input although it is answered with three. Starting on the same day as
  // the latest rate is refused just like an earlier day, so a new start must be strictly later.
  // The exponent form 1e3 is not read as a number.
  const Case cases[] = {
      {"productId", nullptr, "Select a product"},
      {"productId", db::new_id(), "Select a product"},
      {"productId", beta_product, "Select a product"},
      {"rate", "", "Required"},
      {"rate", "25.0001", "Must not be above the product's MRP"},
      {"rate", "-1", "Must be 0 or more"},
      {"rate", "1.23456", "Up to 4 decimals"},
      {"rate", "1e3", "Enter a rate"},
      {"discountPct", "100.01", "0-100"},
      {"discountPct", "-1", "0-100"},
      {"discountPct", "5.555", "Up to 2 decimals"},
      {"effectiveFrom", "", "Required"},
      {"effectiveFrom", "2027-13-01", "Enter a date as YYYY-MM-DD"},
      {"effectiveFrom", "2027-01-01", "Must be after 2027-01-01, when the latest rate for this product starts"},
      {"effectiveFrom", "2026-06-30", "Must be after 2027-01-01, when the latest rate for this product starts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    // 19 is below the MRP and February is after the stored start, so the unspoiled form has
    // nothing wrong with it.
    Json body = item(paracetamol_, "19", "2027-02-01");
    body[c.field] = c.value;
    const auto answer = call("POST", items, body, acme_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    EXPECT_EQ(answer.json()["errors"].size(), 1u) << answer.body;
    EXPECT_EQ(answer.json()["errors"].value(c.field, ""), c.message) << answer.body;
    // The general detail text repeats the field's message, for a client that shows just the one
    // line.
    EXPECT_NE(answer.json()["detail"].get<std::string>().find(c.message), std::string::npos) << answer.body;
  }
  EXPECT_EQ(get(items, acme_token_).json(), before);
  // The same start for another product is fine.
  EXPECT_EQ(call("POST", items, item(azithro_, "20", "2027-01-01"), acme_token_).status, 201);
}

// Tries each route without a token, with a malformed one and with the clerk's. The bodies are
// valid, so an access check that failed to stop a call would let it change data, which the checks
// after the loop would show.
TEST_P(PriceListsApiTest, EveryRouteWantsPricingManage) {
  const std::string list = make_list("RET", acme_token_);
  const auto made = call("POST", "/price-lists/" + list + "/items", item(azithro_, "90", "2027-01-01"), acme_token_);
  ASSERT_EQ(made.status, 201) << made.body;
  const std::string item_id = made.json()["id"];
  Json edit = list_form("RET");
  edit["version"] = 1;
  struct Case {
    const char* method;
    std::string path;
    Json body;
  };
  const Case cases[] = {
      {"GET", "/price-lists", nullptr},
      {"GET", "/price-lists/" + list, nullptr},
      {"POST", "/price-lists", list_form("NEW")},
      {"PUT", "/price-lists/" + list, edit},
      {"GET", "/price-lists/" + list + "/items", nullptr},
      {"POST", "/price-lists/" + list + "/items", item(paracetamol_, "10", "2027-01-01")},
      {"DELETE", "/price-lists/" + list + "/items/" + item_id, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    EXPECT_EQ(call(c.method, c.path, c.body).status, 401);
    EXPECT_EQ(call(c.method, c.path, c.body, "not-a-token").status, 401);
    EXPECT_EQ(call(c.method, c.path, c.body, clerk_token_).status, 403);
  }
  const Json lists = get("/price-lists", acme_token_).json();
  ASSERT_EQ(lists.size(), 1u);
  // Version 1 means that no edit got through, and the count of 1 that the stored override is still
  // alone.
  EXPECT_EQ(lists[0]["version"], 1);
  EXPECT_EQ(lists[0]["itemCount"], 1);
}

TEST_P(PriceListsApiTest, RepeatedCreatesWithTheSameKeyAreReplayed) {
  const auto first = call("POST", "/price-lists", list_form("RET"), acme_token_, "key-list-1");
  ASSERT_EQ(first.status, 201) << first.body;
  const auto again = call("POST", "/price-lists", list_form("RET"), acme_token_, "key-list-1");
  EXPECT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json()["id"], first.json()["id"]);
  // OTHER is a free code, so the refusal is due to the key having been used with a different body.
  EXPECT_EQ(call("POST", "/price-lists", list_form("OTHER"), acme_token_, "key-list-1").status, 422);

  const std::string items = "/price-lists/" + first.json()["id"].get<std::string>() + "/items";
  const Json body = item(azithro_, "100", "2027-01-01");
  const auto made = call("POST", items, body, acme_token_, "key-item-1");
  ASSERT_EQ(made.status, 201) << made.body;
  // Without the replay this second rate would be refused, since it starts on the same day as the
  // first.
  EXPECT_EQ(call("POST", items, body, acme_token_, "key-item-1").json()["id"], made.json()["id"]);
  EXPECT_EQ(get(items, acme_token_).json().size(), 1u);
  EXPECT_EQ(get("/price-lists", acme_token_).json().size(), 1u);
}

// Beta's owner holds the pricing permission, as the create near the end shows, so the 404 answers
// come from the ids and not from missing rights.
TEST_P(PriceListsApiTest, OneTenantNeverReachesAnothersLists) {
  const std::string list = make_list("SECRET", acme_token_);
  const auto made = call("POST", "/price-lists/" + list + "/items", item(azithro_, "90", "2027-01-01"), acme_token_);
  ASSERT_EQ(made.status, 201) << made.body;
  const std::string item_id = made.json()["id"];
  const Json before = get("/price-lists/" + list, acme_token_).json();

  Json edit = list_form("MINE");
  edit["version"] = 1;
  EXPECT_EQ(get("/price-lists/" + list, beta_token_).status, 404);
  EXPECT_EQ(call("PUT", "/price-lists/" + list, edit, beta_token_).status, 404);
  EXPECT_EQ(get("/price-lists/" + list + "/items", beta_token_).status, 404);
  // The product is acme's as well, which on a list of beta's own would be a field error. The
  // answer is 404 because the list itself is not found.
  EXPECT_EQ(call("POST", "/price-lists/" + list + "/items", item(azithro_, "1", "2027-02-01"), beta_token_).status,
            404);
  EXPECT_EQ(call("DELETE", "/price-lists/" + list + "/items/" + item_id, nullptr, beta_token_).status, 404);
  EXPECT_EQ(get("/price-lists", beta_token_).json(), Json::array());
  // Beta may use the same code for a list of its own.
  EXPECT_EQ(call("POST", "/price-lists", list_form("SECRET"), beta_token_).status, 201);

  // Equal to the earlier copy, so beta's edit changed neither the name nor the version.
  EXPECT_EQ(get("/price-lists/" + list, acme_token_).json(), before);
  EXPECT_EQ(get("/price-lists/" + list + "/items", acme_token_).json().size(), 1u);
}

TEST_P(PriceListsApiTest, HostileTextIsStoredAndAnsweredLiterally) {
  const std::string name = "Robert'); DROP TABLE price_lists;-- \"quoted\" <b> 100%_\\";
  // A list code may hold dots and slashes, in contrast to a branch code.
  const auto created = call("POST", "/price-lists", list_form("../etc", name), acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const Json stored = get("/price-lists/" + created.json()["id"].get<std::string>(), acme_token_).json();
  EXPECT_EQ(stored["code"], "../etc");
  EXPECT_EQ(stored["name"], name);
  // %2F is an encoded slash, so the path spells the code that was just stored. Lists are found by
  // id and not by code, hence the 404.
  EXPECT_EQ(get("/price-lists/..%2Fetc", acme_token_).status, 404);
  // A quote in an id is just an unknown id.
  EXPECT_EQ(get("/price-lists/x'%20OR%20'1'='1/items", acme_token_).status, 404);
}

// Runs each test above against both databases; without an instantiation the TEST_P bodies would
// not run.
CVL_BOTH_BACKENDS(PriceListsApiTest);

}  // namespace
}  // namespace cvl::service::api
