// The shell's own facilities on the bridge, beside the host commands: process restart and the
// native dialogs (message, open, save). Each platform backend implements them.
#pragma once

#include <functional>

#include "lib/commands.hpp"

namespace cvl::shell {

struct FacilityHooks {
  std::function<void()> request_restart;  // ends the event loop, then the process starts anew
  std::function<void*()> parent_window;   // native handle dialogs are made transient for
};

void add_shell_facilities(CommandTable& table, FacilityHooks hooks);

}  // namespace cvl::shell
