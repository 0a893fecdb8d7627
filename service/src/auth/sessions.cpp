/*
 * Signs users in, keeps their sessions going and lets them change or recover a password. A request
 * names its organisation in its body or inside its token; tenant_db() turns that into an open
 * database, where users, sessions and reset codes are read and written. login() issues an access
 * and a refresh token, refresh() trades the second for a new pair, and verify() holds an access
 * token against its session row, so a revoked session ends before its token expires. Request
 * threads share the rate limits, the failure throttles, the cache of active tenants and the queue
 * of reset mails, which one background thread empties.
 */
#include "auth/sessions.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <optional>
#include <set>
#include <variant>

#include "audit/audit_trail.hpp"
#include "auth/password.hpp"
#include "db/ids.hpp"
#include "db/sql.hpp"

namespace cvl::service::auth {

namespace {

using http::ApiError;
using http::Json;

// One text for a bad token, an unknown tenant, and a revoked, expired or inactive session, so the
// answer does not tell which of them it was.
constexpr std::string_view kSessionEnded = "Your session has ended. Sign in again.";

// Runs on the control database, not on the tenant's own, and expects the code in the spelling the
// tenants table holds.
constexpr db::Sql kTenant = "SELECT name, status FROM tenants WHERE code = :code";

// A user name may equal another user's e-mail; the user name wins.
constexpr db::Sql kFindUser =
    "SELECT id, password_hash, status, failed_logins FROM users "
    "WHERE lower(username) = :name OR lower(email) = :name "
    "ORDER BY CASE WHEN lower(username) = :name THEN 0 ELSE 1 END LIMIT 1";

// The counter is not an edit of the record: its version stays. It only slows further attempts.
constexpr db::Sql kCountFailure =
    "UPDATE users SET failed_logins = failed_logins + 1 WHERE id = :id RETURNING failed_logins";

// The status is tested again in the write itself, because the user may have been locked between
// the look-up and this point. Zero rows changed means just that, and login() then refuses.
constexpr db::Sql kSignedIn =
    "UPDATE users SET failed_logins = 0, last_login_at = :now WHERE id = :id AND status = 'ACTIVE'";

// The password stays the same and only its hash is renewed, so version and password_changed_at are
// left alone.
constexpr db::Sql kRehash = "UPDATE users SET password_hash = :hash WHERE id = :id";

// Only the hash of the refresh token is stored; the token itself goes to the client and cannot be
// read back from this table.
constexpr db::Sql kInsertSession =
    "INSERT INTO sessions (id, user_id, refresh_token_hash, client_type, ip_address, user_agent, "
    "created_at, last_used_at, expires_at) "
    "VALUES (:id, :user_id, :hash, :client_type, :ip, :agent, :now, :now, :expires)";

// Matches only the session's current token. One that has been rotated away finds no row here and
// has to be looked up with kSpentBy.
constexpr db::Sql kSessionOfToken =
    "SELECT s.id, s.user_id, s.revoked_at, s.expires_at, u.status FROM sessions s "
    "JOIN users u ON u.id = s.user_id WHERE s.refresh_token_hash = :hash";

// The old hash in the WHERE clause makes this a compare-and-swap: of two refreshes holding the
// same token, one changes the row and the other changes none. expires_at is not touched, so
// refreshing does not prolong a session; it ends refresh_lifetime after the sign-in however often
// it is used.
constexpr db::Sql kRotate =
    "UPDATE sessions SET refresh_token_hash = :new_hash, last_used_at = :now, version = version + 1 "
    "WHERE id = :id AND refresh_token_hash = :old_hash AND revoked_at IS NULL";

// Keeps the hash of a rotated token together with its session, so that a later use of that token
// can be traced to the session it must end.
constexpr db::Sql kSpend =
    "INSERT INTO used_refresh_tokens (token_hash, session_id, used_at) VALUES (:hash, :session, :now)";

constexpr db::Sql kSpentBy = "SELECT session_id FROM used_refresh_tokens WHERE token_hash = :hash";

// The test for NULL keeps the first revocation: a second one changes no row, and the time and
// reason already stored remain.
constexpr db::Sql kRevoke =
    "UPDATE sessions SET revoked_at = :now, revoked_reason = :reason, version = version + 1 "
    "WHERE id = :id AND revoked_at IS NULL";

// Ends the user's open sessions except :keep, the one the request came through, so the person
// changing the password stays signed in.
constexpr db::Sql kRevokeOthers =
    "UPDATE sessions SET revoked_at = :now, revoked_reason = :reason, version = version + 1 "
    "WHERE user_id = :user_id AND id <> :keep AND revoked_at IS NULL";

// The session, its user's status and every permission the user holds through a role, in one
// round trip: a row per permission (one with a NULL code when there is none).
constexpr db::Sql kSessionState =
    "SELECT s.revoked_at, s.expires_at, u.status, rp.permission_code FROM sessions s "
    "JOIN users u ON u.id = s.user_id LEFT JOIN user_roles ur ON ur.user_id = u.id "
    "LEFT JOIN role_permissions rp ON rp.role_id = ur.role_id WHERE s.id = :session AND s.user_id = :user";

// DISTINCT because two roles may grant the same permission, which would otherwise be listed twice.
constexpr db::Sql kPermissions =
    "SELECT DISTINCT rp.permission_code FROM user_roles ur "
    "JOIN role_permissions rp ON rp.role_id = ur.role_id WHERE ur.user_id = :user ORDER BY rp.permission_code";

constexpr db::Sql kRoles =
    "SELECT r.code FROM user_roles ur JOIN roles r ON r.id = ur.role_id WHERE ur.user_id = :user ORDER BY r.code";

constexpr db::Sql kUser =
    "SELECT id, full_name, is_owner, default_warehouse_id, password_hash, failed_logins FROM users WHERE id = :id";

// A session that expires exactly at :now is no longer open, which agrees with the <= tests in
// verify() and refresh(). The id settles the order of sessions last used at the same moment.
constexpr db::Sql kOpenSessions =
    "SELECT id, client_type, ip_address, last_used_at FROM sessions "
    "WHERE user_id = :user AND revoked_at IS NULL AND expires_at > :now ORDER BY last_used_at DESC, id";

// Does not look at the status and does not change it, unlike kResetPassword, which also lifts a
// lock.
constexpr db::Sql kSetPassword =
    "UPDATE users SET password_hash = :hash, password_changed_at = :now, failed_logins = 0, updated_at = :now, "
    "version = version + 1 WHERE id = :id";

// A locked user may still recover: the reset lifts the lock.
constexpr db::Sql kActiveUserByEmail =
    "SELECT id, email, full_name FROM users WHERE lower(email) = :email AND status IN ('ACTIVE', 'LOCKED')";

// Marks the user's unused codes as used before a new one is inserted, so that only the code mailed
// last can be spent.
constexpr db::Sql kRetireResetCodes =
    "UPDATE password_reset_codes SET used_at = :now, version = version + 1 "
    "WHERE user_id = :user_id AND used_at IS NULL";

constexpr db::Sql kInsertResetCode =
    "INSERT INTO password_reset_codes (id, user_id, code_hash, created_at, expires_at) "
    "VALUES (:id, :user_id, :hash, :now, :expires)";

// The literal 1 marks the body as sealed, so what is bound to :body must come from
// mail_box_.seal() and not be plain text.
constexpr db::Sql kQueueMail =
    "INSERT INTO mail_outbox (id, tenant_code, recipient, subject, body, body_sealed, created_at) "
    "VALUES (:id, :tenant, :recipient, :subject, :body, 1, :now)";

// Spends the code, if it is still good, in the same statement that reads it.
constexpr db::Sql kSpendResetCode =
    "UPDATE password_reset_codes SET used_at = :now, version = version + 1 "
    "WHERE code_hash = :hash AND used_at IS NULL AND expires_at > :now RETURNING user_id";

// Turns LOCKED into ACTIVE along with the new password. A user with some other status matches no
// row, so a reset code cannot bring a deactivated account back.
constexpr db::Sql kResetPassword =
    "UPDATE users SET password_hash = :hash, password_changed_at = :now, failed_logins = 0, status = 'ACTIVE', "
    "updated_at = :now, version = version + 1 WHERE id = :id AND status IN ('ACTIVE', 'LOCKED')";

// The inner SELECT picks the user by the same rule as kFindUser, so the account unlocked is the
// one a sign-in under that name would reach. A status other than LOCKED is kept: for a deactivated
// user only the counter goes back to zero.
constexpr db::Sql kUnlock =
    "UPDATE users SET failed_logins = 0, status = CASE WHEN status = 'LOCKED' THEN 'ACTIVE' ELSE status END, "
    "updated_at = :now, version = version + 1 "
    "WHERE id = (SELECT id FROM users WHERE lower(username) = :name OR lower(email) = :name "
    "ORDER BY CASE WHEN lower(username) = :name THEN 0 ELSE 1 END LIMIT 1)";

constexpr db::Sql kRevokeAll =
    "UPDATE sessions SET revoked_at = :now, revoked_reason = :reason, version = version + 1 "
    "WHERE user_id = :user_id AND revoked_at IS NULL";

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// bytes above 127 are where char is signed. Names and e-mails must pass through here before they
// are bound to :name or :email, since the statements compare them with lower(...).
std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Used wherever a statement, a begin or a commit fails, so that storage failures are turned into
// API answers in one way.
ApiError storage_error(const cvl::Error& error) { return ApiError::from_storage(error); }

// A text field of the body; absent or not text reads as empty.
std::string text_field(const Json& body, const char* name) {
  const auto found = body.find(name);
  if (found == body.end() || !found->is_string()) return {};
  return found->get<std::string>();
}

// Keys of the limits and throttles: what a request names, as it names it.
std::string account_key(std::string_view tenant_code, std::string_view user) {
  // The line break keeps the two parts apart. Without it tenant "a" with user "bc" and tenant "ab"
  // with user "c" would both give "abc" and share one limit; with it they give "a\nbc" and
  // "ab\nc".
  return std::string(tenant_code) + "\n" + std::string(user);
}

// An unknown user name is throttled like a known one, under its own key, so the throttle tells
// nobody which names exist.
std::string unknown_account_key(std::string_view tenant_code, std::string_view name) {
  // Known users are keyed by id and unknown ones by the name typed. The question mark keeps a
  // typed name that happens to equal some user's id from counting against that user.
  return account_key(tenant_code, "?" + std::string(name));
}

// Wrong password, unknown user, unknown organisation and locked account get the same text from
// here. With the default of zero seconds retry_after stays unset, so the answer names no wait.
ApiError refused_sign_in(std::chrono::seconds retry_after = std::chrono::seconds(0)) {
  ApiError refusal = ApiError::unauthenticated(std::string(kBadCredentials));
  if (retry_after.count() > 0) refusal.retry_after = retry_after;
  return refusal;
}

// A failed sign-in writes nothing else, so its event has a transaction of its own. The refusal
// stands whether or not the event could be written.
void record_sign_in_failure(db::Db& db, std::optional<std::string> user_id, const std::string& name,
                            const std::string& address, std::string why) {
  (void)audit::record_alone(db, {.action = "SIGN_IN_FAILED", .entity_type = "USER", .entity_id = user_id,
                                 .entity_no = name, .detail = std::move(why), .user_id = user_id,
                                 .user_name = name, .address = address});
}

// Commits although the request is refused: the revocation written just before would be lost if the
// transaction were dropped like those of the other refusals. If the commit fails, the caller gets
// the storage error instead, as the session may then still be open.
http::Result<http::Response> revoked_answer(db::Transaction& tx) {
  if (auto committed = tx.commit(); !committed) return storage_error(committed.error());
  return ApiError::unauthenticated(std::string(kSessionEnded));
}

}  // namespace

bool acceptable_password(std::string_view password) {
  // Characters, not bytes: UTF-8 continuation bytes are not counted.
  const auto characters = std::count_if(password.begin(), password.end(),
                                        [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; });
  // Only the letters a to z and A to Z satisfy this. Letters of other scripts count towards the
  // length, but a password needs at least one of these besides.
  const bool letter = std::any_of(password.begin(), password.end(),
                                  [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
  const bool digit = std::any_of(password.begin(), password.end(), [](char c) { return c >= '0' && c <= '9'; });
  return characters >= 8 && characters <= 128 && letter && digit;
}

// Takes an Executor, so a caller can pass its own transaction and have the sessions end together
// with its other changes, as reset_password() does. Returns how many sessions were ended; zero is
// not an error.
cvl::Result<std::int64_t> end_all_sessions(db::Executor& db, std::string_view user_id, std::string_view reason,
                                           std::string_view now) {
  return db.execute(kRevokeAll, {{"now", now}, {"reason", reason}, {"user_id", user_id}});
}

// Blanks and case are taken off the name first, because kUnlock compares it with lowered columns.
// Unlocking a user who is not locked succeeds too, since the row is updated all the same; NotFound
// means that no user name or e-mail matched.
cvl::Status unlock_user(db::Db& tenant, std::string_view name, std::string_view now) {
  CVL_TRY(changed, tenant.execute(kUnlock, {{"name", ascii_lower(http::trim_blanks(name))}, {"now", now}}));
  if (changed == 0) return cvl::Error{"there is no user " + std::string(name), cvl::ErrorKind::NotFound};
  return cvl::ok_status();
}

// The limiter and both throttles get settings_.clock, so they measure time on the clock the
// settings supply. They are built from settings_, not from the parameter, which has been moved
// from by then; settings_ must therefore stay declared before them.
AuthService::AuthService(db::TenantStore& store, const TokenSigner& signer, const db::SecretBox& mail_box,
                         AuthSettings settings)
    : store_(store),
      signer_(signer),
      settings_(std::move(settings)),
      mail_box_(mail_box),
      limiter_(settings_.clock),
      account_failures_(settings_.limits.account_failures, settings_.clock),
      address_failures_(settings_.limits.address_failures, settings_.clock) {
  // Made once, with the same parameters as real hashes, so that checking a password for an unknown
  // user costs about what it costs for a known one.
  auto hash = hash_password("not a password of anyone");
  if (hash) dummy_hash_ = std::move(hash).value();
  // Started last: the thread uses the mutex, the queue, the settings and the store at once, so all
  // of them must be ready before it runs.
  reset_thread_ = std::thread([this] { run_reset_mails(); });
}

// Does not drop what is waiting: the thread leaves its loop only when the queue is empty, so
// destruction lasts until the queued mails have been handled. The join is required, as destroying
// a std::thread that is still joinable terminates the process.
AuthService::~AuthService() {
  {
    // The flag is set under the mutex so that the thread cannot test it, find it false, and then
    // fall asleep after the notification has already gone out.
    std::lock_guard lock(reset_mutex_);
    reset_stopping_ = true;
  }
  reset_wake_.notify_all();
  if (reset_thread_.joinable()) reset_thread_.join();
}

// Takes one use from the allowance of the key, or answers 429 with the time to wait. Callers put
// the purpose in front of the key ("sign-in address", "recovery address"), so that one address has
// a separate allowance for each.
http::Status AuthService::limit(std::string_view key, const http::RateLimit& limit) const {
  if (auto wait = limiter_.take(key, limit)) return ApiError::too_many_requests(*wait);
  return http::ok_status();
}

// Opens the database of an active tenant. A malformed code, an unknown tenant and an inactive one
// all give NotFound, which callers rely on: they turn it into their own refusal and pass other
// errors on. The active status is remembered for tenant_status_ttl, so a tenant switched off can
// still be served until its entry runs out.
http::Result<std::shared_ptr<db::Db>> AuthService::tenant_db(std::string_view tenant_code) const {
  auto code = db::TenantCode::parse(tenant_code);
  if (!code) return ApiError::not_found();
  const auto at = now();
  bool known_active = false;
  {
    // Held only for the look at the map, not during the query below. Two threads may therefore
    // both find the entry stale and both ask the control database; the later one just writes the
    // entry again.
    std::lock_guard lock(active_tenants_mutex_);
    const auto found = active_tenants_.find(code->str());
    known_active = found != active_tenants_.end() && at < found->second;
  }
  if (!known_active) {
    auto tenant = store_.control().query_optional(kTenant, {{"code", code->str()}});
    if (!tenant) return storage_error(tenant.error());
    // A refusal is not cached, so a tenant that has just been created or activated is found at the
    // next request.
    if (!*tenant || (*tenant)->text("status") != "ACTIVE") return ApiError::not_found();
    std::lock_guard lock(active_tenants_mutex_);
    active_tenants_.insert_or_assign(code->str(), at + settings_.tenant_status_ttl);
  }
  auto db = store_.open_within(*code, db::kRequestUpgradeWait);
  if (!db) return storage_error(db.error());
  return std::move(db).value();
}

// Checks the token first, which needs no database, and then the session it names. The session row
// is read each time, so a logout, a lock or a changed role takes effect at the next request and
// does not wait for the token to expire.
http::Result<http::Principal> AuthService::verify(std::string_view access_token) const {
  const auto checked = signer_.verify(access_token, unix_seconds(now()));
  if (std::holds_alternative<TokenError>(checked)) return ApiError::unauthenticated(std::string(kSessionEnded));
  const auto& claims = std::get<AccessClaims>(checked);
  auto db = tenant_db(claims.tenant_code);
  if (!db) {
    // The tenant named in the token is gone or inactive. That becomes an ended session and not a
    // 404, which would speak of the resource asked for.
    if (db.error().code == http::ErrorCode::NotFound) return ApiError::unauthenticated(std::string(kSessionEnded));
    return std::move(db).error();
  }
  auto state = (*db)->query(kSessionState, {{"session", claims.session_id}, {"user", claims.user_id}});
  if (!state) return storage_error(state.error());
  if (state->empty()) return ApiError::unauthenticated(std::string(kSessionEnded));
  const db::Row& session = state->front();
  // The query repeats these columns in each row, so the first row is enough for them. Expiry is
  // compared as text, which works only while expires_at is written in the format of
  // db::timestamp_utc and that format sorts by time.
  if (!session.is_null("revoked_at") || session.text("status") != "ACTIVE" ||
      session.text("expires_at") <= db::timestamp_utc(now())) {
    return ApiError::unauthenticated(std::string(kSessionEnded));
  }
  http::Principal principal{.user_id = claims.user_id, .tenant_code = claims.tenant_code, .permissions = {}};
  // A user without roles has one row with a NULL code from the left joins, which adds nothing: the
  // principal is valid but holds no permission.
  for (const auto& row : *state) {
    if (auto code = row.optional_text("permission_code")) principal.permissions.insert(std::move(*code));
  }
  return principal;
}

// Reads who is calling from the bearer token for the handlers below. Only the token is checked
// here; whether the session is still open is the business of verify().
http::Result<AccessClaims> AuthService::caller(const http::Request& request) const {
  const std::string header = request.header("Authorization");
  constexpr std::string_view kScheme = "Bearer ";
  if (!http::starts_with_ignoring_case(header, kScheme)) return ApiError::unauthenticated();
  auto checked = signer_.verify(std::string_view(header).substr(kScheme.size()), unix_seconds(now()));
  if (std::holds_alternative<TokenError>(checked)) return ApiError::unauthenticated(std::string(kSessionEnded));
  return std::get<AccessClaims>(std::move(checked));
}

// Builds the answer shared by login(), refresh() and me(). Names, roles and permissions are read
// afresh, so a refresh also brings the client changes made since the sign-in. An empty session_id
// means that no tokens are to be issued.
http::Result<Json> AuthService::session_response(db::Db& db, const std::string& tenant_code,
                                                 const std::string& user_id, const std::string& session_id,
                                                 const std::string& refresh_token) const {
  auto user = db.query_one(kUser, {{"id", user_id}});
  if (!user) return storage_error(user.error());
  auto roles = db.query(kRoles, {{"user", user_id}});
  if (!roles) return storage_error(roles.error());
  auto permissions = db.query(kPermissions, {{"user", user_id}});
  if (!permissions) return storage_error(permissions.error());
  auto tenant = store_.control().query_one(kTenant, {{"code", tenant_code}});
  if (!tenant) return storage_error(tenant.error());

  Json role_codes = Json::array();
  for (const auto& row : *roles) role_codes.push_back(row.text("code"));
  Json permission_codes = Json::array();
  for (const auto& row : *permissions) permission_codes.push_back(row.text("permission_code"));
  const auto warehouse = user->optional_text("default_warehouse_id");
  Json session_user = {{"id", user->text("id")},
                       {"fullName", user->text("full_name")},
                       {"roles", role_codes},
                       {"permissions", permission_codes},
                       {"owner", user->int64("is_owner") == 1},
                       {"defaultWarehouseId", warehouse ? Json(*warehouse) : Json(nullptr)}};
  Json answer = {{"user", session_user}, {"tenant", {{"code", tenant_code}, {"name", tenant->text("name")}}}};
  // Only here is an access token made. It carries the session's id, by which verify() later finds
  // the row, and it expires kAccessTokenLifetime after the present second.
  if (!session_id.empty()) {
    const auto issued = unix_seconds(now());
    answer["accessToken"] = signer_.sign({.user_id = user_id,
                                          .tenant_code = tenant_code,
                                          .session_id = session_id,
                                          .issued_at = issued,
                                          .expires_at = issued + kAccessTokenLifetime.count()});
    answer["refreshToken"] = refresh_token;
  }
  return answer;
}

// Goes from the cheap checks to the costly one: the fields, the rate limits, the wait of the
// address, the user, the wait of the account, and only then the password hash. Success writes the
// sign-in, the session and its audit event in one transaction. Until the password has been
// checked, refusals must not show whether the organisation or the user exists.
http::Result<http::Response> AuthService::login(const http::Request& request) const {
  const Json& body = request.json;
  const std::string tenant_code = ascii_lower(http::trim_blanks(text_field(body, "tenantCode")));
  const std::string name = ascii_lower(http::trim_blanks(text_field(body, "username")));
  const std::string password = text_field(body, "password");
  const std::string client_type = text_field(body, "clientType");
  http::FieldErrors errors;
  if (tenant_code.empty()) errors["tenantCode"] = "Required";
  if (name.empty()) errors["username"] = "Required";
  if (password.empty()) errors["password"] = "Required";
  if (client_type != "DESKTOP" && client_type != "WEB") errors["clientType"] = "Must be DESKTOP or WEB";
  if (!errors.empty()) return ApiError::validation(std::move(errors));

  const std::string& address = request.remote_address;
  CVL_CHECK(limit("sign-in address\n" + address, settings_.limits.sign_in_per_address));
  CVL_CHECK(limit("sign-in account\n" + account_key(tenant_code, name), settings_.limits.sign_in_per_account));
  const std::string address_key = "address\n" + address;
  // Tested before the databases are touched. An address with too many failures waits whichever
  // account it names, which catches one password tried on many accounts.
  if (auto wait = address_failures_.wait(address_key)) return refused_sign_in(*wait);

  // Unknown organisations and users cost a password check too, and are throttled alike.
  const auto refuse_unknown = [&]() -> http::Result<http::Response> {
    const std::string key = unknown_account_key(tenant_code, name);
    if (auto wait = account_failures_.wait(key)) return refused_sign_in(*wait);
    // The outcome is ignored, since the sign-in is refused either way; only the time spent
    // matters. Busy returns before the attempt is counted, as it does for known users.
    if (check_password(dummy_hash_, password) == PasswordCheck::Busy) return hashing_busy();
    // Both throttles must count the failure, and the caller is told the longer wait: with 4
    // seconds for the account and 30 for the address, the answer says 30.
    const auto delay = std::max(account_failures_.fail(key), address_failures_.fail(address_key));
    return refused_sign_in(delay);
  };
  auto db_result = tenant_db(tenant_code);
  if (!db_result) {
    if (db_result.error().code != http::ErrorCode::NotFound) return std::move(db_result).error();
    return refuse_unknown();
  }
  db::Db& db = **db_result;
  auto found = db.query_optional(kFindUser, {{"name", name}});
  if (!found) return storage_error(found.error());
  if (!*found) {
    record_sign_in_failure(db, std::nullopt, name, address, "No such user");
    return refuse_unknown();
  }
  const db::Row& user = **found;
  const std::string user_id = user.text("id");
  const std::string key = account_key(tenant_code, user_id);
  // The throttle is also given the count from the users row, which outlasts a restart of the
  // service while the throttle's own memory does not. During a wait the password is not checked at
  // all, so even the right one is refused.
  if (auto wait = account_failures_.wait(key, user.int64("failed_logins"))) return refused_sign_in(*wait);
  const PasswordCheck checked = check_password(user.text("password_hash"), password);
  // The password was not judged, so this is neither counted as a failure nor recorded.
  if (checked == PasswordCheck::Busy) return hashing_busy();
  const std::string moment = db::timestamp_utc(now());
  if (checked != PasswordCheck::Matches) {
    // Run on the database itself and not in a transaction, so the count stands although the
    // request is refused. The statement adds and returns in one step: two wrong attempts at once
    // on a count of 3 get 4 and 5, not 4 twice.
    auto counted = db.query_one(kCountFailure, {{"id", user_id}});
    if (!counted) return storage_error(counted.error());
    const auto delay =
        std::max(account_failures_.fail(key, counted->int64("failed_logins")), address_failures_.fail(address_key));
    record_sign_in_failure(db, user_id, name, address, "Wrong password");
    return refused_sign_in(delay);
  }
  // Comes after the password check, so the state of the account shows up only in the audit trail;
  // the answer has the text of a wrong password. No failure is counted, because the password was
  // right.
  if (user.text("status") != "ACTIVE") {  // locked or deactivated: as a wrong password
    record_sign_in_failure(db, user_id, name, address, "User is " + user.text("status"));
    return refused_sign_in();
  }

  const std::string session_id = db::new_id();
  const std::string refresh_token = new_refresh_token(tenant_code);
  {
    // From here on each early return leaves without a commit, so a sign-in that fails half-way
    // leaves neither a session nor a SIGNED_IN event behind.
    auto tx = db.begin(db::Access::ReadWrite);
    if (!tx) return storage_error(tx.error());
    auto signed_in = tx->execute(kSignedIn, {{"now", moment}, {"id", user_id}});
    if (!signed_in) return storage_error(signed_in.error());
    if (*signed_in == 0) return refused_sign_in();  // locked or deactivated meanwhile
    // Only now is the plain password at hand and known to be right, so a hash with older
    // parameters can be renewed. If hashing fails or is busy, the old hash stays and the sign-in
    // goes on; only a failed write stops it.
    if (password_needs_rehash(user.text("password_hash"))) {
      if (auto hash = hash_password(password)) {
        if (auto done = tx->execute(kRehash, {{"hash", *hash}, {"id", user_id}}); !done) {
          return storage_error(done.error());
        }
      }
    }
    // The header comes from the client and may be of any length, so at most 512 bytes of it are
    // kept. When it is missing, NULL is stored instead of an empty text.
    const std::string agent = request.header("User-Agent").substr(0, 512);
    auto inserted = tx->execute(
        kInsertSession,
        {{"id", session_id},
         {"user_id", user_id},
         {"hash", token_hash(refresh_token)},
         {"client_type", client_type},
         {"ip", request.remote_address.empty() ? db::Value() : db::Value(request.remote_address)},
         {"agent", agent.empty() ? db::Value() : db::Value(agent)},
         {"now", moment},
         {"expires", db::timestamp_utc(now() + settings_.refresh_lifetime)}});
    if (!inserted) return storage_error(inserted.error());
    if (auto recorded = audit::record(*tx, {.action = "SIGNED_IN", .entity_type = "USER", .entity_id = user_id,
                                            .entity_no = name, .detail = client_type + " client",
                                            .user_id = user_id, .user_name = name, .address = address});
        !recorded) {
      return storage_error(recorded.error());
    }
    if (auto committed = tx->commit(); !committed) return storage_error(committed.error());
  }
  // Done after the commit, so the throttle forgets the failures only once the sign-in is certain.
  // kSignedIn has already set the stored count to zero.
  account_failures_.clear(key);
  CVL_TRY(answer, session_response(db, tenant_code, user_id, session_id, refresh_token));
  return http::Response::json(200, answer);
}

// Trades a refresh token for a new one and a new access token. With token A traded for B, the
// session holds B's hash and used_refresh_tokens holds A's. If A turns up again it matches no
// session but is found as spent, and the session is revoked; B is then refused as well, because
// its session now has revoked_at set.
http::Result<http::Response> AuthService::refresh(const http::Request& request) const {
  const std::string presented = text_field(request.json, "refreshToken");
  if (presented.empty()) return ApiError::validation({{"refreshToken", "Required"}});
  // The refresh token names its own tenant, so the client sends nothing else. The name is only a
  // claim at this point; it decides which database is searched, and the hash must still be found
  // there.
  const std::string tenant_code(refresh_token_tenant(presented));
  auto db_result = tenant_db(tenant_code);
  if (!db_result) {
    if (db_result.error().code != http::ErrorCode::NotFound) return std::move(db_result).error();
    return ApiError::unauthenticated(std::string(kSessionEnded));
  }
  db::Db& db = **db_result;
  const std::string old_hash = token_hash(presented);
  const std::string moment = db::timestamp_utc(now());
  const std::string refresh_token = new_refresh_token(tenant_code);
  std::string session_id;
  std::string user_id;
  {
    auto tx = db.begin(db::Access::ReadWrite);
    if (!tx) return storage_error(tx.error());
    auto session = tx->query_optional(kSessionOfToken, {{"hash", old_hash}});
    if (!session) return storage_error(session.error());
    if (!*session) {
      // A spent token: someone kept a copy. End the session it belonged to.
      auto spent = tx->query_optional(kSpentBy, {{"hash", old_hash}});
      if (!spent) return storage_error(spent.error());
      if (*spent) {
        auto revoked = tx->execute(kRevoke, {{"now", moment},
                                             {"reason", "REFRESH_TOKEN_REUSED"},
                                             {"id", (*spent)->text("session_id")}});
        if (!revoked) return storage_error(revoked.error());
      }
      // Also reached by a token that is in neither table. Nothing has been written then, and the
      // answer is the same as for a reused one.
      return revoked_answer(*tx);
    }
    session_id = (*session)->text("id");
    user_id = (*session)->text("user_id");
    // Nothing has been written yet, so this returns without a commit. Equality counts as expired,
    // and a locked or deactivated user cannot refresh even though the session itself is open.
    if (!(*session)->is_null("revoked_at") || (*session)->text("expires_at") <= moment ||
        (*session)->text("status") != "ACTIVE") {
      return ApiError::unauthenticated(std::string(kSessionEnded));
    }
    auto rotated = tx->execute(kRotate, {{"new_hash", token_hash(refresh_token)},
                                         {"now", moment},
                                         {"id", session_id},
                                         {"old_hash", old_hash}});
    if (!rotated) return storage_error(rotated.error());
    if (*rotated == 0) return ApiError::unauthenticated(std::string(kSessionEnded));  // a parallel refresh won
    // In the same transaction as the rotation, so an old hash is on record as spent exactly when
    // the session has moved on to the new one.
    auto spent = tx->execute(kSpend, {{"hash", old_hash}, {"session", session_id}, {"now", moment}});
    if (!spent) return storage_error(spent.error());
    if (auto committed = tx->commit(); !committed) return storage_error(committed.error());
  }
  CVL_TRY(answer, session_response(db, tenant_code, user_id, session_id, refresh_token));
  return http::Response::json(200, answer);
}

// Revokes the session named in the token. If it is already revoked, kRevoke changes no row and the
// answer is still 204, so repeating a logout does no harm.
http::Result<http::Response> AuthService::logout(const http::Request& request) const {
  CVL_TRY(claims, caller(request));
  CVL_TRY(db, tenant_db(claims.tenant_code));
  auto revoked = db->execute(kRevoke, {{"now", db::timestamp_utc(now())}, {"reason", "LOGOUT"}, {"id", claims.session_id}});
  if (!revoked) return storage_error(revoked.error());
  return http::Response::no_content();
}

http::Result<http::Response> AuthService::me(const http::Request& request) const {
  CVL_TRY(claims, caller(request));
  CVL_TRY(db, tenant_db(claims.tenant_code));
  // The empty session id keeps session_response() from issuing tokens; only its "user" part is
  // passed on.
  CVL_TRY(answer, session_response(*db, claims.tenant_code, claims.user_id, {}, {}));
  return http::Response::json(200, (answer)["user"]);
}

// Lists the caller's open sessions, the latest used first, and marks the one this request came
// through as "current".
http::Result<http::Response> AuthService::sessions(const http::Request& request) const {
  CVL_TRY(claims, caller(request));
  CVL_TRY(db, tenant_db(claims.tenant_code));
  auto rows = db->query(kOpenSessions, {{"user", claims.user_id}, {"now", db::timestamp_utc(now())}});
  if (!rows) return storage_error(rows.error());
  Json list = Json::array();
  for (const auto& row : *rows) {
    const auto ip = row.optional_text("ip_address");
    list.push_back({{"id", row.text("id")},
                    {"client_type", row.text("client_type")},
                    {"ip_address", ip ? Json(*ip) : Json(nullptr)},
                    {"last_used_at", row.text("last_used_at")},
                    {"current", row.text("id") == claims.session_id}});
  }
  return http::Response::json(200, list);
}

// Asks for the current password even though the caller is signed in. On success the new hash, the
// end of the other sessions and the audit event are committed together, and the caller's own
// session goes on.
http::Result<http::Response> AuthService::change_password(const http::Request& request) const {
  CVL_TRY(claims, caller(request));
  const std::string current = text_field(request.json, "currentPassword");
  const std::string next = text_field(request.json, "newPassword");
  http::FieldErrors errors;
  if (current.empty()) errors["currentPassword"] = "Required";
  if (!acceptable_password(next)) errors["newPassword"] = std::string(kPasswordRule);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  CVL_CHECK(limit("change-password address\n" + request.remote_address, settings_.limits.change_password_per_address));
  // The same key that login() uses, tenant and user id, so failures here and at sign-in add up in
  // one throttle.
  const std::string key = account_key(claims.tenant_code, claims.user_id);
  CVL_CHECK(limit("change-password account\n" + key, settings_.limits.change_password_per_account));
  CVL_TRY(db, tenant_db(claims.tenant_code));
  auto user = db->query_one(kUser, {{"id", claims.user_id}});
  if (!user) return storage_error(user.error());
  // A wrong current password counts as a failed sign-in: a stolen session cannot guess it faster.
  if (auto wait = account_failures_.wait(key, user->int64("failed_logins"))) return ApiError::too_many_requests(*wait);
  const PasswordCheck checked = check_password(user->text("password_hash"), current);
  if (checked == PasswordCheck::Busy) return hashing_busy();
  if (checked != PasswordCheck::Matches) {
    auto counted = db->query_one(kCountFailure, {{"id", claims.user_id}});
    if (!counted) return storage_error(counted.error());
    // The new delay is not part of this answer; the next attempt, here or at sign-in, meets it in
    // account_failures_.wait().
    account_failures_.fail(key, counted->int64("failed_logins"));
    record_sign_in_failure(*db, claims.user_id, {}, request.remote_address, "Wrong current password");
    return ApiError::validation({{"currentPassword", "The current password is not correct."}});
  }
  // Hashed before the transaction begins, because it may wait up to kHashingWait for its turn and
  // would otherwise hold the write transaction open meanwhile.
  auto hash = hash_password(next);
  if (!hash) return hashing_failure(hash.error());
  const std::string moment = db::timestamp_utc(now());
  auto tx = db->begin(db::Access::ReadWrite);
  if (!tx) return storage_error(tx.error());
  if (auto set = tx->execute(kSetPassword, {{"hash", *hash}, {"now", moment}, {"id", claims.user_id}}); !set) {
    return storage_error(set.error());
  }
  if (auto ended = tx->execute(kRevokeOthers, {{"now", moment},
                                               {"reason", "PASSWORD_CHANGED"},
                                               {"user_id", claims.user_id},
                                               {"keep", claims.session_id}});
      !ended) {
    return storage_error(ended.error());
  }
  if (auto recorded = audit::record(*tx, {.action = "PASSWORD_CHANGED", .entity_type = "USER",
                                          .entity_id = claims.user_id, .user_id = claims.user_id,
                                          .address = request.remote_address});
      !recorded) {
    return storage_error(recorded.error());
  }
  if (auto committed = tx->commit(); !committed) return storage_error(committed.error());
  account_failures_.clear(key);
  return http::Response::no_content();
}

// Only checks the fields and limits and puts the request in the queue; run_reset_mails() does the
// rest. The limits go by the address and by the e-mail as typed, so a 429 does not show whether an
// account exists either.
http::Result<http::Response> AuthService::forgot_password(const http::Request& request) const {
  const std::string tenant_code = ascii_lower(http::trim_blanks(text_field(request.json, "tenantCode")));
  const std::string email = ascii_lower(http::trim_blanks(text_field(request.json, "email")));
  http::FieldErrors errors;
  if (tenant_code.empty()) errors["tenantCode"] = "Required";
  if (email.empty()) errors["email"] = "Required";
  if (!errors.empty()) return ApiError::validation(std::move(errors));

  CVL_CHECK(limit("recovery address\n" + request.remote_address, settings_.limits.recovery_per_address));
  CVL_CHECK(limit("recovery recipient\n" + account_key(tenant_code, email), settings_.limits.recovery_per_recipient));

  // Whoever asks learns nothing, not even from the time the answer takes: every well-formed
  // request is answered at once, and the look-up and the mail happen on the mail thread.
  {
    std::lock_guard lock(reset_mutex_);
    // Bounds the memory the queue can take. The dropped request gets the usual 204, and the only
    // trace is the line on stderr.
    if (reset_queue_.size() >= settings_.max_queued_reset_mails) {
      std::fprintf(stderr, "corvandel-service: too many reset mails waiting; one request was dropped\n");
      return http::Response::no_content();
    }
    reset_queue_.push_back({tenant_code, email});
  }
  reset_wake_.notify_one();
  return http::Response::no_content();
}

// Blocks until the mails asked for so far have been handled. Both conditions are needed: the last
// request leaves the queue before its mail is made, so an empty queue alone would not mean that
// the work is done.
void AuthService::finish_reset_mails() const {
  std::unique_lock lock(reset_mutex_);
  reset_idle_.wait(lock, [this] { return reset_queue_.empty() && !reset_busy_; });
}

// Body of the mail thread: takes one request at a time, in the order they came. The mutex is held
// while waiting and while touching the queue, but not during the work.
void AuthService::run_reset_mails() {
  std::unique_lock lock(reset_mutex_);
  for (;;) {
    reset_wake_.wait(lock, [this] { return reset_stopping_ || !reset_queue_.empty(); });
    if (reset_queue_.empty()) return;  // stopping, with nothing left to send
    const ResetRequest next = std::move(reset_queue_.front());
    reset_queue_.pop_front();
    // Set before the mutex is released, so finish_reset_mails() cannot see an empty queue and an
    // idle thread while this mail is still being made.
    reset_busy_ = true;
    lock.unlock();
    // Runs without the mutex, so that forgot_password() can go on queueing while databases are
    // read. A failure is logged and the request is not tried again.
    if (auto sent = send_reset_mail(next); !sent) {
      std::fprintf(stderr, "corvandel-service: a reset mail could not be queued: %s\n", sent.error().message.c_str());
    }
    lock.lock();
    reset_busy_ = false;
    if (reset_queue_.empty()) reset_idle_.notify_all();
  }
}

// Stores a new code in the tenant's database and then queues the mail through the control
// database. An unknown tenant or e-mail counts as success and writes nothing, so it does not
// appear in the log as a failure.
cvl::Status AuthService::send_reset_mail(const ResetRequest& request) const {
  if (settings_.before_reset_mail) settings_.before_reset_mail();
  auto db_result = tenant_db(request.tenant_code);
  if (!db_result) {
    if (db_result.error().code == http::ErrorCode::NotFound) return cvl::ok_status();
    return cvl::Error{db_result.error().cause};
  }
  db::Db& db = **db_result;
  CVL_TRY(user, db.query_optional(kActiveUserByEmail, {{"email", request.email}}));
  if (!user) return cvl::ok_status();

  const std::string user_id = user->text("id");
  const std::string code = new_reset_code(request.tenant_code);
  const std::string moment = db::timestamp_utc(now());
  {
    // Committed before the mail is queued, so a mail in the outbox does not carry a code that was
    // never stored. Only the code's hash is kept here; the readable code exists in the mail alone.
    CVL_TRY(tx, db.begin(db::Access::ReadWrite));
    if (auto retired = tx.execute(kRetireResetCodes, {{"now", moment}, {"user_id", user_id}}); !retired) {
      return retired.error();
    }
    CVL_CHECK(tx.execute(kInsertResetCode, {{"id", db::new_id()},
                                                   {"user_id", user_id},
                                                   {"hash", token_hash(code)},
                                                   {"now", moment},
                                                   {"expires", db::timestamp_utc(now() + settings_.reset_code_lifetime)}}));
    CVL_CHECK(tx.commit());
  }
  const std::string body = "Hello " + user->text("full_name") +
                           ",\n\nSomeone asked to reset the password of your account in the organisation " +
                           request.tenant_code + ". Use this code to choose a new password:\n\n" + code +
                           "\n\nThe code works once, within 30 minutes. If you did not ask for it, ignore this "
                           "message: your password stays as it is.\n";
  // The code is a key to the account: the outbox keeps the mail sealed until it is sent.
  CVL_TRY(sealed, mail_box_.seal(body));
  CVL_CHECK(store_.control().execute(kQueueMail, {{"id", db::new_id()},
                                                      {"tenant", request.tenant_code},
                                                      {"recipient", user->text("email")},
                                                      {"subject", "Your password reset code"},
                                                      {"body", sealed},
                                                      {"now", moment}}));
  return cvl::ok_status();
}

// Spends the mailed code and sets the password in one transaction, which also ends all the user's
// sessions, since whoever holds one may not be the owner. The other ways to fail on the code, a
// wrong, used, expired or malformed one, get the same refusal.
http::Result<http::Response> AuthService::reset_password(const http::Request& request) const {
  const std::string code = std::string(http::trim_blanks(text_field(request.json, "token")));
  const std::string next = text_field(request.json, "newPassword");
  http::FieldErrors errors;
  if (code.empty()) errors["token"] = "Required";
  if (!acceptable_password(next)) errors["newPassword"] = std::string(kPasswordRule);
  if (!errors.empty()) return ApiError::validation(std::move(errors));

  const auto refuse = [] {
    return ApiError::validation({{"token", std::string(kBadResetCode)}}, std::string(kBadResetCode));
  };
  CVL_CHECK(limit("reset address\n" + request.remote_address, settings_.limits.reset_per_address));
  // A reset code names its tenant in the same form as a refresh token, so the same function reads
  // it.
  const std::string tenant_code(refresh_token_tenant(code));
  auto db_result = tenant_db(tenant_code);
  if (!db_result) {
    if (db_result.error().code != http::ErrorCode::NotFound) return std::move(db_result).error();
    return refuse();
  }
  // Comes before the code is spent: a busy hasher then leaves the code good for another try, and
  // no transaction is open during the wait. The price is one hash for a wrong code too, which the
  // limit per address above bounds.
  auto hash = hash_password(next);
  if (!hash) return hashing_failure(hash.error());
  const std::string moment = db::timestamp_utc(now());
  auto tx = (*db_result)->begin(db::Access::ReadWrite);
  if (!tx) return storage_error(tx.error());
  auto spent = tx->query_optional(kSpendResetCode, {{"now", moment}, {"hash", token_hash(code)}});
  if (!spent) return storage_error(spent.error());
  if (!*spent) return refuse();
  const std::string user_id = (*spent)->text("user_id");
  auto changed = tx->execute(kResetPassword, {{"hash", *hash}, {"now", moment}, {"id", user_id}});
  if (!changed) return storage_error(changed.error());
  // Leaves without a commit, so the spending of the code is not kept either.
  if (*changed == 0) return refuse();  // the user was deactivated since
  if (auto ended = end_all_sessions(*tx, user_id, "PASSWORD_RESET", moment); !ended) {
    return storage_error(ended.error());
  }
  if (auto recorded = audit::record(*tx, {.action = "PASSWORD_RESET", .entity_type = "USER", .entity_id = user_id,
                                          .detail = "With a reset code", .user_id = user_id,
                                          .address = request.remote_address});
      !recorded) {
    return storage_error(recorded.error());
  }
  if (auto committed = tx->commit(); !committed) return storage_error(committed.error());
  // The failures remembered in memory go too; otherwise the user could still be made to wait when
  // signing in with the new password.
  account_failures_.clear(account_key(tenant_code, user_id));
  return http::Response::no_content();
}

// Registers the handlers. The four public routes serve callers who have no valid access token yet:
// sign-in, refresh and the two steps of recovery. The rest require a signed-in caller.
void AuthService::add_routes(http::Router& router) {
  using http::Access;
  using http::Method;
  // Turns a member function into a handler that leaves out the context argument. The handler holds
  // a plain pointer to this service, so the service must outlive the router's use of it.
  const auto bind = [this](auto member) {
    return [this, member](const http::Request& request, http::Context&) { return (this->*member)(request); };
  };
  router.add({.method = Method::Post, .path = "/auth/login", .access = Access::public_route(),
              .handler = bind(&AuthService::login), .body = http::Body::JsonObject,
              .idempotency = http::IdempotencyKeys::Ignored});
  router.add({.method = Method::Post, .path = "/auth/refresh", .access = Access::public_route(),
              .handler = bind(&AuthService::refresh), .body = http::Body::JsonObject,
              .idempotency = http::IdempotencyKeys::Ignored});
  router.add({.method = Method::Post, .path = "/auth/logout", .access = Access::signed_in(),
              .handler = bind(&AuthService::logout), .body = http::Body::None,
              .idempotency = http::IdempotencyKeys::Ignored});
  router.add({.method = Method::Get, .path = "/auth/me", .access = Access::signed_in(),
              .handler = bind(&AuthService::me)});
  router.add({.method = Method::Get, .path = "/auth/sessions", .access = Access::signed_in(),
              .handler = bind(&AuthService::sessions)});
  router.add({.method = Method::Post, .path = "/auth/change-password", .access = Access::signed_in(),
              .handler = bind(&AuthService::change_password), .body = http::Body::JsonObject,
              .idempotency = http::IdempotencyKeys::Ignored});
  router.add({.method = Method::Post, .path = "/auth/forgot-password", .access = Access::public_route(),
              .handler = bind(&AuthService::forgot_password), .body = http::Body::JsonObject,
              .idempotency = http::IdempotencyKeys::Ignored});
  router.add({.method = Method::Post, .path = "/auth/reset-password", .access = Access::public_route(),
              .handler = bind(&AuthService::reset_password), .body = http::Body::JsonObject,
              .idempotency = http::IdempotencyKeys::Ignored});
}

}  // namespace cvl::service::auth
