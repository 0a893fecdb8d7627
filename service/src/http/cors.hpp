// Cross-origin calls to /api/: the desktop window's origin and the configured web origins get
// CORS headers naming exactly their own origin (never "*"); any other origin gets none.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::http {

// The origin of the desktop host's window.
inline constexpr std::string_view kDesktopOrigin = "corvandel://localhost";

// A configured origin in its compared form: "scheme://host[:port]", lower case, no path, no
// trailing slash. "*", "null" and anything with a path, query or user part are refused.
cvl::Result<std::string> normalise_origin(std::string_view origin);

class CorsPolicy {
 public:
  // The desktop origin is always allowed; `web_origins` must already be normalised.
  explicit CorsPolicy(const std::vector<std::string>& web_origins);

  bool allows(std::string_view origin) const;

  // A preflight (OPTIONS with Origin and Access-Control-Request-Method): 204 with the allowed
  // methods and headers for an allowed origin, 403 without CORS headers for any other.
  std::optional<Response> preflight(const Request& request, std::string_view reference) const;

  // Adds the CORS headers to an API response when the request's origin is allowed.
  void decorate(const Request& request, Response& response) const;

 private:
  std::set<std::string, std::less<>> origins_;
};

}  // namespace cvl::service::http
