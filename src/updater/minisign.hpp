// Signatures in the minisign format, checked with libsodium: Ed25519 over the file itself
// ("Ed") or over its BLAKE2b-512 digest ("ED"), plus the global signature that binds the
// trusted comment to the file's signature.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "cvl/result.hpp"

namespace cvl::updater {

using KeyId = std::array<unsigned char, 8>;

struct PublicKey {
  KeyId id{};
  std::array<unsigned char, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": the signature covers BLAKE2b-512 of the file
  KeyId key_id{};
  std::array<unsigned char, 64> signature{};
  std::string trusted_comment;
  std::array<unsigned char, 64> global_signature{};
};

// The public-key file's text (comment line and key line) or that file as one Base64 text,
// the form the program is configured with.
Result<PublicKey> parse_public_key(std::string_view text);

// The four-line signature file (untrusted comment, signature, trusted comment, global signature).
Result<Signature> parse_signature(std::string_view text);

// The 16 hex digits minisign prints for a key identifier.
std::string key_id_hex(const KeyId& id);

// Success only when the key identifiers match, the file's signature holds and the trusted
// comment's global signature holds. The error texts say which check failed.
Status verify(const PublicKey& key, const Signature& signature, std::string_view file);

}  // namespace cvl::updater
