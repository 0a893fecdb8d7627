#include "vault/key_store.hpp"

#include <sodium.h>

#include <cstring>

namespace cvl::vault {
namespace {

Key random_key() {
  Key key{};
  randombytes_buf(key.data(), key.size());
  return key;
}

// nullopt when the file does not exist.
Result<std::optional<Key>> read_key_file(platform::FileSystem& files, const platform::Path& file) {
  auto bytes = files.read_file(file);
  if (!bytes) {
    if (bytes.error().not_found()) return std::optional<Key>{};
    return prefixed("vault key: ", bytes.error());
  }
  if (bytes->size() != kKeyBytes) return Error{"vault key: the key file is damaged"};
  Key key{};
  std::memcpy(key.data(), bytes->data(), kKeyBytes);
  sodium_memzero(bytes->data(), bytes->size());
  return std::optional<Key>{key};
}

// Creates the key file without ever replacing one another process made first.
Result<Key> create_key_file(platform::FileSystem& files, const platform::Path& file) {
  if (auto made = files.create_folders(file.parent_path()); !made) {
    return prefixed("vault key: ", made.error());
  }
  Key key = random_key();
  auto temp = file;
  temp += ".tmp";
  const std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
  if (auto written = files.write_file(temp, bytes); !written) {
    return prefixed("vault key: ", written.error());
  }
  if (files.rename(temp, file, platform::Replace::Never)) return key;
  (void)files.remove_file(temp);
  auto existing = read_key_file(files, file);
  if (!existing) return std::move(existing).error();
  if (!existing->has_value()) return Error{"vault key: the key file could not be created"};
  return **existing;
}

}  // namespace

Result<Key> load_or_create_key(platform::FileSystem& files, SecretStore* secrets,
                               const platform::Path& key_file) {
  auto from_service = secrets != nullptr ? secrets->lookup() : std::nullopt;
  if (from_service && from_service->has_value()) return **from_service;

  auto from_file = read_key_file(files, key_file);
  if (!from_file) return std::move(from_file).error();
  if (from_file->has_value()) return **from_file;

  if (from_service) {  // the Secret Service answers and has no key yet
    Key key = random_key();
    if (secrets->store(key)) return key;
  }
  return create_key_file(files, key_file);
}

}  // namespace cvl::vault
