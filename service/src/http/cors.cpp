/*
 * Decides which origins get CORS headers by exact lookup in a set of lower-case strings.
 * Configured text goes through normalise_origin first; the constructor stores what it is given, so
 * an entry with capitals would never match. A request is offered to preflight first; when that
 * returns nothing, it is handled as usual and decorate adds the headers to its response.
 */
#include "http/cors.hpp"

#include <algorithm>
#include <cctype>

namespace cvl::service::http {

namespace {

constexpr std::string_view kAllowedMethods = "GET, POST, PUT, PATCH, DELETE, OPTIONS";
constexpr std::string_view kAllowedHeaders = "Authorization, Content-Type, Idempotency-Key";
constexpr std::string_view kExposedHeaders = "Content-Disposition, Idempotent-Replayed";
// For ten minutes a browser may reuse a preflight answer, so a change to the lists above can take
// that long to reach an open page.
constexpr std::string_view kPreflightMaxAgeSeconds = "600";

std::string lower_case(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool valid_scheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::all_of(scheme.begin(), scheme.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '+' || c == '-' || c == '.';
  });
}

// The character set does the refusing: '/', '@', '?' and '*' are not in it, while ':' and the
// brackets admit ports and IPv6 hosts.
bool valid_authority(std::string_view authority) {
  if (authority.empty()) return false;
  return std::all_of(authority.begin(), authority.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == ':' || c == '[' || c == ']';
  });
}

}  // namespace

cvl::Result<std::string> normalise_origin(std::string_view origin) {
  const auto separator = origin.find("://");
  if (separator == std::string_view::npos) {
    return cvl::Error{"an origin is scheme://host[:port], not \"" + std::string(origin) + "\""};
  }
  auto authority = origin.substr(separator + 3);
  // Only one slash is dropped; a second one would fail valid_authority.
  if (authority.ends_with('/')) authority.remove_suffix(1);
  if (!valid_scheme(origin.substr(0, separator)) || !valid_authority(authority)) {
    return cvl::Error{"an origin is scheme://host[:port] without path, user or wildcard, not \"" +
                      std::string(origin) + "\""};
  }
  return lower_case(origin.substr(0, separator + 3)) + lower_case(authority);
}

CorsPolicy::CorsPolicy(const std::vector<std::string>& web_origins)
    : origins_(web_origins.begin(), web_origins.end()) {
  origins_.emplace(kDesktopOrigin);
}

bool CorsPolicy::allows(std::string_view origin) const {
  return !origin.empty() && origins_.contains(lower_case(origin));
}

std::optional<Response> CorsPolicy::preflight(const Request& request, std::string_view reference) const {
  if (request.method != "OPTIONS") return std::nullopt;
  const std::string origin = request.header("Origin");
  if (origin.empty() || request.header("Access-Control-Request-Method").empty()) return std::nullopt;
  if (!allows(origin)) {
    Response refused = error_response(ApiError::forbidden("This origin may not call the service."), reference);
    refused.set_header("Vary", "Origin");
    return refused;
  }
  Response response = Response::no_content();
  // Sent back as received, not lowered, because the browser compares it with its own origin byte
  // for byte.
  response.set_header("Access-Control-Allow-Origin", origin);
  response.set_header("Access-Control-Allow-Methods", std::string(kAllowedMethods));
  response.set_header("Access-Control-Allow-Headers", std::string(kAllowedHeaders));
  response.set_header("Access-Control-Max-Age", std::string(kPreflightMaxAgeSeconds));
  response.set_header("Vary", "Origin");
  return response;
}

void CorsPolicy::decorate(const Request& request, Response& response) const {
  // Set before the check because the response depends on Origin even when no CORS header follows;
  // a cache must not give one origin's copy to another.
  response.set_header("Vary", "Origin");
  const std::string origin = request.header("Origin");
  if (!allows(origin)) return;
  response.set_header("Access-Control-Allow-Origin", origin);
  response.set_header("Access-Control-Expose-Headers", std::string(kExposedHeaders));
}

}  // namespace cvl::service::http
