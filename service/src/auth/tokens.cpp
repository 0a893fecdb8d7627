/*
 * Signs and checks access tokens, and makes the random refresh tokens and reset codes together
 * with the hash they are stored under. sign() turns the claims into JSON, encodes it and appends a
 * MAC over the encoded text; verify() goes back in the order shape, MAC, JSON, expiry, so a
 * payload is parsed after its MAC has matched, not before. The key is the signer's one piece of
 * state and stays unchanged until the destructor wipes it. from_key_file() starts libsodium before
 * using it; a caller that constructs a signer directly has to have done that already.
 */
#include "auth/tokens.hpp"

#include <algorithm>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace cvl::service::auth {

namespace {

std::string to_base64url(const unsigned char* data, std::size_t size) {
  // The encoded length counts a closing NUL: 32 bytes need 43 characters and so a buffer of 44.
  std::string out(sodium_base64_encoded_len(size, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::string to_base64url(std::string_view text) {
  return to_base64url(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

std::optional<std::vector<unsigned char>> from_base64(std::string_view text, int variant) {
  std::vector<unsigned char> out(text.size() * 3 / 4 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Because an end pointer is passed, libsodium reports success even when it stops at a foreign
  // character. Comparing the pointer with the end of the text turns such a partial decode into a
  // refusal.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        variant) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

std::string to_hex(const unsigned char* data, std::size_t size) {
  std::string out(size * 2 + 1, '\0');
  sodium_bin2hex(out.data(), out.size(), data, size);
  out.pop_back();
  return out;
}

Status write_new_key_file(const std::filesystem::path& file) {
  // O_EXCL lets one creator win. A file that exists already counts as success and is left
  // untouched, so the caller reads whichever key is on disk.
  const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return errno == EEXIST ? ok_status() : Status(Error{"cannot create the token key file"});
  TokenSigner::Key key = TokenSigner::random_key();
  std::string text(sodium_base64_encoded_len(key.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(text.data(), text.size(), key.data(), key.size(), sodium_base64_VARIANT_ORIGINAL);
  text.back() = '\n';
  sodium_memzero(key.data(), key.size());
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  sodium_memzero(text.data(), text.size());
  // A partial file has to go: the next start would take it for an existing key file and try to
  // read its key from it.
  if (!written || !synced) {
    std::filesystem::remove(file);
    return Error{"cannot write the token key file"};
  }
  return ok_status();
}

}  // namespace

TokenSigner::TokenSigner(const Key& key) : key_(key) {}

TokenSigner::~TokenSigner() { sodium_memzero(key_.data(), key_.size()); }

std::array<unsigned char, 32> TokenSigner::derive_key(std::string_view context) const {
  static_assert(crypto_kdf_KEYBYTES == std::tuple_size_v<Key>);
  // The label is exactly 8 bytes: a shorter context is padded with zeros and a longer one is cut,
  // so contexts that share their first 8 characters give the same subkey.
  std::array<char, crypto_kdf_CONTEXTBYTES> label{};
  std::copy_n(context.begin(), std::min(context.size(), label.size()), label.begin());
  std::array<unsigned char, 32> derived{};
  crypto_kdf_derive_from_key(derived.data(), derived.size(), 1, label.data(), key_.data());
  return derived;
}

TokenSigner::Key TokenSigner::random_key() {
  Key key{};
  crypto_auth_hmacsha256_keygen(key.data());
  return key;
}

Result<std::unique_ptr<TokenSigner>> TokenSigner::from_key_file(const std::filesystem::path& file) {
  if (sodium_init() < 0) return Error{"libsodium did not start"};
  CVL_CHECK(write_new_key_file(file));
  std::ifstream in(file);
  std::string line;
  if (!std::getline(in, line)) return Error{"cannot read the token key file"};
  auto bytes = from_base64(line, sodium_base64_VARIANT_ORIGINAL);
  sodium_memzero(line.data(), line.size());
  if (!bytes || bytes->size() != Key{}.size()) return Error{"the token key file must hold 32 bytes in base64"};
  Key key{};
  std::copy(bytes->begin(), bytes->end(), key.begin());
  sodium_memzero(bytes->data(), bytes->size());
  auto signer = std::make_unique<TokenSigner>(key);
  sodium_memzero(key.data(), key.size());
  return signer;
}

std::string TokenSigner::sign(const AccessClaims& claims) const {
  const nlohmann::json body = {{"uid", claims.user_id},      {"ten", claims.tenant_code},
                               {"sid", claims.session_id},   {"iat", claims.issued_at},
                               {"exp", claims.expires_at}};
  // The MAC covers this encoded text, so verify() can check the received characters without
  // building the JSON again.
  const std::string payload = to_base64url(body.dump());
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> mac{};
  crypto_auth_hmacsha256(mac.data(), reinterpret_cast<const unsigned char*>(payload.data()), payload.size(),
                         key_.data());
  return payload + "." + to_base64url(mac.data(), mac.size());
}

std::variant<AccessClaims, TokenError> TokenSigner::verify(std::string_view token, std::int64_t now) const {
  const auto dot = token.find('.');
  // The split is at the first dot. Base64url has no dot, so a second one lands in the MAC part and
  // fails to decode there.
  if (dot == std::string_view::npos || token.size() > 4096) return TokenError{TokenProblem::Malformed};
  const std::string_view payload = token.substr(0, dot);
  auto mac = from_base64(token.substr(dot + 1), sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  // The check below reads exactly 32 bytes, so the length has to be settled first.
  if (!mac || mac->size() != crypto_auth_hmacsha256_BYTES) return TokenError{TokenProblem::Malformed};
  if (crypto_auth_hmacsha256_verify(mac->data(), reinterpret_cast<const unsigned char*>(payload.data()),
                                    payload.size(), key_.data()) != 0) {
    return TokenError{TokenProblem::BadSignature};
  }
  auto text = from_base64(payload, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  if (!text) return TokenError{TokenProblem::Malformed};
  // With exceptions turned off a parse error gives a discarded value, which is not an object
  // either.
  const auto body = nlohmann::json::parse(text->begin(), text->end(), nullptr, false);
  if (!body.is_object()) return TokenError{TokenProblem::Malformed};
  AccessClaims claims;
  try {
    claims.user_id = body.at("uid").get<std::string>();
    claims.tenant_code = body.at("ten").get<std::string>();
    claims.session_id = body.at("sid").get<std::string>();
    claims.issued_at = body.at("iat").get<std::int64_t>();
    claims.expires_at = body.at("exp").get<std::int64_t>();
  } catch (const nlohmann::json::exception&) {
    return TokenError{TokenProblem::Malformed};
  }
  // The expiry second itself is already too late: exp 1000 passes at 999 and is refused at 1000.
  if (now >= claims.expires_at) return TokenError{TokenProblem::Expired};
  return claims;
}

std::int64_t unix_seconds(std::chrono::system_clock::time_point moment) {
  return std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count();
}

std::string new_refresh_token(std::string_view tenant_code) {
  std::array<unsigned char, 32> secret{};
  randombytes_buf(secret.data(), secret.size());
  std::string token = std::string(tenant_code) + "." + to_base64url(secret.data(), secret.size());
  sodium_memzero(secret.data(), secret.size());
  return token;
}

std::string new_reset_code(std::string_view tenant_code) { return new_refresh_token(tenant_code); }

// No salt goes in, so the same token gives the same 64 characters and a stored row can be found by
// its hash.
std::string token_hash(std::string_view token) {
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(token.data()), token.size());
  return to_hex(digest.data(), digest.size());
}

std::string_view refresh_token_tenant(std::string_view token) {
  const auto dot = token.find('.');
  if (dot == std::string_view::npos) return {};
  return token.substr(0, dot);
}

}  // namespace cvl::service::auth
