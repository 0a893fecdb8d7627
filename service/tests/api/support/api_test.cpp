/*
 * Builds a whole service for each test and talks to it over HTTP, so that requests pass through
 * real sign-in, routing and storage. SetUp() creates two tenants, then the sign-in service, then
 * the server, and last fetches the owners' tokens, which needs the server running. Each layer is
 * handed the one below it, so teardown and restart release them from the server downwards. The
 * helpers that add tenants and users write to the databases directly, while sign_in() goes through
 * call() like a test's own requests.
 */
#include "support/api_test.hpp"

#include "auth/password.hpp"
#include "db/ids.hpp"
#include "tenancy/initial_data.hpp"

namespace cvl::service::api::testing {

namespace {

// Runs on the control database; the two statements below run on a tenant's own database.
constexpr db::Sql kInsertTenant =
    "INSERT INTO tenants (id, code, name, status, storage_backend, created_at, updated_at) "
    "VALUES (:id, :code, :name, 'ACTIVE', 'test', :now, :now)";
constexpr db::Sql kInsertUser =
    "INSERT INTO users (id, username, email, full_name, password_hash, status, is_owner, created_at, updated_at) "
    "VALUES (:id, :username, :email, :full_name, :hash, 'ACTIVE', 0, :now, :now)";
// The SELECT turns a role code into its id. A code that is not in the roles table selects no row,
// so nothing is inserted and no error is raised.
constexpr db::Sql kGrantRole =
    "INSERT INTO user_roles (user_id, role_id) SELECT :user, id FROM roles WHERE code = :role";

std::string now_text() { return db::timestamp_utc(std::chrono::system_clock::now()); }

}  // namespace

// Owners and staff share this hash, so the deliberately slow hashing is paid for once and not per
// user.
const std::string& password_hash() {
  static const std::string hash = *auth::hash_password(kPassword);
  return hash;
}

void ApiTest::SetUp() {
  BackendTest::SetUp();
  if (IsSkipped()) return;
  acme_ = add_tenant("acme", "Acme Pharma", "27", "Maharashtra");
  beta_ = add_tenant("beta", "Beta Medicos", "29", "Karnataka");

  // New keys for each test, so a token from one test is not valid in the next.
  signer_ = std::make_unique<auth::TokenSigner>(auth::TokenSigner::random_key());
  secrets_ = std::move(db::SodiumSecretBox::from_key(db::SodiumSecretBox::generate_key())).value();
  // These tests sign in as often as they like; the limits have tests of their own.
  auth::AuthSettings settings;
  for (http::RateLimit* limit : {&settings.limits.sign_in_per_address, &settings.limits.sign_in_per_account,
                                 &settings.limits.change_password_per_account,
                                 &settings.limits.change_password_per_address}) {
    // A burst of 0 switches a limit off. This has to happen before the settings are passed to
    // AuthService below.
    limit->burst = 0;
  }
  auth_ = std::make_unique<auth::AuthService>(store(), *signer_, *secrets_, settings);
  start_service();

  acme_token_ = sign_in("acme", "owner");
  beta_token_ = sign_in("beta", "owner");
}

// The order matters: the router needs the verifier and the key store, the dispatcher needs the
// router, and all routes are registered before the server accepts its first request.
void ApiTest::start_service() {
  idempotency_ = std::make_unique<http::MemoryIdempotencyStore>();
  router_ = std::make_unique<http::Router>(http::RouterOptions{.verifier = auth_.get(), .idempotency = idempotency_.get()});
  auth_->add_routes(*router_);
  add_routes(*router_);
  dispatcher_ = std::make_unique<http::Dispatcher>(*router_, std::nullopt, http::CorsPolicy({}),
                                                   [](std::string_view) {});
  // Port 0 lets the system pick a free port, so test programs can run side by side; call() asks
  // the server which one it got.
  auto started = http::HttpServer::start({.host = "127.0.0.1", .port = 0, .worker_threads = 4}, *dispatcher_);
  ASSERT_TRUE(started.ok()) << started.error().message;
  server_ = std::move(started).value();
}

// The sign-in service, its keys and the databases stay, so tokens issued before the restart remain
// usable. The key store is replaced by start_service(), after the router that pointed to it is
// gone.
void ApiTest::restart_service() {
  server_->stop();
  server_.reset();
  dispatcher_.reset();
  router_.reset();
  start_service();
}

void ApiTest::TearDown() {
  // Null when SetUp() was skipped; the resets below do nothing on empty pointers.
  if (server_) server_->stop();
  server_.reset();
  dispatcher_.reset();
  router_.reset();
  auth_.reset();
  acme_.reset();
  beta_.reset();
  BackendTest::TearDown();
}

std::shared_ptr<db::Db> ApiTest::add_tenant(std::string_view code, std::string_view name,
                                            std::string_view state_code, std::string_view state) {
  auto db = provisioned(code);
  EXPECT_TRUE(store().control().execute(kInsertTenant, {{"id", db::new_id()}, {"code", code}, {"name", name},
                                                        {"now", now_text()}}).ok());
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
  // The fixed day keeps the seeded dates the same on each run.
  const auto done = tenancy::initialize_tenant(*db, t, kToday);
  EXPECT_TRUE(done.ok()) << done.error().message;
  return db;
}

std::string ApiTest::add_user(db::Db& tenant, std::string_view username, std::string_view role_codes,
                              std::string_view full_name) {
  const std::string id = db::new_id();
  const auto inserted = tenant.execute(kInsertUser, {{"id", id},
                                                     {"username", username},
                                                     {"email", std::string(username) + "@staff.example"},
                                                     {"full_name", full_name},
                                                     {"hash", password_hash()},
                                                     {"now", now_text()}});
  EXPECT_TRUE(inserted.ok()) << inserted.error().message;
  std::string_view rest = role_codes;
  while (!rest.empty()) {
    // For "ACCOUNTANT,BILLING_CLERK" the comma is at 10: the first pass grants ACCOUNTANT and
    // keeps BILLING_CLERK. The second finds no comma, takes the whole rest and empties it, which
    // ends the loop.
    const auto comma = rest.find(',');
    const std::string role(rest.substr(0, comma));
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    const auto granted = tenant.execute(kGrantRole, {{"user", id}, {"role", role}});
    EXPECT_TRUE(granted.ok()) << granted.error().message;
  }
  return id;
}

std::string ApiTest::sign_in(std::string_view tenant, std::string_view username, std::string_view password) {
  const auto answer = call("POST", "/auth/login",
                           Json{{"tenantCode", tenant}, {"username", username}, {"password", password},
                                {"clientType", "WEB"}});
  EXPECT_EQ(answer.status, 200) << answer.body;
  // An answer without a token gives an empty string, so later calls with it go out as if not
  // signed in.
  return answer.json().value("accessToken", "");
}

// Paths are given without the /api/v1 prefix. A null body is sent as no content at all, not as the
// JSON text null.
RawResponse ApiTest::call(const std::string& method, const std::string& path, const Json& body,
                          const std::string& token, const std::string& key) const {
  return cvl::service::testing::send(
      server_->port(), cvl::service::testing::json_call(method, "/api/v1" + path,
                                                        body.is_null() ? std::string() : body.dump(), token, key));
}

Json ApiTest::find(const Json& page_or_list, std::string_view field, std::string_view value) {
  const Json& items = page_or_list.is_object() ? page_or_list["items"] : page_or_list;
  if (!items.is_array()) return nullptr;
  for (const Json& item : items) {
    // The field is checked first because reading a missing key from a const Json object is
    // undefined.
    if (item.contains(field) && item[std::string(field)] == value) return item;
  }
  return nullptr;
}

}  // namespace cvl::service::api::testing
