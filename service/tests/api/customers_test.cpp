// Customers over loopback, on SQLite files and on the PostgreSQL test server. acme (Maharashtra)
// has a billing clerk (CUSTOMER_VIEW and CUSTOMER_MANAGE), an accountant (CUSTOMER_VIEW only), a
// stock keeper (no customer permission) and a cashier whose role holds only RECEIPT_CREATE, so
// that the list answers option rows; acme also has an active and an inactive price list.
#include "api/masters/customers.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "db/ids.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Drives the customer endpoints through HTTP calls and checks the JSON that comes back: creating,
// editing, listing, permissions, tenant separation and repeated requests. The fixture's SetUp adds
// users, a role and price lists to acme's store, signs the users in and keeps their tokens and the
// list ids. A test takes a body from form() and address(), changes the fields it is about, and
// sends it through create() or call(). Several expectations rest on the running codes C00001,
// C00002 and so on, so the order and number of creates within a test matter.
constexpr db::Sql kInsertPriceList =
    "INSERT INTO price_lists (id, code, name, status, created_at, updated_at) "
    "VALUES (:id, :code, :name, :status, '2027-01-01T00:00:00Z', '2027-01-01T00:00:00Z')";
// Run in the middle of a test, once a customer already holds the list, because a list that is
// inactive beforehand is refused on create.
constexpr db::Sql kDeactivatePriceList = "UPDATE price_lists SET status = 'INACTIVE' WHERE id = :id";
// :code is bound once and fills both the code and the name. The role starts without permissions;
// kGrantPermission adds them.
constexpr db::Sql kInsertRole =
    "INSERT INTO roles (id, code, name, is_system, created_at, updated_at) "
    "VALUES (:id, :code, :code, 0, '2027-01-01T00:00:00Z', '2027-01-01T00:00:00Z')";
// The role is found by its code, so it must be inserted first: with no matching role the SELECT
// yields no rows and the statement still succeeds, granting nothing.
constexpr db::Sql kGrantPermission =
    "INSERT INTO role_permissions (role_id, permission_code) SELECT id, :permission FROM roles WHERE code = :code";

// The tests expect no customers and a series that starts at C00001, so SetUp must not create a
// customer itself.
class CustomersApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip raised in the base SetUp does not leave this method, so without the return the lines
    // below would run against a store that may not be there.
    if (IsSkipped()) return;
    add_user(*acme_, "clerk", "BILLING_CLERK");
    add_user(*acme_, "accountant", "ACCOUNTANT");
    add_user(*acme_, "keeper", "STOCK_KEEPER");
    // Role, then grant, then user: the grant needs the role's row, and the cashier is added under
    // that role's code.
    ASSERT_TRUE(acme_->execute(kInsertRole, {{"id", db::new_id()}, {"code", "CASHIER"}}).ok());
    ASSERT_TRUE(acme_->execute(kGrantPermission, {{"permission", "RECEIPT_CREATE"}, {"code", "CASHIER"}}).ok());
    add_user(*acme_, "cashier", "CASHIER");
    clerk_ = sign_in("acme", "clerk");
    accountant_ = sign_in("acme", "accountant");
    keeper_ = sign_in("acme", "keeper");
    cashier_ = sign_in("acme", "cashier");
    price_list_ = add_price_list("PL-A", "ACTIVE");
    old_price_list_ = add_price_list("PL-OLD", "INACTIVE");
  }

  void add_routes(http::Router& router) override { add_customer_routes(router, store()); }

  // The code doubles as the name. EXPECT is used because a fatal ASSERT returns without a value
  // and does not compile in a function that returns a string.
  std::string add_price_list(const std::string& code, const std::string& status) {
    const std::string id = db::new_id();
    EXPECT_TRUE(acme_->execute(kInsertPriceList, {{"id", id}, {"code", code}, {"name", code}, {"status", status}}).ok());
    return id;
  }

  // A null id marks an address as new; an edit sends the stored id instead to keep the row. Tests
  // that need another state change stateCode alone, as the answer's state name follows the code.
  static Json address(const char* type, const char* line1, bool is_default) {
    return {{"id", nullptr}, {"addressType", type}, {"line1", line1}, {"line2", ""}, {"city", "Pune"},
            {"pincode", "411001"}, {"stateCode", "27"}, {"state", "Maharashtra"}, {"isDefault", is_default}};
  }

  // The body the form sends for a new customer.
  static Json form(const std::string& name) {
    // Valid as it stands, so a test that changes one field knows that a refusal comes from that
    // field. Numbers are sent as text and optional fields as null or an empty string, which makes
    // the conversions part of what is tested. The null code asks the server for the next number of
    // the series.
    return {{"code", nullptr}, {"name", name}, {"customerType", "PHARMACY"}, {"contactPerson", ""},
            {"gstin", nullptr}, {"pan", nullptr}, {"drugLicenceNo", "MH-20B-77"}, {"drugLicenceNo2", nullptr},
            {"drugLicenceValidTo", "2027-12-31"}, {"phone", "98200 00001"}, {"whatsappOptIn", true},
            {"email", nullptr}, {"stateCode", "27"}, {"state", "Maharashtra"}, {"creditLimit", "50000"},
            {"creditDays", "30"}, {"priceListId", nullptr}, {"defaultDiscountPct", "2.5"}, {"status", "ACTIVE"},
            {"notes", nullptr}, {"addresses", Json::array()}};
  }

  // Sends as acme_token_ without an idempotency key, so two calls with the same body make two
  // customers. A status other than 201 is recorded, but the test runs on with whatever JSON came
  // back.
  Json create(const Json& body) {
    const auto answer = call("POST", "/customers", body, acme_token_);
    EXPECT_EQ(answer.status, 201) << answer.body;
    return answer.json();
  }

  // Create, read and update answer with the same envelope: the customer under one key and its
  // addresses beside it under another.
  static std::string id_of(const Json& envelope) { return envelope["customer"]["id"]; }

  std::string clerk_, accountant_, keeper_, cashier_;
  std::string price_list_, old_price_list_;
};

TEST_P(CustomersApiTest, CreateCleansTheFormNumbersBlankCodesAndKeepsAddressesInOrder) {
  Json body = form("Shree Medicals");
  // Surrounding spaces and lower case are both cleaned before the check. The field check itself
  // accepts upper case alone, so without the cleaning this value would be refused.
  body["gstin"] = "  27aapfu0939f1zv ";
  body["pan"] = "aapfu0939f";
  body["priceListId"] = price_list_;
  // The state name is taken from stateCode, not from the client: code 27 gives Maharashtra
  // whatever is sent here.
  body["state"] = "whatever the client sent";
  // Two defaults are accepted because they are of different types; the limit is one default per
  // type. The third address is a second SHIPPING one and therefore not a default.
  body["addresses"] = {address("BILLING", "12 Market Road", true), address("SHIPPING", "Godown 4", true),
                       address("SHIPPING", "Clinic wing", false)};
  // address() has filled in Maharashtra as the name, so the Karnataka expected below can come from
  // the code 29 alone.
  body["addresses"][2]["stateCode"] = "29";
  const Json created = create(body);
  // A reference into created, which has to outlive it.
  const Json& customer = created["customer"];
  EXPECT_EQ(customer["code"], "C00001");
  EXPECT_EQ(customer["gstin"], "27AAPFU0939F1ZV");
  EXPECT_EQ(customer["pan"], "AAPFU0939F");
  EXPECT_EQ(customer["state"], "Maharashtra");
  // Amounts come back as text with two decimals and percentages with three, so "50000" turns into
  // "50000.00" and "2.5" into "2.500", while creditDays turns from the text "30" into a number.
  EXPECT_EQ(customer["creditLimit"], "50000.00");
  EXPECT_EQ(customer["creditDays"], 30);
  EXPECT_EQ(customer["defaultDiscountPct"], "2.500");
  EXPECT_EQ(customer["priceListId"], price_list_);
  EXPECT_EQ(customer["whatsappOptIn"], true);
  // An empty string in an optional field is stored as null, as is line2 of the address below.
  EXPECT_TRUE(customer["contactPerson"].is_null());
  EXPECT_EQ(customer["status"], "ACTIVE");
  EXPECT_EQ(customer["version"], 1);
  const Json& addresses = created["addresses"];
  ASSERT_EQ(addresses.size(), 3u);
  EXPECT_EQ(addresses[0]["addressType"], "BILLING");
  EXPECT_EQ(addresses[1]["line1"], "Godown 4");
  EXPECT_EQ(addresses[1]["isDefault"], true);
  EXPECT_EQ(addresses[2]["isDefault"], false);
  EXPECT_EQ(addresses[2]["state"], "Karnataka");
  EXPECT_TRUE(addresses[0]["line2"].is_null());
  // The whole envelope is compared, so the create answer must equal what a later read gives, down
  // to ids, version and address order.
  EXPECT_EQ(get("/customers/" + id_of(created), acme_token_).json(), created);

  // A typed code takes a number of the series; a blank one skips it. Numbers as JSON numbers,
  // blanks as null.
  Json typed = form("Typed");
  // C00001 is already used, so C00002 is the number the series would give next. The customer after
  // this one must get C00003 instead of running into the typed code.
  typed["code"] = "C00002";
  EXPECT_EQ(create(typed)["customer"]["code"], "C00002");
  Json numbers = form("Numbers");
  // A JSON number is accepted beside text and gets the same two decimals: 1234.5 is answered as
  // "1234.50".
  numbers["creditLimit"] = 1234.5;
  numbers["creditDays"] = "";
  numbers["defaultDiscountPct"] = nullptr;
  // Held by value, because the envelope returned by create() is gone at the end of this statement.
  const Json third = create(numbers)["customer"];
  EXPECT_EQ(third["code"], "C00003");
  EXPECT_EQ(third["creditLimit"], "1234.50");
  EXPECT_TRUE(third["creditDays"].is_null());
  EXPECT_TRUE(third["defaultDiscountPct"].is_null());

  Json clash = form("Clash");
  clash["code"] = "c00001";  // codes are unique in any case
  const auto refused = call("POST", "/customers", clash, acme_token_);
  EXPECT_EQ(refused.status, 422) << refused.body;
  EXPECT_EQ(refused.json()["errors"]["code"], "This code is already in use");
  // Shree Medicals, Typed and Numbers; the refused clash left no row.
  EXPECT_EQ(get("/customers", acme_token_).json()["totalItems"], 3);
}

TEST_P(CustomersApiTest, UpdateReplacesAddressesKeepsTheirIdsAndChecksTheVersion) {
  Json body = form("Apollo Clinic");
  body["priceListId"] = price_list_;
  body["addresses"] = {address("BILLING", "Main road", true), address("SHIPPING", "Back gate", true)};
  const Json created = create(body);
  const std::string id = id_of(created);
  Json other = form("Other");
  other["addresses"] = {address("BILLING", "Elsewhere", true)};
  // Carries a real address id, but one that belongs to the customer Other. The update must store
  // the address under a fresh id and not move or overwrite the other customer's row.
  Json foreign = address("SHIPPING", "Borrowed", false);  // another customer's address id is not taken
  foreign["id"] = create(other)["addresses"][0]["id"];

  // The price list is deactivated since; the customer may keep it.
  ASSERT_TRUE(acme_->execute(kDeactivatePriceList, {{"id", price_list_}}).ok());
  // Starts from the body that was sent, not from the answer, so it has no version until one is set
  // below.
  Json edit = body;
  edit["code"] = nullptr;  // blank keeps the stored code
  edit["name"] = "Apollo Clinic (Baner)";
  // Taken from the answer because the id is what ties the edited address to its stored row.
  Json kept = created["addresses"][0];
  kept["line1"] = "Main road, shop 3";
  // The list replaces the stored one. The first entry matches by id and is changed in place, the
  // second has a null id and is new, and the third brings a foreign id. "Back gate" is left out
  // and so is removed.
  edit["addresses"] = {kept, address("SHIPPING", "New godown", true), foreign};
  edit.erase("status");  // absent: unchanged
  // The version the edit was based on. A create gives 1 and an accepted update raises it by one,
  // so the answer must show 2.
  edit["version"] = 1;
  const auto saved = call("PUT", "/customers/" + id, edit, clerk_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  const Json updated = saved.json();
  EXPECT_EQ(updated["customer"]["code"], created["customer"]["code"]);
  EXPECT_EQ(updated["customer"]["name"], "Apollo Clinic (Baner)");
  EXPECT_EQ(updated["customer"]["status"], "ACTIVE");
  EXPECT_EQ(updated["customer"]["version"], 2);
  ASSERT_EQ(updated["addresses"].size(), 3u);
  EXPECT_EQ(updated["addresses"][0]["id"], kept["id"]);
  EXPECT_EQ(updated["addresses"][0]["line1"], "Main road, shop 3");
  // A set drops duplicates, so a size of 3 proves that the three addresses have different ids.
  const std::set<std::string> ids = {updated["addresses"][0]["id"], updated["addresses"][1]["id"],
                                     updated["addresses"][2]["id"]};
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_FALSE(ids.contains(created["addresses"][1]["id"].get<std::string>()));  // removed
  EXPECT_FALSE(ids.contains(foreign["id"].get<std::string>()));

  // The same version again is stale and changes nothing; so is a refused field.
  edit["name"] = "Lost update";
  // edit still says version 1 while the stored customer is at 2, so this is a conflict, 409, and
  // not a field error.
  const auto stale = call("PUT", "/customers/" + id, edit, clerk_);
  EXPECT_EQ(stale.status, 409) << stale.body;
  EXPECT_EQ(stale.json()["code"], "STALE_VERSION");
  // The version is right this time, which leaves 366 days, one above the limit, as the reason for
  // the refusal.
  edit["version"] = 2;
  edit["creditDays"] = "366";
  EXPECT_EQ(call("PUT", "/customers/" + id, edit, clerk_).status, 422);
  // A missing version is reported as a field error under its own name; it is not taken as
  // permission to overwrite.
  edit.erase("version");
  edit["creditDays"] = "30";
  EXPECT_EQ(call("PUT", "/customers/" + id, edit, clerk_).json()["errors"].contains("version"), true);
  // After three refused updates the customer must still equal the answer of the accepted one,
  // version 2 included.
  EXPECT_EQ(get("/customers/" + id, clerk_).json(), updated);

  // Status through PATCH, then a PUT without status keeps it.
  const auto blocked = call("PATCH", "/customers/" + id + "/status", {{"status", "BLOCKED"}}, clerk_);
  ASSERT_EQ(blocked.status, 200) << blocked.body;
  EXPECT_EQ(blocked.json()["customer"]["status"], "BLOCKED");
  EXPECT_EQ(call("PATCH", "/customers/" + id + "/status", {{"status", "DELETED"}}, clerk_).status, 422);
  // Create gave 1, the PUT 2 and the PATCH to BLOCKED 3; the refused status DELETED did not count.
  // edit has had no status since it was erased above, so BLOCKED must survive this update.
  edit["version"] = 3;
  ASSERT_EQ(call("PUT", "/customers/" + id, edit, clerk_).status, 200);
  EXPECT_EQ(get("/customers/" + id, clerk_).json()["customer"]["status"], "BLOCKED");
}

TEST_P(CustomersApiTest, FieldErrorsAreKeyedByTheFormsNamesAndStoreNothing) {
  // One row changes one field of a valid form. A null message means that the test checks the key
  // alone and leaves the wording open.
  struct Case {
    const char* field;
    Json value;
    const char* key;  // the error's key; the field itself when null
    const char* message;
  };
  const Json billing = address("BILLING", "Main road", true);
  // Two spaces, so a check for an empty string alone would miss it.
  Json no_line = billing;
  no_line["line1"] = "  ";
  Json bad_type = billing;
  bad_type["addressType"] = "OFFICE";
  Json bad_state = billing;
  bad_state["stateCode"] = "28";
  // Many values sit just past a limit: 21 characters against 20, 201 against 200, 366 days against
  // 365. Others have the right shape but a wrong meaning, such as 2027-02-30, which is no calendar
  // date, or a well-formed GSTIN that starts with 29 while the form's state is 27. JSON values of
  // the wrong type are refused as well, such as true for an amount or a number for the phone.
  // Errors inside an address carry its zero-based position in the key.
  const Case cases[] = {
      {"code", "C 1", nullptr, "Up to 20 letters, digits or hyphens"},
      {"code", "C_1", nullptr, "Up to 20 letters, digits or hyphens"},
      {"code", std::string(21, 'C'), nullptr, "Up to 20 letters, digits or hyphens"},
      {"name", "   ", nullptr, "Required"},
      {"name", std::string(201, 'n'), nullptr, "At most 200 characters"},
      {"customerType", "", nullptr, "Required"},
      {"customerType", "SUPERMARKET", nullptr, "Choose a customer type from the list"},
      {"gstin", "29AAACR5055K1Z3", nullptr, "GSTIN does not match the selected state"},
      {"gstin", "27AAPFU0939F1ZX", nullptr, "Invalid GSTIN"},  // check digit
      {"pan", "AAPF0939FU", nullptr, "Invalid PAN"},
      {"email", "orders@shop", nullptr, "Invalid email"},
      {"stateCode", "", nullptr, "Select a state"},
      {"stateCode", "25", nullptr, "Select a state"},
      {"drugLicenceValidTo", "2027-02-30", nullptr, "Enter a date as YYYY-MM-DD"},
      {"creditLimit", "100000.005", nullptr, "Amount with up to 2 decimals"},
      {"creditLimit", "1234567890123", nullptr, "Amount with up to 2 decimals"},
      {"creditLimit", "-1", nullptr, "Amount with up to 2 decimals"},
      {"creditLimit", true, nullptr, "Amount with up to 2 decimals"},
      {"creditDays", "366", nullptr, "0-365 days"},
      {"creditDays", -1, nullptr, "0-365 days"},
      {"creditDays", "2.5", nullptr, "0-365 days"},
      {"creditDays", 2.5, nullptr, "0-365 days"},
      {"defaultDiscountPct", "100.5", nullptr, "0-100"},
      {"defaultDiscountPct", "-1", nullptr, "0-100"},
      {"defaultDiscountPct", "12.3456", nullptr, "0-100 with up to 3 decimals"},
      {"whatsappOptIn", "yes", nullptr, "Must be true or false"},
      {"status", "DELETED", nullptr, nullptr},
      {"notes", std::string(1001, 'x'), nullptr, "At most 1000 characters"},
      {"phone", 9820000001LL, nullptr, "Must be text"},
      {"addresses", "Main road", nullptr, nullptr},
      {"addresses", Json::array({no_line}), "addresses[0].line1", "Required"},
      {"addresses", Json::array({billing, bad_type}), "addresses[1].addressType", "Choose Billing or Shipping"},
      {"addresses", Json::array({bad_state}), "addresses[0].stateCode", "Select a state"},
      {"addresses", Json::array({billing, billing}), "addresses[1].isDefault", "Only one default address per type"},
  };
  for (const Case& c : cases) {
    // Names the row in the failure output, as the assertions below are the same lines for the
    // whole table.
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    Json body = form("Refused");
    body[c.field] = c.value;
    const auto answer = call("POST", "/customers", body, acme_token_);
    // Fatal, because the lines below read the errors object that a 422 answer carries.
    ASSERT_EQ(answer.status, 422) << answer.body;
    const Json errors = answer.json()["errors"];
    const std::string key = c.key != nullptr ? c.key : c.field;
    // Exactly one error: the rest of the form is valid, so a second entry would mean that the bad
    // value also upset another field.
    EXPECT_EQ(errors.size(), 1u) << answer.body;
    ASSERT_TRUE(errors.contains(key)) << answer.body;
    if (c.message != nullptr) {
      EXPECT_EQ(errors[key], c.message);
    }
  }
  // Price lists: inactive, unknown, and the only ones a new customer may not take.
  for (const std::string& list : {old_price_list_, db::new_id()}) {
    Json body = form("Refused");
    body["priceListId"] = list;
    const auto answer = call("POST", "/customers", body, acme_token_);
    EXPECT_EQ(answer.status, 422) << answer.body;
    // value() falls back to an empty string when the key is missing, so a missing error shows up
    // as a failed comparison.
    EXPECT_EQ(answer.json()["errors"].value("priceListId", ""), "Choose a price list from the list");
  }
  EXPECT_EQ(get("/customers", acme_token_).json()["totalItems"], 0);
  // No refused create used up a number of the series.
  EXPECT_EQ(create(form("First"))["customer"]["code"], "C00001");
}

TEST_P(CustomersApiTest, ListSortsSearchesFiltersAndAnswersOptionRows) {
  // The creation order fixes the codes used below: Zenith is C00001, apollo C00002 and Bharat
  // C00003. The credit limits 100000, none and 5000 are chosen to tell numeric from text order and
  // to place the null.
  Json zenith = form("Zenith Pharmacy");
  zenith["creditLimit"] = "100000";
  zenith["phone"] = "080 2345 6789";
  create(zenith);
  Json apollo = form("apollo clinic");
  apollo["customerType"] = "CLINIC";
  apollo["creditLimit"] = nullptr;
  create(apollo);
  Json bharat = form("Bharat Medical");
  bharat["customerType"] = "MEDICAL_SHOP";
  bharat["creditLimit"] = "5000";
  bharat["gstin"] = "27AABCC1234D1ZB";
  bharat["status"] = "BLOCKED";
  create(bharat);

  // Returns the names in the order of the answer, so the comparisons check the order as well as
  // the selection.
  const auto names = [&](const std::string& query) {
    std::vector<std::string> out;
    const auto answer = get("/customers" + query, clerk_);
    EXPECT_EQ(answer.status, 200) << query << ": " << answer.body;
    // Named so that the loop below does not range over part of a destroyed temporary.
    const Json page = answer.json();
    for (const Json& item : page["items"]) out.push_back(item["name"]);
    return out;
  };
  using Names = std::vector<std::string>;
  // Without a sort the list goes by name, ignoring case. By plain byte values the lower-case
  // "apollo" would come last, after "Zenith".
  EXPECT_EQ(names(""), (Names{"apollo clinic", "Bharat Medical", "Zenith Pharmacy"}));
  // Compared as amounts: as text, "5000" would sort above "100000". A missing limit counts as the
  // lowest, last when descending and first when ascending. SQLite and PostgreSQL place nulls
  // differently by default, so this order has to hold on both.
  EXPECT_EQ(names("?sort=creditLimit,desc"), (Names{"Zenith Pharmacy", "Bharat Medical", "apollo clinic"}));
  EXPECT_EQ(names("?sort=creditLimit,asc"), (Names{"apollo clinic", "Bharat Medical", "Zenith Pharmacy"}));
  EXPECT_EQ(names("?sort=code,desc"), (Names{"Bharat Medical", "apollo clinic", "Zenith Pharmacy"}));
  EXPECT_EQ(names("?status=BLOCKED"), (Names{"Bharat Medical"}));
  // Filters are combined with AND. Zenith is active too but is no clinic, so it drops out.
  EXPECT_EQ(names("?status=ACTIVE&type=CLINIC"), (Names{"apollo clinic"}));
  // One search term is tried against several columns and may match in the middle of a value, as
  // here, where the GSTIN begins with 27.
  EXPECT_EQ(names("?q=aabcc1234"), (Names{"Bharat Medical"}));   // GSTIN
  EXPECT_EQ(names("?q=2345"), (Names{"Zenith Pharmacy"}));       // phone
  EXPECT_EQ(names("?q=c00002"), (Names{"apollo clinic"}));       // code
  EXPECT_EQ(names("?q=PHARM"), (Names{"Zenith Pharmacy"}));      // name, any case
  // Pages count from zero, so page 1 of size 2 is the second one and holds the one customer left
  // of three.
  const Json paged = get("/customers?size=2&page=1", clerk_).json();
  EXPECT_EQ(paged["totalPages"], 2);
  EXPECT_EQ(paged["totalItems"], 3);
  EXPECT_EQ(paged["items"].size(), 1u);
  // A bad query parameter answers 400, unlike a bad field in a body, which answers 422. The gstin
  // column can be searched but not sorted by.
  EXPECT_EQ(get("/customers?status=GONE", clerk_).status, 400);
  EXPECT_EQ(get("/customers?sort=gstin,asc", clerk_).status, 400);

  // The active-customer list: whole rows for customer viewers, option rows for a cashier.
  const std::string query = "?status=ACTIVE&size=200&sort=name,asc";
  const std::string active = "/customers" + query;
  EXPECT_EQ(names(query), (Names{"apollo clinic", "Zenith Pharmacy"}));
  // The accountant holds CUSTOMER_VIEW and so sees the credit limit; the cashier's row for the
  // same customer must not have it.
  EXPECT_EQ(by_code(get(active, accountant_).json(), "C00001")["creditLimit"], "100000.00");
  const auto options = get(active, cashier_);
  ASSERT_EQ(options.status, 200) << options.body;
  ASSERT_EQ(options.json()["items"].size(), 2u);
  const Json option = by_code(options.json(), "C00001");
  // Compared as a whole object, so any extra field, such as the credit limit or the GSTIN, fails
  // the test. The id is generated and is therefore copied from the answer itself.
  EXPECT_EQ(option, (Json{{"id", option["id"]}, {"code", "C00001"}, {"name", "Zenith Pharmacy"},
                          {"phone", "080 2345 6789"}, {"stateCode", "27"}, {"state", "Maharashtra"},
                          {"status", "ACTIVE"}}));
  // Option rows do not open the full record: the same cashier is refused the single customer.
  EXPECT_EQ(get("/customers/" + option["id"].get<std::string>(), cashier_).status, 403);
}

TEST_P(CustomersApiTest, EveryRouteWantsATokenAndItsPermission) {
  const std::string id = id_of(create(form("Guarded")));
  struct Case {
    const char* method;
    std::string path;
    bool accountant_allowed;  // CUSTOMER_VIEW only
  };
  const Case cases[] = {
      {"GET", "/customers", true},
      {"GET", "/customers/" + id, true},
      {"POST", "/customers", false},
      {"PUT", "/customers/" + id, false},
      {"PATCH", "/customers/" + id + "/status", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // The writes send an empty object, which would not pass the field checks. Getting 403 below
    // therefore also shows that the permission is decided before the body is judged.
    const Json body = std::string(c.method) == "GET" ? Json(nullptr) : Json::object();
    // A missing token and an unreadable one both answer 401; 403 is kept for a signed-in user
    // without the permission.
    EXPECT_EQ(call(c.method, c.path, body).status, 401);
    EXPECT_EQ(call(c.method, c.path, body, "not-a-token").status, 401);
    EXPECT_EQ(call(c.method, c.path, body, keeper_).status, 403);
    EXPECT_EQ(call(c.method, c.path, body, accountant_).status, c.accountant_allowed ? 200 : 403);
  }
}

TEST_P(CustomersApiTest, UnknownIdsAreNotFound) {
  const std::string nobody = db::new_id();
  // A complete form with a version, so that the unknown id is the sole reason left for refusing
  // the PUT.
  Json edit = form("Nobody");
  edit["version"] = 1;
  EXPECT_EQ(get("/customers/" + nobody, acme_token_).status, 404);
  EXPECT_EQ(call("PUT", "/customers/" + nobody, edit, acme_token_).status, 404);
  EXPECT_EQ(call("PATCH", "/customers/" + nobody + "/status", {{"status", "ACTIVE"}}, acme_token_).status, 404);
}

TEST_P(CustomersApiTest, ARepeatedCreateWithTheSameKeyIsReplayed) {
  const auto first = call("POST", "/customers", form("Once"), acme_token_, "key-customer-1");
  ASSERT_EQ(first.status, 201) << first.body;
  const auto again = call("POST", "/customers", form("Once"), acme_token_, "key-customer-1");
  // The repeat gets the first answer again, status 201 and the same id included, and not a
  // conflict or a second customer.
  EXPECT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json(), first.json());
  // The key is bound to the request it first came with: the same key with another body is refused
  // rather than answered with the old customer.
  EXPECT_EQ(call("POST", "/customers", form("Twice"), acme_token_, "key-customer-1").status, 422);
  EXPECT_EQ(get("/customers", acme_token_).json()["totalItems"], 1);
  // C00002 shows that neither the replay nor the refused reuse took a number.
  EXPECT_EQ(create(form("Next"))["customer"]["code"], "C00002");
}

TEST_P(CustomersApiTest, OneTenantNeverReachesAnothersRecords) {
  const Json created = create(form("Acme only"));
  const std::string id = id_of(created);
  // Valid and with the version that acme's customer really has, so the 404 can come from the
  // tenant alone. beta gets the same answer as for an id that does not exist.
  Json edit = form("Taken over");
  edit["version"] = 1;
  EXPECT_EQ(get("/customers/" + id, beta_token_).status, 404);
  EXPECT_EQ(call("PUT", "/customers/" + id, edit, beta_token_).status, 404);
  EXPECT_EQ(call("PATCH", "/customers/" + id + "/status", {{"status", "BLOCKED"}}, beta_token_).status, 404);
  EXPECT_EQ(get("/customers", beta_token_).json()["totalItems"], 0);

  // beta numbers its own customers and cannot point at acme's price list.
  Json beta = form("Beta buyer");
  beta["stateCode"] = "29";
  // The list is active and acme's own customers may take it, yet in beta it counts as unknown.
  beta["priceListId"] = price_list_;
  const auto refused = call("POST", "/customers", beta, beta_token_);
  EXPECT_EQ(refused.status, 422) << refused.body;
  beta["priceListId"] = nullptr;
  const auto made = call("POST", "/customers", beta, beta_token_);
  ASSERT_EQ(made.status, 201) << made.body;
  // The series is kept per tenant: acme has used C00001 already, and beta's refused attempt took
  // no number.
  EXPECT_EQ(made.json()["customer"]["code"], "C00001");
  EXPECT_EQ(made.json()["customer"]["state"], "Karnataka");
  EXPECT_EQ(get("/customers/" + id, acme_token_).json(), created);
}

TEST_P(CustomersApiTest, HostileTextIsStoredAndAnsweredLiterally) {
  // Quotes, a statement end and a comment start must come back as the same characters, which holds
  // when values are bound as parameters and not pasted into the SQL text.
  const std::string name = "Robert'); DROP TABLE customers;-- \"quoted\" <b>";
  const std::string notes = "../../etc/passwd 100%_\\";
  Json body = form(name);
  body["notes"] = notes;
  body["addresses"] = {address("BILLING", "O'Brien's \\N ${x} `id`", true)};
  const Json created = create(body);
  const Json stored = get("/customers/" + id_of(created), acme_token_).json();
  EXPECT_EQ(stored["customer"]["name"], name);
  EXPECT_EQ(stored["customer"]["notes"], notes);
  EXPECT_EQ(stored["addresses"][0]["line1"], "O'Brien's \\N ${x} `id`");
  // A second customer without special characters, so that a search that wrongly matched everything
  // would count 2 and stand out.
  create(form("Plain"));
  // The term decodes to '); DROP and must find the one name that contains it.
  EXPECT_EQ(get("/customers?q=%27%29%3B%20DROP", acme_token_).json()["totalItems"], 1);
  // %25 decodes to a single percent sign. Taken as a LIKE wildcard it would match both customers.
  // The first one does have a percent sign in its notes, so the 0 also shows that notes are not
  // searched.
  EXPECT_EQ(get("/customers?q=%25", acme_token_).json()["totalItems"], 0);  // % is literal
  EXPECT_EQ(get("/customers", acme_token_).json()["totalItems"], 2);
}

TEST_P(CustomersApiTest, ControlCharactersAreRefusedNotStored) {
  Json body = form("a");
  // The length is given because a plain literal would stop at the zero character and leave just
  // "a", which is a valid name.
  body["name"] = std::string("a\0b", 3);
  const auto refused = call("POST", "/customers", body, acme_token_);
  ASSERT_EQ(refused.status, 422) << refused.body;
  EXPECT_EQ(refused.json()["errors"], Json({{"name", "Contains a character that is not allowed"}}));
  // The same character in a search term is a bad query, so it answers 400 and not 422.
  EXPECT_EQ(get("/customers?q=%00", acme_token_).status, 400);
  EXPECT_EQ(get("/customers", acme_token_).json()["totalItems"], 0);
}

// TEST_P only defines the tests; they run once the suite is instantiated, here for both databases.
CVL_BOTH_BACKENDS(CustomersApiTest);

}  // namespace
}  // namespace cvl::service::api
