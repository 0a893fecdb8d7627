// Sign-in and sessions over loopback: the real server, router and token verifier, on SQLite files
// and on the PostgreSQL test server. Two tenants, acme and beta, are made through the storage
// layer with a company, a branch, a warehouse, a role and users.
#include "auth/sessions.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "auth/password.hpp"
#include "db/ids.hpp"
#include "http/dispatcher.hpp"
#include "http/server.hpp"
#include "support/raw_client.hpp"
#include "support/test_storage.hpp"

namespace cvl::service::auth {
namespace {

using db::testing::BackendTest;
using testing::RawResponse;

// Both passwords pass the service's rules for new passwords, as the tests also set kNewPassword
// over HTTP. It doubles as the password of beta's owner, so that the two owners share a user name
// but no password.
constexpr std::string_view kPassword = "Secret-Pass-1";
constexpr std::string_view kNewPassword = "Another-Pass-2";

// Hashing is slow and takes much memory, so the two passwords are hashed once per process, on the
// first call, and shared by the users of all tests. A third password would get the hash of
// kNewPassword and could not sign in; add a static here before using one in add_user.
const std::string& hashed(std::string_view password) {
  static const std::string first = *hash_password(kPassword);
  static const std::string second = *hash_password(kNewPassword);
  return password == kPassword ? first : second;
}

// Runs on the control database, which also holds the mail outbox. The inserts below run on the
// tenant's own database.
constexpr db::Sql kInsertTenant =
    "INSERT INTO tenants (id, code, name, status, storage_backend, created_at, updated_at) "
    "VALUES (:id, :code, :name, 'ACTIVE', 'test', :now, :now)";
constexpr db::Sql kInsertCompany =
    "INSERT INTO company (id, legal_name, state_code, state, created_at, updated_at) "
    "VALUES (:id, :name, '27', 'Maharashtra', :now, :now)";
constexpr db::Sql kInsertBranch =
    "INSERT INTO branches (id, code, name, state_code, state, is_head_office, created_at, updated_at) "
    "VALUES (:id, 'HO', 'Head office', '27', 'Maharashtra', 1, :now, :now)";
constexpr db::Sql kInsertWarehouse =
    "INSERT INTO warehouses (id, branch_id, code, name, is_default, created_at, updated_at) "
    "VALUES (:id, :branch, 'MAIN', 'Main', 1, :now, :now)";
// :code is bound once and fills both the code and the name.
constexpr db::Sql kInsertRole =
    "INSERT INTO roles (id, code, name, created_at, updated_at) VALUES (:id, :code, :code, :now, :now)";
constexpr db::Sql kInsertPermission = "INSERT INTO role_permissions (role_id, permission_code) VALUES (:role, :code)";
constexpr db::Sql kInsertUser =
    "INSERT INTO users (id, username, email, full_name, password_hash, status, is_owner, default_warehouse_id, "
    "created_at, updated_at) VALUES (:id, :username, :email, :full_name, :hash, 'ACTIVE', :owner, :warehouse, "
    ":now, :now)";
constexpr db::Sql kInsertUserRole = "INSERT INTO user_roles (user_id, role_id) VALUES (:user, :role)";

// Declared ahead of its definition because tests above it use it. The default argument stands here
// and must not be repeated at the definition, which C++ rejects.
std::string last_reset_code(db::TenantStore& store, const db::SecretBox& box, std::string_view recipient,
                            std::size_t* mails = nullptr);

// What later steps need of a tenant: its open database and the ids that users and user roles refer
// to. TearDown assigns an empty one to let go of the database.
struct Tenant {
  std::shared_ptr<db::Db> db;
  std::string warehouse_id;
  std::string role_id;
};

// Fixture that builds the whole service anew for each test. The objects from signer_ down to
// server_ are declared in the order they build on one another, so even plain destruction, which
// runs backwards, would take the server first. Tests talk to the service over HTTP and use
// acme_.db to look behind it or to set up states that no request can produce.
class AuthTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip in the base class returns from its SetUp alone, so it has to be asked for here;
    // otherwise the tenants would be made without a backend.
    if (IsSkipped()) return;
    acme_ = add_tenant("acme", "Acme Pharma");
    beta_ = add_tenant("beta", "Beta Medicos");
    owner_id_ = add_user(acme_, "Owner", "Owner@Acme.example", "Asha Owner", true, true);
    add_user(beta_, "owner", "owner@beta.example", "Bela Owner", true, true, kNewPassword);
    // Neither owner nor holder of a role: the clerk signs in with an empty permission list, which
    // the 403 check relies on.
    clerk_id_ = add_user(acme_, "clerk", "clerk@acme.example", "Chetan Clerk", false, false);

    // Made here and not in start_auth, so the keys stay the same when a test restarts the service
    // with other settings. The tests also use both directly, to forge access tokens and to open
    // sealed mails.
    signer_ = std::make_unique<TokenSigner>(TokenSigner::random_key());
    secrets_ = std::move(db::SodiumSecretBox::from_key(db::SodiumSecretBox::generate_key())).value();
    start_auth(AuthSettings{});
  }

  // (Re)starts the service with these settings; the clock is always the test's.
  void start_auth(AuthSettings settings) {
    // The server goes first because its requests run through the dispatcher, router and service;
    // then these go in the reverse order of their making. On the first call they are all null and
    // nothing happens.
    if (server_) server_->stop();
    server_.reset();
    dispatcher_.reset();
    router_.reset();
    auth_.reset();
    // Reads offset_ on each call, so a test moves the running service through time by assigning
    // it, with no sleep and no restart. It replaces a clock that the caller may have put in the
    // settings.
    settings.clock = [this] { return std::chrono::system_clock::now() + std::chrono::seconds(offset_.load()); };
    auth_ = std::make_unique<AuthService>(store(), *signer_, *secrets_, settings);
    // The service is its own token verifier, passed as a raw pointer: auth_ has to outlive the
    // router.
    router_ = std::make_unique<http::Router>(http::RouterOptions{.verifier = auth_.get()});
    auth_->add_routes(*router_);
    // A route outside the service's own that needs a permission. It tells 401 (not signed in) from
    // 403 (signed in without USER_VIEW), and its answer shows which user and tenant the verifier
    // put in the context. It is registered without the "/api/v1" that the request helpers put in
    // front.
    router_->add({.method = http::Method::Get,
                  .path = "/probe",
                  .access = http::Access::all_of({"USER_VIEW"}),
                  .handler = [](const http::Request&, http::Context& context) -> http::Result<http::Response> {
                    return http::Response::json(200, {{"user", context.user().user_id},
                                                      {"tenant", context.user().tenant_code}});
                  }});
    dispatcher_ = std::make_unique<http::Dispatcher>(*router_, std::nullopt, http::CorsPolicy({}),
                                                     [](std::string_view) {});
    // Port 0 lets the system choose a free one, so parallel runs do not collide; the helpers ask
    // server_ for it.
    auto started = http::HttpServer::start({.host = "127.0.0.1", .port = 0, .worker_threads = 4}, *dispatcher_);
    ASSERT_TRUE(started.ok()) << started.error().message;
    server_ = std::move(started).value();
  }

  // GoogleTest calls this after a skipped SetUp too, so server_ may be null. The service and both
  // tenants' databases are let go before the base class cleans up the storage under them.
  void TearDown() override {
    if (server_) server_->stop();
    server_.reset();
    dispatcher_.reset();
    router_.reset();
    auth_.reset();
    acme_ = {};
    beta_ = {};
    BackendTest::TearDown();
  }

  // Makes a tenant ready for users: the row in the control database, then company, branch,
  // warehouse, role and permissions in its own. The ids are made up front because later rows carry
  // them, the warehouse its branch and the permissions their role. Codes other than the tenant's
  // own are fixed, so both tenants look alike inside and a mix-up has to show in ids and names.
  Tenant add_tenant(std::string_view code, std::string_view name) {
    const std::string now = db::timestamp_utc(std::chrono::system_clock::now());
    Tenant tenant{provisioned(code), db::new_id(), db::new_id()};
    const std::string branch = db::new_id();
    expect_done(store().control().execute(kInsertTenant, {{"id", db::new_id()}, {"code", code}, {"name", name}, {"now", now}}));
    expect_done(tenant.db->execute(kInsertCompany, {{"id", db::new_id()}, {"name", name}, {"now", now}}));
    expect_done(tenant.db->execute(kInsertBranch, {{"id", branch}, {"now", now}}));
    expect_done(tenant.db->execute(kInsertWarehouse, {{"id", tenant.warehouse_id}, {"branch", branch}, {"now", now}}));
    expect_done(tenant.db->execute(kInsertRole, {{"id", tenant.role_id}, {"code", "BRANCH_MANAGER"}, {"now", now}}));
    // Inserted out of alphabetical order, whereas the sign-in test expects BRANCH_VIEW,
    // SALES_CREATE, USER_VIEW: the order of insertion is not good enough for the answer.
    for (const char* permission : {"USER_VIEW", "SALES_CREATE", "BRANCH_VIEW"}) {
      expect_done(tenant.db->execute(kInsertPermission, {{"role", tenant.role_id}, {"code", permission}}));
    }
    return tenant;
  }

  // Writes the user straight to the tenant's database, past any checks the service makes, and
  // returns the new id. An owner gets the tenant's warehouse as default, anyone else NULL. The
  // password must be kPassword or kNewPassword, the two that hashed() knows.
  std::string add_user(const Tenant& tenant, std::string_view username, std::string_view email,
                       std::string_view full_name, bool owner, bool with_role,
                       std::string_view password = kPassword) {
    const std::string id = db::new_id();
    expect_done(tenant.db->execute(kInsertUser, {{"id", id},
                                                 {"username", username},
                                                 {"email", email},
                                                 {"full_name", full_name},
                                                 {"hash", hashed(password)},
                                                 {"owner", owner},
                                                 {"warehouse", owner ? db::Value(tenant.warehouse_id) : db::Value()},
                                                 {"now", db::timestamp_utc(std::chrono::system_clock::now())}}));
    if (with_role) expect_done(tenant.db->execute(kInsertUserRole, {{"user", id}, {"role", tenant.role_id}}));
    return id;
  }

  // ASSERT_* can stand only in functions that return void, and add_tenant and add_user return
  // values. A failure is recorded with the database's message and ends this function, not its
  // caller.
  static void expect_done(const cvl::Result<std::int64_t>& done) {
    ASSERT_TRUE(done.ok()) << done.error().message;
  }

  // An empty token stands for a call without sign-in. Logout passes nullptr as its body, which is
  // sent as the JSON text null.
  RawResponse post(const std::string& path, const http::Json& body, const std::string& token = {}) const {
    return testing::send(server_->port(), testing::json_call("POST", "/api/v1" + path, body.dump(), token));
  }
  RawResponse get(const std::string& path, const std::string& token) const {
    return testing::send(server_->port(), testing::json_call("GET", "/api/v1" + path, {}, token));
  }
  RawResponse login(std::string_view tenant, std::string_view username, std::string_view password,
                    std::string_view client_type = "WEB") const {
    return post("/auth/login",
                {{"tenantCode", tenant}, {"username", username}, {"password", password}, {"clientType", client_type}});
  }
  // Signs in as acme's owner; the session response.
  http::Json signed_in(std::string_view client_type = "WEB") const {
    // EXPECT and not ASSERT, as the function returns a value; the body in the message shows why a
    // sign-in failed.
    const auto answer = login("acme", "owner", kPassword, client_type);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }
  // Reads acme's database directly, since a refused sign-in does not tell the status. A failed
  // read gives "?", which matches no status and so fails the comparison.
  std::string user_status(const std::string& id) const {
    auto row = acme_.db->query_one("SELECT status FROM users WHERE id = :id", {{"id", id}});
    return row ? row->text("status") : "?";
  }

  Tenant acme_;
  Tenant beta_;
  std::string owner_id_;
  std::string clerk_id_;
  std::atomic<long long> offset_{0};  // seconds added to the service's clock
  std::unique_ptr<TokenSigner> signer_;
  std::unique_ptr<db::SodiumSecretBox> secrets_;
  std::unique_ptr<AuthService> auth_;
  std::unique_ptr<http::Router> router_;
  std::unique_ptr<http::Dispatcher> dispatcher_;
  std::unique_ptr<http::HttpServer> server_;
};

TEST_P(AuthTest, LoginAnswersTheSessionAndItsTokensWork) {
  // The organisation code and the user name or e-mail, in any case and with stray blanks.
  const auto by_email = login(" ACME ", "owner@acme.EXAMPLE", kPassword, "DESKTOP");
  ASSERT_EQ(by_email.status, 200) << by_email.body;
  const auto session = signed_in();
  const http::Json expected_user = {{"id", owner_id_},
                                    {"fullName", "Asha Owner"},
                                    {"roles", {"BRANCH_MANAGER"}},
                                    {"permissions", {"BRANCH_VIEW", "SALES_CREATE", "USER_VIEW"}},
                                    {"owner", true},
                                    {"defaultWarehouseId", acme_.warehouse_id}};
  EXPECT_EQ(session["user"], expected_user);
  EXPECT_EQ(by_email.json()["user"], expected_user);
  EXPECT_EQ(session["tenant"], http::Json({{"code", "acme"}, {"name", "Acme Pharma"}}));
  // Two sign-ins of one user give two tokens, and two session rows further down.
  EXPECT_NE(session["accessToken"], by_email.json()["accessToken"]);

  const std::string token = session["accessToken"];
  const auto me = get("/auth/me", token);
  ASSERT_EQ(me.status, 200) << me.body;
  EXPECT_EQ(me.json(), expected_user);
  const auto probe = get("/probe", token);
  ASSERT_EQ(probe.status, 200) << probe.body;
  EXPECT_EQ(probe.json(), http::Json({{"user", owner_id_}, {"tenant", "acme"}}));

  // Only the refresh tokens' hashes are kept; each session records its kind of client.
  auto rows = acme_.db->query("SELECT refresh_token_hash, client_type FROM sessions ORDER BY client_type");
  ASSERT_TRUE(rows.ok()) << rows.error().message;
  ASSERT_EQ(rows->size(), 2u);
  // Sorting by client type fixes the places, "DESKTOP" before "WEB", although the desktop session
  // also came first in time.
  EXPECT_EQ((*rows)[0].text("client_type"), "DESKTOP");
  EXPECT_EQ((*rows)[1].text("client_type"), "WEB");
  for (const auto& row : *rows) {
    for (const auto& answer : {session, by_email.json()}) {
      const std::string refresh = answer["refreshToken"];
      // Tokens have the form "acme.<secret>". The part after the first dot is looked for in both
      // rows, whichever session it belongs to. A token without a dot would be searched whole, as
      // npos + 1 wraps to 0.
      EXPECT_EQ(row.text("refresh_token_hash").find(refresh.substr(refresh.find('.') + 1)), std::string::npos);
    }
  }
}

// Status and detail must be the same for each cause of refusal, or a caller could learn which
// organisations, users or states exist. The test runs with the default limits: the ten cases come
// from one address and have to fit into them, as a 429 would fail the test. Keep that in mind when
// adding cases.
TEST_P(AuthTest, EveryRefusedSignInSaysTheSameAndRequiredFieldsAreNamed) {
  add_user(acme_, "idle", "idle@acme.example", "Idle User", false, true);
  ASSERT_TRUE(acme_.db->execute("UPDATE users SET status = 'INACTIVE' WHERE username = 'idle'").ok());
  const std::string long_password(2000, 'x');
  struct Case {
    std::string_view tenant, username, password;
  };
  const Case cases[] = {
      {"acme", "owner", "Secret-Pass-2"},           // wrong password
      {"acme", "nobody", kPassword},                // unknown user
      {"acme", "idle", kPassword},                  // deactivated
      {"beta", "owner", kPassword},                 // beta's owner has another password
      {"acme", "clerk@beta.example", kPassword},    // another tenant's e-mail
      {"nowhere", "owner", kPassword},              // unknown organisation
      {"../acme", "owner", kPassword},              // not an organisation code at all
      {"acme", "' OR '1'='1", "' OR '1'='1"},
      {"acme", "%", kPassword},                     // no pattern matching on names
      {"acme", "owner", long_password},
  };
  for (const auto& [tenant, username, password] : cases) {
    const auto answer = login(tenant, username, password);
    EXPECT_EQ(answer.status, 401) << tenant << " / " << username;
    EXPECT_EQ(answer.json().value("detail", ""), kBadCredentials) << tenant << " / " << username;
  }

  // Four faults in one request, and one answer names them all: an empty code, no user name, a
  // number as password, which counts as missing, and an unknown kind of client.
  const auto empty = post("/auth/login", {{"tenantCode", ""}, {"password", 5}, {"clientType", "PHONE"}});
  ASSERT_EQ(empty.status, 422) << empty.body;
  EXPECT_EQ(empty.json()["errors"], http::Json({{"tenantCode", "Required"},
                                                {"username", "Required"},
                                                {"password", "Required"},
                                                {"clientType", "Must be DESKTOP or WEB"}}));
  // The refusals above must not leave a session row behind.
  auto sessions = acme_.db->query_int64("SELECT COUNT(*) FROM sessions");
  ASSERT_TRUE(sessions.ok());
  EXPECT_EQ(*sessions, 0);
}

// Failed sign-ins make the account wait, and the wait is told by a Retry-After header on an
// ordinary 401. A burst of 0 switches a rate limit off, so none of the fifty quick attempts can
// end in a 429 and hide the throttle.
TEST_P(AuthTest, WrongPasswordsSlowTheAccountDownButNeverLockItForGood) {
  AuthSettings settings;
  settings.limits.sign_in_per_account.burst = 0;  // this test is about the throttle
  settings.limits.sign_in_per_address.burst = 0;
  start_auth(settings);
  int retried_later = 0;
  for (int attempt = 0; attempt < 50; ++attempt) {
    const auto refused = login("acme", "owner", "wrong-1");
    ASSERT_EQ(refused.status, 401);
    // While throttled the refusal reads as any other: nothing tells a guesser the account exists.
    EXPECT_EQ(refused.json().value("detail", ""), kBadCredentials);
    if (refused.has_header("Retry-After")) ++retried_later;
  }
  // 45 of 50 leaves room for at most five failures without a wait.
  EXPECT_GE(retried_later, 45) << "after a few free failures every attempt must wait";
  EXPECT_EQ(user_status(owner_id_), "ACTIVE") << "never LOCKED";
  const auto waiting = login("acme", "owner", kPassword);
  EXPECT_EQ(waiting.status, 401) << "the right password waits its turn too";
  EXPECT_EQ(waiting.json().value("detail", ""), kBadCredentials);
  // stoi throws if the header is missing, which fails the test as well.
  const int retry_after = std::stoi(waiting.header("Retry-After"));
  EXPECT_GT(retry_after, 0);
  EXPECT_LE(retry_after, 15 * 60) << "the longest wait is 15 minutes";

  EXPECT_EQ(login("acme", "clerk", kPassword).status, 200) << "other users are unaffected";
  // 901 seconds on, one more than the longest wait of 900, so whatever wait was set has run out.
  offset_ = 15 * 60 + 1;
  ASSERT_EQ(login("acme", "owner", kPassword).status, 200) << "after the window the right password signs in";
  EXPECT_EQ(login("acme", "owner", "wrong-1").status, 401);
  // The second failure after the success still carries no wait. Had the old failures stayed in the
  // count, it would.
  EXPECT_FALSE(login("acme", "owner", "wrong-1").has_header("Retry-After")) << "a success forgave the failures";
}

TEST_P(AuthTest, AnUnknownUserIsThrottledJustLikeAKnownOne) {
  AuthSettings settings;
  settings.limits.sign_in_per_account.burst = 0;
  settings.limits.sign_in_per_address.burst = 0;
  start_auth(settings);
  std::vector<bool> known;
  std::vector<bool> unknown;
  // The two names take turns, so each pair of answers is made at the same count of failures. Two
  // lists without a single wait would be equal too; eight attempts get past that, as the test
  // above allows at most five free ones under these settings.
  for (int attempt = 0; attempt < 8; ++attempt) {
    known.push_back(login("acme", "owner", "wrong-1").has_header("Retry-After"));
    unknown.push_back(login("acme", "nobody", "wrong-1").has_header("Retry-After"));
  }
  EXPECT_EQ(known, unknown);
}

// Two ways out for a user who is both throttled and LOCKED: a mailed reset code and unlock_user.
// The clock stays put throughout, so a 200 means that the failures were forgiven and not that the
// wait ran out.
TEST_P(AuthTest, AResetOrAnUnlockLetsAThrottledOrLockedUserInAtOnce) {
  AuthSettings settings;
  settings.limits.sign_in_per_account.burst = 0;
  settings.limits.sign_in_per_address.burst = 0;
  start_auth(settings);
  for (int attempt = 0; attempt < 20; ++attempt) login("acme", "owner", "wrong-1");
  // A lock set before throttling replaced locking, too.
  ASSERT_TRUE(acme_.db->execute("UPDATE users SET status = 'LOCKED' WHERE id = :id", {{"id", owner_id_}}).ok());
  EXPECT_EQ(login("acme", "owner", kPassword).status, 401);

  ASSERT_EQ(post("/auth/forgot-password", {{"tenantCode", "acme"}, {"email", "owner@acme.example"}}).status, 204);
  // The request is answered before the mail is queued. Without this wait the outbox could still be
  // empty.
  auth_->finish_reset_mails();
  // Looked up by the address as stored with the user, not in the small letters of the request.
  const std::string code = last_reset_code(store(), *secrets_, "Owner@Acme.example");
  ASSERT_FALSE(code.empty()) << "a locked user may recover";
  ASSERT_EQ(post("/auth/reset-password", {{"token", code}, {"newPassword", kNewPassword}}).status, 204);
  EXPECT_EQ(user_status(owner_id_), "ACTIVE");
  EXPECT_EQ(login("acme", "owner", kNewPassword).status, 200) << "a reset signs in at once";

  // The operator's unlock works from outside the service, through the stored count.
  for (int attempt = 0; attempt < 20; ++attempt) login("acme", "clerk", "wrong-1");
  ASSERT_TRUE(acme_.db->execute("UPDATE users SET status = 'LOCKED' WHERE id = :id", {{"id", clerk_id_}}).ok());
  EXPECT_EQ(login("acme", "clerk", kPassword).status, 401);
  // Called on the database directly, past auth_, so the running service has to notice the change
  // by itself. "CLERK" finds the user "clerk", as names are matched in any case.
  ASSERT_TRUE(unlock_user(*acme_.db, "CLERK", db::timestamp_utc(std::chrono::system_clock::now())).ok());
  EXPECT_EQ(user_status(clerk_id_), "ACTIVE");
  EXPECT_EQ(login("acme", "clerk", kPassword).status, 200);
  EXPECT_TRUE(unlock_user(*acme_.db, "nobody", "2027-01-01T00:00:00Z").error().not_found());
}

// Small limits make the counts easy to follow: three sign-ins per account and five per address in
// 60 seconds, and two mails per recipient in 300. Passwords are right throughout, so a refusal
// comes from a limit and not from the throttle.
TEST_P(AuthTest, SignInAndRecoveryAreRateLimitedPerAddressAndAccount) {
  AuthSettings settings;
  settings.limits.sign_in_per_account = {3, std::chrono::seconds(60)};
  settings.limits.sign_in_per_address = {5, std::chrono::seconds(60)};
  settings.limits.recovery_per_recipient = {2, std::chrono::seconds(300)};
  start_auth(settings);
  for (int attempt = 0; attempt < 3; ++attempt) EXPECT_EQ(login("acme", "owner", kPassword).status, 200);
  const auto limited = login("acme", "owner", kPassword);
  ASSERT_EQ(limited.status, 429) << limited.body;
  EXPECT_EQ(limited.json()["code"], "TOO_MANY_REQUESTS");
  EXPECT_EQ(limited.json().size(), 4u) << "the error body of every refusal";
  EXPECT_GT(std::stoi(limited.header("Retry-After")), 0);
  EXPECT_EQ(login("acme", "clerk", kPassword).status, 200) << "another account, same address";
  // The fourth try for acme's owner was refused by the account limit, yet it counts for the
  // address: 4 for the owner and 1 for the clerk make five. Beta's owner has not signed in before,
  // so this 429 can come from the address limit alone.
  EXPECT_EQ(login("beta", "owner", kNewPassword).status, 429) << "the address has spent its five";
  offset_ = 61;
  EXPECT_EQ(login("acme", "owner", kPassword).status, 200) << "a minute later the bucket has refilled";

  // The clock now stays at 61 seconds, so the three requests fall into one window of 300.
  const http::Json ask = {{"tenantCode", "acme"}, {"email", "clerk@acme.example"}};
  EXPECT_EQ(post("/auth/forgot-password", ask).status, 204);
  EXPECT_EQ(post("/auth/forgot-password", ask).status, 204);
  const auto third = post("/auth/forgot-password", ask);
  EXPECT_EQ(third.status, 429) << "one recipient gets no flood of mails";
  EXPECT_TRUE(third.has_header("Retry-After"));
  auth_->finish_reset_mails();
  auto mails = store().control().query_int64("SELECT COUNT(*) FROM mail_outbox");
  ASSERT_TRUE(mails.ok());
  // Two accepted requests, two mails: the refused third one queued nothing.
  EXPECT_EQ(*mails, 2);
}

// Guessing the current password through a signed-in session must not get round the sign-in
// throttle, so both share one count. Here the wait shows as a 429, since the caller is known and
// there is no account to hide; free failures are a 422.
TEST_P(AuthTest, AWrongCurrentPasswordCountsLikeAFailedSignIn) {
  AuthSettings settings;
  settings.limits.change_password_per_account.burst = 0;
  settings.limits.change_password_per_address.burst = 0;
  start_auth(settings);
  const std::string token = signed_in()["accessToken"];
  int throttled = 0;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const auto refused = post("/auth/change-password", {{"currentPassword", "guess-1"}, {"newPassword", kNewPassword}}, token);
    if (refused.status == 429) {
      ++throttled;
      EXPECT_TRUE(refused.has_header("Retry-After"));
    } else {
      EXPECT_EQ(refused.status, 422);
    }
  }
  // Eight attempts less at most five free ones leave three.
  EXPECT_GE(throttled, 3);
  // The right password, and the first sign-in since the guesses: the wait can only stem from them.
  EXPECT_TRUE(login("acme", "owner", kPassword).has_header("Retry-After")) << "one count for both";
}

// A refresh token works once and is replaced by a new one. When a spent token comes back, two
// parties hold it and the service cannot tell which is the rightful one, so it ends the session:
// the current refresh token and both access tokens stop working, although none of them has
// expired.
TEST_P(AuthTest, RefreshRotatesAndAReusedTokenEndsTheSession) {
  const auto first = signed_in();
  const std::string spent = first["refreshToken"];
  const auto second = post("/auth/refresh", {{"refreshToken", spent}});
  ASSERT_EQ(second.status, 200) << second.body;
  const std::string current = second.json()["refreshToken"];
  const std::string access = second.json()["accessToken"];
  EXPECT_NE(current, spent);
  EXPECT_EQ(second.json()["user"]["id"], owner_id_);
  EXPECT_EQ(second.json()["tenant"]["code"], "acme");
  EXPECT_EQ(get("/auth/me", access).status, 200);

  const auto replayed = post("/auth/refresh", {{"refreshToken", spent}});
  EXPECT_EQ(replayed.status, 401);
  EXPECT_EQ(post("/auth/refresh", {{"refreshToken", current}}).status, 401) << "the session has ended";
  EXPECT_EQ(get("/auth/me", access).status, 401);
  EXPECT_EQ(get("/auth/me", first["accessToken"]).status, 401);

  // A session of another user is untouched; unknown and foreign tokens are refused.
  const auto clerk = login("acme", "clerk", kPassword);
  ASSERT_EQ(clerk.status, 200);
  std::string foreign = clerk.json()["refreshToken"];
  // The part before the dot names the tenant. Swapping "acme" for "beta" sends the clerk's secret
  // to a tenant that has no such session.
  foreign.replace(0, 4, "beta");
  for (const std::string& token : {foreign, std::string("acme.nothing"), std::string("../x"), std::string("x")}) {
    EXPECT_EQ(post("/auth/refresh", {{"refreshToken", token}}).status, 401) << token;
  }
  // The clerk's own token still works, so the foreign copy neither spent it nor ended the session.
  EXPECT_EQ(post("/auth/refresh", {{"refreshToken", clerk.json()["refreshToken"]}}).status, 200);
}

// One user with two sessions: leaving the web one takes its access and refresh tokens with it,
// while the desktop one goes on and can list what is left.
TEST_P(AuthTest, LogoutEndsOnlyTheCallersSession) {
  const auto web = signed_in("WEB");
  const auto desktop = signed_in("DESKTOP");
  EXPECT_EQ(post("/auth/logout", nullptr, web["accessToken"]).status, 204);
  EXPECT_EQ(get("/auth/me", web["accessToken"]).status, 401);
  EXPECT_EQ(post("/auth/refresh", {{"refreshToken", web["refreshToken"]}}).status, 401);

  const auto sessions = get("/auth/sessions", desktop["accessToken"]);
  ASSERT_EQ(sessions.status, 200) << sessions.body;
  // The ended session is no longer listed, so index 0 is the desktop one.
  ASSERT_EQ(sessions.json().size(), 1u) << sessions.body;
  const auto entry = sessions.json()[0];
  // The list has snake_case keys such as client_type, unlike the camelCase of the sign-in answer.
  EXPECT_EQ(entry["client_type"], "DESKTOP");
  EXPECT_EQ(entry["ip_address"], "127.0.0.1");
  EXPECT_TRUE(entry["last_used_at"].is_string());
  EXPECT_TRUE(entry.contains("id"));
}

// The session that changes the password stays, the user's others end. The six change requests run
// under the default limits and have to fit into them.
TEST_P(AuthTest, ChangingThePasswordEndsTheOtherSessions) {
  const auto kept = signed_in();
  const auto other = signed_in();
  const std::string token = kept["accessToken"];

  // A wrong current password is an error of that field, not a 401, which would read as a lost
  // session.
  const auto wrong = post("/auth/change-password", {{"currentPassword", "nope"}, {"newPassword", kNewPassword}}, token);
  ASSERT_EQ(wrong.status, 422) << wrong.body;
  EXPECT_TRUE(wrong.json()["errors"].contains("currentPassword"));
  // "short1" has a letter and a digit but is too short, "lettersonly" lacks a digit, "12345678"
  // lacks a letter. The current password is right in these calls, so the error has to be about the
  // new one.
  for (const char* weak : {"short1", "lettersonly", "12345678", ""}) {
    const auto refused = post("/auth/change-password", {{"currentPassword", kPassword}, {"newPassword", weak}}, token);
    EXPECT_EQ(refused.status, 422) << weak;
    EXPECT_TRUE(refused.json()["errors"].contains("newPassword")) << weak;
  }
  // Checked before the real change, so that the 401 below can be put down to it.
  EXPECT_EQ(get("/auth/me", other["accessToken"]).status, 200) << "refusals end nothing";

  ASSERT_EQ(post("/auth/change-password", {{"currentPassword", kPassword}, {"newPassword", kNewPassword}}, token).status,
            204);
  EXPECT_EQ(get("/auth/me", token).status, 200);
  EXPECT_EQ(get("/auth/me", other["accessToken"]).status, 401);
  EXPECT_EQ(post("/auth/refresh", {{"refreshToken", other["refreshToken"]}}).status, 401);
  EXPECT_EQ(login("acme", "owner", kPassword).status, 401);
  EXPECT_EQ(login("acme", "owner", kNewPassword).status, 200);
}

// Goes through what the verifier asks of a token, one condition at a time: a signature by this
// key, a session that exists, time left, the route's permission and an active user.
TEST_P(AuthTest, AccessTokensNeedAValidSignatureALiveSessionAndAnActiveUser) {
  const auto session = signed_in();
  const std::string token = session["accessToken"];
  // verify returns a variant, and std::get throws if it does not hold the claims. The real time
  // will do here, as offset_ is still 0.
  const auto claims = std::get<AccessClaims>(signer_->verify(token, unix_seconds(std::chrono::system_clock::now())));
  const TokenSigner other_key(TokenSigner::random_key());

  EXPECT_EQ(get("/auth/me", "").status, 401);
  EXPECT_EQ(get("/probe", "not-a-token").status, 401);
  // The same claims under another key, so nothing but the signature differs.
  EXPECT_EQ(get("/probe", other_key.sign(claims)).status, 401);
  std::string tampered = token;
  // Picks 'y' when the character is already 'x'; otherwise the token could stay as it was and be
  // accepted.
  tampered[5] = tampered[5] == 'x' ? 'y' : 'x';
  EXPECT_EQ(get("/probe", tampered).status, 401);
  AccessClaims unknown_session = claims;
  // Signed with the right key, so a signature alone is not enough: the session must be found in
  // the database.
  unknown_session.session_id = db::new_id();
  EXPECT_EQ(get("/probe", signer_->sign(unknown_session)).status, 401);

  // Without the permission: signed in, yet forbidden.
  const auto clerk = login("acme", "clerk", kPassword);
  ASSERT_EQ(clerk.status, 200);
  EXPECT_EQ(clerk.json()["user"]["permissions"], http::Json::array());
  EXPECT_EQ(get("/probe", clerk.json()["accessToken"]).status, 403);

  // Five seconds before the end leave room for the time the test itself has used. At the full
  // lifetime the token is over, whatever that time was.
  offset_ = kAccessTokenLifetime.count() - 5;
  EXPECT_EQ(get("/probe", token).status, 200);
  offset_ = kAccessTokenLifetime.count();
  EXPECT_EQ(get("/probe", token).status, 401) << "expired";
  const auto refreshed = post("/auth/refresh", {{"refreshToken", session["refreshToken"]}});
  ASSERT_EQ(refreshed.status, 200) << "the refresh token outlives the access token";
  const std::string fresh = refreshed.json()["accessToken"];
  // The new token counts from the shifted clock, so it is valid while the old one is not.
  EXPECT_EQ(get("/probe", fresh).status, 200);

  // Permissions are read on every request, and a deactivated user is out at once.
  ASSERT_TRUE(acme_.db->execute("DELETE FROM role_permissions WHERE permission_code = 'USER_VIEW'").ok());
  EXPECT_EQ(get("/probe", fresh).status, 403);
  ASSERT_TRUE(acme_.db->execute("UPDATE users SET status = 'INACTIVE' WHERE id = :id", {{"id", owner_id_}}).ok());
  // 401 and no longer 403: the user counts as not signed in, although the session was not ended.
  EXPECT_EQ(get("/auth/me", fresh).status, 401);
}

// The tenant in the claims selects the database that user and session are looked up in. A token
// moved to another tenant must find nothing there, and a code that is no valid tenant code must be
// refused in the same way.
TEST_P(AuthTest, ATokenOfOneTenantNeverReachesAnother) {
  const auto session = signed_in();
  const auto claims = std::get<AccessClaims>(
      signer_->verify(session["accessToken"].get<std::string>(), unix_seconds(std::chrono::system_clock::now())));
  // Even correctly signed, acme's user and session mean nothing in beta.
  AccessClaims moved = claims;
  moved.tenant_code = "beta";
  EXPECT_EQ(get("/auth/me", signer_->sign(moved)).status, 401);
  moved.tenant_code = "../beta";
  EXPECT_EQ(get("/auth/me", signer_->sign(moved)).status, 401);

  const auto beta = login("beta", "owner", kNewPassword);
  ASSERT_EQ(beta.status, 200) << beta.body;
  EXPECT_EQ(beta.json()["tenant"], http::Json({{"code", "beta"}, {"name", "Beta Medicos"}}));
  const auto me = get("/auth/me", beta.json()["accessToken"]);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.json()["fullName"], "Bela Owner");
  const auto probe = get("/probe", beta.json()["accessToken"]);
  EXPECT_EQ(probe.json()["tenant"], "beta");
  // Both tenants have a live session of a user named owner by now, so a listing across tenants
  // would show two.
  const auto sessions = get("/auth/sessions", session["accessToken"]);
  ASSERT_EQ(sessions.status, 200);
  EXPECT_EQ(sessions.json().size(), 1u) << "beta's session is not acme's";
}

// Each name is stored as user name, full name and part of the e-mail, then used to sign in.
// Quotes, path parts, markup and letters outside ASCII must come back byte for byte, with nothing
// escaped or cut.
TEST_P(AuthTest, HostileNamesAreStoredAndReturnedLiterally) {
  const std::string_view names[] = {"o'brien\"; DROP TABLE users;--", "../../etc/passwd", "<script>x</script>",
                                    "कुमार"};
  for (const auto name : names) {
    add_user(acme_, name, std::string(name) + "@acme.example", name, false, true);
    const auto answer = login("acme", name, kPassword);
    ASSERT_EQ(answer.status, 200) << name << ": " << answer.body;
    EXPECT_EQ(answer.json()["user"]["fullName"], name);
    const auto me = get("/auth/me", answer.json()["accessToken"]);
    EXPECT_EQ(me.json()["fullName"], name);
  }
  auto users = acme_.db->query_int64("SELECT COUNT(*) FROM users");
  ASSERT_TRUE(users.ok());
  // Owner and clerk from SetUp plus the four names make 6. The count also shows that the users
  // table is still there.
  EXPECT_EQ(*users, 2 + std::size(names));
}

// The reset code in the last mail queued for `recipient`, or empty. The body is stored sealed.
std::string last_reset_code(db::TenantStore& store, const db::SecretBox& box, std::string_view recipient,
                            std::size_t* mails) {
  // Mails of all tenants wait in the control database. The last row is the newest; the id settles
  // the order when two have the same time.
  auto rows = store.control().query(
      "SELECT body, body_sealed FROM mail_outbox WHERE recipient = :recipient ORDER BY created_at, id",
      {{"recipient", recipient}});
  if (!rows || rows->empty()) return {};
  // Written only when a mail was found, so callers set their count to 0 first.
  if (mails != nullptr) *mails = rows->size();
  const std::string& stored = rows->back().text("body");
  EXPECT_EQ(rows->back().int64("body_sealed"), 1);
  EXPECT_EQ(stored.find("acme."), std::string::npos) << "no code in the stored body";
  // Opens only with the key the service sealed it with, so box must be the fixture's secrets_. A
  // failure gives an empty code, which callers assert against.
  auto opened = box.open(stored);
  if (!opened) return {};
  const std::string body = *opened;
  auto start = body.find("\nacme.");  // the code stands on a line of its own
  if (start == std::string::npos) return {};
  // Steps over the line break: in "\nacme.abc\n" the code starts at 1 and the next break is at 9,
  // so substr takes 8 characters, "acme.abc". Without a closing break the count is huge and substr
  // stops at the end of the body.
  ++start;
  return body.substr(start, body.find('\n', start) - start);
}

// Follows a code from request to use: mailed in sealed form, kept in the tenant's database as a
// hash, refused with a weak password, then accepted once. The accepted reset ends the session
// opened at the start and replaces the password.
TEST_P(AuthTest, AResetCodeSetsANewPasswordOnceAndEndsEverySession) {
  const auto before = signed_in();
  ASSERT_EQ(post("/auth/forgot-password", {{"tenantCode", "Acme"}, {"email", "OWNER@acme.example"}}).status, 204);
  auth_->finish_reset_mails();
  const std::string code = last_reset_code(store(), *secrets_, "Owner@Acme.example");
  ASSERT_FALSE(code.empty());
  // The hash covers the whole code with its "acme." prefix, as it stands in the mail.
  auto stored = acme_.db->query_int64("SELECT COUNT(*) FROM password_reset_codes WHERE code_hash = :hash",
                                      {{"hash", token_hash(code)}});
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(*stored, 1) << "kept as its hash only";

  const auto weak = post("/auth/reset-password", {{"token", code}, {"newPassword", "short"}});
  ASSERT_EQ(weak.status, 422);
  EXPECT_TRUE(weak.json()["errors"].contains("newPassword"));
  ASSERT_EQ(post("/auth/reset-password", {{"token", code}, {"newPassword", kNewPassword}}).status, 204)
      << "a refused attempt does not spend the code";
  EXPECT_EQ(get("/auth/me", before["accessToken"]).status, 401);
  EXPECT_EQ(post("/auth/refresh", {{"refreshToken", before["refreshToken"]}}).status, 401);
  EXPECT_EQ(login("acme", "owner", kPassword).status, 401);
  EXPECT_EQ(login("acme", "owner", kNewPassword).status, 200);

  // A password that meets the rules, so the refusal has to come from the spent code.
  const auto again = post("/auth/reset-password", {{"token", code}, {"newPassword", "Third-Pass-3"}});
  EXPECT_EQ(again.status, 422);
  EXPECT_EQ(again.json().value("detail", ""), kBadResetCode);
}

// A new request makes the older code useless at once, even while it is young. The second code is
// then tried too late, through other tenants and at last properly, which shows that refused
// attempts leave it intact.
TEST_P(AuthTest, ResetCodesExpireAndOnlyTheNewestWorks) {
  ASSERT_EQ(post("/auth/forgot-password", {{"tenantCode", "acme"}, {"email", "clerk@acme.example"}}).status, 204);
  auth_->finish_reset_mails();
  const std::string first = last_reset_code(store(), *secrets_, "clerk@acme.example");
  ASSERT_EQ(post("/auth/forgot-password", {{"tenantCode", "acme"}, {"email", "clerk@acme.example"}}).status, 204);
  auth_->finish_reset_mails();
  std::size_t mails = 0;
  const std::string second = last_reset_code(store(), *secrets_, "clerk@acme.example", &mails);
  EXPECT_EQ(mails, 2u);
  ASSERT_NE(first, second);
  EXPECT_EQ(post("/auth/reset-password", {{"token", first}, {"newPassword", kNewPassword}}).status, 422);

  offset_ = 31 * 60;
  EXPECT_EQ(post("/auth/reset-password", {{"token", second}, {"newPassword", kNewPassword}}).status, 422);
  // Age is judged when the code is used, so turning the clock back makes the same code valid again
  // for the last step.
  offset_ = 0;
  std::string foreign = second;
  foreign.replace(0, 4, "beta");
  for (const std::string& token : {foreign, std::string("acme.nothing"), std::string("../etc")}) {
    EXPECT_EQ(post("/auth/reset-password", {{"token", token}, {"newPassword", kNewPassword}}).status, 422) << token;
  }
  EXPECT_EQ(post("/auth/reset-password", {{"token", second}, {"newPassword", kNewPassword}}).status, 204);
}

// Unknown and inactive users, other tenants and malformed codes get the same 204 as a real
// request, and what tells them apart is the empty outbox. The limit per address is off because the
// requests share one address.
TEST_P(AuthTest, ForgotPasswordAnswersAlikeAndMailsOnlyActiveUsersOfThatTenant) {
  AuthSettings settings;
  settings.limits.recovery_per_address.burst = 0;
  start_auth(settings);
  add_user(acme_, "idle", "idle@acme.example", "Idle User", false, true);
  ASSERT_TRUE(acme_.db->execute("UPDATE users SET status = 'INACTIVE' WHERE username = 'idle'").ok());
  const std::pair<std::string_view, std::string_view> requests[] = {
      {"acme", "nobody@acme.example"}, {"acme", "idle@acme.example"},  {"beta", "clerk@acme.example"},
      {"nowhere", "owner@acme.example"}, {"../acme", "owner@acme.example"}, {"acme", "' OR '1'='1"},
      {"acme", "%"},
  };
  for (const auto& [tenant, email] : requests) {
    const auto answer = post("/auth/forgot-password", {{"tenantCode", tenant}, {"email", email}});
    EXPECT_EQ(answer.status, 204) << tenant << " / " << email;
  }
  // Without waiting, a count of 0 might just mean that the mail work had not begun.
  auth_->finish_reset_mails();
  auto queued = store().control().query_int64("SELECT COUNT(*) FROM mail_outbox");
  ASSERT_TRUE(queued.ok());
  EXPECT_EQ(*queued, 0);
  // Missing fields may be named: that answer depends on the request alone and tells nothing about
  // users.
  const auto empty = post("/auth/forgot-password", http::Json::object());
  ASSERT_EQ(empty.status, 422);
  EXPECT_EQ(empty.json()["errors"], http::Json({{"tenantCode", "Required"}, {"email", "Required"}}));
}

TEST_P(AuthTest, ForgotPasswordAnswersBeforeLookingAnyoneUp) {
  std::promise<void> release;
  // A shared_future because the lambda must be copyable: settings are passed to start_auth by
  // value, and a plain future can only be moved. Waiting on it more than once is fine too.
  std::shared_future<void> released = release.get_future().share();
  AuthSettings settings;
  settings.before_reset_mail = [released] { released.wait(); };
  start_auth(settings);
  // The mail thread is held: a known address is answered all the same, and nothing is queued yet,
  // so the answer cannot take longer for a known address than for an unknown one.
  const auto answer = post("/auth/forgot-password", {{"tenantCode", "acme"}, {"email", "owner@acme.example"}});
  EXPECT_EQ(answer.status, 204);
  auto queued = store().control().query_int64("SELECT COUNT(*) FROM mail_outbox");
  ASSERT_TRUE(queued.ok());
  EXPECT_EQ(*queued, 0);
  // Must come before finish_reset_mails, which would otherwise wait for a thread that waits for
  // this promise.
  release.set_value();
  auth_->finish_reset_mails();
  queued = store().control().query_int64("SELECT COUNT(*) FROM mail_outbox");
  ASSERT_TRUE(queued.ok());
  EXPECT_EQ(*queued, 1);
}

// GoogleTest runs the TEST_P cases above only through an instantiation such as this one. It has to
// stay in the same namespace as the fixture.
CVL_BOTH_BACKENDS(AuthTest);

}  // namespace
}  // namespace cvl::service::auth
