/*
 * Picks the first usable base folder from the environment and appends the app identifier; the
 * start-up lookup reuses the same path and only drops the error text.
 */
#include <cstdlib>

#include "lib/config.hpp"
#include "platform/data_folder.hpp"

namespace cvl::platform {
namespace {

std::optional<Path> env_folder(const char* variable) {
  const char* value = std::getenv(variable);
  // A variable set to empty text counts as unset, so the next candidate is tried.
  if (value == nullptr || *value == '\0') return std::nullopt;
  return Path(value);
}

std::optional<Path> base_folder() {
  if (auto local = env_folder("LOCALAPPDATA")) return local;
  // XDG: a relative XDG_DATA_HOME is invalid and must be ignored.
  if (auto xdg = env_folder("XDG_DATA_HOME"); xdg && xdg->is_absolute()) return xdg;
  // With HOME=/home/user the base is /home/user/.local/share.
  if (auto home = env_folder("HOME"); home && home->is_absolute()) return *home / ".local" / "share";
  return std::nullopt;
}

}  // namespace

Result<Path> data_folder() {
  auto base = base_folder();
  if (!base) return Error{kNoDataFolderText};
  return *base / std::string(config::kIdentifier);
}

std::optional<Path> startup_data_folder() {
  auto folder = data_folder();
  if (!folder) return std::nullopt;
  return *folder;
}

}  // namespace cvl::platform
