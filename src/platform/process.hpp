#pragma once

#include "cvl/result.hpp"

namespace cvl::platform {

// Replaces this process with a fresh start of the same program and arguments.
// Returns only on failure.
Error restart_process(char** argv);

#ifndef _WIN32
// Replaces this process with another program (the switched-in version after an update),
// given the same arguments. Returns only on failure.
Error start_instead(const char* program, char** argv);
#endif

}  // namespace cvl::platform
