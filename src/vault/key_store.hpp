// Where the Linux protector's per-user key lives: the Secret Service or a 0600 key file in the
// data folder (outside the vault folder, so it is never listed as an entry). The home is decided
// once per data folder and recorded beside the vault; after that the key is only ever looked for
// there, so a keyring that does not answer can never lead to a second key.
#pragma once

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "cvl/result.hpp"
#include "platform/file_system.hpp"
#include "vault/protector.hpp"

namespace cvl::vault {

inline constexpr std::size_t kKeyBytes = 32;
using Key = std::array<unsigned char, kKeyBytes>;

class SecretStore {
 public:
  virtual ~SecretStore() = default;
  // nullopt when no Secret Service answers; an empty inner optional when it holds no key.
  virtual std::optional<std::optional<Key>> lookup() = 0;
  virtual bool store(const Key& key) = 0;
};

// The desktop's Secret Service, or none when CVL_VAULT_KEY_STORE=file.
std::unique_ptr<SecretStore> make_secret_service_store();

enum class KeyHome { File, Keyring };

inline constexpr const char* kKeyFileName = "vault.key";
inline constexpr const char* kKeyHomeFileName = "vault.key-home";
inline constexpr std::string_view kKeyringUnavailable = "the system keyring is not available";

// The files the key's home is read from and decided by, all in one data folder.
struct KeyPlaces {
  platform::Path key_file;
  platform::Path home_record;
  platform::Path vault_folder;  // sealed entries there mean a key already exists somewhere

  static KeyPlaces in(const platform::Path& data_folder);
};

// The user's key from its recorded home. A data folder without a record gets one: an existing
// key file means File, else a key in the Secret Service means Keyring, else a new key goes to
// the Secret Service when it keeps it and to the key file otherwise.
Result<Key> load_or_create_key(platform::FileSystem& files, SecretStore* secrets,
                               const KeyPlaces& places);

// The home recorded for a data folder, or nullopt when none is recorded yet.
Result<std::optional<KeyHome>> recorded_key_home(platform::FileSystem& files,
                                                 const KeyPlaces& places);

// One key per data folder for the life of the process: the Secret Service is asked once, not
// once per entry. Failures are not kept, so a keyring that answers again is used.
class KeyCache {
 public:
  KeyCache() = default;
  KeyCache(const KeyCache&) = delete;
  KeyCache& operator=(const KeyCache&) = delete;
  ~KeyCache();

  Result<Key> get(const platform::Path& data_folder, const std::function<Result<Key>()>& load);

 private:
  std::mutex mutex_;
  std::map<platform::Path, Key> keys_;
};

// The libsodium protector over a key source (the process's key cache in the product).
std::unique_ptr<Protector> make_sodium_protector(std::function<Result<Key>()> user_key);

}  // namespace cvl::vault
