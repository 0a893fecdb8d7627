// The company profile, branches and warehouses over loopback: the real server, router, token
// verifier and idempotency store, on SQLite files and on the PostgreSQL test server. Two
// workspaces, acme and beta, are set up by INITIALIZE; each owner signs in through /auth/login,
// and acme also has a stock keeper (WAREHOUSE_VIEW only).
#include "api/admin/organisation.hpp"

#include <gtest/gtest.h>

#include <string>

#include "db/ids.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Drives the organisation routes with JSON calls and checks both the answer and what a later read
// returns, so a refusal passes when the record also stayed as it was. The fixture adds a
// restricted user to acme, while acme_token_ and beta_token_ come from the base class. Tests
// mostly start from a helper's valid form and change a field or two, which ties a refusal to its
// cause. Edits send the version they were based on, and creates may carry an idempotency key.
// Expected totals rely on each test starting with one branch, HO, and one warehouse, MAIN, per
// workspace.
class OrganisationApiTest : public ApiTest {
 protected:
  // The base set-up has to run first, because it provides the acme_ workspace that the stock
  // keeper is added to.
  void SetUp() override {
    ApiTest::SetUp();
    // A skip raised in the base SetUp ends just that function, so control still comes back here.
    // Without this check the lines below would go on to use a workspace that was never set up.
    if (IsSkipped()) return;
    // The account has to exist before the sign-in on the next line can earn a token for it.
    add_user(*acme_, "keeper", "STOCK_KEEPER", "Stock Keeper");
    keeper_token_ = sign_in("acme", "keeper");
  }

  void add_routes(http::Router& router) override { add_organisation_routes(router, store()); }

  // Looks the branch up by its code in the unfiltered list, since its id is generated and differs
  // from run to run. A record without an id gives an empty string. The list is paged and no page
  // is asked for, so this relies on a test keeping few branches.
  std::string head_office_id(const std::string& token) {
    return by_code(get("/branches", token).json(), "HO").value("id", "");
  }
  std::string default_warehouse_id(const std::string& token) {
    return by_code(get("/warehouses", token).json(), "MAIN").value("id", "");
  }

  // A branch form that is accepted as it stands as long as the code is free. It carries no
  // version, so a test that edits must add one. The GSTIN is null because one that is given must
  // begin with the state code, here 27.
  static Json branch(std::string code, std::string name = "Nashik depot") {
    return {{"code", std::move(code)}, {"name", std::move(name)}, {"stateCode", "27"}, {"gstin", nullptr},
            {"city", "Nashik"}, {"pincode", "422001"}, {"phone", "0253 555"}, {"email", "nashik@acme.example"}};
  }

  std::string keeper_token_;
};

// A company form that is accepted but deliberately untidy: padded legal name, lower-case GSTIN,
// PAN and IFSC, blank optional texts and a state name that the server must ignore. The parts agree
// with each other: the GSTIN is state 27, then the PAN aapfu0939f, then 1zv. Version 1 matches a
// profile that has not been saved yet, so a second save in the same test needs a new version.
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
  // The profile exists before any save, at version 1, which is the version company_form() sends.
  const auto before = get("/company", acme_token_);
  ASSERT_EQ(before.status, 200) << before.body;
  EXPECT_EQ(before.json()["legalName"], "Acme Pharma");
  EXPECT_EQ(before.json()["stateCode"], "27");
  EXPECT_EQ(before.json()["version"], 1);

  const auto saved = call("PUT", "/company", company_form(), acme_token_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  // Read back with a separate GET, so the checks below are about what was stored and not about
  // what the PUT echoed.
  const Json company = get("/company", acme_token_).json();
  // Trimmed, upper-cased where the form upper-cases, the state's name from the table, and empty
  // optional texts answered as null.
  EXPECT_EQ(company["legalName"], "Acme Pharma Distributors Pvt Ltd");
  EXPECT_EQ(company["gstin"], "27AAPFU0939F1ZV");
  EXPECT_EQ(company["pan"], "AAPFU0939F");
  EXPECT_EQ(company["bankIfsc"], "SBIN0001234");
  EXPECT_EQ(company["state"], "Maharashtra");
  EXPECT_EQ(company["drugLicenceValidTo"], "2028-03-31");
  // The ellipsis is not an ASCII character, so this also checks that such text survives storage
  // and JSON in both directions.
  EXPECT_EQ(company["invoiceTerms"], "Goods once sold…");
  EXPECT_TRUE(company["tradeName"].is_null());
  // A save raises the version by one, from the 1 that was sent to 2.
  EXPECT_EQ(company["version"], 2);

  // The same version again is stale, and changes nothing.
  Json stale = company_form();
  // The form still says version 1 while the record is now at 2. The changed name would show up in
  // the last comparison if the save had gone through.
  stale["legalName"] = "Someone Else";
  const auto refused = call("PUT", "/company", stale, acme_token_);
  EXPECT_EQ(refused.status, 409) << refused.body;
  EXPECT_EQ(refused.json()["code"], "STALE_VERSION");
  // The whole document is compared, version included, so a partial write would be noticed too.
  EXPECT_EQ(get("/company", acme_token_).json(), company);
}

// Each case spoils one field of an otherwise valid form and expects an error for that field alone.
// The profile is compared once at the end, which covers the whole run of refused saves.
TEST_P(OrganisationApiTest, CompanyFieldErrorsLeaveTheProfileUnchanged) {
  const Json before = get("/company", acme_token_).json();
  struct Case {
    const char* field;
    Json value;
    // Null means that the wording is not checked, just that the field is named.
    const char* message;
  };
  // The cases sit close to valid values. 27AAPFU0939F1Z has 14 characters instead of 15,
  // 29AAACR5055K1Z3 starts with 29 while the form selects state 27, SBIN1001234 has a 1 in the
  // fifth place where an IFSC has a 0, and 30 February is well formed but not a day. The last two
  // have the wrong JSON type: a number for the phone and text for the version.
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
    // Fatal on purpose: the lines below read the errors object, which an accepted save would not
    // have.
    ASSERT_EQ(answer.status, 422) << answer.body;
    const Json errors = answer.json()["errors"];
    ASSERT_TRUE(errors.contains(c.field)) << answer.body;
    // One bad field must not set off a second error. With stateCode 99, for example, the GSTIN
    // that starts with 27 is not reported as a mismatch as well.
    EXPECT_EQ(errors.size(), 1u) << answer.body;
    // A null pointer cannot be compared as text, so cases without a message stop at the checks
    // above.
    if (c.message != nullptr) {
      EXPECT_EQ(errors[c.field], c.message);
    }
  }
  EXPECT_EQ(get("/company", acme_token_).json(), before);
}

// Follows one branch from creation through listing, editing and deactivation. The steps build on
// each other: the list totals count HO, NSK-1 and AUR, and the edit relies on NSK-1 still being at
// version 1.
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
  // The name is replaced but the city stays Nashik, which is what lets the search below find this
  // branch by its city.
  ASSERT_EQ(call("POST", "/branches", branch("AUR", "Aurangabad"), acme_token_).status, 201);

  // Paged, sorted from the whitelist, searched and filtered.
  const Json all = get("/branches?sort=code,desc", acme_token_).json();
  EXPECT_EQ(all["totalItems"], 3);
  ASSERT_EQ(all["items"].size(), 3u);
  EXPECT_EQ(all["items"][0]["code"], "NSK-1");
  EXPECT_EQ(all["items"][2]["code"], "AUR");
  EXPECT_EQ(by_code(all, "HO")["isHeadOffice"], true);
  // Pages count from 0. With one item per page, three branches make three pages, and page 1 holds
  // the second name in order.
  const Json second = get("/branches?page=1&size=1&sort=name,asc", acme_token_).json();
  EXPECT_EQ(second["totalPages"], 3);
  ASSERT_EQ(second["items"].size(), 1u);
  EXPECT_EQ(second["items"][0]["code"], "HO");  // Aurangabad, Head office, Nashik depot
  // The search is in lower case while the stored texts say Nashik, so matching ignores case.
  const Json found = get("/branches?q=nashik", acme_token_).json();
  ASSERT_EQ(found["items"].size(), 2u);  // the depot's name and AUR's city
  // An unknown sort column is a bad request, 400, and not a field error with 422. The next line
  // tries a column name with a second word behind a semicolon and gets the same answer.
  EXPECT_EQ(get("/branches?sort=password,asc", acme_token_).status, 400);
  EXPECT_EQ(get("/branches?sort=code;drop,asc", acme_token_).status, 400);

  Json edit = branch("NSK-1", "Nashik depot (main)");
  // Lower case on input, upper case in the answer, as for the company. The leading 27 agrees with
  // the form's state code.
  edit["gstin"] = "27aabcc1234d1zb";
  edit["version"] = 1;
  const auto edited = call("PUT", "/branches/" + id, edit, acme_token_);
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_EQ(edited.json()["gstin"], "27AABCC1234D1ZB");
  EXPECT_EQ(edited.json()["version"], 2);
  // The edit still carries version 1 although the save above moved the record to 2, so this is
  // what a second user working from an old copy would send.
  edit["name"] = "Lost update";
  const auto stale = call("PUT", "/branches/" + id, edit, acme_token_);
  EXPECT_EQ(stale.status, 409) << stale.body;
  EXPECT_EQ(stale.json()["code"], "STALE_VERSION");

  // A status change is its own request and is accepted without a version.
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
  // Setting the head office to the status it already has is accepted. What is refused is switching
  // it off, not the call itself.
  EXPECT_EQ(call("PATCH", "/branches/" + head + "/status", {{"status", "ACTIVE"}}, acme_token_).status, 200);
  EXPECT_EQ(call("PATCH", "/branches/" + id + "/status", {{"status", "GONE"}}, acme_token_).status, 422);
}

// The same pattern as the company cases, but for creating. The code NSK is used in each attempt
// and must still be free afterwards, which the accepted create below confirms.
TEST_P(OrganisationApiTest, BranchFieldErrorsAndTakenCodesStoreNothing) {
  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  // The limits are met by one step: 21 characters for a code of at most 20, and a last character C
  // where the valid GSTIN ends in B. A name made of spaces counts as missing, because it is
  // trimmed first.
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
      // A missing field reads as an empty text here, so it fails as a mismatch instead of
      // throwing.
      EXPECT_EQ(errors.value(c.field, ""), c.message);
    }
  }
  // A branch's PIN is only limited in length.
  Json five = branch("NSK");
  five["pincode"] = "42200";
  EXPECT_EQ(call("POST", "/branches", five, acme_token_).status, 201);
  // HO and the one accepted NSK; a stored refusal would raise the total.
  EXPECT_EQ(get("/branches", acme_token_).json()["totalItems"], 2);

  // An edit to a taken code is refused and leaves the record as it was.
  const std::string head = head_office_id(acme_token_);
  const Json before = get("/branches/" + head, acme_token_).json();
  // NSK now belongs to another branch, and nsk differs from it in case alone.
  Json edit = branch("nsk");
  // The current version is sent so that the refusal can come from the code and not from a stale
  // edit.
  edit["version"] = before["version"];
  const auto taken = call("PUT", "/branches/" + head, edit, acme_token_);
  EXPECT_EQ(taken.status, 422) << taken.body;
  EXPECT_EQ(get("/branches/" + head, acme_token_).json(), before);
}

// Covers the branch link of a warehouse first, then the same life cycle as for branches. The head
// office serves as the valid branch and MAIN as the warehouse that must stay active.
TEST_P(OrganisationApiTest, WarehousesBelongToABranchOfTheTenant) {
  const std::string head = head_office_id(acme_token_);
  // Stops here if the lookup found nothing, since an empty branchId would make the later failures
  // misleading.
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
    // A code that is still free, so that the taken COLD does not add a second reason to refuse.
    other["code"] = "X1";
    other["branchId"] = branch_id;
    const auto answer = call("POST", "/warehouses", other, acme_token_);
    EXPECT_EQ(answer.status, 422) << answer.body;
    // The three cases get the same message, so the answer does not reveal that the third id is a
    // real branch in another workspace.
    EXPECT_EQ(answer.json()["errors"].value("branchId", ""), "Select a branch") << answer.body;
  }
  EXPECT_EQ(call("POST", "/warehouses", form, acme_token_).status, 422);  // COLD again
  // MAIN and COLD; none of the four refused creates left a row.
  EXPECT_EQ(get("/warehouses", acme_token_).json()["totalItems"], 2);

  const Json listed = get("/warehouses?sort=name,desc&q=room", acme_token_).json();
  ASSERT_EQ(listed["items"].size(), 1u);
  EXPECT_EQ(listed["items"][0]["code"], "COLD");

  form["name"] = "Cold room 2";
  // The first PUT uses up version 1, and the identical second one is therefore stale and gets 409.
  form["version"] = 1;
  ASSERT_EQ(call("PUT", "/warehouses/" + id, form, acme_token_).status, 200);
  EXPECT_EQ(call("PUT", "/warehouses/" + id, form, acme_token_).status, 409);
  // A warehouse that is not the default may be switched off, unlike MAIN below.
  EXPECT_EQ(call("PATCH", "/warehouses/" + id + "/status", {{"status", "INACTIVE"}}, acme_token_).status, 200);

  const std::string main = default_warehouse_id(acme_token_);
  const auto refused = call("PATCH", "/warehouses/" + main + "/status", {{"status", "INACTIVE"}}, acme_token_);
  EXPECT_EQ(refused.status, 422) << refused.body;
  EXPECT_EQ(refused.json()["detail"], "The default warehouse cannot be deactivated.");
  EXPECT_EQ(get("/warehouses/" + main, acme_token_).json()["status"], "ACTIVE");
}

// Sends each route no token, a malformed token and a valid token of a user with few rights. The
// answers separate who is asking (401) from what they may do (403).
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
    // Writes send an empty object, which is not a valid form. Getting 401 or 403 and not 422 shows
    // that access is decided before the body is checked.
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

// Uses a freshly generated id, well formed but belonging to no record. The edit is a complete form
// with a version, so the 404 cannot be hiding a field error.
TEST_P(OrganisationApiTest, UnknownIdsAreNotFound) {
  const std::string nobody = db::new_id();
  Json edit = branch("X");
  edit["version"] = 1;
  EXPECT_EQ(get("/branches/" + nobody, acme_token_).status, 404);
  EXPECT_EQ(call("PUT", "/branches/" + nobody, edit, acme_token_).status, 404);
  EXPECT_EQ(call("PATCH", "/branches/" + nobody + "/status", {{"status", "ACTIVE"}}, acme_token_).status, 404);
  EXPECT_EQ(get("/warehouses/" + nobody, acme_token_).status, 404);
  // Dot segments in the place of an id do not turn this into a status change on a branch; it ends
  // in 404.
  EXPECT_EQ(call("PATCH", "/warehouses/../branches/status", {{"status", "ACTIVE"}}, acme_token_).status, 404);
}

TEST_P(OrganisationApiTest, ARepeatedCreateWithTheSameKeyIsReplayed) {
  const auto first = call("POST", "/branches", branch("GOA"), acme_token_, "key-branch-1");
  ASSERT_EQ(first.status, 201) << first.body;
  // Without the key this would be refused, because GOA is taken by now. With it the first answer
  // is given again, including status 201 and the same id.
  const auto again = call("POST", "/branches", branch("GOA"), acme_token_, "key-branch-1");
  EXPECT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json()["id"], first.json()["id"]);
  // The name and city say Nashik, so this match comes from the code, and the total of 1 shows that
  // nothing was created twice.
  EXPECT_EQ(get("/branches?q=goa", acme_token_).json()["totalItems"], 1);

  // City and PIN are left out altogether, and the create still succeeds.
  const Json warehouse = {{"branchId", first.json()["id"]}, {"code", "GOA-W"}, {"name", "Goa store"}};
  const auto made = call("POST", "/warehouses", warehouse, acme_token_, "key-warehouse-1");
  ASSERT_EQ(made.status, 201) << made.body;
  EXPECT_EQ(call("POST", "/warehouses", warehouse, acme_token_, "key-warehouse-1").json()["id"], made.json()["id"]);
  // The same key with another body is refused rather than replayed.
  Json other = warehouse;
  // GOA-X is a free code, so the refusal below comes from reusing the key.
  other["code"] = "GOA-X";
  EXPECT_EQ(call("POST", "/warehouses", other, acme_token_, "key-warehouse-1").status, 422);
  EXPECT_EQ(get("/warehouses", acme_token_).json()["totalItems"], 2);
}

// Beta's owner aims valid requests at ids that exist in acme. The answer is 404 and not 403, the
// same as for an id that exists nowhere.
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
  // Beta's own head office is the one branch it sees.
  EXPECT_EQ(get("/branches", beta_token_).json()["totalItems"], 1);
  EXPECT_EQ(get("/company", beta_token_).json()["legalName"], "Beta Medicos");
  // The full record equals the one returned on creation, so beta's edit and status change left no
  // trace in its name, status or version.
  EXPECT_EQ(get("/branches/" + id, acme_token_).json(), acme_branch);
}

// Sends text with SQL quotes, shell and path syntax, markup and pattern characters, and expects it
// back unchanged. Names and addresses are free text, in contrast to codes, which are limited to
// letters, digits and hyphens.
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
  // %25 decodes to a single percent sign. As a wildcard it would match both branches and give 2;
  // taken literally it is found in the new branch's city alone.
  EXPECT_EQ(get("/branches?q=%25", acme_token_).json()["totalItems"], 1);
  // Decodes to '); DROP, a piece of the stored name, so the search value must not end the SQL
  // string early either.
  EXPECT_EQ(get("/branches?q=%27%29%3B%20DROP", acme_token_).json()["totalItems"], 1);
  // The table still answers, with HO and EVIL-1 in it.
  EXPECT_EQ(get("/branches", acme_token_).json()["totalItems"], 2);

  Json company = company_form();
  company["invoiceFooter"] = name;
  ASSERT_EQ(call("PUT", "/company", company, acme_token_).status, 200);
  EXPECT_EQ(get("/company", acme_token_).json()["invoiceFooter"], name);
}

// A TEST_P body runs only through an instantiation, so this line is what runs the tests above,
// once for each backend.
CVL_BOTH_BACKENDS(OrganisationApiTest);

}  // namespace
}  // namespace cvl::service::api
