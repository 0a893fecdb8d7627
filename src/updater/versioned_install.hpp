// The installed program's layout on Linux: ROOT/versions/<version>/<program> for each kept
// version and ROOT/current, a symbolic link to versions/<version>, through which the program is
// started. An update is written beside the running version, checked, and switched in by one
// atomic rename of the link, so a power cut leaves either the old or the new version; the
// previous version is kept for one rollback.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "updater/updater.hpp"

namespace cvl::updater {

struct InstalledLayout {
  std::filesystem::path root;
  std::string program;  // the executable's file name inside a version folder
};

// The layout the running executable (its resolved path) belongs to, or none when it is not
// installed that way (a build folder, a system package).
std::optional<InstalledLayout> installed_layout(const std::filesystem::path& executable);

// ROOT/current/<program>: what a restart starts, so that it runs the switched-in version.
std::filesystem::path launcher(const InstalledLayout& layout);

// product_name is what the new program's --version must print before its version.
std::unique_ptr<Installer> make_versioned_installer(InstalledLayout layout, std::string product_name);

// For a copy that is not installed in versions: every install is refused with a clear text.
std::unique_ptr<Installer> make_refusing_installer(std::string reason);

}  // namespace cvl::updater
