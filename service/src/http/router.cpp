/*
 * Takes a request through a fixed chain: its address text is checked, its path matched against the
 * routes, its caller authorised, its JSON body parsed, and the handler run, under an idempotency
 * key where one applies. A failure at any step ends the chain with an error, so the handler sees
 * only requests that passed them all. The steps talk through the request and the context: matching
 * fills the path parameters, authorising sets the principal, which the idempotency step reads. The
 * route table is read without a lock, and pointers into it are handed out, so adding routes must
 * be over before requests are dispatched.
 */
#include "http/router.hpp"

#include <algorithm>
#include <cstdlib>

#include "cvl/utf8.hpp"
#include "http/json_body.hpp"

namespace cvl::service::http {

namespace {

constexpr Method kMethods[] = {Method::Get, Method::Post, Method::Put, Method::Patch, Method::Delete};

// "/products/7" gives {"products", "7"} and "/" gives no segments. A trailing slash counts:
// "/products/" gives {"products", ""}, which does not match the pattern "/products".
std::vector<std::string> split_path(std::string_view path) {
  std::vector<std::string> segments;
  if (path.starts_with('/')) path.remove_prefix(1);
  if (path.empty()) return segments;
  for (;;) {
    const auto slash = path.find('/');
    segments.emplace_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return segments;
    path.remove_prefix(slash + 1);
  }
}

// The size test makes "{}" a literal, since it has no name to store a value under.
bool is_parameter(std::string_view segment) {
  return segment.size() > 2 && segment.front() == '{' && segment.back() == '}';
}

bool segments_match(const std::vector<std::string>& pattern, const std::vector<std::string>& path) {
  if (pattern.size() != path.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // A parameter takes any segment except an empty one, so "/products/" does not reach
    // "/products/{id}" either.
    if (is_parameter(pattern[i]) ? path[i].empty() : pattern[i] != path[i]) return false;
  }
  return true;
}

// True when `a` is more specific than `b`: the first segment where they differ in kind is a
// literal in `a`.
bool more_specific(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  // "/products/export" beats "/products/{id}" at the second segment. Patterns of the same kinds
  // throughout give false both ways, and match() then keeps the one added first.
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    const bool a_literal = !is_parameter(a[i]);
    const bool b_literal = !is_parameter(b[i]);
    if (a_literal != b_literal) return a_literal;
  }
  return false;
}

std::optional<Method> parse_method(std::string_view name) {
  if (name == "HEAD") return Method::Get;
  for (Method method : kMethods) {
    if (method_name(method) == name) return method;
  }
  // An unknown method such as OPTIONS equals no route's method, so match() finds no route for it
  // but still collects the methods of the path.
  return std::nullopt;
}

std::optional<std::string> bearer_token(const Request& request) {
  constexpr std::string_view kScheme = "Bearer ";
  const std::string header = request.header("Authorization");
  // The scheme is compared without regard to case, so "bearer abc" yields "abc". A second space
  // after the scheme would stay in the token, and the next check turns that down.
  if (!starts_with_ignoring_case(header, kScheme)) return std::nullopt;
  std::string token = header.substr(kScheme.size());
  if (token.empty() || token.find_first_of(" \t") != std::string::npos) return std::nullopt;
  return token;
}

// Control characters or bytes that are not UTF-8 in the address or the query reach no handler:
// they would only travel on into searches and storage, which refuse them outright.
bool allowed_in_address(std::string_view text) {
  return cvl::is_valid_utf8(text) && !has_control_character(text, false);
}

Status check_address_text(const Request& request) {
  if (!allowed_in_address(request.path)) {
    return ApiError::bad_request("The address holds a character that is not allowed.");
  }
  for (const auto& [name, value] : request.query) {
    if (!allowed_in_address(name)) {
      return ApiError::bad_request("A query parameter's name holds a character that is not allowed.");
    }
    if (!allowed_in_address(value)) {
      // The name can be quoted here because it passed its own check just above; the message for a
      // bad name leaves it out.
      return ApiError::bad_request("The query parameter " + name + " holds a character that is not allowed.");
    }
  }
  return ok_status();
}

Body effective_body(const Route& route) {
  if (route.body != Body::ByMethod) return route.body;
  const bool writes = route.method == Method::Post || route.method == Method::Put || route.method == Method::Patch;
  return writes ? Body::JsonObject : Body::None;
}

}  // namespace

std::string_view method_name(Method method) {
  switch (method) {
    case Method::Get: return "GET";
    case Method::Post: return "POST";
    case Method::Put: return "PUT";
    case Method::Patch: return "PATCH";
    case Method::Delete: return "DELETE";
  }
  return "GET";
}

Access Access::public_route() { return Access(Kind::Public, {}); }

Access Access::signed_in() { return Access(Kind::SignedIn, {}); }

Access Access::all_of(std::initializer_list<std::string_view> codes) {
  return Access(Kind::AllOf, std::vector<std::string>(codes.begin(), codes.end()));
}

Access Access::any_of(std::initializer_list<std::string_view> codes) {
  return Access(Kind::AnyOf, std::vector<std::string>(codes.begin(), codes.end()));
}

bool Access::allows(const Principal& principal) const {
  const auto held = [&principal](const std::string& code) { return principal.has_permission(code); };
  switch (kind_) {
    case Kind::Public:
    case Kind::SignedIn: return true;
    // With no codes listed, all_of admits every signed-in caller, while any_of admits nobody.
    case Kind::AllOf: return std::all_of(codes_.begin(), codes_.end(), held);
    case Kind::AnyOf: return std::any_of(codes_.begin(), codes_.end(), held);
  }
  return false;
}

void Router::add(Route route) {
  if (!route.handler || !route.path.starts_with('/')) std::abort();  // a programming error, found at start
  // Split before the route is moved from; the initialiser below moves it first.
  auto segments = split_path(route.path);
  routes_.push_back(Compiled{std::move(route), std::move(segments)});
}

// The pointers lead into routes_, so a later add() that makes the vector grow leaves them
// dangling.
std::vector<const Route*> Router::routes() const {
  std::vector<const Route*> out;
  out.reserve(routes_.size());
  for (const Compiled& compiled : routes_) out.push_back(&compiled.route);
  return out;
}

// Returns null both for an unknown path and for a known path with another method; `allowed` tells
// them apart, being empty only for the first.
const Router::Compiled* Router::match(std::string_view method_text, std::string_view path, Request& request,
                                      std::string& allowed) const {
  const auto method = parse_method(method_text);
  const auto segments = split_path(path);
  const Compiled* best = nullptr;
  for (const auto& compiled : routes_) {
    if (!segments_match(compiled.segments, segments)) continue;
    const auto name = method_name(compiled.route.method);
    // Two patterns that match one path with the same method list it once. Searching for the bare
    // name is enough, as no method name is contained in another.
    if (allowed.find(name) == std::string::npos) allowed.append(allowed.empty() ? "" : ", ").append(name);
    if (compiled.route.method != method) continue;
    if (best == nullptr || more_specific(compiled.segments, best->segments)) best = &compiled;
  }
  if (best == nullptr) return nullptr;
  // Filled only once the best route is settled, so a losing pattern leaves no parameters behind.
  // "{id}" has four characters, and the two in the middle become the name.
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const auto& pattern = best->segments[i];
    if (is_parameter(pattern)) request.path_params[pattern.substr(1, pattern.size() - 2)] = segments[i];
  }
  return best;
}

Result<Response> Router::dispatch(Request& request, Context& context) const {
  CVL_CHECK(check_address_text(request));
  std::string_view path = request.path;
  // The prefix is cut by length and not compared, so the caller must have checked it. The minimum
  // keeps a shorter path within bounds.
  path.remove_prefix(std::min(path.size(), kApiPrefix.size()));
  std::string allowed;
  const Compiled* compiled = match(request.method, path.empty() ? "/" : path, request, allowed);
  if (compiled == nullptr) {
    if (allowed.empty()) return ApiError::not_found();
    if (request.method == "OPTIONS") {
      Response response = Response::no_content();
      response.set_header("Allow", allowed + ", OPTIONS");
      return response;
    }
    // Built as a response, not returned as an error, so that it can carry the Allow header.
    Response refused = error_response(ApiError::method_not_allowed(), context.reference);
    refused.set_header("Allow", allowed);
    return refused;
  }
  const Route& route = compiled->route;
  // Comes before the body is parsed, so a caller without access gets 401 or 403 whatever the body
  // holds.
  CVL_CHECK(authorise(route, request, context));

  const Body body = effective_body(route);
  if (body != Body::None) {
    CVL_TRY(json, body == Body::JsonArray ? parse_json_array(request)
                                          : parse_json_object(request, body == Body::JsonObject ? BodyPresence::Required
                                                                                                : BodyPresence::Optional));
    request.json = std::move(json);
  }
  return run(route, request, context);
}

Status Router::authorise(const Route& route, const Request& request, Context& context) const {
  if (route.access.is_public()) return ok_status();
  const auto token = bearer_token(request);
  if (!token || options_.verifier == nullptr) return ApiError::unauthenticated();
  auto principal = options_.verifier->verify(*token);
  if (!principal) return std::move(principal).error();
  if (principal->tenant_code.empty()) return ApiError::internal("the token verifier gave a principal without a tenant");
  // Stored before the permission check, so the context names the caller even when the answer is
  // 403.
  context.principal = std::move(principal).value();
  if (!route.access.allows(*context.principal)) return ApiError::forbidden();
  return ok_status();
}

Result<Response> Router::run(const Route& route, const Request& request, Context& context) const {
  // The guard sits inside the call, so a handler that throws comes back to the idempotency code as
  // an error result, not as an exception passing through it.
  const auto call = [&]() { return guarded([&] { return route.handler(request, context); }); };
  // Without a configured store, HeldByDocument routes run plainly too, and their handlers find no
  // document_key.
  if (route.method != Method::Post || route.idempotency == IdempotencyKeys::Ignored ||
      options_.idempotency == nullptr) {
    return call();
  }
  CVL_TRY(key, idempotency_key_of(request));
  if (!key) return call();
  // Tenant and user are part of the key, so two users who pick the same key do not meet. A public
  // route has no principal and leaves both empty.
  IdempotencyKey scoped{context.principal ? context.principal->tenant_code : std::string(),
                        context.principal ? context.principal->user_id : std::string(), *key};
  std::string hash = request_hash(request, options_.request_hash_key);
  if (route.idempotency == IdempotencyKeys::HeldByDocument) {
    // Must be set before the call runs, because the handler stores the key with its document.
    context.document_key = DocumentKey{*key, hash};
    return run_idempotently(*document_keys_, scoped, hash, options_.idempotency_wait, call,
                            context.log_note);
  }
  return run_idempotently(*options_.idempotency, scoped, hash, options_.idempotency_wait, call,
                          context.log_note);
}

}  // namespace cvl::service::http
