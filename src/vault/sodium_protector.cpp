// Linux protector: XChaCha20-Poly1305 with the user's key; the entropy is the associated data,
// so a value opens only under the name it was sealed for. Sealed form: nonce || ciphertext+tag.
#include <sodium.h>

#include "vault/key_store.hpp"
#include "vault/protector.hpp"

namespace cvl::vault {
namespace {

constexpr std::size_t kNonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagBytes = crypto_aead_xchacha20poly1305_ietf_ABYTES;

const unsigned char* bytes_of(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Holds no key of its own: each operation fetches a copy through user_key() and wipes that copy
// once it is done with it.
class SodiumProtector final : public Protector {
 public:
  explicit SodiumProtector(std::function<Result<Key>()> user_key) : user_key_(std::move(user_key)) {}

  Result<std::string> protect(std::string_view plain, std::string_view entropy) override {
    auto key = user_key();
    if (!key) return std::move(key).error();
    // Nonce, ciphertext and tag share one buffer, and the ciphertext is as long as the plain text.
    // A 5-byte value becomes 24 + 5 + 16 = 45 bytes.
    std::string sealed(kNonceBytes + plain.size() + kTagBytes, '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    // A nonce must not repeat under one key. At 24 bytes it can be drawn at random for each call
    // without keeping a counter, and sealing the same value twice gives different bytes.
    randombytes_buf(out, kNonceBytes);
    unsigned long long sealed_length = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(out + kNonceBytes, &sealed_length, bytes_of(plain),
                                               plain.size(), bytes_of(entropy), entropy.size(),
                                               nullptr, out, key->data());
    sodium_memzero(key->data(), key->size());
    return sealed;
  }

  Result<std::string> unprotect(std::string_view sealed, std::string_view entropy) override {
    // An empty value seals to exactly 40 bytes, the smallest accepted size. Without this test the
    // unsigned subtraction below would wrap around to a huge length.
    if (sealed.size() < kNonceBytes + kTagBytes) {
      return Error{"the sealed value is too short to be an entry"};
    }
    auto key = user_key();
    if (!key) return std::move(key).error();
    std::string plain(sealed.size() - kNonceBytes - kTagBytes, '\0');
    unsigned long long plain_length = 0;
    // The nonce is read back from the front of the sealed bytes. The tag covers ciphertext and
    // entropy together, so a different key, another entry name or a single changed byte all give
    // the same failure here.
    const int opened = crypto_aead_xchacha20poly1305_ietf_decrypt(
        reinterpret_cast<unsigned char*>(plain.data()), &plain_length, nullptr,
        bytes_of(sealed) + kNonceBytes, sealed.size() - kNonceBytes, bytes_of(entropy),
        entropy.size(), bytes_of(sealed), key->data());
    sodium_memzero(key->data(), key->size());
    if (opened != 0) {
      return Error{"the value does not open with this user's key under this name"};
    }
    return plain;
  }

  Status check_key() override {
    auto key = user_key();
    if (!key) return std::move(key).error();
    sodium_memzero(key->data(), key->size());
    return ok_status();
  }

 private:
  // Protect, unprotect and check_key all come through here before any other libsodium call, so the
  // library is always initialised first. sodium_init returns 1 when that was already done, hence
  // only a negative result is an error.
  Result<Key> user_key() {
    if (sodium_init() < 0) return Error{"the cryptography library could not start"};
    return user_key_();
  }

  std::function<Result<Key>()> user_key_;
};

// Shared by the protectors made by make_user_protector, so two of them for one data folder use the
// same cached key. It is built on first use.
KeyCache& process_keys() {
  static KeyCache keys;
  return keys;
}

}  // namespace

std::unique_ptr<Protector> make_sodium_protector(std::function<Result<Key>()> user_key) {
  return std::make_unique<SodiumProtector>(std::move(user_key));
}

std::unique_ptr<Protector> make_user_protector(const platform::Path& data_folder) {
  // The outer function outlives this call and so owns a copy of the path; the inner one refers to
  // that copy. The Secret Service store is created inside the loader, so it is set up only when
  // the cache has to load a key.
  return make_sodium_protector([data_folder]() {
    return process_keys().get(data_folder, [&data_folder]() {
      auto secrets = make_secret_service_store();
      return load_or_create_key(platform::native_file_system(), secrets.get(),
                                KeyPlaces::in(data_folder));
    });
  });
}

}  // namespace cvl::vault
