/*
 * Gives a test its own folder under the system's temporary directory, plus helpers that write and
 * read whole files as raw bytes.
 */
#include "support/temp_folder.hpp"

#include <atomic>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>

namespace cvl::testing {

TempFolder::TempFolder() {
  static std::atomic<int> counter{0};
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("cvl-test-" + std::to_string(random()) + "-" + std::to_string(counter++));
  std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
  // An exception leaving a destructor would end the program, so the overload with an error_code is
  // used and a failed removal is dropped.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_text(const platform::Path& file, std::string_view text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string read_text(const platform::Path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace cvl::testing
