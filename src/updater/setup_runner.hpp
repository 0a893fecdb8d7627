// The installer on Windows: the verified download is a setup program that upgrades the installed
// copy in place. It is written to the download folder, run, and waited for; the page restarts
// the program once it has ended well.
#pragma once

#include <filesystem>
#include <memory>

#include "updater/updater.hpp"

namespace cvl::updater {

std::unique_ptr<Installer> make_setup_runner(std::filesystem::path download_folder);

}  // namespace cvl::updater
