// Restart on Windows: there is no exec, so a new process of the same executable is started with
// this process's own command line, and this one ends.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>

#include "platform/file_system.hpp"
#include "platform/process.hpp"

namespace cvl::platform {
namespace {

// The full path of this process's executable; empty on failure (GetLastError tells why).
std::wstring own_executable() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return std::wstring();
    if (length < path.size()) {
      path.resize(length);
      return path;
    }
    path.resize(path.size() * 2);  // truncated: try a larger buffer
  }
}

}  // namespace

// argv is not needed: the command line as Windows received it is reused unchanged, which keeps
// its quoting exactly as the user's shortcut or the updater wrote it.
Error restart_process(char** /*argv*/) {
  const std::wstring executable = own_executable();
  if (executable.empty()) return last_os_error();
  std::wstring command_line = ::GetCommandLineW();  // CreateProcessW may write into its copy

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(executable.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process)) {
    return last_os_error();
  }
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  ::ExitProcess(0);
}

}  // namespace cvl::platform
