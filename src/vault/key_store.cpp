#include "vault/key_store.hpp"

#include <sodium.h>

#include <cstring>

#include "lib/config.hpp"

namespace cvl::vault {
namespace {

constexpr std::string_view kFileHomeText = "file\n";
constexpr std::string_view kKeyringHomeText = "keyring\n";

Error keyring_unavailable() { return Error{std::string(kKeyringUnavailable)}; }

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

// Writes `bytes` to a temporary file and renames it to `file`, never over one that another
// process made first. False when `file` already exists.
Result<bool> create_exclusively(platform::FileSystem& files, const platform::Path& file,
                                std::string_view bytes) {
  if (auto made = files.create_folders(file.parent_path()); !made) {
    return prefixed("vault key: ", made.error());
  }
  auto temp = file;
  temp += ".tmp";
  if (auto written = files.write_file(temp, bytes); !written) {
    return prefixed("vault key: ", written.error());
  }
  auto renamed = files.rename(temp, file, platform::Replace::Never);
  if (renamed) return true;
  (void)files.remove_file(temp);
  if (files.kind_of(file)) return false;
  return prefixed("vault key: ", renamed.error());
}

Result<Key> create_key_file(platform::FileSystem& files, const platform::Path& file) {
  Key key = random_key();
  const std::string_view bytes(reinterpret_cast<const char*>(key.data()), key.size());
  auto created = create_exclusively(files, file, bytes);
  if (!created) return std::move(created).error();
  if (*created) return key;
  auto existing = read_key_file(files, file);
  if (!existing) return std::move(existing).error();
  if (!existing->has_value()) return Error{"vault key: the key file could not be created"};
  return **existing;
}

// Whether any entry is sealed in the vault folder: then its key exists somewhere already.
Result<bool> vault_has_entries(platform::FileSystem& files, const platform::Path& vault_folder) {
  auto names = files.list_folder(vault_folder);
  if (!names) {
    if (names.error().not_found()) return false;
    return prefixed("vault key: ", names.error());
  }
  for (const auto& name : *names) {
    if (name.size() > 4 && name.ends_with(".bin")) return true;
  }
  return false;
}

// The key at its recorded home. A key missing there is made anew there (what it sealed cannot be
// opened either way); a keyring that does not answer is an error, never a reason for a file key.
Result<Key> key_at_home(platform::FileSystem& files, SecretStore* secrets,
                        const KeyPlaces& places, KeyHome home) {
  if (home == KeyHome::File) {
    auto existing = read_key_file(files, places.key_file);
    if (!existing) return std::move(existing).error();
    if (existing->has_value()) return **existing;
    return create_key_file(files, places.key_file);
  }
  if (secrets == nullptr) return keyring_unavailable();
  auto found = secrets->lookup();
  if (!found) return keyring_unavailable();
  if (found->has_value()) return **found;
  Key key = random_key();
  if (!secrets->store(key)) return keyring_unavailable();
  return key;
}

// Records the home and returns `key`; when another process recorded a home first, its home wins.
Result<Key> record_home(platform::FileSystem& files, SecretStore* secrets,
                        const KeyPlaces& places, KeyHome home, const Key& key) {
  const auto text = home == KeyHome::File ? kFileHomeText : kKeyringHomeText;
  auto created = create_exclusively(files, places.home_record, text);
  if (!created) return std::move(created).error();
  if (*created) return key;
  auto recorded = recorded_key_home(files, places);
  if (!recorded) return std::move(recorded).error();
  if (!recorded->has_value()) return Error{"vault key: the key home could not be recorded"};
  if (**recorded == home) return key;
  return key_at_home(files, secrets, places, **recorded);
}

// First use of a data folder, or one from before homes were recorded.
Result<Key> settle_home(platform::FileSystem& files, SecretStore* secrets,
                        const KeyPlaces& places) {
  auto file_key = read_key_file(files, places.key_file);
  if (!file_key) return std::move(file_key).error();
  if (file_key->has_value()) return record_home(files, secrets, places, KeyHome::File, **file_key);

  auto found = secrets != nullptr ? secrets->lookup() : std::nullopt;
  if (found && found->has_value()) {
    return record_home(files, secrets, places, KeyHome::Keyring, **found);
  }
  if (found) {  // the Secret Service answers and holds no key yet
    Key key = random_key();
    if (secrets->store(key)) return record_home(files, secrets, places, KeyHome::Keyring, key);
  } else {
    // No keyring answer and no key file, yet entries exist: their key is in the keyring.
    auto has_entries = vault_has_entries(files, places.vault_folder);
    if (!has_entries) return std::move(has_entries).error();
    if (*has_entries) return keyring_unavailable();
  }
  auto key = create_key_file(files, places.key_file);
  if (!key) return key;
  return record_home(files, secrets, places, KeyHome::File, *key);
}

}  // namespace

KeyPlaces KeyPlaces::in(const platform::Path& data_folder) {
  return KeyPlaces{data_folder / kKeyFileName, data_folder / kKeyHomeFileName,
                   data_folder / std::string(config::kVaultFolder)};
}

Result<std::optional<KeyHome>> recorded_key_home(platform::FileSystem& files,
                                                 const KeyPlaces& places) {
  auto text = files.read_file(places.home_record);
  if (!text) {
    if (text.error().not_found()) return std::optional<KeyHome>{};
    return prefixed("vault key: ", text.error());
  }
  if (*text == kFileHomeText) return std::optional<KeyHome>{KeyHome::File};
  if (*text == kKeyringHomeText) return std::optional<KeyHome>{KeyHome::Keyring};
  return Error{"vault key: the record of the key's home is damaged"};
}

Result<Key> load_or_create_key(platform::FileSystem& files, SecretStore* secrets,
                               const KeyPlaces& places) {
  auto recorded = recorded_key_home(files, places);
  if (!recorded) return std::move(recorded).error();
  if (recorded->has_value()) return key_at_home(files, secrets, places, **recorded);
  return settle_home(files, secrets, places);
}

KeyCache::~KeyCache() {
  for (auto& [folder, key] : keys_) sodium_memzero(key.data(), key.size());
}

Result<Key> KeyCache::get(const platform::Path& data_folder,
                          const std::function<Result<Key>()>& load) {
  std::lock_guard lock(mutex_);
  if (auto found = keys_.find(data_folder); found != keys_.end()) return found->second;
  auto key = load();
  if (key) keys_.emplace(data_folder, *key);
  return key;
}

}  // namespace cvl::vault
