// The updater on the command bridge: updater_check resolves with the offered update or null;
// updater_download_and_install sends Started, Progress and Finished events and resolves with
// null once the new version is installed (process_restart then starts it).
#pragma once

#include <functional>
#include <memory>

#include "lib/commands.hpp"
#include "updater/updater.hpp"

namespace cvl::updater {

struct Environment {
  Settings settings;
  std::function<std::unique_ptr<HttpClient>()> http;
  std::function<std::unique_ptr<Installer>()> installer;
};

void add_updater_commands(CommandTable& table, Environment environment);

}  // namespace cvl::updater
