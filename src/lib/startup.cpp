#include "lib/startup.hpp"

#include <thread>

#include "lib/config.hpp"
#include "platform/data_folder.hpp"
#include "updater/native.hpp"
#include "wipe/wipe.hpp"

namespace cvl::startup {

Result<shell::Exit> run(shell::Shell& shell, const Options& options) {
  // 1. Before any webview exists, so nothing holds the storage files open.
  if (auto folder = platform::startup_data_folder()) {
    wipe::run_startup_wipe(platform::native_file_system(), *folder, wipe::webview_storage_targets(),
                           [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
  }

  // 2. The command table; the shell adds its own facilities.
  CommandTable commands;
  add_host_commands(commands, native_environment());
  updater::add_updater_commands(commands, updater::native_environment(config::kVersion));

  // 3 and 4. The window and the event loop.
  shell::WindowOptions window;
  window.automation = options.automation;
  window.version = {config::kVersionMajor, config::kVersionMinor, config::kVersionPatch};
  if (auto folder = platform::data_folder()) {
    window.webview_data_folder = *folder / std::string(config::kWebviewFolder);
  }
  return shell.run(commands, window);
}

}  // namespace cvl::startup
