// The per-user key in the desktop's Secret Service (GNOME Keyring, KWallet), through libsecret.
#include <libsecret/secret.h>
#include <sodium.h>

#include <cstring>
#include <string>

#include "vault/key_store.hpp"

namespace cvl::vault {
namespace {

// The static local keeps one schema at a fixed address for the whole process. Lookup and store
// both pass it with the same application attribute; that pair is how a stored key is found again,
// so changing either hides keys already stored. The entry with a null name ends the attribute
// list.
const SecretSchema* key_schema() {
  static const SecretSchema schema = {
      "com.nostrafin.corvandel.VaultKey",
      SECRET_SCHEMA_NONE,
      {{"application", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

constexpr const char* kApplication = "com.nostrafin.corvandel";
constexpr int kBase64Variant = sodium_base64_VARIANT_ORIGINAL;

class SecretServiceStore final : public SecretStore {
 public:
  std::optional<std::optional<Key>> lookup() override {
    GError* error = nullptr;
    gchar* text = secret_password_lookup_sync(key_schema(), nullptr, &error, "application",
                                              kApplication, nullptr);
    // A null text alone is ambiguous: it comes back both when the call fails and when no item
    // matches. The error is therefore tested first, keeping "no answer" apart from "no key".
    if (error != nullptr) {
      g_error_free(error);
      return std::nullopt;
    }
    if (text == nullptr) return std::optional<Key>{};
    Key key{};
    std::size_t length = 0;
    // With no end pointer given, characters left over after the Base64 text make the decode fail.
    // A shorter key still decodes without error, for example to 31 bytes, so the length is
    // compared as well.
    const int decoded = sodium_base642bin(key.data(), key.size(), text, std::strlen(text), nullptr,
                                          &length, nullptr, kBase64Variant);
    secret_password_free(text);
    // A malformed stored key is treated as absent from the service; the file decides then.
    if (decoded != 0 || length != key.size()) return std::optional<Key>{};
    return std::optional<Key>{key};
  }

  bool store(const Key& key) override {
    // The encoded length includes the terminating zero: 32 key bytes give 44 characters, so 45
    // bytes are reserved.
    std::string text(sodium_base64_encoded_len(key.size(), kBase64Variant), '\0');
    sodium_bin2base64(text.data(), text.size(), key.data(), key.size(), kBase64Variant);
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(
        key_schema(), SECRET_COLLECTION_DEFAULT, "Corvandel offline vault key", text.c_str(),
        nullptr, &error, "application", kApplication, nullptr);
    // The Base64 text is the key in readable form, so it is wiped whether or not the store
    // succeeded.
    sodium_memzero(text.data(), text.size());
    if (error != nullptr) g_error_free(error);
    return stored != FALSE;
  }
};

}  // namespace

std::unique_ptr<SecretStore> make_secret_service_store() {
  // Tests and headless machines can keep the key in the file alone.
  const char* store = std::getenv("CVL_VAULT_KEY_STORE");
  if (store != nullptr && std::string_view(store) == "file") return nullptr;
  return std::make_unique<SecretServiceStore>();
}

}  // namespace cvl::vault
