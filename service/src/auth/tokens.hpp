// Access tokens and refresh tokens.
//
// An access token is `<payload>.<mac>`, both base64url without padding: the payload is a small
// JSON object {"uid","ten","sid","iat","exp"} (user id, tenant code, session id, issued and
// expiry in Unix seconds) and the mac is HMAC-SHA256 over the payload text with the service's
// token key. It lives 15 minutes; the session behind it is checked on every request.
//
// A refresh token is `<tenant code>.<32 random bytes in base64url>`: opaque to the client, it
// names its tenant (the refresh request carries nothing else) and only its SHA-256 is stored.
// Password reset codes have the same form and are kept the same way.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <memory>
#include <variant>

#include <sodium.h>

#include "cvl/result.hpp"

namespace cvl::service::auth {

inline constexpr std::chrono::seconds kAccessTokenLifetime{15 * 60};

struct AccessClaims {
  std::string user_id;
  std::string tenant_code;
  std::string session_id;
  std::int64_t issued_at = 0;   // Unix seconds
  std::int64_t expires_at = 0;  // Unix seconds

  friend bool operator==(const AccessClaims&, const AccessClaims&) = default;
};

enum class TokenProblem { Malformed, BadSignature, Expired };

struct TokenError {
  TokenProblem problem;
};

class TokenSigner {
 public:
  using Key = std::array<unsigned char, crypto_auth_hmacsha256_KEYBYTES>;

  explicit TokenSigner(const Key& key);
  TokenSigner(const TokenSigner&) = delete;
  TokenSigner& operator=(const TokenSigner&) = delete;
  ~TokenSigner();

  // The key kept in `file` (base64, one line), made with mode 0600 when the file is missing.
  static Result<std::unique_ptr<TokenSigner>> from_key_file(const std::filesystem::path& file);
  static Key random_key();

  // A key for another purpose (`context`: 8 characters), derived from this one so that no further
  // key file is needed; the same signing key always gives the same subkey.
  std::array<unsigned char, 32> derive_key(std::string_view context) const;

  std::string sign(const AccessClaims& claims) const;
  // The claims of a token this key signed and that has not expired at `now` (Unix seconds).
  // Malformed → Malformed; another key or any changed byte → BadSignature; past exp → Expired.
  std::variant<AccessClaims, TokenError> verify(std::string_view token, std::int64_t now) const;

 private:
  Key key_{};
};

std::int64_t unix_seconds(std::chrono::system_clock::time_point moment);

// A new refresh token for a tenant, and the hash under which it is stored (hex SHA-256).
std::string new_refresh_token(std::string_view tenant_code);
std::string token_hash(std::string_view token);
// A password reset code: the same form as a refresh token, so it names its tenant too.
std::string new_reset_code(std::string_view tenant_code);
// The tenant part of a refresh token or reset code; empty when the token has no such part.
std::string_view refresh_token_tenant(std::string_view token);

}  // namespace cvl::service::auth
