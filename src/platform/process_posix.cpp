#include <unistd.h>

#include <cerrno>

#include "platform/file_system.hpp"
#include "platform/process.hpp"

namespace cvl::platform {

Error restart_process(char** argv) {
  ::execv("/proc/self/exe", argv);
  return os_error(errno);
}

}  // namespace cvl::platform
