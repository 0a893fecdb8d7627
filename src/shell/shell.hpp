// The seam between start-up and the platform's webview window. One backend per platform
// (gtk/ for WebKitGTK); a WebView2 backend for Windows plugs in behind the same interface.
#pragma once

#include <array>
#include <optional>

#include "lib/commands.hpp"
#include "cvl/result.hpp"
#include "platform/file_system.hpp"

namespace cvl::shell {

enum class Exit { WindowClosed, RestartRequested };

struct WindowOptions {
  bool automation = false;  // let a WebDriver drive the window (end-to-end tests)
  std::optional<platform::Path> webview_data_folder;  // none: keep webview data in memory
  std::array<int, 3> version{};  // the program's, for the automation session's application info
};

class Shell {
 public:
  virtual ~Shell() = default;
  // Opens the window "main" on the start page, with the commands and the shell's own
  // facilities on the bridge, and runs the event loop until the window closes.
  virtual Result<Exit> run(const CommandTable& commands, const WindowOptions& options) = 0;
};

std::unique_ptr<Shell> make_platform_shell(int& argc, char**& argv);

}  // namespace cvl::shell
