// Sign-in and sessions: the /auth routes and the token verifier the router asks on every request.
//
//   POST /auth/login            {tenantCode, username (or e-mail), password, clientType}
//   POST /auth/refresh          {refreshToken}: a new pair; the old refresh token is spent
//   POST /auth/logout           ends the caller's session
//   GET  /auth/me               the session user
//   GET  /auth/sessions         the caller's open sessions
//   POST /auth/change-password  {currentPassword, newPassword}: ends the caller's other sessions
//   POST /auth/forgot-password  {tenantCode, email}: a reset code by mail to an active (or
//                               locked) user; the same empty answer, in the same time, whether
//                               or not anyone matched: the look-up and the mail happen after
//                               the answer, on a thread of their own
//   POST /auth/reset-password   {token, newPassword}: a code works once, for 30 minutes, ends all
//                               the user's sessions and lifts a lock or a sign-in throttle
//
// Login and refresh answer the session response {accessToken, refreshToken, user, tenant}.
// A refresh token presented a second time ends its session: whoever holds the current one
// (the thief or the owner) has to sign in again.
//
// Wrong passwords are slowed, never locked for good: per account and per address, after a few
// free failures each one makes the next attempt wait, doubling up to 15 minutes. While it waits
// an attempt is refused with the ordinary refusal (and Retry-After) without its password being
// checked. An account's failures are counted in its row (users.failed_logins), so a success, a
// reset, an administrator's activation or `corvandel-service unlock` clears them for every
// process. Sign-in, recovery and password changes are also rate-limited per address and per
// account (429 with Retry-After).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include <condition_variable>
#include <deque>
#include <thread>

#include "auth/tokens.hpp"
#include "db/secret_box.hpp"
#include "db/tenant_store.hpp"
#include "http/principal.hpp"
#include "http/rate_limit.hpp"
#include "http/router.hpp"

namespace cvl::service::auth {

// How often the sign-in routes may be called. The defaults let an office of clerks behind one
// address sign in together each morning and keep a script well below a guess a second.
struct AuthLimits {
  http::RateLimit sign_in_per_address{30, std::chrono::seconds(2)};
  http::RateLimit sign_in_per_account{10, std::chrono::seconds(6)};
  http::RateLimit recovery_per_address{5, std::chrono::seconds(60)};      // forgot-password
  http::RateLimit recovery_per_recipient{3, std::chrono::minutes(5)};     // forgot-password
  http::RateLimit reset_per_address{10, std::chrono::seconds(30)};        // reset-password
  http::RateLimit change_password_per_account{5, std::chrono::seconds(60)};
  http::RateLimit change_password_per_address{10, std::chrono::seconds(30)};
  // Wrong passwords (sign-in and the current password of a change).
  http::ThrottlePolicy account_failures{.free_failures = 3};
  http::ThrottlePolicy address_failures{.free_failures = 10};
};

struct AuthSettings {
  std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
  std::chrono::seconds refresh_lifetime{std::chrono::hours(24 * 30)};
  std::chrono::seconds reset_code_lifetime{std::chrono::minutes(30)};
  AuthLimits limits;
  std::size_t max_queued_reset_mails = 1000;  // past this, further requests are dropped
  std::function<void()> before_reset_mail;    // runs on the mail thread before each look-up (tests)
  // How long a tenant found ACTIVE is taken as such without asking the control database again.
  std::chrono::seconds tenant_status_ttl{5};
};

// The message for an unknown organisation, an unknown user, a wrong password and an inactive user.
inline constexpr std::string_view kBadCredentials = "Invalid organisation code, user name or password.";
inline constexpr std::string_view kBadResetCode = "This reset code is not valid or has expired.";

// The password rule of every form that sets a password: 8 to 128 characters with at least one
// letter (A-Z or a-z) and one digit.
inline constexpr std::string_view kPasswordRule = "Use 8+ characters with at least one letter and one digit";
bool acceptable_password(std::string_view password);

// Ends every open session of a user (their access tokens stop working at once). Runs in the
// caller's transaction, so it commits or rolls back with the change that called for it.
cvl::Result<std::int64_t> end_all_sessions(db::Executor& db, std::string_view user_id, std::string_view reason,
                                           std::string_view now);

// Lifts a lock and forgets the failed sign-ins of one user (the operator's unlock command).
// NotFound when the tenant has no such user name or e-mail.
cvl::Status unlock_user(db::Db& tenant, std::string_view name, std::string_view now);

class AuthService final : public http::TokenVerifier {
 public:
  // `mail_box` seals the reset mails in the outbox.
  AuthService(db::TenantStore& store, const TokenSigner& signer, const db::SecretBox& mail_box,
              AuthSettings settings = {});
  ~AuthService() override;
  AuthService(const AuthService&) = delete;
  AuthService& operator=(const AuthService&) = delete;

  // Waits until the reset mails asked for so far are queued (or dropped).
  void finish_reset_mails() const;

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

  struct ResetRequest {
    std::string tenant_code;
    std::string email;
  };
  void run_reset_mails();
  cvl::Status send_reset_mail(const ResetRequest& request) const;
  // 429 when `key` of `limit` is spent.
  http::Status limit(std::string_view key, const http::RateLimit& limit) const;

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
  const db::SecretBox& mail_box_;
  std::string dummy_hash_;  // checked for unknown users, so they take as long as known ones

  mutable http::RateLimiter limiter_;
  mutable http::FailureThrottle account_failures_;
  mutable http::FailureThrottle address_failures_;

  // Forgot-password requests wait here for the mail thread.
  mutable std::mutex reset_mutex_;
  mutable std::condition_variable reset_wake_;
  mutable std::condition_variable reset_idle_;
  mutable std::deque<ResetRequest> reset_queue_;
  mutable bool reset_busy_ = false;
  bool reset_stopping_ = false;
  std::thread reset_thread_;

  // Every request verifies its token, and a tenant's status changes only by an operator's hand:
  // tenants found ACTIVE are remembered for tenant_status_ttl. Nothing else is cached, so an
  // ended session or a changed role takes effect on the next request.
  mutable std::mutex active_tenants_mutex_;
  mutable std::map<std::string, std::chrono::system_clock::time_point, std::less<>> active_tenants_;
};

}  // namespace cvl::service::auth
