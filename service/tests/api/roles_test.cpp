// Roles and the permission catalogue over loopback on both backends. acme has its owner, a billing
// clerk, and "lead", whose role holds ROLE_VIEW, ROLE_MANAGE, SALES_VIEW and SALES_CREATE but not
// GST_MANAGE; beta has its owner.
#include "api/admin/roles.hpp"

#include <gtest/gtest.h>

#include <string>

#include "api/admin/users.hpp"
#include "db/ids.hpp"
#include "support/api_test.hpp"
#include "tenancy/permissions.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Drives the role routes through requests and then reads the roles back, so a refusal is checked
// by what is stored as well as by its status. The fixture seeds TEAM_LEAD by SQL, adds users and
// signs them in; the tests then differ mainly in whose token they send. Counts recur: eight system
// roles plus TEAM_LEAD make nine in acme, a tenth appears when a test creates one, and beta stays
// at eight. Edits start from a role just read, because a save must carry the version it was based
// on.
constexpr db::Sql kInsertRole =
    "INSERT INTO roles (id, code, name, is_system, created_at, updated_at) "
    "VALUES (:id, :code, :code, 0, '2027-01-01T00:00:00Z', '2027-01-01T00:00:00Z')";
// The role is looked up by its code, so it must be inserted first. A code that matches no role
// selects no row and grants nothing, without an SQL error.
constexpr db::Sql kGrant =
    "INSERT INTO role_permissions (role_id, permission_code) SELECT id, :permission FROM roles WHERE code = :role";

class RolesApiTest : public ApiTest {
 protected:
  // A skip raised in the base SetUp only returns from that function, so IsSkipped is tested here
  // before acme_ is used. After that the order matters: role, grants, users holding the role, and
  // sign-in last.
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    // The statement binds :code twice, so this role's name equals its code, and it leaves the
    // description out, which is why the list later shows null for it.
    ASSERT_TRUE(acme_->execute(kInsertRole, {{"id", db::new_id()}, {"code", "TEAM_LEAD"}}).ok());
    for (const char* code : {"ROLE_VIEW", "ROLE_MANAGE", "SALES_VIEW", "SALES_CREATE"}) {
      ASSERT_TRUE(acme_->execute(kGrant, {{"permission", code}, {"role", "TEAM_LEAD"}}).ok());
    }
    add_user(*acme_, "lead", "TEAM_LEAD");
    add_user(*acme_, "clerk", "BILLING_CLERK");
    lead_token_ = sign_in("acme", "lead");
    clerk_token_ = sign_in("acme", "clerk");
  }

  void add_routes(http::Router& router) override {
    add_role_routes(router, store());
    add_user_routes(router, store());
  }

  // Ids are new in each run, so tests find a role by its code in the list that the given token may
  // see. A code not in that list is expected to come back as null, which the tenant test relies
  // on.
  Json role(const std::string& code, const std::string& token) const { return by_code(get("/roles", token).json(), code); }

  // A valid body for a create, with no version. The name is fixed, so two roles made from it in
  // one tenant share it; only the code has to differ.
  static Json form(std::string code, Json permissions) {
    return {{"code", std::move(code)}, {"name", "Counter staff"}, {"description", ""},
            {"permissions", std::move(permissions)}};
  }

  // Turns a role as read into a body for PUT. The id, system flag and user count are left out,
  // while the version is kept, since the save is checked against it.
  static Json edit_of(const Json& role) {
    return {{"code", role["code"]}, {"name", role["name"]}, {"description", role["description"]},
            {"permissions", role["permissions"]}, {"version", role["version"]}};
  }

  // Set once in SetUp and kept through later role edits. The clerk's role opens none of the role
  // routes; the lead's can manage roles but lacks GST_MANAGE.
  std::string lead_token_, clerk_token_;
};

TEST_P(RolesApiTest, TheListAndTheCatalogueDescribeEveryRole) {
  const auto listed = get("/roles", acme_token_);
  ASSERT_EQ(listed.status, 200) << listed.body;
  const Json roles = listed.json();
  ASSERT_TRUE(roles.is_array());
  // Eight system roles and TEAM_LEAD. A system role added to or dropped from the product changes
  // this count and the others like it in this file.
  EXPECT_EQ(roles.size(), 9u);
  EXPECT_EQ(roles[0]["system"], true);
  EXPECT_EQ(roles.back()["code"], "TEAM_LEAD");  // custom roles after the system ones

  const auto catalogue = tenancy::permission_catalogue();
  const Json owner = role("DISTRIBUTOR_OWNER", acme_token_);
  EXPECT_EQ(owner["permissions"].size(), catalogue.size());
  EXPECT_EQ(owner["permissions"][0], catalogue[0].code);  // in catalogue order
  EXPECT_EQ(owner["userCount"], 1);
  EXPECT_EQ(owner["system"], true);
  const Json clerk = role("BILLING_CLERK", acme_token_);
  EXPECT_EQ(clerk["name"], "Billing clerk");
  EXPECT_EQ(clerk["userCount"], 1);
  EXPECT_EQ(clerk["version"], 1);
  EXPECT_TRUE(clerk["permissions"].size() > 3u);
  EXPECT_EQ(role("TEAM_LEAD", acme_token_)["description"], nullptr);

  const auto permissions = get("/roles/permissions", acme_token_);
  ASSERT_EQ(permissions.status, 200) << permissions.body;
  const Json listed_permissions = permissions.json();
  // The sizes must agree before the loop, which indexes the answer by the catalogue's length and
  // compares the two position by position, so order counts too.
  ASSERT_EQ(listed_permissions.size(), catalogue.size());
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const Json& item = listed_permissions[i];
    EXPECT_EQ(item["code"], catalogue[i].code);
    EXPECT_EQ(item["module"], catalogue[i].module);
    EXPECT_EQ(item["description"], catalogue[i].description);
  }
}

TEST_P(RolesApiTest, ACustomRoleIsCreatedEditedAndDeleted) {
  // Shows the clean-up on the way in: " counter_1 " is trimmed and upper-cased to COUNTER_1, and
  // the second SALES_VIEW is dropped, leaving two permissions in the stored role.
  const auto created = call("POST", "/roles", form(" counter_1 ", {"SALES_VIEW", "SALES_CREATE", "SALES_VIEW"}),
                            acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = created.json()["id"];
  Json stored = get("/roles/" + id, acme_token_).json();
  EXPECT_EQ(stored["code"], "COUNTER_1");
  EXPECT_EQ(stored["system"], false);
  // The form sent an empty description, which is stored as null.
  EXPECT_EQ(stored["description"], nullptr);
  EXPECT_EQ(stored["permissions"], Json::array({"SALES_VIEW", "SALES_CREATE"}));
  EXPECT_EQ(stored["userCount"], 0);

  Json edit = edit_of(stored);
  edit["description"] = "Retail counter";
  edit["permissions"] = {"SALES_VIEW"};
  const auto saved = call("PUT", "/roles/" + id, edit, acme_token_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  stored = get("/roles/" + id, acme_token_).json();
  EXPECT_EQ(stored["description"], "Retail counter");
  EXPECT_EQ(stored["permissions"], Json::array({"SALES_VIEW"}));
  EXPECT_EQ(stored["version"], 2);

  // This body still carries the version read before the first save, while the stored role has
  // moved on to 2, so the save must conflict. Comparing the whole role afterwards shows that
  // neither the name nor the version moved.
  edit["name"] = "Stale";
  const auto stale = call("PUT", "/roles/" + id, edit, acme_token_);
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.json()["code"], "STALE_VERSION");
  EXPECT_EQ(get("/roles/" + id, acme_token_).json(), stored);

  EXPECT_EQ(call("DELETE", "/roles/" + id, nullptr, acme_token_).status, 204);
  EXPECT_EQ(get("/roles/" + id, acme_token_).status, 404);
  // A second delete finds nothing and answers 404, not 204 again.
  EXPECT_EQ(call("DELETE", "/roles/" + id, nullptr, acme_token_).status, 404);
}

TEST_P(RolesApiTest, FieldErrorsStoreNothing) {
  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  // Each row breaks one field of a valid form. Lowercase "accountant" clashes with ACCOUNTANT, so
  // the duplicate check works on the upper-cased code. A null message means that only the presence
  // of an error for the field is checked, not its wording.
  const Case cases[] = {
      {"code", "", "Letters, digits, underscore"},
      {"code", "COUNTER-1", "Letters, digits, underscore"},
      {"code", "counter staff", "Letters, digits, underscore"},
      {"code", std::string(51, 'C'), "Letters, digits, underscore"},
      {"code", "accountant", "This code is already in use"},
      {"name", " ", "Required"},
      {"name", std::string(101, 'n'), nullptr},
      {"description", std::string(501, 'd'), nullptr},
      {"permissions", {"SALES_VIEW", "SALES_FLY"}, "Unknown permission: SALES_FLY"},
      {"permissions", "SALES_VIEW", nullptr},
      {"permissions", {42}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    Json body = form("COUNTER", {"SALES_VIEW"});
    body[c.field] = c.value;
    const auto answer = call("POST", "/roles", body, acme_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    const Json errors = answer.json()["errors"];
    ASSERT_TRUE(errors.contains(c.field)) << answer.body;
    // Exactly one error shows that the other, valid fields are not blamed along with the broken
    // one.
    EXPECT_EQ(errors.size(), 1u) << answer.body;
    if (c.message != nullptr) {
      EXPECT_EQ(errors[c.field], c.message);
    }
  }
  EXPECT_EQ(get("/roles", acme_token_).json().size(), 9u);
  const Json clerk = role("BILLING_CLERK", acme_token_);
  // An edit without a version is refused as a field error, so a caller cannot skip the stale check
  // by leaving it out.
  Json no_version = edit_of(clerk);
  no_version.erase("version");
  const auto refused = call("PUT", "/roles/" + clerk["id"].get<std::string>(), no_version, acme_token_);
  EXPECT_EQ(refused.status, 422);
  EXPECT_TRUE(refused.json()["errors"].contains("version"));
}

TEST_P(RolesApiTest, SystemRolesKeepTheirCodesAndTheOwnerRoleNeverChanges) {
  const Json owner = role("DISTRIBUTOR_OWNER", acme_token_);
  Json owner_edit = edit_of(owner);
  owner_edit["permissions"] = {"SALES_VIEW"};
  const auto refused = call("PUT", "/roles/" + owner["id"].get<std::string>(), owner_edit, acme_token_);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.json()["detail"],
            "The Distributor Owner role always holds every permission and cannot be changed.");
  // The whole role is compared, so the refused edit must not have raised the version either.
  EXPECT_EQ(role("DISTRIBUTOR_OWNER", acme_token_), owner);

  // A system role may be adjusted, but keeps its code.
  const Json clerk = role("BILLING_CLERK", acme_token_);
  const std::string clerk_id = clerk["id"];
  Json edit = edit_of(clerk);
  edit["code"] = "CLERK";
  const auto renamed = call("PUT", "/roles/" + clerk_id, edit, acme_token_);
  EXPECT_EQ(renamed.status, 422);
  EXPECT_EQ(renamed.json()["errors"]["code"], "The code of a system role cannot change");
  // The lowercase code counts as unchanged because it is normalised before the comparison. The
  // same edit can be sent again since the refused rename left the version as it was.
  edit["code"] = "billing_clerk";
  edit["name"] = "Counter clerk";
  // The role must not hold GST_VIEW beforehand: the check on the clerk's session below expects
  // exactly one permission more than before.
  edit["permissions"].push_back("GST_VIEW");
  const auto adjusted = call("PUT", "/roles/" + clerk_id, edit, acme_token_);
  ASSERT_EQ(adjusted.status, 200) << adjusted.body;
  EXPECT_EQ(adjusted.json()["name"], "Counter clerk");
  // The clerk's session picks up the new permission at once.
  EXPECT_EQ(call("GET", "/auth/me", nullptr, clerk_token_).json()["permissions"].size(),
            clerk["permissions"].size() + 1);

  // This role also has a user, yet the answer is 422 and not the 409 for assigned roles, so the
  // system rule is applied first.
  const auto system = call("DELETE", "/roles/" + clerk_id, nullptr, acme_token_);
  EXPECT_EQ(system.status, 422);
  EXPECT_EQ(system.json()["detail"], "System roles cannot be deleted.");
  EXPECT_EQ(call("DELETE", "/roles/" + owner["id"].get<std::string>(), nullptr, acme_token_).status, 422);

  // A custom role still assigned is refused with a clear conflict.
  const Json lead = role("TEAM_LEAD", acme_token_);
  // The one user in the message is "lead", added in SetUp.
  const auto assigned = call("DELETE", "/roles/" + lead["id"].get<std::string>(), nullptr, acme_token_);
  EXPECT_EQ(assigned.status, 409);
  EXPECT_EQ(assigned.json()["detail"], "The role TEAM_LEAD is assigned to 1 user. Remove it from them first.");
  EXPECT_EQ(get("/roles", acme_token_).json().size(), 9u);
}

TEST_P(RolesApiTest, CallersGrantOrRemoveOnlyPermissionsTheyHold) {
  // lead holds ROLE_MANAGE but not GST_MANAGE.
  const auto beyond = call("POST", "/roles", form("GST_DESK", {"SALES_VIEW", "GST_MANAGE"}), lead_token_);
  EXPECT_EQ(beyond.status, 403);
  EXPECT_EQ(beyond.json()["detail"], "You can grant or remove only permissions you hold.");
  const auto within = call("POST", "/roles", form("SALES_DESK", {"SALES_VIEW", "SALES_CREATE"}), lead_token_);
  ASSERT_EQ(within.status, 201) << within.body;

  // The accountant's role holds GST_MANAGE: lead may keep it there but neither add nor remove it.
  const Json accountant = role("ACCOUNTANT", acme_token_);
  const std::string id = accountant["id"];
  Json edit = edit_of(accountant);
  edit["description"] = "Books and GST";
  // The lead holds SALES_CREATE, so adding it is allowed although the role also contains
  // GST_MANAGE. The rule looks at the difference between the old and new sets, not at the whole
  // new set.
  edit["permissions"].push_back("SALES_CREATE");
  const auto kept = call("PUT", "/roles/" + id, edit, lead_token_);
  ASSERT_EQ(kept.status, 200) << kept.body;
  // Taken afresh from the answer because the save raised the version; with the old one, the next
  // edit could fail as stale instead of on permissions.
  edit = edit_of(kept.json());
  Json without_gst = Json::array();
  for (const Json& code : edit["permissions"]) {
    if (code != "GST_MANAGE") without_gst.push_back(code);
  }
  edit["permissions"] = without_gst;
  // The lead and then the owner send the same body, so only the caller differs. The owner's 200
  // also shows that the refused attempt left the version alone.
  EXPECT_EQ(call("PUT", "/roles/" + id, edit, lead_token_).status, 403);
  EXPECT_EQ(call("PUT", "/roles/" + id, edit, acme_token_).status, 200);

  // The owner grants every catalogue code, even one their own role was made without.
  ASSERT_TRUE(acme_->execute("DELETE FROM role_permissions WHERE permission_code = 'GST_MANAGE'").ok());
  // The code GST_DESK is still free here, because the lead's attempt at it was refused.
  EXPECT_EQ(call("POST", "/roles", form("GST_DESK", {"GST_MANAGE"}), acme_token_).status, 201);
}

TEST_P(RolesApiTest, EveryRouteWantsATokenAndItsPermission) {
  const std::string clerk_role = role("BILLING_CLERK", acme_token_)["id"];
  ASSERT_TRUE(acme_->execute(kInsertRole, {{"id", db::new_id()}, {"code", "USER_READER"}}).ok());
  ASSERT_TRUE(acme_->execute(kGrant, {{"permission", "USER_VIEW"}, {"role", "USER_READER"}}).ok());
  add_user(*acme_, "reader", "USER_READER");
  const std::string reader = sign_in("acme", "reader");  // the user dialog lists the roles
  struct Case {
    const char* method;
    std::string path;
    bool reader_allowed;
  };
  const Case cases[] = {
      {"GET", "/roles", true},
      {"GET", "/roles/permissions", true},
      {"GET", "/roles/" + clerk_role, true},
      {"POST", "/roles", false},
      {"PUT", "/roles/" + clerk_role, false},
      {"DELETE", "/roles/" + clerk_role, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    const std::string method = c.method;
    // POST and PUT send an empty object, which is no valid role. The expected 401 and 403
    // therefore also show that access is decided before the body is checked.
    const Json body = method == "POST" || method == "PUT" ? Json::object() : Json(nullptr);
    EXPECT_EQ(call(c.method, c.path, body).status, 401);
    EXPECT_EQ(call(c.method, c.path, body, "not-a-token").status, 401);
    EXPECT_EQ(call(c.method, c.path, body, clerk_token_).status, 403);
    // USER_VIEW alone opens the three reads and none of the writes, so the clerk role named in the
    // paths survives the loop.
    EXPECT_EQ(call(c.method, c.path, body, reader).status, c.reader_allowed ? 200 : 403);
  }
}

TEST_P(RolesApiTest, ARepeatedCreateWithTheSameKeyIsReplayed) {
  const auto first = call("POST", "/roles", form("PACKER", {"INVENTORY_VIEW"}), acme_token_, "key-role-1");
  ASSERT_EQ(first.status, 201) << first.body;
  // Without the replay this would be refused, as the code PACKER is already in use. The equal id
  // shows that the first answer is given again.
  const auto again = call("POST", "/roles", form("PACKER", {"INVENTORY_VIEW"}), acme_token_, "key-role-1");
  EXPECT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json()["id"], first.json()["id"]);
  // The same key with a different body is neither replayed nor carried out: LOADER is not created,
  // and the list ends at ten, the nine from SetUp plus PACKER.
  EXPECT_EQ(call("POST", "/roles", form("LOADER", {"INVENTORY_VIEW"}), acme_token_, "key-role-1").status, 422);
  EXPECT_EQ(get("/roles", acme_token_).json().size(), 10u);
}

TEST_P(RolesApiTest, OneTenantNeverReachesAnothersRoles) {
  const Json clerk = role("BILLING_CLERK", acme_token_);
  const std::string id = clerk["id"];
  // The answer is 404 and not 403, so another tenant cannot learn from it that the id exists.
  EXPECT_EQ(get("/roles/" + id, beta_token_).status, 404);
  // The body is complete and has the current version, so the tenant boundary is the only reason
  // left to refuse it.
  EXPECT_EQ(call("PUT", "/roles/" + id, edit_of(clerk), beta_token_).status, 404);
  EXPECT_EQ(call("DELETE", "/roles/" + id, nullptr, beta_token_).status, 404);
  EXPECT_EQ(role("TEAM_LEAD", beta_token_), nullptr);
  EXPECT_EQ(get("/roles", beta_token_).json().size(), 8u);
  EXPECT_EQ(role("BILLING_CLERK", acme_token_), clerk);
}

TEST_P(RolesApiTest, HostileTextIsStoredAndAnsweredLiterally) {
  const std::string name = "Robert'); DROP TABLE roles;-- \"quoted\" ../../etc/passwd";
  Json body = form("HOSTILE", {"SALES_VIEW"});
  body["name"] = name;
  body["description"] = "100%_\\ ${x} `id`";
  const auto created = call("POST", "/roles", body, acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const Json stored = get("/roles/" + created.json()["id"].get<std::string>(), acme_token_).json();
  EXPECT_EQ(stored["name"], name);
  EXPECT_EQ(stored["description"], "100%_\\ ${x} `id`");
  const auto sql = call("POST", "/roles", form("X'); DROP TABLE roles;--", {}), acme_token_);
  EXPECT_EQ(sql.status, 422);
  // Ten is the nine from SetUp plus HOSTILE, which also shows that the roles table is still there
  // to be listed.
  EXPECT_EQ(get("/roles", acme_token_).json().size(), 10u);
}

// TEST_P bodies run only when the suite is instantiated, here once for each backend.
CVL_BOTH_BACKENDS(RolesApiTest);

}  // namespace
}  // namespace cvl::service::api
