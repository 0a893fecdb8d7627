// The updater as this program is configured: the build-time endpoint and key (replaced from
// the environment in a test build only), this platform's target and architecture, libcurl, and
// the installer for how this copy is installed.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "updater/commands.hpp"

namespace cvl::updater {

Environment native_environment(std::string_view current_version);

// The program a restart must start: the `current` link's when this copy is installed in
// versioned folders (so a restart after an update runs the new version), else none.
std::optional<std::filesystem::path> restart_program();

}  // namespace cvl::updater
