// Sealing secrets the service must keep but never show (PostgreSQL role passwords now; SMTP and
// WhatsApp secrets later). The key is a service setting, never built in and never logged.
#pragma once

#include <sodium.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "cvl/result.hpp"

namespace cvl::service::db {

class SecretBox {
 public:
  virtual ~SecretBox() = default;

  // A printable sealed form, different on every call (random nonce).
  virtual Result<std::string> seal(std::string_view plain) const = 0;
  // Fails when the sealed form was altered or sealed under another key.
  virtual Result<std::string> open(std::string_view sealed) const = 0;
};

// libsodium's secretbox (XSalsa20-Poly1305). Sealed form: "sb1:" + base64(nonce || box).
class SodiumSecretBox final : public SecretBox {
 public:
  // The key as the setting holds it: 32 bytes in standard base64.
  static Result<std::unique_ptr<SodiumSecretBox>> from_key(std::string_view key_base64);
  // Reads the key from a file, creating the file (mode 0600) with a new random key if missing.
  static Result<std::unique_ptr<SodiumSecretBox>> from_key_file(const std::filesystem::path& file);
  static std::string generate_key();

  SodiumSecretBox(const SodiumSecretBox&) = delete;
  SodiumSecretBox& operator=(const SodiumSecretBox&) = delete;
  ~SodiumSecretBox() override;

  Result<std::string> seal(std::string_view plain) const override;
  Result<std::string> open(std::string_view sealed) const override;

 private:
  SodiumSecretBox() = default;

  std::array<unsigned char, crypto_secretbox_KEYBYTES> key_{};
};

// A random password of 32 characters from [A-Za-z0-9_-] (192 bits).
std::string generate_password();

}  // namespace cvl::service::db
