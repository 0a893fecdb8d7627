#pragma once

#include "platform/file_system.hpp"

namespace cvl::testing {

// A fresh, empty folder for one test, removed with everything in it afterwards.
class TempFolder {
 public:
  TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const platform::Path& path() const { return path_; }

 private:
  platform::Path path_;
};

void write_text(const platform::Path& file, std::string_view text);
std::string read_text(const platform::Path& file);

}  // namespace cvl::testing
