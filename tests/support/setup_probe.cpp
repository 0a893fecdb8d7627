// Test helper standing in for a setup program: appends "ran" to the file named by
// CVL_SETUP_PROBE_RECORD and ends with the exit code in CVL_SETUP_PROBE_EXIT (default 0).
#include <cstdlib>
#include <fstream>

int main() {
  if (const char* record = std::getenv("CVL_SETUP_PROBE_RECORD")) {
    std::ofstream(record, std::ios::binary | std::ios::app) << "ran\n";
  }
  const char* code = std::getenv("CVL_SETUP_PROBE_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}
