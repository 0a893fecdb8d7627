// The file operations the host needs, behind one interface so that tests can inject faults
// the operating system cannot be made to produce (a file that will not go away, a full disk).
// Every error text is the operating system's message followed by " (os error N)".
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cvl/result.hpp"

namespace cvl::platform {

using Path = std::filesystem::path;

enum class EntryKind { File, Folder };
enum class Replace { Existing, Never };

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Creates the folder with any missing parents; an existing folder is success.
  virtual Status create_folders(const Path& folder) = 0;
  // Whole file as bytes; a missing file is an error of kind NotFound.
  virtual Result<std::string> read_file(const Path& file) = 0;
  // Creates or truncates the file, writes the bytes and flushes them to the disk.
  virtual Status write_file(const Path& file, std::string_view bytes) = 0;
  // Renames (over an existing target only with Replace::Existing), then flushes the folder so
  // the rename survives a power cut.
  virtual Status rename(const Path& from, const Path& to, Replace replace) = 0;
  // A missing file is an error of kind NotFound.
  virtual Status remove_file(const Path& file) = 0;
  // Removes a folder with everything inside it.
  virtual Status remove_tree(const Path& folder) = 0;
  // Kind of an existing entry; NotFound when it does not exist.
  virtual Result<EntryKind> kind_of(const Path& entry) = 0;
  // Raw names of a folder's entries; entries whose names cannot be read are skipped.
  virtual Result<std::vector<std::string>> list_folder(const Path& folder) = 0;
};

// The real file system of the platform this was built for.
FileSystem& native_file_system();

// "message (os error N)" for a native error code (errno, or GetLastError on Windows).
std::string os_error_text(int code);

// Error for a native error code, with NotFound for the platform's "no such file" codes.
Error os_error(int code);

// Error for the calling thread's last native error (errno, or GetLastError on Windows).
Error last_os_error();

}  // namespace cvl::platform
