#pragma once

#include "cvl/result.hpp"

namespace cvl::platform {

// Replaces this process with a fresh start of the same program and arguments.
// Returns only on failure.
Error restart_process(char** argv);

}  // namespace cvl::platform
