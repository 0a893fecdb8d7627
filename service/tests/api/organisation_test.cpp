// The company profile, branches and warehouses over loopback: the real server, router, token
// verifier and idempotency store, on SQLite files and on the PostgreSQL test server. Two
// workspaces, acme and beta, are set up by INITIALIZE; each owner signs in through /auth/login,
// and acme also has a stock keeper (WAREHOUSE_VIEW only).
#include "api/organisation.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "auth/password.hpp"
#include "auth/sessions.hpp"
#include "db/ids.hpp"
#include "http/dispatcher.hpp"
#include "http/idempotency.hpp"
#include "http/server.hpp"
#include "support/raw_client.hpp"
#include "support/test_storage.hpp"
#include "tenancy/initial_data.hpp"

namespace cvl::service::api {
namespace {

using db::testing::BackendTest;
using http::Json;
using testing::RawResponse;

constexpr std::string_view kPassword = "Secret-Pass-1";
constexpr std::chrono::year_month_day kToday{std::chrono::year{2027}, std::chrono::month{1}, std::chrono::day{15}};

const std::string& password_hash() {
  static const std::string hash = *auth::hash_password(kPassword);
  return hash;
}

constexpr db::Sql kInsertTenant =
    "INSERT INTO tenants (id, code, name, status, storage_backend, created_at, updated_at) "
    "VALUES (:id, :code, :name, 'ACTIVE', 'test', :now, :now)";
constexpr db::Sql kInsertUser =
    "INSERT INTO users (id, username, email, full_name, password_hash, status, is_owner, created_at, updated_at) "
    "VALUES (:id, :username, :email, 'Stock Keeper', :hash, 'ACTIVE', 0, :now, :now)";
constexpr db::Sql kGrantRole =
    "INSERT INTO user_roles (user_id, role_id) SELECT :user, id FROM roles WHERE code = 'STOCK_KEEPER'";

class OrganisationApiTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    if (IsSkipped()) return;
    acme_ = add_tenant("acme", "Acme Pharma", "27", "Maharashtra");
    beta_ = add_tenant("beta", "Beta Medicos", "29", "Karnataka");
    const std::string keeper = db::new_id();
    const std::string now = db::timestamp_utc(std::chrono::system_clock::now());
    CVL_ASSERT_OK(acme_->execute(kInsertUser, {{"id", keeper},
                                               {"username", "keeper"},
                                               {"email", "keeper@acme.example"},
                                               {"hash", password_hash()},
                                               {"now", now}}));
    CVL_ASSERT_OK(acme_->execute(kGrantRole, {{"user", keeper}}));

    signer_ = std::make_unique<auth::TokenSigner>(auth::TokenSigner::random_key());
    auth_ = std::make_unique<auth::AuthService>(store(), *signer_);
    router_ = std::make_unique<http::Router>(http::RouterOptions{.verifier = auth_.get(), .idempotency = &idempotency_});
    auth_->add_routes(*router_);
    add_organisation_routes(*router_, store());
    dispatcher_ = std::make_unique<http::Dispatcher>(*router_, std::nullopt, http::CorsPolicy({}),
                                                     [](std::string_view) {});
    auto started = http::HttpServer::start({.host = "127.0.0.1", .port = 0, .worker_threads = 4}, *dispatcher_);
    ASSERT_TRUE(started.ok()) << started.error().message;
    server_ = std::move(started).value();

    acme_token_ = sign_in("acme", "owner");
    beta_token_ = sign_in("beta", "owner");
    keeper_token_ = sign_in("acme", "keeper");
  }

  void TearDown() override {
    if (server_) server_->stop();
    server_.reset();
    dispatcher_.reset();
    router_.reset();
    auth_.reset();
    acme_.reset();
    beta_.reset();
    BackendTest::TearDown();
  }

  std::shared_ptr<db::Db> add_tenant(std::string_view code, std::string_view name, std::string_view state_code,
                                     std::string_view state) {
    auto db = provisioned(code);
    const std::string now = db::timestamp_utc(std::chrono::system_clock::now());
    EXPECT_TRUE(store().control().execute(kInsertTenant, {{"id", db::new_id()}, {"code", code}, {"name", name}, {"now", now}}).ok());
    tenancy::InitialTenant t;
    t.legal_name = std::string(name);
    t.state_code = std::string(state_code);
    t.state = std::string(state);
    t.city = "Pune";
    t.phone = "+91 20 1234 5678";
    t.owner_full_name = "Owner";
    t.owner_email = "owner@" + std::string(code) + ".example";
    t.owner_username = "owner";
    t.owner_password_hash = password_hash();
    const auto done = tenancy::initialize_tenant(*db, t, kToday);
    EXPECT_TRUE(done.ok()) << done.error().message;
    return db;
  }

  std::string sign_in(std::string_view tenant, std::string_view username) {
    const auto answer = call("POST", "/auth/login",
                             Json{{"tenantCode", tenant}, {"username", username}, {"password", kPassword},
                                  {"clientType", "WEB"}});
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json().value("accessToken", "");
  }

  RawResponse call(const std::string& method, const std::string& path, const Json& body = nullptr,
                   const std::string& token = {}, const std::string& key = {}) const {
    return testing::send(server_->port(), testing::json_call(method, "/api/v1" + path,
                                                             body.is_null() ? std::string() : body.dump(), token, key));
  }
  RawResponse get(const std::string& path, const std::string& token) const { return call("GET", path, nullptr, token); }

  // The one record with this code in a list answer.
  static Json by_code(const Json& page, std::string_view code) {
    for (const Json& item : page["items"]) {
      if (item["code"] == code) return item;
    }
    return nullptr;
  }

  std::string head_office_id(const std::string& token) {
    return by_code(get("/branches", token).json(), "HO").value("id", "");
  }
  std::string default_warehouse_id(const std::string& token) {
    return by_code(get("/warehouses", token).json(), "MAIN").value("id", "");
  }

  static Json branch(std::string code, std::string name = "Nashik depot") {
    return {{"code", std::move(code)}, {"name", std::move(name)}, {"stateCode", "27"}, {"gstin", nullptr},
            {"city", "Nashik"}, {"pincode", "422001"}, {"phone", "0253 555"}, {"email", "nashik@acme.example"}};
  }

  std::shared_ptr<db::Db> acme_;
  std::shared_ptr<db::Db> beta_;
  std::string acme_token_;
  std::string beta_token_;
  std::string keeper_token_;
  std::unique_ptr<auth::TokenSigner> signer_;
  std::unique_ptr<auth::AuthService> auth_;
  http::MemoryIdempotencyStore idempotency_;
  std::unique_ptr<http::Router> router_;
  std::unique_ptr<http::Dispatcher> dispatcher_;
  std::unique_ptr<http::HttpServer> server_;
};

Json company_form() {
  return {{"legalName", "  Acme Pharma Distributors Pvt Ltd "}, {"tradeName", ""}, {"gstin", "27aapfu0939f1zv"},
          {"pan", "aapfu0939f"}, {"drugLicenceNo", "MH-20B-1"}, {"drugLicenceNo2", "MH-21B-1"},
          {"drugLicenceValidTo", "2028-03-31"}, {"addressLine1", "12 Market Road"}, {"addressLine2", ""},
          {"city", "Pune"}, {"pincode", "411001"}, {"stateCode", "27"}, {"state", "ignored"}, {"phone", "020 1234"},
          {"email", "accounts@acme.example"}, {"bankName", "State Bank"}, {"bankAccountNo", "000123"},
          {"bankIfsc", "sbin0001234"}, {"bankBranch", "Camp"}, {"invoiceTerms", "Goods once sold…"},
          {"invoiceFooter", "Thank you"}, {"version", 1}};
}

TEST_P(OrganisationApiTest, CompanyProfileIsReadAndSavedWithItsVersion) {
  const auto before = get("/company", acme_token_);
  ASSERT_EQ(before.status, 200) << before.body;
  EXPECT_EQ(before.json()["legalName"], "Acme Pharma");
  EXPECT_EQ(before.json()["stateCode"], "27");
  EXPECT_EQ(before.json()["version"], 1);

  const auto saved = call("PUT", "/company", company_form(), acme_token_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  const Json company = get("/company", acme_token_).json();
  // Trimmed, upper-cased where the form upper-cases, the state's name from the table, and empty
  // optional texts answered as null.
  EXPECT_EQ(company["legalName"], "Acme Pharma Distributors Pvt Ltd");
  EXPECT_EQ(company["gstin"], "27AAPFU0939F1ZV");
  EXPECT_EQ(company["pan"], "AAPFU0939F");
  EXPECT_EQ(company["bankIfsc"], "SBIN0001234");
  EXPECT_EQ(company["state"], "Maharashtra");
  EXPECT_EQ(company["drugLicenceValidTo"], "2028-03-31");
  EXPECT_EQ(company["invoiceTerms"], "Goods once sold…");
  EXPECT_TRUE(company["tradeName"].is_null());
  EXPECT_EQ(company["version"], 2);

  // The same version again is stale, and changes nothing.
  Json stale = company_form();
  stale["legalName"] = "Someone Else";
  const auto refused = call("PUT", "/company", stale, acme_token_);
  EXPECT_EQ(refused.status, 409) << refused.body;
  EXPECT_EQ(refused.json()["code"], "STALE_VERSION");
  EXPECT_EQ(get("/company", acme_token_).json(), company);
}

TEST_P(OrganisationApiTest, CompanyFieldErrorsLeaveTheProfileUnchanged) {
  const Json before = get("/company", acme_token_).json();
  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  const Case cases[] = {
      {"legalName", "A", nullptr},
      {"legalName", nullptr, nullptr},
      {"tradeName", std::string(201, 'x'), nullptr},
      {"gstin", "27AAPFU0939F1ZX", "Invalid GSTIN"},  // check digit
      {"gstin", "27AAPFU0939F1Z", "Invalid GSTIN"},
      {"gstin", "29AAACR5055K1Z3", "GSTIN state code does not match the selected state"},
      {"pan", "AAPF0939FU", "Invalid PAN"},
      {"pincode", "41100", "Six-digit PIN"},
      {"pincode", "41100a", "Six-digit PIN"},
      {"stateCode", "", "Select a state"},
      {"stateCode", "99", "Select a state"},
      {"email", "accounts@acme", "Invalid email"},
      {"bankIfsc", "SBIN1001234", "Invalid IFSC"},
      {"drugLicenceValidTo", "2028-02-30", nullptr},
      {"invoiceFooter", std::string(1001, 'f'), nullptr},
      {"phone", 12345, nullptr},
      {"version", "1", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    Json form = company_form();
    form[c.field] = c.value;
    const auto answer = call("PUT", "/company", form, acme_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    const Json errors = answer.json()["errors"];
    ASSERT_TRUE(errors.contains(c.field)) << answer.body;
    EXPECT_EQ(errors.size(), 1u) << answer.body;
    if (c.message != nullptr) {
      EXPECT_EQ(errors[c.field], c.message);
    }
  }
  EXPECT_EQ(get("/company", acme_token_).json(), before);
}

TEST_P(OrganisationApiTest, BranchesAreCreatedListedEditedAndDeactivated) {
  const auto created = call("POST", "/branches", branch("NSK-1"), acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = created.json()["id"];
  const Json fetched = get("/branches/" + id, acme_token_).json();
  EXPECT_EQ(fetched["code"], "NSK-1");
  EXPECT_EQ(fetched["state"], "Maharashtra");
  EXPECT_TRUE(fetched["gstin"].is_null());
  EXPECT_EQ(fetched["status"], "ACTIVE");
  EXPECT_EQ(fetched["isHeadOffice"], false);
  EXPECT_EQ(fetched["version"], 1);
  ASSERT_EQ(call("POST", "/branches", branch("AUR", "Aurangabad"), acme_token_).status, 201);

  // Paged, sorted from the whitelist, searched and filtered.
  const Json all = get("/branches?sort=code,desc", acme_token_).json();
  EXPECT_EQ(all["totalItems"], 3);
  ASSERT_EQ(all["items"].size(), 3u);
  EXPECT_EQ(all["items"][0]["code"], "NSK-1");
  EXPECT_EQ(all["items"][2]["code"], "AUR");
  EXPECT_EQ(by_code(all, "HO")["isHeadOffice"], true);
  const Json second = get("/branches?page=1&size=1&sort=name,asc", acme_token_).json();
  EXPECT_EQ(second["totalPages"], 3);
  ASSERT_EQ(second["items"].size(), 1u);
  EXPECT_EQ(second["items"][0]["code"], "HO");  // Aurangabad, Head office, Nashik depot
  const Json found = get("/branches?q=nashik", acme_token_).json();
  ASSERT_EQ(found["items"].size(), 2u);  // the depot's name and AUR's city
  EXPECT_EQ(get("/branches?sort=password,asc", acme_token_).status, 400);
  EXPECT_EQ(get("/branches?sort=code;drop,asc", acme_token_).status, 400);

  Json edit = branch("NSK-1", "Nashik depot (main)");
  edit["gstin"] = "27aabcc1234d1zb";
  edit["version"] = 1;
  const auto edited = call("PUT", "/branches/" + id, edit, acme_token_);
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["gstin"], "27AABCC1234D1ZB");
  EXPECT_EQ(edited.json()["version"], 2);
  edit["name"] = "Lost update";
  const auto stale = call("PUT", "/branches/" + id, edit, acme_token_);
  EXPECT_EQ(stale.status, 409) << stale.body;
  EXPECT_EQ(stale.json()["code"], "STALE_VERSION");

  const auto off = call("PATCH", "/branches/" + id + "/status", {{"status", "INACTIVE"}}, acme_token_);
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(off.json()["status"], "INACTIVE");
  const Json inactive = get("/branches?status=INACTIVE", acme_token_).json();
  ASSERT_EQ(inactive["items"].size(), 1u);
  EXPECT_EQ(inactive["items"][0]["id"], id);

  // The head office stays active.
  const std::string head = head_office_id(acme_token_);
  const auto refused = call("PATCH", "/branches/" + head + "/status", {{"status", "INACTIVE"}}, acme_token_);
  EXPECT_EQ(refused.status, 422) << refused.body;
  EXPECT_EQ(refused.json()["detail"], "The head office cannot be deactivated.");
  EXPECT_EQ(get("/branches/" + head, acme_token_).json()["status"], "ACTIVE");
  EXPECT_EQ(call("PATCH", "/branches/" + head + "/status", {{"status", "ACTIVE"}}, acme_token_).status, 200);
  EXPECT_EQ(call("PATCH", "/branches/" + id + "/status", {{"status", "GONE"}}, acme_token_).status, 422);
}

TEST_P(OrganisationApiTest, BranchFieldErrorsAndTakenCodesStoreNothing) {
  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  const Case cases[] = {
      {"code", "", "1-20 letters, digits or hyphens"},
      {"code", "NSK 1", "1-20 letters, digits or hyphens"},
      {"code", std::string(21, 'A'), "1-20 letters, digits or hyphens"},
      {"code", "ho", "This code is already in use"},  // codes are unique in any case
      {"name", "  ", "Required"},
      {"gstin", "27AABCC1234D1ZC", "Invalid GSTIN"},
      {"gstin", "29AAACR5055K1Z3", "GSTIN state code does not match the selected state"},
      {"stateCode", nullptr, "Select a state"},
      {"pincode", "12345678901", nullptr},
      {"email", "nashik.example", "Invalid email"},
      {"addressLine1", std::string(201, 'a'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    Json form = branch("NSK");
    form[c.field] = c.value;
    const auto answer = call("POST", "/branches", form, acme_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    const Json errors = answer.json()["errors"];
    EXPECT_EQ(errors.size(), 1u) << answer.body;
    if (c.message != nullptr) {
      EXPECT_EQ(errors.value(c.field, ""), c.message);
    }
  }
  // A branch's PIN is only limited in length.
  Json five = branch("NSK");
  five["pincode"] = "42200";
  EXPECT_EQ(call("POST", "/branches", five, acme_token_).status, 201);
  EXPECT_EQ(get("/branches", acme_token_).json()["totalItems"], 2);

  // An edit to a taken code is refused and leaves the record as it was.
  const std::string head = head_office_id(acme_token_);
  const Json before = get("/branches/" + head, acme_token_).json();
  Json edit = branch("nsk");
  edit["version"] = before["version"];
  const auto taken = call("PUT", "/branches/" + head, edit, acme_token_);
  EXPECT_EQ(taken.status, 422) << taken.body;
  EXPECT_EQ(get("/branches/" + head, acme_token_).json(), before);
}

TEST_P(OrganisationApiTest, WarehousesBelongToABranchOfTheTenant) {
  const std::string head = head_office_id(acme_token_);
  ASSERT_FALSE(head.empty());
  Json form = {{"branchId", head}, {"code", "COLD"}, {"name", "Cold room"}, {"city", nullptr}, {"pincode", "411001"}};
  const auto created = call("POST", "/warehouses", form, acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const Json warehouse = created.json();
  EXPECT_EQ(warehouse["branchId"], head);
  EXPECT_EQ(warehouse["isDefault"], false);
  EXPECT_TRUE(warehouse["city"].is_null());
  const std::string id = warehouse["id"];

  // No branch, a malformed one, and another tenant's head office.
  for (const Json& branch_id : {Json(nullptr), Json("HO"), Json(head_office_id(beta_token_))}) {
    Json other = form;
    other["code"] = "X1";
    other["branchId"] = branch_id;
    const auto answer = call("POST", "/warehouses", other, acme_token_);
    EXPECT_EQ(answer.status, 422) << answer.body;
    EXPECT_EQ(answer.json()["errors"].value("branchId", ""), "Select a branch") << answer.body;
  }
  EXPECT_EQ(call("POST", "/warehouses", form, acme_token_).status, 422);  // COLD again
  EXPECT_EQ(get("/warehouses", acme_token_).json()["totalItems"], 2);

  const Json listed = get("/warehouses?sort=name,desc&q=room", acme_token_).json();
  ASSERT_EQ(listed["items"].size(), 1u);
  EXPECT_EQ(listed["items"][0]["code"], "COLD");

  form["name"] = "Cold room 2";
  form["version"] = 1;
  ASSERT_EQ(call("PUT", "/warehouses/" + id, form, acme_token_).status, 200);
  EXPECT_EQ(call("PUT", "/warehouses/" + id, form, acme_token_).status, 409);
  EXPECT_EQ(call("PATCH", "/warehouses/" + id + "/status", {{"status", "INACTIVE"}}, acme_token_).status, 200);

  const std::string main = default_warehouse_id(acme_token_);
  const auto refused = call("PATCH", "/warehouses/" + main + "/status", {{"status", "INACTIVE"}}, acme_token_);
  EXPECT_EQ(refused.status, 422) << refused.body;
  EXPECT_EQ(refused.json()["detail"], "The default warehouse cannot be deactivated.");
  EXPECT_EQ(get("/warehouses/" + main, acme_token_).json()["status"], "ACTIVE");
}

TEST_P(OrganisationApiTest, EveryRouteWantsATokenAndItsPermission) {
  const std::string head = head_office_id(acme_token_);
  const std::string main = default_warehouse_id(acme_token_);
  struct Case {
    const char* method;
    std::string path;
    bool keeper_allowed;  // the stock keeper holds WAREHOUSE_VIEW only
  };
  const Case cases[] = {
      {"GET", "/company", false},
      {"PUT", "/company", false},
      {"GET", "/branches", false},
      {"GET", "/branches/" + head, false},
      {"POST", "/branches", false},
      {"PUT", "/branches/" + head, false},
      {"PATCH", "/branches/" + head + "/status", false},
      {"GET", "/warehouses", true},
      {"GET", "/warehouses/" + main, true},
      {"POST", "/warehouses", false},
      {"PUT", "/warehouses/" + main, false},
      {"PATCH", "/warehouses/" + main + "/status", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const Json body = std::string(c.method) == "GET" ? Json(nullptr) : Json::object();
    EXPECT_EQ(call(c.method, c.path, body).status, 401);
    EXPECT_EQ(call(c.method, c.path, body, "not-a-token").status, 401);
    const int keeper = call(c.method, c.path, body, keeper_token_).status;
    if (c.keeper_allowed) {
      EXPECT_EQ(keeper, 200);
    } else {
      EXPECT_EQ(keeper, 403);
    }
  }
}

TEST_P(OrganisationApiTest, UnknownIdsAreNotFound) {
  const std::string nobody = db::new_id();
  Json edit = branch("X");
  edit["version"] = 1;
  EXPECT_EQ(get("/branches/" + nobody, acme_token_).status, 404);
  EXPECT_EQ(call("PUT", "/branches/" + nobody, edit, acme_token_).status, 404);
  EXPECT_EQ(call("PATCH", "/branches/" + nobody + "/status", {{"status", "ACTIVE"}}, acme_token_).status, 404);
  EXPECT_EQ(get("/warehouses/" + nobody, acme_token_).status, 404);
  EXPECT_EQ(call("PATCH", "/warehouses/../branches/status", {{"status", "ACTIVE"}}, acme_token_).status, 404);
}

TEST_P(OrganisationApiTest, ARepeatedCreateWithTheSameKeyIsReplayed) {
  const auto first = call("POST", "/branches", branch("GOA"), acme_token_, "key-branch-1");
  ASSERT_EQ(first.status, 201) << first.body;
  const auto again = call("POST", "/branches", branch("GOA"), acme_token_, "key-branch-1");
  EXPECT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json()["id"], first.json()["id"]);
  EXPECT_EQ(get("/branches?q=goa", acme_token_).json()["totalItems"], 1);

  const Json warehouse = {{"branchId", first.json()["id"]}, {"code", "GOA-W"}, {"name", "Goa store"}};
  const auto made = call("POST", "/warehouses", warehouse, acme_token_, "key-warehouse-1");
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(call("POST", "/warehouses", warehouse, acme_token_, "key-warehouse-1").json()["id"], made.json()["id"]);
  // The same key with another body is refused rather than replayed.
  Json other = warehouse;
  other["code"] = "GOA-X";
  EXPECT_EQ(call("POST", "/warehouses", other, acme_token_, "key-warehouse-1").status, 422);
  EXPECT_EQ(get("/warehouses", acme_token_).json()["totalItems"], 2);
}

TEST_P(OrganisationApiTest, OneTenantNeverReachesAnothersRecords) {
  const auto created = call("POST", "/branches", branch("SECRET"), acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const Json acme_branch = created.json();
  const std::string id = acme_branch["id"];
  const std::string acme_main = default_warehouse_id(acme_token_);

  Json edit = branch("MINE");
  edit["version"] = 1;
  EXPECT_EQ(get("/branches/" + id, beta_token_).status, 404);
  EXPECT_EQ(call("PUT", "/branches/" + id, edit, beta_token_).status, 404);
  EXPECT_EQ(call("PATCH", "/branches/" + id + "/status", {{"status", "INACTIVE"}}, beta_token_).status, 404);
  EXPECT_EQ(get("/warehouses/" + acme_main, beta_token_).status, 404);
  EXPECT_EQ(call("PATCH", "/warehouses/" + acme_main + "/status", {{"status", "INACTIVE"}}, beta_token_).status, 404);

  const Json beta_list = get("/branches?q=secret", beta_token_).json();
  EXPECT_EQ(beta_list["totalItems"], 0);
  EXPECT_EQ(get("/branches", beta_token_).json()["totalItems"], 1);
  EXPECT_EQ(get("/company", beta_token_).json()["legalName"], "Beta Medicos");
  EXPECT_EQ(get("/branches/" + id, acme_token_).json(), acme_branch);
}

TEST_P(OrganisationApiTest, HostileTextIsStoredAndAnsweredLiterally) {
  const std::string name = "Robert'); DROP TABLE branches;-- \"quoted\" <b>";
  const std::string city = "../../etc/passwd 100%_\\";
  Json form = branch("EVIL-1", name);
  form["city"] = city;
  form["addressLine1"] = "O'Brien's \\N ${x} `id`";
  const auto created = call("POST", "/branches", form, acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const Json stored = get("/branches/" + created.json()["id"].get<std::string>(), acme_token_).json();
  EXPECT_EQ(stored["name"], name);
  EXPECT_EQ(stored["city"], city);
  EXPECT_EQ(stored["addressLine1"], "O'Brien's \\N ${x} `id`");

  // Search text is matched literally: % and _ are not wildcards.
  EXPECT_EQ(get("/branches?q=100%25_", acme_token_).json()["totalItems"], 1);
  EXPECT_EQ(get("/branches?q=%25", acme_token_).json()["totalItems"], 1);
  EXPECT_EQ(get("/branches?q=%27%29%3B%20DROP", acme_token_).json()["totalItems"], 1);
  EXPECT_EQ(get("/branches", acme_token_).json()["totalItems"], 2);

  Json company = company_form();
  company["invoiceFooter"] = name;
  ASSERT_EQ(call("PUT", "/company", company, acme_token_).status, 200);
  EXPECT_EQ(get("/company", acme_token_).json()["invoiceFooter"], name);
}

CVL_BOTH_BACKENDS(OrganisationApiTest);

}  // namespace
}  // namespace cvl::service::api
