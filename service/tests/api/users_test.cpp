// Users over loopback on both backends. acme has its owner, an administrator, a billing clerk and
// "hr", whose own role holds only USER_VIEW, USER_MANAGE and SALES_VIEW; beta has its owner.
#include "api/admin/users.hpp"

#include <gtest/gtest.h>

#include <string>

#include "api/admin/organisation.hpp"
#include "api/admin/roles.hpp"
#include "db/ids.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// The :code parameter is bound twice, so a role added here is also named after its code. The fixed
// timestamps keep the row independent of the clock.
constexpr db::Sql kInsertRole =
    "INSERT INTO roles (id, code, name, is_system, created_at, updated_at) "
    "VALUES (:id, :code, :code, 0, '2027-01-01T00:00:00Z', '2027-01-01T00:00:00Z')";
// The SELECT turns a role code into its id, so the caller needs no generated id. With a code that
// matches no role it selects no rows and inserts nothing without an error, so the role has to be
// inserted first.
constexpr db::Sql kGrant =
    "INSERT INTO role_permissions (role_id, permission_code) SELECT id, :permission FROM roles WHERE code = :role";
// Puts a user straight into the locked state with ten failures on record, so the test needs no run
// of bad logins.
constexpr db::Sql kLock = "UPDATE users SET status = 'LOCKED', failed_logins = 10 WHERE id = :id";
constexpr db::Sql kFailures = "SELECT failed_logins FROM users WHERE id = :id";
// Reads the stored column itself, so the check does not depend on what the API answers.
constexpr db::Sql kPasswordHash = "SELECT password_hash FROM users WHERE username = :username";

// Fixture that adds three users to acme beside its owner, signs them in and looks up the ids a
// user form needs. That makes four users in acme before a test acts, which is where the totals of
// 4, or 5 after one create, come from. acme_token_ acts as the owner; the other tokens show what
// weaker callers are refused.
class UsersApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip inside ApiTest::SetUp only returns from that function, so this one has to stop by
    // itself before it uses acme_.
    if (IsSkipped()) return;
    // Added before hr, who is given this role, and before /roles is read for its id. It holds
    // exactly three permissions, so a role with any other permission is beyond what hr can grant.
    add_role(*acme_, "USER_ADMIN", {"USER_VIEW", "USER_MANAGE", "SALES_VIEW"});
    admin_id_ = add_user(*acme_, "admin", "ADMINISTRATOR", "Asha Admin");
    clerk_id_ = add_user(*acme_, "clerk", "BILLING_CLERK", "Chetan Clerk");
    hr_id_ = add_user(*acme_, "hr", "USER_ADMIN", "Harini HR");
    // All three sign in here, so hr has a last login too until the list test clears it.
    admin_token_ = sign_in("acme", "admin");
    clerk_token_ = sign_in("acme", "clerk");
    hr_token_ = sign_in("acme", "hr");
    // The ids are looked up by code through the API, so the tests hold no fixed ids.
    const Json roles = get("/roles", acme_token_).json();
    clerk_role_ = by_code(roles, "BILLING_CLERK").value("id", "");
    keeper_role_ = by_code(roles, "STOCK_KEEPER").value("id", "");
    owner_role_ = by_code(roles, "DISTRIBUTOR_OWNER").value("id", "");
    user_admin_role_ = by_code(roles, "USER_ADMIN").value("id", "");
    head_office_ = by_code(get("/branches", acme_token_).json(), "HO").value("id", "");
    main_warehouse_ = by_code(get("/warehouses", acme_token_).json(), "MAIN").value("id", "");
  }

  // The role and organisation routes are needed beside the user routes: SetUp reads /roles,
  // /branches and /warehouses, and one test creates a branch and a warehouse.
  void add_routes(http::Router& router) override {
    add_user_routes(router, store());
    add_role_routes(router, store());
    add_organisation_routes(router, store());
  }

  // The role goes in before its grants, because kGrant finds it by code. A failed ASSERT returns
  // only from this helper: the test is marked as failed, but the caller carries on.
  void add_role(db::Db& tenant, const std::string& code, std::initializer_list<const char*> permissions) {
    ASSERT_TRUE(tenant.execute(kInsertRole, {{"id", db::new_id()}, {"code", code}}).ok());
    for (const char* permission : permissions) {
      ASSERT_TRUE(tenant.execute(kGrant, {{"permission", permission}, {"role", code}}).ok());
    }
  }

  Json form(const std::string& username, Json role_ids) const {
    // The inner braces around a single id make a JSON array with one element, which is the shape
    // the list fields need.
    return {{"fullName", "Meera Nair"}, {"username", username}, {"email", username + "@acme.example"},
            {"phone", nullptr}, {"password", "Welcome-2027"}, {"roleIds", std::move(role_ids)},
            {"branchIds", {head_office_}}, {"warehouseIds", {main_warehouse_}},
            {"defaultBranchId", head_office_}, {"defaultWarehouseId", main_warehouse_}};
  }

  // The user form as the dialog sends it for an edit: no password, with the version.
  static Json edit_of(const Json& user) {
    // Works on a copy, so the caller can still read the id and the other fields from the user it
    // passed in.
    Json out = user;
    // These fields are part of the answer but not of the form. The version stays in, because a PUT
    // is refused when its version is behind the stored one.
    for (const char* key : {"id", "roleNames", "lastLoginAt", "status", "owner"}) out.erase(key);
    out["password"] = nullptr;
    return out;
  }

  // Reads as the owner whoever the test is acting as, so a check sees the stored user even when
  // the caller under test was refused. The status is not checked here: an error answer comes back
  // as its own JSON.
  Json user(const std::string& id) const { return get("/users/" + id, acme_token_).json(); }

  std::string admin_id_, clerk_id_, hr_id_;
  std::string admin_token_, clerk_token_, hr_token_;
  std::string clerk_role_, keeper_role_, owner_role_, user_admin_role_;
  std::string head_office_, main_warehouse_;
};

// Follows one user through create, first sign-in, edit and a stale edit, where later steps build
// on the state the earlier ones left. The version goes from 1 to 2 over one edit although a
// sign-in lies in between, so signing in does not raise it.
TEST_P(UsersApiTest, AUserIsCreatedSignsInAndIsEdited) {
  const auto created = call("POST", "/users", form("meera.n", {clerk_role_}), acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = created.json()["id"];
  const Json fetched = user(id);
  EXPECT_EQ(fetched["fullName"], "Meera Nair");
  EXPECT_EQ(fetched["username"], "meera.n");
  EXPECT_EQ(fetched["roleIds"], Json::array({clerk_role_}));
  EXPECT_EQ(fetched["roleNames"], Json::array({"Billing clerk"}));
  EXPECT_EQ(fetched["branchIds"], Json::array({head_office_}));
  EXPECT_EQ(fetched["warehouseIds"], Json::array({main_warehouse_}));
  EXPECT_EQ(fetched["defaultWarehouseId"], main_warehouse_);
  EXPECT_TRUE(fetched["phone"].is_null());
  // Null because the new user has not signed in yet; the same field is read again after the first
  // sign-in below.
  EXPECT_TRUE(fetched["lastLoginAt"].is_null());
  EXPECT_EQ(fetched["status"], "ACTIVE");
  EXPECT_EQ(fetched["owner"], false);
  EXPECT_EQ(fetched["version"], 1);

  // The initial password works and is kept only as an argon2id hash.
  EXPECT_FALSE(sign_in("acme", "meera.n", "Welcome-2027").empty());
  EXPECT_FALSE(get("/users/" + id, acme_token_).json()["lastLoginAt"].is_null());
  const std::string hash = acme_->query_one(kPasswordHash, {{"username", "meera.n"}})->text("password_hash");
  EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;

  Json edit = edit_of(user(id));
  edit["fullName"] = "Meera K Nair";
  // The outer spaces are trimmed and the inner one is kept, so " 98200 11111 " is stored as "98200
  // 11111".
  edit["phone"] = " 98200 11111 ";
  edit["roleIds"] = {keeper_role_, clerk_role_};
  // Null clears the default warehouse while warehouseIds still lists it, so a user may have
  // warehouses and no default.
  edit["defaultWarehouseId"] = nullptr;
  const auto saved = call("PUT", "/users/" + id, edit, acme_token_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  const Json after = user(id);
  EXPECT_EQ(after["fullName"], "Meera K Nair");
  EXPECT_EQ(after["phone"], "98200 11111");
  // The ids were sent with the stock keeper first, yet the names come back with the billing clerk
  // first: the answer does not keep the order of the request.
  EXPECT_EQ(after["roleNames"], Json::array({"Billing clerk", "Stock keeper"}));
  EXPECT_TRUE(after["defaultWarehouseId"].is_null());
  EXPECT_EQ(after["version"], 2);
  // The editor's password is untouched by an edit.
  EXPECT_FALSE(sign_in("acme", "meera.n", "Welcome-2027").empty());

  // The version sent before is stale now.
  edit["fullName"] = "Someone Else";
  // The body still carries version 1 while the stored user is at 2, so the save is refused and the
  // name from the first edit stays.
  const auto stale = call("PUT", "/users/" + id, edit, acme_token_);
  EXPECT_EQ(stale.status, 409) << stale.body;
  EXPECT_EQ(stale.json()["code"], "STALE_VERSION");
  EXPECT_EQ(user(id)["fullName"], "Meera K Nair");
}

// Works on the four fixture users. The later steps change rows, clearing hr's last login and
// deactivating the clerk, so the checks on the untouched list come first.
TEST_P(UsersApiTest, TheListIsSearchedFilteredSortedAndPaged) {
  const Json all = get("/users", acme_token_).json();
  EXPECT_EQ(all["totalItems"], 4);
  // fullName ascending by default.
  std::vector<std::string> names;
  for (const Json& item : all["items"]) names.push_back(item["fullName"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Asha Admin", "Chetan Clerk", "Harini HR", "Owner"}));
  const Json owner = find(all, "username", "owner");
  EXPECT_EQ(owner["owner"], true);
  EXPECT_EQ(owner["roleNames"], Json::array({"Distributor owner"}));
  EXPECT_EQ(owner["branchIds"], Json::array({head_office_}));
  EXPECT_FALSE(owner["lastLoginAt"].is_null());

  // The search ignores case, and a user who matches by both full name and username is counted
  // once.
  EXPECT_EQ(get("/users?q=CLERK", acme_token_).json()["totalItems"], 1);           // full name and user name
  // %40 is the encoded @, so the search text is "hr@staff".
  EXPECT_EQ(get("/users?q=hr%40staff", acme_token_).json()["totalItems"], 1);      // e-mail
  // Pages count from 0. Descending by username the order is owner, hr, clerk, admin, so with two
  // per page, page 1 holds clerk and admin.
  const Json by_name = get("/users?sort=username,desc&size=2&page=1", acme_token_).json();
  EXPECT_EQ(by_name["totalPages"], 2);
  ASSERT_EQ(by_name["items"].size(), 2u);
  EXPECT_EQ(by_name["items"][0]["username"], "clerk");
  EXPECT_EQ(by_name["items"][1]["username"], "admin");
  // Who never signed in sorts first on lastLoginAt ascending, on both backends.
  ASSERT_TRUE(acme_->execute("UPDATE users SET last_login_at = NULL WHERE id = :id", {{"id", hr_id_}}).ok());
  // By default SQLite puts nulls first in ascending order and PostgreSQL puts them last, so the
  // query has to settle the place of nulls itself to give one answer on both.
  EXPECT_EQ(get("/users?sort=lastLoginAt,asc", acme_token_).json()["items"][0]["username"], "hr");

  ASSERT_EQ(call("PATCH", "/users/" + clerk_id_ + "/status", {{"status", "INACTIVE"}}, acme_token_).status, 200);
  const Json inactive = get("/users?status=INACTIVE", acme_token_).json();
  EXPECT_EQ(inactive["totalItems"], 1);
  EXPECT_EQ(inactive["items"][0]["username"], "clerk");
  // A known status that no user has gives an empty list, while an unknown status or sort field is
  // a 400.
  EXPECT_EQ(get("/users?status=LOCKED", acme_token_).json()["totalItems"], 0);
  EXPECT_EQ(get("/users?status=GONE", acme_token_).status, 400);
  EXPECT_EQ(get("/users?sort=password,asc", acme_token_).status, 400);
}

// Spoils one field of a valid form at a time and expects exactly one error, under that field's
// name. The user count afterwards shows that none of the refused forms left a row behind.
TEST_P(UsersApiTest, FieldErrorsStoreNothing) {
  struct Case {
    const char* field;
    Json value;
    // Null where only the field of the error matters and its wording is not checked.
    const char* message;
  };
  // A well-formed id that belongs to no row, so the refusal comes from the lookup and not from the
  // format.
  const std::string unknown = db::new_id();
  const Case cases[] = {
      {"fullName", "   ", "Required"},
      {"fullName", std::string(151, 'x'), nullptr},
      {"username", "ab", "3-100 letters, digits, dot, underscore or hyphen"},
      {"username", "meera nair", "3-100 letters, digits, dot, underscore or hyphen"},
      {"username", std::string(101, 'm'), "3-100 letters, digits, dot, underscore or hyphen"},
      {"username", "OWNER", "This username is already taken"},
      {"email", "meera@acme", "Invalid email"},
      {"email", "", "Invalid email"},
      {"email", "CLERK@staff.example", "This email is already in use"},
      {"phone", std::string(31, '9'), nullptr},
      {"password", "abcdefgh", "Use 8+ characters with at least one letter and one digit"},
      {"password", "12345678", "Use 8+ characters with at least one letter and one digit"},
      {"password", "Ab1", "Use 8+ characters with at least one letter and one digit"},
      {"password", "A1" + std::string(127, 'x'), "Use 8+ characters with at least one letter and one digit"},
      {"password", nullptr, "Use 8+ characters with at least one letter and one digit"},
      {"roleIds", Json::array(), "Assign at least one role"},
      {"roleIds", {unknown}, nullptr},
      {"roleIds", "not-a-list", nullptr},
      {"branchIds", {head_office_, unknown}, nullptr},
      {"warehouseIds", {main_warehouse_, unknown}, nullptr},
      {"defaultBranchId", unknown, nullptr},
      {"defaultWarehouseId", unknown, nullptr},
  };
  for (const Case& c : cases) {
    // The cases share the same assertion lines, so the trace is what tells which field and value
    // failed.
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    // Built anew for each case, so the bad value of the case before does not carry over. The
    // username can be used again because the earlier forms were not stored.
    Json body = form("meera.n", {clerk_role_});
    body[c.field] = c.value;
    const auto answer = call("POST", "/users", body, acme_token_);
    // Stops the loop at the first wrong status. A form accepted by mistake would store meera.n,
    // and its username would then add a second error to the cases after it.
    ASSERT_EQ(answer.status, 422) << answer.body;
    const Json errors = answer.json()["errors"];
    ASSERT_TRUE(errors.contains(c.field)) << answer.body;
    EXPECT_EQ(errors.size(), 1u) << answer.body;
    if (c.message != nullptr) {
      EXPECT_EQ(errors[c.field], c.message);
    }
  }
  EXPECT_EQ(get("/users", acme_token_).json()["totalItems"], 4);

  // An edit never carries a password, and keeps the owner's own role.
  Json edit = edit_of(user(clerk_id_));
  // The rest of the body is a valid edit, so the password is the only cause of the refusal.
  edit["password"] = "Other-Pass-9";
  const auto with_password = call("PUT", "/users/" + clerk_id_, edit, acme_token_);
  EXPECT_EQ(with_password.status, 422) << with_password.body;
  EXPECT_TRUE(with_password.json()["errors"].contains("password"));
  const Json owner = find(get("/users?q=owner", acme_token_).json(), "username", "owner");
  Json demote = edit_of(owner);
  // The caller is the owner, who may edit this account, so the refusal is about losing the owner
  // role and is reported on roleIds.
  demote["roleIds"] = {clerk_role_};
  const auto demoted = call("PUT", "/users/" + owner["id"].get<std::string>(), demote, acme_token_);
  EXPECT_EQ(demoted.status, 422) << demoted.body;
  EXPECT_TRUE(demoted.json()["errors"].contains("roleIds"));
  // Still 1, so the refused edit did not touch the row.
  EXPECT_EQ(user(clerk_id_)["version"], 1);
}

// Uses a second branch with its own warehouse to tell two cases apart: a warehouse whose branch is
// not chosen is dropped without an error, but a default that is not among the chosen ones is an
// error.
TEST_P(UsersApiTest, WarehousesFollowTheirBranchesAndDefaultsMustBeChosen) {
  const auto branch = call("POST", "/branches",
                           {{"code", "NSK"}, {"name", "Nashik"}, {"stateCode", "27"}, {"city", "Nashik"}}, acme_token_);
  ASSERT_EQ(branch.status, 201) << branch.body;
  const std::string nashik = branch.json()["id"];
  const auto warehouse =
      call("POST", "/warehouses", {{"branchId", nashik}, {"code", "NSK-W"}, {"name", "Nashik store"}}, acme_token_);
  ASSERT_EQ(warehouse.status, 201) << warehouse.body;
  const std::string nashik_store = warehouse.json()["id"];

  // The Nashik store was ticked, then its branch unticked: the store is dropped with it.
  Json body = form("meera.n", {clerk_role_});
  // The form's branchIds still holds only the head office, so the Nashik store has no chosen
  // branch. The default is the main warehouse, which stays, and the create succeeds.
  body["warehouseIds"] = {main_warehouse_, nashik_store};
  const auto created = call("POST", "/users", body, acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.json()["warehouseIds"], Json::array({main_warehouse_}));

  // A default outside the chosen branches or warehouses is refused, not quietly cleared.
  body = form("ravi.k", {clerk_role_});
  // Both defaults now point at Nashik while only the head office is chosen. The store is dropped
  // from the list, so it no longer counts as a chosen warehouse either.
  body["defaultBranchId"] = nashik;
  body["warehouseIds"] = {main_warehouse_, nashik_store};
  body["defaultWarehouseId"] = nashik_store;
  const auto refused = call("POST", "/users", body, acme_token_);
  ASSERT_EQ(refused.status, 422) << refused.body;
  // Compares the whole object, so both defaults are reported in one answer and no other field is.
  EXPECT_EQ(refused.json()["errors"],
            Json({{"defaultBranchId", "Choose one of the user's branches"},
                  {"defaultWarehouseId", "Choose one of the user's warehouses"}}));
  // The only change to the refused body. With the Nashik branch chosen the store is kept, and both
  // defaults become valid.
  body["branchIds"] = {head_office_, nashik};
  const auto both = call("POST", "/users", body, acme_token_);
  ASSERT_EQ(both.status, 201) << both.body;
  EXPECT_EQ(both.json()["branchIds"].size(), 2u);
  EXPECT_EQ(both.json()["defaultWarehouseId"], nashik_store);
}

// Checks two separate limits: which roles a caller may hand out, and which users a caller may
// manage at all. The owner's account has a stricter rule of its own on top of both.
TEST_P(UsersApiTest, CallersGrantOnlyWhatTheyHoldAndManageOnlyWeakerUsers) {
  // hr holds USER_VIEW, USER_MANAGE and SALES_VIEW.
  EXPECT_EQ(call("POST", "/users", form("sales.1", {clerk_role_}), hr_token_).status, 403);
  // The peer gets the same role as hr. Holding the same permissions is enough both to grant the
  // role and to manage the user, as the reset below shows.
  const auto peer = call("POST", "/users", form("peer.1", {user_admin_role_}), hr_token_);
  ASSERT_EQ(peer.status, 201) << peer.body;
  const std::string peer_id = peer.json()["id"];
  EXPECT_EQ(call("POST", "/users/" + peer_id + "/reset-password", {{"newPassword", "Fresh-Pass-1"}}, hr_token_).status,
            204);
  Json peer_edit = edit_of(user(peer_id));
  // Keeps the role the peer has and adds one that hr may not grant, so the whole edit is refused.
  peer_edit["roleIds"] = {user_admin_role_, keeper_role_};
  EXPECT_EQ(call("PUT", "/users/" + peer_id, peer_edit, hr_token_).status, 403);

  // The clerk holds more than hr: hr can neither edit, reset nor deactivate them.
  Json clerk_edit = edit_of(user(clerk_id_));
  // The body equals the stored user, so the refusal depends on who is being edited and not on a
  // change.
  const auto edit = call("PUT", "/users/" + clerk_id_, clerk_edit, hr_token_);
  EXPECT_EQ(edit.status, 403);
  EXPECT_EQ(edit.json()["detail"], "You cannot manage a user who holds permissions you do not have.");
  EXPECT_EQ(call("POST", "/users/" + clerk_id_ + "/reset-password", {{"newPassword", "Fresh-Pass-1"}}, hr_token_).status,
            403);
  EXPECT_EQ(call("PATCH", "/users/" + clerk_id_ + "/status", {{"status", "INACTIVE"}}, hr_token_).status, 403);
  // Roles the clerk already had need no new grant when someone who may manage them edits.
  clerk_edit["fullName"] = "Chetan C";
  // The body still has the clerk's current version, because the attempt by hr changed nothing.
  EXPECT_EQ(call("PUT", "/users/" + clerk_id_, clerk_edit, admin_token_).status, 200);

  // Only the owner manages the owner, even an administrator holding every permission.
  const Json owner = find(get("/users", acme_token_).json(), "username", "owner");
  const std::string owner_id = owner["id"];
  // Sends the owner back unchanged. The detail text shows that the owner's own rule refused it and
  // not the comparison of permissions.
  const auto by_admin = call("PUT", "/users/" + owner_id, edit_of(owner), admin_token_);
  EXPECT_EQ(by_admin.status, 403);
  EXPECT_EQ(by_admin.json()["detail"], "Only the owner can change the owner's account.");
  EXPECT_EQ(call("POST", "/users/" + owner_id + "/reset-password", {{"newPassword", "Fresh-Pass-1"}}, admin_token_).status,
            403);
  // Built from the same listing as the refused edit; its version is still current because that
  // edit stored nothing.
  Json own = edit_of(owner);
  own["phone"] = "020 5555";
  EXPECT_EQ(call("PUT", "/users/" + owner_id, own, acme_token_).status, 200);
  EXPECT_EQ(user(owner_id)["phone"], "020 5555");
}

// Uses the clerk's token as a probe on /roles: 403 means that the session is live but lacks the
// permission, 401 that the session is gone.
TEST_P(UsersApiTest, StatusChangesEndSessionsAndUnlock) {
  const std::string owner_id = find(get("/users", acme_token_).json(), "username", "owner")["id"];
  // Answers 422 and not the 403 an administrator gets for an edit of the owner, so the rule that
  // the owner stays active is applied before the one about who may manage them.
  const auto refused = call("PATCH", "/users/" + owner_id + "/status", {{"status", "INACTIVE"}}, admin_token_);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.json()["detail"], "The owner cannot be deactivated.");
  // An administrator cannot deactivate their own account.
  EXPECT_EQ(call("PATCH", "/users/" + admin_id_ + "/status", {{"status", "INACTIVE"}}, admin_token_).status, 403);
  // LOCKED is a status a user can be in but not one a caller can set.
  EXPECT_EQ(call("PATCH", "/users/" + clerk_id_ + "/status", {{"status", "LOCKED"}}, admin_token_).status, 422);

  // Deactivation ends the clerk's sessions; reactivation does not bring them back.
  EXPECT_EQ(get("/roles", clerk_token_).status, 403);  // signed in, just not allowed
  const auto off = call("PATCH", "/users/" + clerk_id_ + "/status", {{"status", "INACTIVE"}}, admin_token_);
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(off.json()["status"], "INACTIVE");
  EXPECT_EQ(get("/roles", clerk_token_).status, 401);
  // Calls the login route directly because the status of the refusal is what matters. The password
  // is right, so the inactive status is what refuses it.
  EXPECT_EQ(call("POST", "/auth/login",
                 {{"tenantCode", "acme"}, {"username", "clerk"}, {"password", testing::kPassword}, {"clientType", "WEB"}})
                .status,
            401);
  ASSERT_EQ(call("PATCH", "/users/" + clerk_id_ + "/status", {{"status", "ACTIVE"}}, admin_token_).status, 200);
  EXPECT_EQ(get("/roles", clerk_token_).status, 401);
  // The old token stays dead after reactivation, but the password still works for a new session.
  EXPECT_FALSE(sign_in("acme", "clerk").empty());

  // Activating a locked user clears the failures that locked them.
  ASSERT_TRUE(acme_->execute(kLock, {{"id", clerk_id_}}).ok());
  EXPECT_EQ(user(clerk_id_)["status"], "LOCKED");
  ASSERT_EQ(call("PATCH", "/users/" + clerk_id_ + "/status", {{"status", "ACTIVE"}}, admin_token_).status, 200);
  // Read from the table, to show that activation also resets the count kLock had set to 10.
  EXPECT_EQ(acme_->query_int64(kFailures, {{"id", clerk_id_}}).value(), 0);
  EXPECT_FALSE(sign_in("acme", "clerk").empty());
}

TEST_P(UsersApiTest, APasswordResetSignsTheUserOutEverywhere) {
  // A second session beside clerk_token_, so the test can show that a reset ends both and not just
  // one.
  const std::string second_session = sign_in("acme", "clerk");
  // "short1" has a letter and a digit but only six characters. The error is keyed by newPassword,
  // the name of the field in this request.
  const auto weak = call("POST", "/users/" + clerk_id_ + "/reset-password", {{"newPassword", "short1"}}, admin_token_);
  EXPECT_EQ(weak.status, 422);
  EXPECT_EQ(weak.json()["errors"]["newPassword"], "Use 8+ characters with at least one letter and one digit");
  EXPECT_EQ(get("/roles", clerk_token_).status, 403);  // still signed in

  EXPECT_EQ(call("POST", "/users/" + clerk_id_ + "/reset-password", {{"newPassword", "Fresh-Pass-1"}}, admin_token_).status,
            204);
  EXPECT_EQ(get("/roles", clerk_token_).status, 401);
  EXPECT_EQ(get("/roles", second_session).status, 401);
  // The old password is refused after the reset, and the sign-in below succeeds with the new one.
  EXPECT_EQ(call("POST", "/auth/login",
                 {{"tenantCode", "acme"}, {"username", "clerk"}, {"password", testing::kPassword}, {"clientType", "WEB"}})
                .status,
            401);
  EXPECT_FALSE(sign_in("acme", "clerk", "Fresh-Pass-1").empty());

  // One's own password is changed with the current one, not reset.
  EXPECT_EQ(call("POST", "/users/" + admin_id_ + "/reset-password", {{"newPassword", "Fresh-Pass-1"}}, admin_token_).status,
            403);
}

// Tries each route with no token, a malformed one, the clerk's, which has neither user permission,
// and a reader's, which has USER_VIEW alone.
TEST_P(UsersApiTest, EveryRouteWantsATokenAndItsPermission) {
  add_role(*acme_, "USER_READER", {"USER_VIEW"});
  add_user(*acme_, "reader", "USER_READER");
  const std::string reader = sign_in("acme", "reader");
  struct Case {
    const char* method;
    std::string path;
    bool reader_allowed;
  };
  // The paths name an existing user, so a missing user cannot be the reason for a refusal.
  const Case cases[] = {
      {"GET", "/users", true},
      {"GET", "/users/" + clerk_id_, true},
      {"POST", "/users", false},
      {"PUT", "/users/" + clerk_id_, false},
      {"PATCH", "/users/" + clerk_id_ + "/status", false},
      {"POST", "/users/" + clerk_id_ + "/reset-password", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // An empty object is not a valid body for the writing routes, so a 401 or 403 also shows that
    // access is checked before the body.
    const Json body = std::string(c.method) == "GET" ? Json(nullptr) : Json::object();
    EXPECT_EQ(call(c.method, c.path, body).status, 401);
    EXPECT_EQ(call(c.method, c.path, body, "not-a-token").status, 401);
    EXPECT_EQ(call(c.method, c.path, body, clerk_token_).status, 403);
    EXPECT_EQ(call(c.method, c.path, body, reader).status, c.reader_allowed ? 200 : 403);
  }
}

TEST_P(UsersApiTest, UnknownIdsAreNotFound) {
  const std::string nobody = db::new_id();
  // There is no stored user to pass to edit_of, so the edit is made from a create form with a null
  // password and a version. The body is otherwise valid, which leaves the id as the reason for the
  // 404.
  Json edit = form("ghost", {clerk_role_});
  edit["password"] = nullptr;
  edit["version"] = 1;
  EXPECT_EQ(get("/users/" + nobody, acme_token_).status, 404);
  EXPECT_EQ(call("PUT", "/users/" + nobody, edit, acme_token_).status, 404);
  EXPECT_EQ(call("PATCH", "/users/" + nobody + "/status", {{"status", "ACTIVE"}}, acme_token_).status, 404);
  EXPECT_EQ(call("POST", "/users/" + nobody + "/reset-password", {{"newPassword", "Fresh-Pass-1"}}, acme_token_).status,
            404);
}

// A repeat with the same key and body gets the first answer again. Run as a new request it would
// fail, because the username is taken by then.
TEST_P(UsersApiTest, ARepeatedCreateWithTheSameKeyIsReplayed) {
  const auto first = call("POST", "/users", form("meera.n", {clerk_role_}), acme_token_, "key-user-1");
  ASSERT_EQ(first.status, 201) << first.body;
  const auto again = call("POST", "/users", form("meera.n", {clerk_role_}), acme_token_, "key-user-1");
  EXPECT_EQ(again.status, 201) << again.body;
  EXPECT_EQ(again.json()["id"], first.json()["id"]);
  // The username ravi.k is free, so the 422 comes from using the key again with a different body.
  EXPECT_EQ(call("POST", "/users", form("ravi.k", {clerk_role_}), acme_token_, "key-user-1").status, 422);
  // Four fixture users and one created: neither the replay nor the refused request added a row.
  EXPECT_EQ(get("/users", acme_token_).json()["totalItems"], 5);
}

// beta's owner gets the same 404 as for an id that does not exist, so the answer does not tell
// that the user exists in another tenant.
TEST_P(UsersApiTest, OneTenantNeverReachesAnothersUsers) {
  // Read as acme's owner, so the body carries the clerk's real version and the refusal has to come
  // from the tenant.
  Json edit = edit_of(user(clerk_id_));
  EXPECT_EQ(get("/users/" + clerk_id_, beta_token_).status, 404);
  EXPECT_EQ(call("PUT", "/users/" + clerk_id_, edit, beta_token_).status, 404);
  EXPECT_EQ(call("PATCH", "/users/" + clerk_id_ + "/status", {{"status", "INACTIVE"}}, beta_token_).status, 404);
  EXPECT_EQ(call("POST", "/users/" + clerk_id_ + "/reset-password", {{"newPassword", "Fresh-Pass-1"}}, beta_token_).status,
            404);
  EXPECT_EQ(get("/users", beta_token_).json()["totalItems"], 1);
  EXPECT_EQ(get("/users?q=clerk", beta_token_).json()["totalItems"], 0);
  // acme's role ids mean nothing in beta.
  const auto foreign_role = call("POST", "/users", form("spy", {clerk_role_}), beta_token_);
  EXPECT_EQ(foreign_role.status, 422) << foreign_role.body;
  // The clerk is still active and the first password still works, so neither the status change nor
  // the reset from beta had an effect.
  EXPECT_EQ(user(clerk_id_)["status"], "ACTIVE");
  EXPECT_FALSE(sign_in("acme", "clerk").empty());
}

TEST_P(UsersApiTest, HostileTextIsStoredAndAnsweredLiterally) {
  // Joins what is special to SQL strings, to paths and to LIKE patterns: quotes, a comment mark,
  // "../", the wildcards % and _, and a backslash at the end. It has to come back unchanged.
  const std::string name = "Robert'); DROP TABLE users;-- \"quoted\" ../../etc/passwd 100%_\\";
  Json body = form("bobby.tables", {clerk_role_});
  body["fullName"] = name;
  body["phone"] = "'; --";
  const auto created = call("POST", "/users", body, acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const Json stored = user(created.json()["id"]);
  EXPECT_EQ(stored["fullName"], name);
  EXPECT_EQ(stored["phone"], "'; --");
  // Decodes to "100%_".
  EXPECT_EQ(get("/users?q=100%25_", acme_token_).json()["totalItems"], 1);
  // Decodes to "'); DROP", which includes the quote that would end an SQL string.
  EXPECT_EQ(get("/users?q=%27%29%3B%20DROP", acme_token_).json()["totalItems"], 1);
  // Decodes to a single %. As a wildcard it would match all five users; taken literally it finds
  // only the one name that contains it.
  EXPECT_EQ(get("/users?q=%25", acme_token_).json()["totalItems"], 1);
  EXPECT_EQ(get("/users", acme_token_).json()["totalItems"], 5);
  // Path traversal in an id is just an unknown id.
  EXPECT_EQ(get("/users/..%2F..%2Froles", acme_token_).status, 404);
}

// A TEST_P suite runs only once it is instantiated, so without this line the tests above would not
// run on either backend.
CVL_BOTH_BACKENDS(UsersApiTest);

}  // namespace
}  // namespace cvl::service::api
