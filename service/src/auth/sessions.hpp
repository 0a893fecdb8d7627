// Sign-in and sessions: the /auth routes and the token verifier the router asks on every request.
//
//   POST /auth/login            {tenantCode, username (or e-mail), password, clientType}
//   POST /auth/refresh          {refreshToken}: a new pair; the old refresh token is spent
//   POST /auth/logout           ends the caller's session
//   GET  /auth/me               the session user
//   GET  /auth/sessions         the caller's open sessions
//   POST /auth/change-password  {currentPassword, newPassword}: ends the caller's other sessions
//   POST /auth/forgot-password  {tenantCode, email}: a reset code by mail to an active user;
//                               the same empty answer whether or not anyone matched
//   POST /auth/reset-password   {token, newPassword}: a code works once, for 30 minutes, and
//                               ends all the user's sessions
//
// Login and refresh answer the session response {accessToken, refreshToken, user, tenant}.
// A refresh token presented a second time ends its session: whoever holds the current one
// (the thief or the owner) has to sign in again.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "auth/tokens.hpp"
#include "db/tenant_store.hpp"
#include "http/principal.hpp"
#include "http/router.hpp"

namespace cvl::service::auth {

struct AuthSettings {
  std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
  std::chrono::seconds refresh_lifetime{std::chrono::hours(24 * 30)};
  int max_failed_logins = 10;  // the user is LOCKED at this many consecutive failures
  std::chrono::seconds reset_code_lifetime{std::chrono::minutes(30)};
  // How long a tenant found ACTIVE is taken as such without asking the control database again.
  std::chrono::seconds tenant_status_ttl{5};
};

// The message for an unknown organisation, an unknown user, a wrong password and an inactive user.
inline constexpr std::string_view kBadCredentials = "Invalid organisation code, user name or password.";
inline constexpr std::string_view kBadResetCode = "This reset code is not valid or has expired.";
inline constexpr std::string_view kLocked =
    "This account is locked after too many failed sign-ins. Ask your administrator to unlock it.";

// The password rule of every form that sets a password: 8 to 128 characters with at least one
// letter (A-Z or a-z) and one digit.
inline constexpr std::string_view kPasswordRule = "Use 8+ characters with at least one letter and one digit";
bool acceptable_password(std::string_view password);

// Ends every open session of a user (their access tokens stop working at once). Runs in the
// caller's transaction, so it commits or rolls back with the change that called for it.
cvl::Result<std::int64_t> end_all_sessions(db::Executor& db, std::string_view user_id, std::string_view reason,
                                           std::string_view now);

class AuthService final : public http::TokenVerifier {
 public:
  AuthService(db::TenantStore& store, const TokenSigner& signer, AuthSettings settings = {});

  // Signature and expiry, then the session (not ended) and the user (ACTIVE), whose current
  // permissions the principal carries.
  http::Result<http::Principal> verify(std::string_view access_token) const override;

  void add_routes(http::Router& router);

 private:
  http::Result<http::Response> login(const http::Request& request) const;
  http::Result<http::Response> refresh(const http::Request& request) const;
  http::Result<http::Response> logout(const http::Request& request) const;
  http::Result<http::Response> me(const http::Request& request) const;
  http::Result<http::Response> sessions(const http::Request& request) const;
  http::Result<http::Response> change_password(const http::Request& request) const;
  http::Result<http::Response> forgot_password(const http::Request& request) const;
  http::Result<http::Response> reset_password(const http::Request& request) const;

  // The verified claims of the request's bearer token (the router has checked it already).
  http::Result<AccessClaims> caller(const http::Request& request) const;
  http::Result<std::shared_ptr<db::Db>> tenant_db(std::string_view tenant_code) const;
  http::Result<http::Json> session_response(db::Db& db, const std::string& tenant_code,
                                            const std::string& user_id, const std::string& session_id,
                                            const std::string& refresh_token) const;
  std::chrono::system_clock::time_point now() const { return settings_.clock(); }

  db::TenantStore& store_;
  const TokenSigner& signer_;
  AuthSettings settings_;
  std::string dummy_hash_;  // checked for unknown users, so they take as long as known ones

  // Every request verifies its token, and a tenant's status changes only by an operator's hand:
  // tenants found ACTIVE are remembered for tenant_status_ttl. Nothing else is cached, so an
  // ended session or a changed role takes effect on the next request.
  mutable std::mutex active_tenants_mutex_;
  mutable std::map<std::string, std::chrono::system_clock::time_point, std::less<>> active_tenants_;
};

}  // namespace cvl::service::auth
