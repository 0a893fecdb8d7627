#pragma once

#include <map>
#include <string>

#include "platform/file_system.hpp"

namespace cvl::testing {

enum class Operation { CreateFolders, ReadFile, WriteFile, Rename, RemoveFile, RemoveTree, ListFolder };

// The real file system, except that chosen operations on paths whose file name is given fail
// with a given error and change nothing: the failures the OS will not produce on demand for
// root (a file held open, a folder that cannot be created).
class FaultyFileSystem final : public platform::FileSystem {
 public:
  // times < 0: every call fails.
  void fail(Operation operation, std::string file_name, Error error, int times = -1) {
    faults_[{operation, std::move(file_name)}] = Fault{std::move(error), times};
  }
  int calls(Operation operation) const;

  Status create_folders(const platform::Path& folder) override;
  Result<std::string> read_file(const platform::Path& file) override;
  Status write_file(const platform::Path& file, std::string_view bytes) override;
  Status rename(const platform::Path& from, const platform::Path& to, platform::Replace replace) override;
  Status remove_file(const platform::Path& file) override;
  Status remove_tree(const platform::Path& folder) override;
  Result<platform::EntryKind> kind_of(const platform::Path& entry) override;
  Result<std::vector<std::string>> list_folder(const platform::Path& folder) override;

 private:
  const Error* fault(Operation operation, const platform::Path& path);

  struct Fault {
    Error error;
    int remaining;
  };
  std::map<std::pair<Operation, std::string>, Fault> faults_;
  std::map<Operation, int> calls_;
};

// A typical injected failure, worded like the OS would word it.
Error injected_error(std::string_view message = "Permission denied", int code = 13);

}  // namespace cvl::testing
