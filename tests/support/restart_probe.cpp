// Test helper for process restart: appends "start|arg1|arg2...", one line per start, to the file
// named by its first argument, and on the first start (no such file yet) restarts itself.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "platform/process.hpp"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const bool first_start = !std::filesystem::exists(argv[1]);
  {
    std::ofstream record(argv[1], std::ios::binary | std::ios::app);
    record << "start";
    for (int i = 1; i < argc; ++i) record << '|' << argv[i];
    record << '\n';
  }
  if (!first_start) return 0;
  const auto error = cvl::platform::restart_process(argv);
  std::cerr << "restart failed: " << error.message << '\n';
  return 3;
}
