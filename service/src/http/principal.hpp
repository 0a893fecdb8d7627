// Who is calling: the principal an access token stands for, and the seam through which tokens
// are checked. The auth module implements TokenVerifier; the router only asks it.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "http/error.hpp"

namespace cvl::service::http {

struct Principal {
  std::string user_id;
  std::string tenant_code;  // lower case; every query of the request runs in this tenant only
  std::set<std::string, std::less<>> permissions;

  bool has_permission(std::string_view code) const { return permissions.contains(code); }
};

class TokenVerifier {
 public:
  virtual ~TokenVerifier() = default;

  // The principal of a bearer access token. A token that is malformed, forged, expired or whose
  // session has ended → ErrorCode::Unauthenticated (the router answers 401). Any other error
  // (storage unavailable) is passed on as it is.
  virtual Result<Principal> verify(std::string_view access_token) const = 0;
};

}  // namespace cvl::service::http
