// A minisign key pair made for one test run, and signatures in minisign's file format, so
// tests never need a private key in the tree.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace cvl::testing {

struct SignOptions {
  bool prehashed = true;  // "ED" (BLAKE2b-512 of the file) or the legacy "Ed"
  std::string trusted_comment = "timestamp:1767225600\tfile:corvandel";
};

class MinisignKeyPair {
 public:
  MinisignKeyPair();
  // The key file (comment line and key line) as one Base64 text: the configured form.
  std::string public_key_base64() const;
  std::string public_key_file() const;
  std::string sign(std::string_view file, const SignOptions& options = {}) const;

 private:
  std::array<unsigned char, 8> id_{};
  std::array<unsigned char, 32> public_key_{};
  std::array<unsigned char, 64> secret_key_{};
};

}  // namespace cvl::testing
