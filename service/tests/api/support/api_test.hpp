// A real service over loopback for API tests: the router, token verifier and idempotency store
// of `serve`, on SQLite files and on the PostgreSQL test server. Two workspaces, acme
// (Maharashtra) and beta (Karnataka), are set up by INITIALIZE with an owner each ("owner",
// password kPassword); subclasses add their routes in add_routes() and further users with
// add_user().
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "auth/sessions.hpp"
#include "auth/tokens.hpp"
#include "http/dispatcher.hpp"
#include "http/idempotency.hpp"
#include "http/router.hpp"
#include "http/server.hpp"
#include "support/raw_client.hpp"
#include "support/test_storage.hpp"

namespace cvl::service::api::testing {

using cvl::service::testing::RawResponse;
using http::Json;

inline constexpr std::string_view kPassword = "Secret-Pass-1";
inline constexpr std::chrono::year_month_day kToday{std::chrono::year{2027}, std::chrono::month{1},
                                                    std::chrono::day{15}};

// The argon2id hash of kPassword, computed once per test program.
const std::string& password_hash();

class ApiTest : public db::testing::BackendTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The routes under test; the sign-in routes are always there.
  virtual void add_routes(http::Router& router) = 0;

  std::shared_ptr<db::Db> add_tenant(std::string_view code, std::string_view name, std::string_view state_code,
                                     std::string_view state);
  // An ACTIVE user with password kPassword holding the system roles named by `role_codes`
  // (comma-separated, may be empty); answers the user's id.
  std::string add_user(db::Db& tenant, std::string_view username, std::string_view role_codes,
                       std::string_view full_name = "Staff Member");

  std::string sign_in(std::string_view tenant, std::string_view username,
                      std::string_view password = kPassword);

  RawResponse call(const std::string& method, const std::string& path, const Json& body = nullptr,
                   const std::string& token = {}, const std::string& key = {}) const;
  RawResponse get(const std::string& path, const std::string& token) const { return call("GET", path, nullptr, token); }

  // The one record with `value` in `field` among a page's items (or a plain list), else null.
  static Json find(const Json& page_or_list, std::string_view field, std::string_view value);
  static Json by_code(const Json& page, std::string_view code) { return find(page, "code", code); }

  std::shared_ptr<db::Db> acme_;
  std::shared_ptr<db::Db> beta_;
  std::string acme_token_;  // acme's owner
  std::string beta_token_;  // beta's owner
  std::unique_ptr<auth::TokenSigner> signer_;
  std::unique_ptr<db::SodiumSecretBox> secrets_;
  std::unique_ptr<auth::AuthService> auth_;
  // A restart that lost every answer the generic key store held, as a crash after a create's
  // commit loses the answer it had yet to store: only what the database holds survives.
  void restart_service();
  void start_service();

  std::unique_ptr<http::MemoryIdempotencyStore> idempotency_;
  std::unique_ptr<http::Router> router_;
  std::unique_ptr<http::Dispatcher> dispatcher_;
  std::unique_ptr<http::HttpServer> server_;
};

}  // namespace cvl::service::api::testing
