// Manufacturers over loopback, on SQLite files and on the PostgreSQL test server, together with
// the lookups that offer the active ones to the product form. acme has a purchase manager
// (MANUFACTURER_VIEW and MANUFACTURER_MANAGE), a stock keeper (PRODUCT_VIEW, which also opens
// manufacturers) and a delivery agent (neither).
#include "api/masters/manufacturers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/admin/lookups.hpp"
#include "db/ids.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Sends manufacturer requests as users with different rights and checks the answers, the stored
// records and what the product form is then offered. form() builds a valid body, a test changes
// the fields it is about, and create() posts it as the buyer; lookup_names() reads the active
// names back through the separate lookup route. SetUp() must have signed the users in before any
// of these helpers is called. Generated codes and version numbers follow from the order of the
// requests, so moving a create or an edit changes later expectations.
class ManufacturersApiTest : public ApiTest {
 protected:
  // The base class goes first because it provides acme_ and the sign-in. A skip raised there ends
  // only the base method, hence the IsSkipped() check before the tenant is touched.
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    add_user(*acme_, "buyer", "PURCHASE_MANAGER");
    add_user(*acme_, "keeper", "STOCK_KEEPER");
    add_user(*acme_, "agent", "DELIVERY_AGENT");
    buyer_ = sign_in("acme", "buyer");
    keeper_ = sign_in("acme", "keeper");
    agent_ = sign_in("acme", "agent");
  }

  // Both sets of routes work on the same store, so a change made through one is visible through
  // the other.
  void add_routes(http::Router& router) override {
    add_manufacturer_routes(router, store());
    add_lookup_routes(router, store());
  }

  // Carries every field, with null for those left blank, and is valid as it stands; a test that
  // spoils one field can therefore expect exactly one error.
  static Json form(const std::string& name) {
    return {{"code", nullptr}, {"name", name}, {"shortName", nullptr}, {"gstin", nullptr},
            {"phone", nullptr}, {"email", nullptr}, {"address", nullptr}, {"active", true}};
  }

  Json create(const Json& body) {
    const auto answer = call("POST", "/manufacturers", body, buyer_);
    EXPECT_EQ(answer.status, 201) << answer.body;
    return answer.json();
  }

  std::vector<std::string> lookup_names() {
    std::vector<std::string> out;
    // Kept in a variable because the loop walks a part of it; looping over a part of a temporary
    // would leave the reference dangling.
    const Json lookups = get("/lookups", keeper_).json();
    for (const Json& item : lookups["manufacturers"]) out.push_back(item["name"]);
    return out;
  }

  // Session tokens, not user names or ids.
  std::string buyer_, keeper_, agent_;
};

TEST_P(ManufacturersApiTest, ManufacturersAreNumberedEditedAndOfferedToTheProductFormWhileActive) {
  Json body = form("Sun Pharmaceutical Industries");
  body["shortName"] = "Sun";
  // Sent in lower case and expected back in upper case.
  body["gstin"] = "24aaacc1206d1zm";  // no state to match
  body["address"] = "Vadodara";
  const Json created = create(body);
  EXPECT_EQ(created["code"], "M00001");
  EXPECT_EQ(created["gstin"], "24AAACC1206D1ZM");
  EXPECT_EQ(created["active"], true);
  EXPECT_EQ(created["status"], "ACTIVE");
  EXPECT_EQ(created["version"], 1);
  EXPECT_TRUE(created["phone"].is_null());
  const std::string id = created["id"];
  // The whole object is compared, so reading a record must give the same fields and values as
  // creating it did.
  EXPECT_EQ(get("/manufacturers/" + id, keeper_).json(), created);

  Json inactive = form("Old Labs");
  inactive["code"] = "OLD";
  inactive["active"] = false;
  EXPECT_EQ(create(inactive)["status"], "INACTIVE");
  // The record with its own code, OLD, used up no number: the next generated code after M00001 is
  // M00002.
  EXPECT_EQ(create(form("Cipla"))["code"], "M00002");
  using Names = std::vector<std::string>;
  EXPECT_EQ(lookup_names(), (Names{"Cipla", "Sun Pharmaceutical Industries"}));

  // Starts from the form that was sent, not from the answer, so the edit is again a complete body.
  Json edit = body;
  edit["code"] = nullptr;  // keeps M00001
  edit["name"] = "Sun Pharma";
  edit["active"] = false;
  // The version the edit is based on. It matches the stored 1, so the save goes through and raises
  // it to 2.
  edit["version"] = 1;
  const auto saved = call("PUT", "/manufacturers/" + id, edit, buyer_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json()["code"], "M00001");
  EXPECT_EQ(saved.json()["active"], false);
  EXPECT_EQ(saved.json()["version"], 2);
  // The same body still says version 1 while the record is at 2, so it is refused as a conflict
  // and not applied twice.
  EXPECT_EQ(call("PUT", "/manufacturers/" + id, edit, buyer_).status, 409);
  EXPECT_EQ(lookup_names(), (Names{"Cipla"}));

  // A status change carries no version, unlike the full edit.
  const auto back = call("PATCH", "/manufacturers/" + id + "/status", {{"status", "ACTIVE"}}, buyer_);
  ASSERT_EQ(back.status, 200) << back.body;
  EXPECT_EQ(back.json()["active"], true);
  // Not a status a manufacturer can have; the list read next shows that the refusal left the
  // record active.
  EXPECT_EQ(call("PATCH", "/manufacturers/" + id + "/status", {{"status", "BLOCKED"}}, buyer_).status, 422);
  EXPECT_EQ(lookup_names(), (Names{"Cipla", "Sun Pharma"}));
}

TEST_P(ManufacturersApiTest, FieldErrorsStoreNothing) {
  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  // The lengths are one over their limits (61 for 60, 401 for 400), and the GSTIN differs from the
  // accepted one only in its last character.
  const Case cases[] = {
      {"code", "M 1", "Up to 20 letters, digits or hyphens"},
      {"code", "M_1", "Up to 20 letters, digits or hyphens"},
      {"name", " ", "Required"},
      {"shortName", std::string(61, 's'), "At most 60 characters"},
      {"gstin", "24AAACC1206D1ZN", "Invalid GSTIN"},
      {"email", "sales@", "Invalid email"},
      {"address", std::string(401, 'a'), "At most 400 characters"},
      {"active", "yes", "Must be true or false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    Json body = form("Refused");
    body[c.field] = c.value;
    const auto answer = call("POST", "/manufacturers", body, buyer_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    const Json errors = answer.json()["errors"];
    // Exactly one error, so the rest of the form is accepted and the message belongs to the
    // changed field.
    EXPECT_EQ(errors.size(), 1u) << answer.body;
    EXPECT_EQ(errors.value(c.field, ""), c.message) << answer.body;
  }
  // Gets M00001 although eight requests were refused before it: a refused form uses up no number.
  create(form("Cipla"));
  Json clash = form("Another Cipla");
  // Differs from the stored M00001 only in case, so codes are compared ignoring case.
  clash["code"] = "m00001";
  const auto taken = call("POST", "/manufacturers", clash, buyer_);
  EXPECT_EQ(taken.status, 422) << taken.body;
  EXPECT_EQ(taken.json()["errors"].value("code", ""), "This code is already in use");
  EXPECT_EQ(get("/manufacturers", buyer_).json()["totalItems"], 1);
}

// Codes follow the order of creation: Mankind M00001, abbott M00002, Zydus M00003. Sorting by code
// descending therefore gives Zydus, abbott, Mankind, which is not the reverse of the order by
// name.
TEST_P(ManufacturersApiTest, ListSearchesSortsAndFilters) {
  Json mankind = form("Mankind Pharma");
  mankind["shortName"] = "MKP";
  create(mankind);
  create(form("abbott India"));
  Json old = form("Zydus old");
  old["active"] = false;
  create(old);
  const auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    const auto answer = get("/manufacturers" + query, keeper_);
    EXPECT_EQ(answer.status, 200) << query << ": " << answer.body;
    const Json page = answer.json();
    for (const Json& item : page["items"]) out.push_back(item["name"]);
    return out;
  };
  using Names = std::vector<std::string>;
  // Case is ignored, as byte order would put "abbott" after "Zydus". The inactive record is listed
  // here, while the lookups leave it out.
  EXPECT_EQ(names(""), (Names{"abbott India", "Mankind Pharma", "Zydus old"}));
  EXPECT_EQ(names("?sort=code,desc"), (Names{"Zydus old", "abbott India", "Mankind Pharma"}));
  EXPECT_EQ(names("?status=INACTIVE"), (Names{"Zydus old"}));
  // The search also covers the short name: "mkp" does not occur in "Mankind Pharma".
  EXPECT_EQ(names("?q=mkp"), (Names{"Mankind Pharma"}));
  EXPECT_EQ(names("?q=M00002"), (Names{"abbott India"}));
  // A bad filter in the query is a 400, whereas a bad status in a body is a 422.
  EXPECT_EQ(get("/manufacturers?status=BLOCKED", keeper_).status, 400);
  // Three records at two to a page make two pages.
  EXPECT_EQ(get("/manufacturers?size=2&page=1", keeper_).json()["totalPages"], 2);
}

TEST_P(ManufacturersApiTest, PermissionsTenantsReplaysAndHostileText) {
  const std::string id = create(form("Guarded"))["id"];
  struct Case {
    const char* method;
    std::string path;
    bool keeper_allowed;  // PRODUCT_VIEW: reads only
  };
  const Case cases[] = {
      {"GET", "/manufacturers", true},
      {"GET", "/manufacturers/" + id, true},
      {"POST", "/manufacturers", false},
      {"PUT", "/manufacturers/" + id, false},
      {"PATCH", "/manufacturers/" + id + "/status", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // An empty object is no valid form, so a 403 for it shows that permission is decided before
    // the body is checked.
    const Json body = std::string(c.method) == "GET" ? Json(nullptr) : Json::object();
    EXPECT_EQ(call(c.method, c.path, body).status, 401);
    EXPECT_EQ(call(c.method, c.path, body, agent_).status, 403);
    EXPECT_EQ(call(c.method, c.path, body, keeper_).status, c.keeper_allowed ? 200 : 403);
  }

  const std::string nobody = db::new_id();
  // A complete form with the version that the "Guarded" record really has, so the 404s below come
  // from the id and not from a field error or a version conflict.
  Json edit = form("Nobody");
  edit["version"] = 1;
  EXPECT_EQ(get("/manufacturers/" + nobody, buyer_).status, 404);
  EXPECT_EQ(call("PUT", "/manufacturers/" + nobody, edit, buyer_).status, 404);
  EXPECT_EQ(call("PATCH", "/manufacturers/" + nobody + "/status", {{"status", "ACTIVE"}}, buyer_).status, 404);
  // Another tenant's id is answered like one that does not exist.
  EXPECT_EQ(get("/manufacturers/" + id, beta_token_).status, 404);
  EXPECT_EQ(call("PUT", "/manufacturers/" + id, edit, beta_token_).status, 404);
  EXPECT_EQ(call("PATCH", "/manufacturers/" + id + "/status", {{"status", "INACTIVE"}}, beta_token_).status, 404);
  EXPECT_EQ(get("/manufacturers", beta_token_).json()["totalItems"], 0);

  const std::string name = "Robert'); DROP TABLE manufacturers;-- \"../x\" 100%_";
  const auto first = call("POST", "/manufacturers", form(name), buyer_, "key-maker-1");
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(first.json()["name"], name);
  // The same key returns the first answer, id included, and stores nothing new; the total of two
  // below is "Guarded" and this record.
  EXPECT_EQ(call("POST", "/manufacturers", form(name), buyer_, "key-maker-1").json(), first.json());
  // %25 is the URL form of %, so the search text is "100%_", the end of the stored name.
  EXPECT_EQ(get("/manufacturers?q=100%25_", buyer_).json()["totalItems"], 1);
  EXPECT_EQ(get("/manufacturers", buyer_).json()["totalItems"], 2);
  EXPECT_EQ(get("/manufacturers/" + first.json()["id"].get<std::string>(), buyer_).json()["name"], name);
}

CVL_BOTH_BACKENDS(ManufacturersApiTest);

}  // namespace
}  // namespace cvl::service::api
