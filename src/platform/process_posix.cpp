/*
 * Swaps the program image in place with execv, keeping the process ID and environment; reaching a
 * return means failure.
 */
#include <unistd.h>

#include "platform/file_system.hpp"
#include "platform/process.hpp"

namespace cvl::platform {

Error restart_process(char** argv) {
  ::execv("/proc/self/exe", argv);
  return last_os_error();
}

Error start_instead(const char* program, char** argv) {
  ::execv(program, argv);
  return last_os_error();
}

}  // namespace cvl::platform
