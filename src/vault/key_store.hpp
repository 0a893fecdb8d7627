// Where the Linux protector's per-user key lives: the Secret Service when one answers, else a
// 0600 key file in the data folder (outside the vault folder, so it is never listed as an entry).
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "lib/result.hpp"
#include "platform/file_system.hpp"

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

std::unique_ptr<SecretStore> make_secret_service_store();

// Finds the user's key, creating one on first use.
Result<Key> load_or_create_key(platform::FileSystem& files, SecretStore* secrets,
                               const platform::Path& key_file);

inline constexpr const char* kKeyFileName = "vault.key";

}  // namespace cvl::vault
