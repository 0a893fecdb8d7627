// POSIX file operations: errno-based errors, fsync before and after renames.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "platform/file_system.hpp"

namespace cvl::platform {
namespace {

// Owns one descriptor and closes it on every way out of a scope. Copying is deleted because two
// owners would close the same number twice. In an early error return, errno is read before the
// destructor's close can change it.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so that a failing close (which can report a lost write) is seen.
  int close() {
    const int result = ::close(fd_);
    // Cleared even when the close failed, since Linux has released the number by then and a second
    // close could hit a file opened since.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Flushing a folder makes the names in it durable, which flushing a file's own content does not
// promise.
Status sync_folder(const Path& folder) {
  FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) return last_os_error();
  if (::fsync(fd.get()) != 0) return last_os_error();
  return ok_status();
}

// A bare name such as "a.txt" has no parent part, so its folder is the current one.
Path parent_or_dot(const Path& path) {
  return path.has_parent_path() ? path.parent_path() : Path(".");
}

class PosixFileSystem final : public FileSystem {
 public:
  Status create_folders(const Path& folder) override {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return os_error(error.value());
    return ok_status();
  }

  Result<std::string> read_file(const Path& file) override {
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return last_os_error();
    std::string bytes;
    char buffer[16384];
    for (;;) {
      const ssize_t count = ::read(fd.get(), buffer, sizeof buffer);
      if (count == 0) break;
      if (count < 0) {
        // A signal arrived before any data was read; the same read is simply tried again.
        if (errno == EINTR) continue;
        return last_os_error();
      }
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }

  Status write_file(const Path& file, std::string_view bytes) override {
    // Mode 0600 applies only when the file is created; an existing file keeps its permissions, and
    // its old content is gone once this succeeds.
    FileDescriptor fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() < 0) return last_os_error();
    while (!bytes.empty()) {
      const ssize_t count = ::write(fd.get(), bytes.data(), bytes.size());
      if (count < 0) {
        if (errno == EINTR) continue;
        return last_os_error();
      }
      // A write may take only part: if 4 of 10 bytes are accepted, the next round offers the other
      // 6.
      bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    // The flush comes before success is reported, so a caller can rename the file afterwards
    // knowing its content is on disk.
    if (::fsync(fd.get()) != 0) return last_os_error();
    if (fd.close() != 0) return last_os_error();
    return ok_status();
  }

  Status rename(const Path& from, const Path& to, Replace replace) override {
    if (replace == Replace::Never) {
      // The kernel checks the target and renames in one step, so an existing target gives an error
      // and no other process can slip in between.
      if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
        return last_os_error();
      }
    } else if (::rename(from.c_str(), to.c_str()) != 0) {
      return last_os_error();
    }
    // The rename itself is done; a failing folder flush only weakens durability.
    (void)sync_folder(parent_or_dot(to));
    return ok_status();
  }

  Status remove_file(const Path& file) override {
    if (::unlink(file.c_str()) != 0) return last_os_error();
    return ok_status();
  }

  Status remove_tree(const Path& folder) override {
    std::error_code error;
    // A missing folder is no error here, and symbolic links are removed themselves, not followed.
    std::filesystem::remove_all(folder, error);
    if (error) return os_error(error.value());
    return ok_status();
  }

  Result<EntryKind> kind_of(const Path& entry) override {
    struct stat info {};
    // Does not follow links, so a symbolic link to a folder is reported as File.
    if (::lstat(entry.c_str(), &info) != 0) return last_os_error();
    return S_ISDIR(info.st_mode) ? EntryKind::Folder : EntryKind::File;
  }

  Result<std::vector<std::string>> list_folder(const Path& folder) override {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return last_os_error();
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
  }
};

}  // namespace

FileSystem& native_file_system() {
  static PosixFileSystem files;
  return files;
}

std::string os_error_text(int code) {
  return std::system_category().message(code) + " (os error " + std::to_string(code) + ")";
}

Error os_error(int code) {
  // Only ENOENT counts as NotFound; a path that runs through a regular file (ENOTDIR) stays Other.
  return Error{os_error_text(code), code == ENOENT ? ErrorKind::NotFound : ErrorKind::Other};
}

// Call this straight after the failing call, before anything else can overwrite errno.
Error last_os_error() { return os_error(errno); }

}  // namespace cvl::platform
