/*
 * Parses minisign key and signature texts into fixed-size arrays and checks a file against them
 * with libsodium. Both parsers cut the text into lines and decode the Base64 ones, in which two
 * algorithm bytes and an eight-byte identifier come before the key or signature. verify takes both
 * parsed values, compares their identifiers and then makes two Ed25519 checks with the same key:
 * one over the file or its digest, one over the signature joined with the trusted comment.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <cstdio>
#include <vector>

namespace cvl::updater {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

Result<std::string> from_base64(std::string_view text) {
  // Base64 never decodes to more bytes than it has characters, so the text's own size is room
  // enough; length later cuts the unused tail.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  // Given an end pointer, libsodium reports success even when it stops at a foreign character, so
  // the comparison with the text's end is what rejects partly decoded text, such as a line with a
  // trailing space.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return Error{"not Base64 text"};
  }
  out.resize(length);
  return out;
}

// Lines without their line ends ("\n" or "\r\n"); a last line without an end counts too.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them. Empty lines are kept, so
  // "a\r\n\nb" gives "a", "" and "b".
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Copies the first N bytes and checks nothing: the caller must pass at least N, which the parsers
// ensure by testing the decoded size first.
template <std::size_t N>
void copy_to(std::array<unsigned char, N>& target, std::string_view bytes) {
  std::copy(bytes.begin(), bytes.begin() + N, target.begin());
}

// sodium_init returns 1 when the library is already set up, so repeated calls succeed as well.
bool init_sodium() { return sodium_init() >= 0; }

}  // namespace

std::string key_id_hex(const KeyId& id) {
  // minisign prints the identifier as a little-endian 64-bit number.
  std::string hex;
  char digits[3];
  // Walking backwards puts the most significant byte first: the bytes 01 02 03 04 05 06 07 08
  // print as 0807060504030201.
  for (auto at = id.rbegin(); at != id.rend(); ++at) {
    std::snprintf(digits, sizeof digits, "%02X", *at);
    hex += digits;
  }
  return hex;
}

Result<PublicKey> parse_public_key(std::string_view text) {
  // lines_of returns views into this string, so it has to hold the decoded text until the key line
  // has been read.
  std::string file(text);
  if (!text.starts_with(kUntrusted)) {
    auto decoded = from_base64(text);
    if (!decoded) return Error{"the public key is neither a minisign key file nor its Base64 form"};
    file = std::move(decoded).value();
  }
  const auto lines = lines_of(file);
  if (lines.size() < 2 || !lines[0].starts_with(kUntrusted)) {
    return Error{"the public key file has no comment line and key line"};
  }
  auto key_line = from_base64(lines[1]);
  // Two algorithm bytes, eight identifier bytes and 32 key bytes make 42, which keeps the substr
  // calls below in range.
  if (!key_line || key_line->size() != 42 || !key_line->starts_with("Ed")) {
    return Error{"the public key line is not an Ed25519 minisign key"};
  }
  PublicKey key;
  copy_to(key.id, std::string_view(*key_line).substr(2, 8));
  copy_to(key.key, std::string_view(*key_line).substr(10, 32));
  return key;
}

Result<Signature> parse_signature(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted)) {
    return Error{"the signature file is not in the minisign format"};
  }
  auto signature_line = from_base64(lines[1]);
  // Here the sum is 2 + 8 + 64 = 74.
  if (!signature_line || signature_line->size() != 74) {
    return Error{"the signature line is not a minisign signature"};
  }
  Signature signature;
  const std::string_view algorithm = std::string_view(*signature_line).substr(0, 2);
  if (algorithm == "ED") {
    signature.prehashed = true;
  } else if (algorithm != "Ed") {
    return Error{"the signature uses an unknown algorithm"};
  }
  copy_to(signature.key_id, std::string_view(*signature_line).substr(2, 8));
  copy_to(signature.signature, std::string_view(*signature_line).substr(10, 64));
  signature.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  auto global = from_base64(lines[3]);
  if (!global || global->size() != 64) {
    return Error{"the trusted comment's signature is not a minisign signature"};
  }
  copy_to(signature.global_signature, *global);
  return signature;
}

Status verify(const PublicKey& key, const Signature& signature, std::string_view file) {
  if (!init_sodium()) return Error{"the signature library cannot start"};
  // The identifier proves nothing by itself; comparing it first gives a message that names both
  // keys instead of a plain mismatch.
  if (signature.key_id != key.id) {
    return Error{"the file is signed with another key (" + key_id_hex(signature.key_id) +
                 ", expected " + key_id_hex(key.id) + ")"};
  }
  // The largest crypto_generichash output is 64 bytes, the BLAKE2b-512 size. The array lives
  // outside the branch because signed_bytes may point into it.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> digest{};
  std::string_view signed_bytes = file;
  if (signature.prehashed) {
    crypto_generichash(digest.data(), digest.size(), bytes_of(file), file.size(), nullptr, 0);
    signed_bytes = std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size());
  }
  if (crypto_sign_verify_detached(signature.signature.data(), bytes_of(signed_bytes),
                                  signed_bytes.size(), key.key.data()) != 0) {
    return Error{"the signature does not match the file"};
  }
  // The global signature covers the 64 signature bytes followed by the comment text without its
  // "trusted comment: " prefix, which parse_signature has already cut off.
  std::string global(reinterpret_cast<const char*>(signature.signature.data()),
                     signature.signature.size());
  global += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(), bytes_of(global),
                                  global.size(), key.key.data()) != 0) {
    return Error{"the trusted comment's signature does not match"};
  }
  return ok_status();
}

}  // namespace cvl::updater
