// Where the host keeps its per-user data: the vault, the wipe markers and the webview's data.
#pragma once

#include <optional>

#include "cvl/result.hpp"
#include "platform/file_system.hpp"

namespace cvl::platform {

// The per-user data folder used by the commands: LOCALAPPDATA when set (on every platform,
// which is what tests rely on), else the platform's own location (the known folder for local
// application data on Windows, the XDG data home on Linux), joined with the app identifier.
Result<Path> data_folder();

// The data folder for the start-up wipe. On Windows only LOCALAPPDATA counts, so a missing
// variable skips the wipe; on Linux the XDG data home serves as well, since nothing else sets
// LOCALAPPDATA there and a pending wipe would otherwise never run.
std::optional<Path> startup_data_folder();

// The text a command rejects with when the data folder cannot be determined.
inline constexpr const char* kNoDataFolderText = "could not determine the per-user local data folder";

}  // namespace cvl::platform
