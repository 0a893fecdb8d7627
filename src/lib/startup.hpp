// Start-up in order: pending web-storage wipe, commands and facilities, window, event loop.
#pragma once

#include "cvl/result.hpp"
#include "shell/shell.hpp"

namespace cvl::startup {

struct Options {
  bool automation = false;
};

Result<shell::Exit> run(shell::Shell& shell, const Options& options);

}  // namespace cvl::startup
