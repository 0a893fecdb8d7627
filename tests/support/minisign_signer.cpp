/*
 * Makes a throwaway Ed25519 key pair and writes public keys and signatures in minisign's text
 * format, so tests can sign data without the minisign tool. The constructor fills the key pair and
 * the key id; the other methods only read them, so the id in a signature matches the one in the
 * public key file.
 */
#include "support/minisign_signer.hpp"

#include <sodium.h>

#include <cstdio>

namespace cvl::testing {
namespace {

std::string base64(const void* data, std::size_t length) {
  std::string out(sodium_base64_encoded_len(length, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), static_cast<const unsigned char*>(data), length,
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the NUL: 3 bytes give a length of 5, and 4 characters remain.
  out.pop_back();  // the terminating NUL
  return out;
}

std::string bytes(const void* data, std::size_t length) {
  return std::string(static_cast<const char*>(data), length);
}

}  // namespace

MinisignKeyPair::MinisignKeyPair() {
  // libsodium must be initialised before the key and random calls; a negative result means it
  // failed.
  if (sodium_init() < 0) std::abort();
  crypto_sign_keypair(public_key_.data(), secret_key_.data());
  randombytes_buf(id_.data(), id_.size());
}

std::string MinisignKeyPair::public_key_file() const {
  char hex[17];
  std::string id_hex;
  // The id is printed last byte first, as a little-endian number: bytes 01 02 read as 0201.
  for (auto at = id_.rbegin(); at != id_.rend(); ++at) {
    std::snprintf(hex, 3, "%02X", *at);
    id_hex += hex;
  }
  const std::string line = "Ed" + bytes(id_.data(), id_.size()) + bytes(public_key_.data(), public_key_.size());
  return "untrusted comment: minisign public key " + id_hex + "\n" + base64(line.data(), line.size()) + "\n";
}

std::string MinisignKeyPair::public_key_base64() const {
  const auto file = public_key_file();
  // Encodes the whole key file, comment line included, not just the bare key.
  return base64(file.data(), file.size());
}

std::string MinisignKeyPair::sign(std::string_view file, const SignOptions& options) const {
  std::string message(file);
  // Prehashed mode signs the 64-byte BLAKE2b digest instead of the file, and the tag below becomes
  // "ED" instead of "Ed".
  if (options.prehashed) {
    unsigned char digest[crypto_generichash_BYTES_MAX];
    crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(file.data()),
                       file.size(), nullptr, 0);
    message = bytes(digest, sizeof digest);
  }
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size(), secret_key_.data());
  // The second signature covers the raw first signature plus the trusted comment, so changing
  // either one breaks it.
  const std::string global_message = bytes(signature, sizeof signature) + options.trusted_comment;
  unsigned char global[crypto_sign_BYTES];
  crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                       global_message.size(), secret_key_.data());
  const std::string line = std::string(options.prehashed ? "ED" : "Ed") + bytes(id_.data(), id_.size()) +
                           bytes(signature, sizeof signature);
  return "untrusted comment: signature from minisign secret key\n" + base64(line.data(), line.size()) +
         "\ntrusted comment: " + options.trusted_comment + "\n" + base64(global, sizeof global) + "\n";
}

}  // namespace cvl::testing
