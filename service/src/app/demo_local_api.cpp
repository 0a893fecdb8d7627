/*
 * Sends requests to a router built in this process, as the workspace's owner, and hands the
 * answers to the demo loaders as JSON. workspace_owner reads the owner and the permissions from
 * the tenant store; LocalApi keeps that principal, and its verifier returns it for requests
 * bearing the fixed local token. Requests go out through send, which sorts the outcome into an
 * answer or an error; call narrows this to answers below 300, and list_all repeats call page by
 * page. text_of and paise_of read members of the answers and fall back to an empty text or 0.
 */
#include "app/demo_local_api.hpp"

#include <cstdint>
#include <utility>

#include "api/api_routes.hpp"
#include "app/tenant_idempotency_store.hpp"
#include "db/sql.hpp"

namespace cvl::service::app {

namespace {

using http::Json;

constexpr db::Sql kOwner = "SELECT id FROM users WHERE is_owner = 1";
// Two of the owner's roles may grant the same permission; DISTINCT returns its code once.
constexpr db::Sql kOwnerPermissions =
    "SELECT DISTINCT rp.permission_code FROM user_roles ur "
    "JOIN role_permissions rp ON rp.role_id = ur.role_id WHERE ur.user_id = :user";

// The one token the in-process router accepts; it never leaves this process.
constexpr std::string_view kLocalToken = "seed-demo";

// One line for an error message; an empty detail is replaced by the standard text for the code, so
// the line still says what went wrong.
std::string describe(const http::ApiError& error) {
  std::string text(http::code_name(error.code));
  const std::string detail = error.detail.empty() ? std::string(http::standard_detail(error.code)) : error.detail;
  text += ": " + detail;
  for (const auto& [field, message] : error.errors) text += " " + field + ": " + message + ";";
  if (!error.cause.empty()) text += " (" + error.cause + ")";
  return text;
}

}  // namespace

// Stands in for the token check: the loader's requests are the owner's.
class LocalApi::Verifier final : public http::TokenVerifier {
 public:
  explicit Verifier(http::Principal owner) : owner_(std::move(owner)) {}

  // Returns a copy of the principal given at construction, so a role changed in the database later
  // is not seen here.
  http::Result<http::Principal> verify(std::string_view access_token) const override {
    if (access_token != kLocalToken) return http::ApiError::unauthenticated();
    return owner_;
  }

 private:
  http::Principal owner_;
};

// The members are initialised in the order the class declares them, so owner_ is copied before the
// parameter is moved into the verifier.
LocalApi::LocalApi(db::TenantStore& store, http::Principal owner)
    : owner_(owner),
      verifier_(std::make_unique<Verifier>(std::move(owner))),
      idempotency_(std::make_unique<TenantIdempotencyStore>(store)) {
  // The router gets plain pointers, so the verifier and the idempotency store must exist before it
  // and outlive it; router_ is declared last in the class and is therefore destroyed first.
  router_ = std::make_unique<http::Router>(
      http::RouterOptions{.verifier = verifier_.get(), .idempotency = idempotency_.get()});
  api::add_api_routes(*router_, store);
}

// Defined here because deleting a unique_ptr<Verifier> needs the complete type, which the header
// only declares.
LocalApi::~LocalApi() = default;

// A 4xx comes back as a LocalAnswer whether the router reports it as an error or as a response;
// other failures become an Error that starts with the method and path.
cvl::Result<LocalAnswer> LocalApi::send(http::Method method, const std::string& path, const Json* body,
                                        const std::optional<std::string>& idempotency_key,
                                        const std::map<std::string, std::string>& query) const {
  http::Request request;
  request.method = std::string(http::method_name(method));
  request.path = std::string(http::kApiPrefix) + path;
  for (const auto& [name, value] : query) request.query.emplace(name, value);
  request.headers.emplace("Authorization", "Bearer " + std::string(kLocalToken));
  if (idempotency_key) request.headers.emplace("Idempotency-Key", *idempotency_key);
  if (body != nullptr) {
    request.headers.emplace("Content-Type", "application/json");
    request.body = body->dump();
  }
  http::Context context;
  context.reference = "seed-demo";
  const std::string what = request.method + " " + path;
  auto answer = router_->dispatch(request, context);
  if (!answer) {
    const http::ApiError& error = answer.error();
    const int status = http::http_status(error.code);
    if (status >= 400 && status < 500) {
      // Gives a refusal the shape of a JSON answer, with detail and code; "errors" appears only
      // when there are field messages.
      Json out = {{"detail", error.detail.empty() ? std::string(http::standard_detail(error.code)) : error.detail},
                  {"code", std::string(http::code_name(error.code))}};
      for (const auto& [field, message] : error.errors) out["errors"][field] = message;
      return LocalAnswer{status, std::move(out)};
    }
    return cvl::Error{what + ": " + describe(error)};
  }
  // An empty body becomes a null JSON value instead of a parse failure; with exceptions off,
  // malformed text yields a discarded value, which the next line checks.
  Json parsed = answer->body.empty() ? Json() : Json::parse(answer->body, nullptr, false);
  if (parsed.is_discarded()) return cvl::Error{what + ": the answer is not JSON"};
  if (answer->status >= 500 || (answer->status >= 300 && answer->status < 400)) {
    return cvl::Error{what + ": status " + std::to_string(answer->status) + " " + answer->body};
  }
  return LocalAnswer{answer->status, std::move(parsed)};
}

// Here a refusal is an error too, so a loader that wants to pass over refused documents must use
// send.
cvl::Result<Json> LocalApi::call(http::Method method, const std::string& path, const Json* body,
                                 const std::map<std::string, std::string>& query,
                                 const std::optional<std::string>& idempotency_key) const {
  CVL_TRY(answer, send(method, path, body, idempotency_key, query));
  if (answer.status >= 300) {
    return cvl::Error{std::string(http::method_name(method)) + " " + path + ": status " +
                      std::to_string(answer.status) + " " + answer.body.dump()};
  }
  return std::move(answer.body);
}

cvl::Result<std::vector<Json>> LocalApi::list_all(const std::string& path) const {
  std::vector<Json> rows;
  // Pages count from 0: with totalPages 3 the loop reads pages 0, 1 and 2 and returns as 2 + 1
  // reaches 3. Without a whole-number totalPages it returns after the first page.
  for (int page = 0;; ++page) {
    CVL_TRY(answer, call(http::Method::Get, path, nullptr, {{"page", std::to_string(page)}, {"size", "200"}}));
    for (auto& row : (answer)["items"]) rows.push_back(std::move(row));
    const auto pages = answer.find("totalPages");
    if (pages == answer.end() || !pages->is_number_integer() || page + 1 >= pages->get<int>()) return rows;
  }
}

cvl::Result<http::Principal> workspace_owner(db::TenantStore& store, std::string_view tenant_code) {
  CVL_TRY(code, db::TenantCode::parse(tenant_code));
  CVL_TRY(tenant, store.open(code));
  CVL_TRY(owner, tenant->query_one(kOwner));
  http::Principal principal{.user_id = owner.text("id"), .tenant_code = std::string(tenant_code), .permissions = {}};
  CVL_TRY(permissions, tenant->query(kOwnerPermissions, {{"user", principal.user_id}}));
  for (const auto& row : permissions) principal.permissions.insert(row.text("permission_code"));
  return principal;
}

std::string text_of(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Works on the digits as text, so no binary rounding enters: "118.50" gives 11850. Digits past the
// second decimal are dropped, not rounded, and a character that has no place in a plain decimal,
// such as an exponent's "e", makes the result 0.
std::int64_t paise_of(const Json& amount) {
  const std::string text = amount.is_string() ? amount.get<std::string>() : amount.is_number() ? amount.dump() : "";
  std::int64_t units = 0;
  int decimals = -1;
  bool negative = false;
  for (char c : text) {
    if (c == '-' && units == 0 && decimals < 0) {
      negative = true;
    } else if (c == '.') {
      decimals = 0;
    } else if (c >= '0' && c <= '9') {
      if (decimals >= 2) continue;  // beyond paise
      units = units * 10 + (c - '0');
      if (decimals >= 0) ++decimals;
    } else {
      return 0;
    }
  }
  // Pads to two decimals: "118.5" arrives as 1185 with one decimal and is multiplied once to
  // 11850; "118" has none and is multiplied twice to 11800.
  for (int d = decimals < 0 ? 0 : decimals; d < 2; ++d) units *= 10;
  return negative ? -units : units;
}

}  // namespace cvl::service::app
