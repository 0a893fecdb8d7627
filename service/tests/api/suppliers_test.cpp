// Suppliers over loopback, on SQLite files and on the PostgreSQL test server. acme (Maharashtra)
// has a purchase manager (SUPPLIER_VIEW and SUPPLIER_MANAGE), an accountant (SUPPLIER_VIEW only),
// a billing clerk (PAYMENT_VIEW, so option rows only) and a delivery agent (none of these).
#include "api/masters/suppliers.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ids.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Four acme users with different roles sign in for each test, and their tokens are what the tests
// compare. The beta workspace is given no suppliers, so it can serve as the foreign tenant.
class SuppliersApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip in the base SetUp() returns from that function only. Without this check the lines
    // below would dereference acme_, which is still null then.
    if (IsSkipped()) return;
    add_user(*acme_, "buyer", "PURCHASE_MANAGER");
    add_user(*acme_, "accountant", "ACCOUNTANT");
    add_user(*acme_, "clerk", "BILLING_CLERK");
    add_user(*acme_, "agent", "DELIVERY_AGENT");
    buyer_ = sign_in("acme", "buyer");
    accountant_ = sign_in("acme", "accountant");
    clerk_ = sign_in("acme", "clerk");
    agent_ = sign_in("acme", "agent");
  }

  // Called by start_service() from within ApiTest::SetUp(), so before this class's users and
  // tokens exist; it can rely on store() but not on them.
  void add_routes(http::Router& router) override { add_supplier_routes(router, store()); }

  // The body the dialog sends for a new supplier: blanks as null, credit days as typed.
  static Json form(const std::string& name) {
    // Valid as it stands, so a test that changes one field knows which field caused a refusal. The
    // null code leaves the numbering to the service.
    return {{"name", name}, {"code", nullptr}, {"contactPerson", "Mr. Rao"}, {"phone", "022 4000 1000"},
            {"email", nullptr}, {"status", "ACTIVE"}, {"stateCode", "27"}, {"state", "Maharashtra"},
            {"gstin", nullptr}, {"pan", nullptr}, {"creditDays", "0"}, {"drugLicenceNo", nullptr},
            {"drugLicenceNo2", nullptr}, {"drugLicenceValidTo", nullptr}, {"city", "Mumbai"},
            {"addressLine1", "Bhiwandi warehouse 7"}, {"addressLine2", nullptr}, {"pincode", "421302"},
            {"notes", nullptr}};
  }

  // Sends no idempotency key, so two calls with the same body make two suppliers. The check is an
  // EXPECT because ASSERT cannot be used in a function that returns a value; after a failure the
  // error body is returned.
  Json create(const Json& body) {
    const auto answer = call("POST", "/suppliers", body, buyer_);
    EXPECT_EQ(answer.status, 201) << answer.body;
    return answer.json();
  }

  std::string buyer_, accountant_, clerk_, agent_;
};

TEST_P(SuppliersApiTest, SuppliersAreCreatedCleanedNumberedAndEdited) {
  Json body = form("Mahalaxmi Pharma Agencies");
  // Blanks and lower case must be cleaned before storing. The parts also agree with the rest of
  // the form: 27 is the state code and the ten characters after it are the PAN sent below.
  body["gstin"] = " 27aaacs1234q1z5 ";
  body["pan"] = "aaacs1234q";
  body["creditDays"] = "45";
  body["drugLicenceValidTo"] = "2028-03-31";
  const Json created = create(body);
  EXPECT_EQ(created["code"], "S00001");
  EXPECT_EQ(created["gstin"], "27AAACS1234Q1Z5");
  EXPECT_EQ(created["pan"], "AAACS1234Q");
  EXPECT_EQ(created["creditDays"], 45);
  EXPECT_EQ(created["state"], "Maharashtra");
  EXPECT_EQ(created["status"], "ACTIVE");
  EXPECT_EQ(created["version"], 1);
  EXPECT_TRUE(created["email"].is_null());
  const std::string id = created["id"];
  // Comparing the whole record shows that a caller with view permission alone gets the same fields
  // the creating buyer got.
  EXPECT_EQ(get("/suppliers/" + id, accountant_).json(), created);

  Json blank_days = form("Blank days");
  // Empty text means no credit days were given, so it must come back as null and not as 0.
  blank_days["creditDays"] = "";
  const Json second = create(blank_days);
  EXPECT_EQ(second["code"], "S00002");
  EXPECT_TRUE(second["creditDays"].is_null());

  Json edit = body;
  edit["code"] = "SUP-MUM";
  edit["status"] = "BLOCKED";
  // The version the edit is based on. Each accepted write raises it by one, so this PUT moves the
  // supplier from 1 to 2.
  edit["version"] = 1;
  const auto saved = call("PUT", "/suppliers/" + id, edit, buyer_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json()["code"], "SUP-MUM");
  EXPECT_EQ(saved.json()["status"], "BLOCKED");
  EXPECT_EQ(saved.json()["version"], 2);
  // The same body again still says version 1 while the store holds 2, so it is refused although
  // its values match what is stored.
  const auto stale = call("PUT", "/suppliers/" + id, edit, buyer_);
  EXPECT_EQ(stale.status, 409) << stale.body;
  // The current version gets the request past the stale check, so the refusal that follows can
  // come only from the code, which belongs to "Blank days".
  edit["version"] = 2;
  edit["code"] = "s00002";  // another supplier's code, in another case
  const auto taken = call("PUT", "/suppliers/" + id, edit, buyer_);
  EXPECT_EQ(taken.status, 422) << taken.body;
  EXPECT_EQ(taken.json()["errors"]["code"], "This code is already in use");
  // Neither refused PUT left a trace: the record, version included, still equals the answer to the
  // accepted one.
  EXPECT_EQ(get("/suppliers/" + id, buyer_).json(), saved.json());

  // The status change sends no version, yet it counts as a write and raises the version to 3.
  const auto active = call("PATCH", "/suppliers/" + id + "/status", {{"status", "ACTIVE"}}, buyer_);
  ASSERT_EQ(active.status, 200) << active.body;
  EXPECT_EQ(active.json()["status"], "ACTIVE");
  EXPECT_EQ(active.json()["version"], 3);
}

TEST_P(SuppliersApiTest, FieldErrorsStoreNothing) {
  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  // Several values sit just past a limit: 366 days, 121 characters, 11 characters. The first GSTIN
  // starts with 29 while the form says state 27; the second differs from an accepted one only in
  // its last character. A null message means the field must be named but its wording is not
  // checked.
  const Case cases[] = {
      {"code", "S 1", "Up to 20 letters, digits or hyphens"},
      {"code", "S_1", "Up to 20 letters, digits or hyphens"},
      {"name", "", "Required"},
      {"gstin", "29AAACS1234Q1Z1", "GSTIN does not match the selected state"},
      {"gstin", "27AAACS1234Q1Z6", "Invalid GSTIN"},
      {"pan", "AAAC1234SQ", "Invalid PAN"},
      {"email", "rao at example.com", "Invalid email"},
      {"stateCode", nullptr, "Select a state"},
      {"creditDays", "366", "0-365 days"},
      {"creditDays", "-1", "0-365 days"},
      {"creditDays", "2.5", "0-365 days"},
      {"status", "SUSPENDED", nullptr},
      {"contactPerson", std::string(121, 'c'), "At most 120 characters"},
      {"pincode", "12345678901", "At most 10 characters"},
      {"drugLicenceValidTo", "31-03-2028", "Enter a date as YYYY-MM-DD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    Json body = form("Refused");
    body[c.field] = c.value;
    const auto answer = call("POST", "/suppliers", body, buyer_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    const Json errors = answer.json()["errors"];
    // One bad value must give one error, so a fault in one field may not drag in a message about
    // another.
    EXPECT_EQ(errors.size(), 1u) << answer.body;
    ASSERT_TRUE(errors.contains(c.field)) << answer.body;
    if (c.message != nullptr) {
      EXPECT_EQ(errors[c.field], c.message);
    }
  }
  // A blank GSTIN suits any state.
  Json goa = form("Goa stockist");
  // The form still sends "Maharashtra" as the state, so the "Goa" in the answer shows that the
  // name is taken from the code and not from the body.
  goa["stateCode"] = "30";
  EXPECT_EQ(create(goa)["state"], "Goa");
  // The one supplier is the Goa stockist; a refused case that had been stored would raise the
  // total.
  EXPECT_EQ(get("/suppliers", buyer_).json()["totalItems"], 1);
}

TEST_P(SuppliersApiTest, ListSearchesSortsAndOffersOnlyActiveSuppliersAsOptions) {
  // Creation order fixes the codes used below: Cipla gets S00001, alpha S00002 and Blocked Traders
  // S00003.
  Json cipla = form("Cipla C&F Bhiwandi");
  cipla["gstin"] = "27AAACS1234Q1Z5";
  create(cipla);
  Json alpha = form("alpha distributors");
  alpha["phone"] = "98765 43210";
  create(alpha);
  Json blocked = form("Blocked Traders");
  blocked["status"] = "BLOCKED";
  create(blocked);

  // Keeps the names in the order the service answered, so one comparison checks both filter and
  // sorting. The query must bring its own leading "?".
  const auto names = [&](const std::string& query, const std::string& token) {
    std::vector<std::string> out;
    const auto answer = get("/suppliers" + query, token);
    EXPECT_EQ(answer.status, 200) << query << ": " << answer.body;
    const Json page = answer.json();
    for (const Json& item : page["items"]) out.push_back(item["name"]);
    return out;
  };
  using Names = std::vector<std::string>;
  // The default order is by name without regard to case; plain byte order would put the lower-case
  // "alpha" last.
  EXPECT_EQ(names("", buyer_), (Names{"alpha distributors", "Blocked Traders", "Cipla C&F Bhiwandi"}));
  EXPECT_EQ(names("?sort=code,desc", buyer_), (Names{"Blocked Traders", "alpha distributors", "Cipla C&F Bhiwandi"}));
  // BLOCKED sorts after ACTIVE, so descending order puts it first, and a page size of 1 cuts off
  // the rest.
  EXPECT_EQ(names("?sort=status,desc&size=1", buyer_), (Names{"Blocked Traders"}));
  // Search ignores case and matches inside a value: this finds the GSTIN, the next query the end
  // of a phone number, and the third a code.
  EXPECT_EQ(names("?q=aaacs", buyer_), (Names{"Cipla C&F Bhiwandi"}));
  EXPECT_EQ(names("?q=43210", buyer_), (Names{"alpha distributors"}));
  EXPECT_EQ(names("?q=s00003", buyer_), (Names{"Blocked Traders"}));
  // An unknown status is a bad request, not a filter that matches nothing.
  EXPECT_EQ(get("/suppliers?status=DELETED", buyer_).status, 400);

  // The active supplier options leave the blocked supplier out; a caller without SUPPLIER_VIEW
  // gets option rows only.
  const std::string query = "?status=ACTIVE&size=200&sort=name,asc";
  const std::string options = "/suppliers" + query;
  EXPECT_EQ(names(query, clerk_), (Names{"alpha distributors", "Cipla C&F Bhiwandi"}));
  const Json option = by_code(get(options, clerk_).json(), "S00001");
  // The id is generated, so it is copied from the answer. Comparing the whole object shows that no
  // other field, such as phone or address, reaches the clerk.
  EXPECT_EQ(option, (Json{{"id", option["id"]}, {"code", "S00001"}, {"name", "Cipla C&F Bhiwandi"},
                          {"stateCode", "27"}, {"state", "Maharashtra"}, {"gstin", "27AAACS1234Q1Z5"},
                          {"status", "ACTIVE"}}));
  EXPECT_EQ(by_code(get(options, accountant_).json(), "S00001")["addressLine1"], "Bhiwandi warehouse 7");
  // The clerk may list options but not open a single supplier, even one that appears among them.
  EXPECT_EQ(get("/suppliers/" + option["id"].get<std::string>(), clerk_).status, 403);
}

TEST_P(SuppliersApiTest, EveryRouteWantsATokenAndItsPermission) {
  const std::string id = create(form("Guarded"))["id"];
  struct Case {
    const char* method;
    std::string path;
    bool accountant_allowed;  // SUPPLIER_VIEW only
  };
  const Case cases[] = {
      {"GET", "/suppliers", true},
      {"GET", "/suppliers/" + id, true},
      {"POST", "/suppliers", false},
      {"PUT", "/suppliers/" + id, false},
      {"PATCH", "/suppliers/" + id + "/status", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // Writes send an empty object, which lacks the required fields. The 403 expected below
    // therefore also shows that permission is checked before the body.
    const Json body = std::string(c.method) == "GET" ? Json(nullptr) : Json::object();
    EXPECT_EQ(call(c.method, c.path, body).status, 401);
    EXPECT_EQ(call(c.method, c.path, body, agent_).status, 403);
    EXPECT_EQ(call(c.method, c.path, body, accountant_).status, c.accountant_allowed ? 200 : 403);
  }
}

TEST_P(SuppliersApiTest, UnknownIdsReplaysAndOtherTenants) {
  const std::string nobody = db::new_id();
  Json edit = form("Nobody");
  // Matches the version of a newly created supplier, so when beta sends this edit below, the
  // version cannot be the reason for the refusal.
  edit["version"] = 1;
  EXPECT_EQ(get("/suppliers/" + nobody, buyer_).status, 404);
  EXPECT_EQ(call("PUT", "/suppliers/" + nobody, edit, buyer_).status, 404);
  EXPECT_EQ(call("PATCH", "/suppliers/" + nobody + "/status", {{"status", "ACTIVE"}}, buyer_).status, 404);

  const auto first = call("POST", "/suppliers", form("Once"), buyer_, "key-supplier-1");
  ASSERT_EQ(first.status, 201) << first.body;
  // The same key and body repeat the first answer; the same key with another body is refused. The
  // total of 1 confirms that neither created a supplier.
  EXPECT_EQ(call("POST", "/suppliers", form("Once"), buyer_, "key-supplier-1").json(), first.json());
  EXPECT_EQ(call("POST", "/suppliers", form("Other"), buyer_, "key-supplier-1").status, 422);
  EXPECT_EQ(get("/suppliers", buyer_).json()["totalItems"], 1);

  const std::string id = first.json()["id"];
  // Another tenant's supplier answers 404, just like an id that does not exist, so beta cannot
  // learn that it does.
  EXPECT_EQ(get("/suppliers/" + id, beta_token_).status, 404);
  EXPECT_EQ(call("PUT", "/suppliers/" + id, edit, beta_token_).status, 404);
  EXPECT_EQ(call("PATCH", "/suppliers/" + id + "/status", {{"status", "BLOCKED"}}, beta_token_).status, 404);
  EXPECT_EQ(get("/suppliers", beta_token_).json()["totalItems"], 0);
  EXPECT_EQ(get("/suppliers/" + id, buyer_).json(), first.json());
}

TEST_P(SuppliersApiTest, HostileTextIsStoredAndAnsweredLiterally) {
  const std::string name = "Robert'); DROP TABLE suppliers;-- \"quoted\"";
  Json body = form(name);
  body["addressLine1"] = "../../etc/passwd";
  body["notes"] = "100%_\\ ${x} `id`";
  const Json created = create(body);
  const Json stored = get("/suppliers/" + created["id"].get<std::string>(), buyer_).json();
  EXPECT_EQ(stored["name"], name);
  EXPECT_EQ(stored["addressLine1"], "../../etc/passwd");
  EXPECT_EQ(stored["notes"], "100%_\\ ${x} `id`");
  create(form("Plain"));
  // Decodes to '); DROP and must find the first supplier by its name.
  EXPECT_EQ(get("/suppliers?q=%27%29%3B%20DROP", buyer_).json()["totalItems"], 1);
  // As a wildcard, _ would match both suppliers. The first one's notes do contain an underscore,
  // so 0 also shows that notes are not searched.
  EXPECT_EQ(get("/suppliers?q=_", buyer_).json()["totalItems"], 0);  // _ is literal
}

CVL_BOTH_BACKENDS(SuppliersApiTest);

}  // namespace
}  // namespace cvl::service::api
