// Win32 file operations: wide-character calls throughout, errors from GetLastError, writes
// flushed to the disk and renames written through.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/file_system.hpp"
#include "platform/windows_text.hpp"

namespace cvl::platform {
namespace {

// The "\\?\" form of a path, which lifts the MAX_PATH limit. It also turns off the system's own
// normalisation, so the path is made absolute, normal and backslashed first.
std::wstring extended(const Path& path) {
  std::wstring text = path.wstring();
  if (text.starts_with(LR"(\\?\)")) return text;
  std::error_code error;
  const Path full = std::filesystem::absolute(path, error);
  if (error) return text;
  text = full.lexically_normal().make_preferred().wstring();
  while (text.size() > 3 && text.back() == L'\\') text.pop_back();  // "C:\" keeps its own
  if (text.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + text.substr(2);
  return LR"(\\?\)" + text;
}

// Short paths as given; long ones in the extended form.
std::wstring native(const Path& path) {
  constexpr std::size_t kShortPathLimit = MAX_PATH - 12;  // room for an 8.3 name in a folder
  std::wstring text = path.wstring();
  if (text.size() < kShortPathLimit) return text;
  return extended(path);
}

class Handle {
 public:
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (valid()) ::CloseHandle(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }
  // Closes now so that a failing close is seen.
  bool close() {
    const BOOL closed = ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed != FALSE;
  }

 private:
  HANDLE handle_;
};

class FindHandle {
 public:
  explicit FindHandle(HANDLE handle) : handle_(handle) {}
  FindHandle(const FindHandle&) = delete;
  FindHandle& operator=(const FindHandle&) = delete;
  ~FindHandle() {
    if (valid()) ::FindClose(handle_);
  }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

bool is_dot_or_dot_dot(const wchar_t* name) {
  return std::wstring_view(name) == L"." || std::wstring_view(name) == L"..";
}

bool is_code_not_found(DWORD code) {
  return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// A link to a folder (symbolic link or junction) is removed itself, never followed.
bool is_real_folder(DWORD attributes) {
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

// Deletes one non-folder entry. A read-only file is made writable first, as a wipe must not
// be stopped by an attribute.
DWORD delete_entry(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return ::RemoveDirectoryW(path.c_str()) ? ERROR_SUCCESS : ::GetLastError();
  }
  if (::DeleteFileW(path.c_str())) return ERROR_SUCCESS;
  DWORD code = ::GetLastError();
  if (code != ERROR_ACCESS_DENIED || (attributes & FILE_ATTRIBUTE_READONLY) == 0) return code;
  if (!::SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) return code;
  return ::DeleteFileW(path.c_str()) ? ERROR_SUCCESS : ::GetLastError();
}

// Removes a real folder and everything in it. It goes on past a failing entry so that as much
// as possible is gone, and returns the first failure; an entry that vanished meanwhile counts
// as removed.
DWORD remove_folder_tree(const std::wstring& folder) {
  DWORD first_failure = ERROR_SUCCESS;
  auto note = [&first_failure](DWORD code) {
    if (code != ERROR_SUCCESS && !is_code_not_found(code) && first_failure == ERROR_SUCCESS) {
      first_failure = code;
    }
  };
  WIN32_FIND_DATAW found{};
  {
    FindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &found));
    if (!find.valid()) {
      const DWORD code = ::GetLastError();
      if (code != ERROR_FILE_NOT_FOUND) return code;
    } else {
      do {
        if (is_dot_or_dot_dot(found.cFileName)) continue;
        const std::wstring child = folder + L"\\" + found.cFileName;
        note(is_real_folder(found.dwFileAttributes) ? remove_folder_tree(child)
                                                    : delete_entry(child, found.dwFileAttributes));
      } while (::FindNextFileW(find.get(), &found));
      if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES) note(code);
    }
  }
  if (first_failure != ERROR_SUCCESS) return first_failure;
  if (::RemoveDirectoryW(folder.c_str())) return ERROR_SUCCESS;
  return ::GetLastError();
}

bool is_folder(const std::wstring& path) {
  const DWORD attributes = ::GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Why FindFirstFileW found nothing in a folder. No match at all happens only in an empty drive
// root, which is an empty folder; a file in the folder's place is no missing folder, whatever
// code the system chose.
Result<std::vector<std::string>> listing_failure(const std::wstring& folder, DWORD code) {
  const DWORD attributes = ::GetFileAttributesW(folder.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  const bool folder_exists = exists && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (code == ERROR_FILE_NOT_FOUND && folder_exists) return std::vector<std::string>{};
  if (is_code_not_found(code) && exists && !folder_exists) return os_error(ERROR_DIRECTORY);
  return os_error(static_cast<int>(code));
}

class WindowsFileSystem final : public FileSystem {
 public:
  Status create_folders(const Path& folder) override {
    const DWORD code = create_folder_and_parents(folder);
    if (code != ERROR_SUCCESS) return os_error(static_cast<int>(code));
    return ok_status();
  }

  Result<std::string> read_file(const Path& file) override {
    Handle handle(::CreateFileW(native(file).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) return last_os_error();
    std::string bytes;
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(handle.get(), &size) && size.QuadPart > 0) {
      bytes.reserve(static_cast<std::size_t>(size.QuadPart));
    }
    char buffer[16384];
    for (;;) {
      DWORD count = 0;
      if (!::ReadFile(handle.get(), buffer, sizeof buffer, &count, nullptr)) return last_os_error();
      if (count == 0) break;
      bytes.append(buffer, count);
    }
    return bytes;
  }

  Status write_file(const Path& file, std::string_view bytes) override {
    Handle handle(::CreateFileW(native(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle.valid()) return last_os_error();
    while (!bytes.empty()) {
      constexpr std::size_t kMaxChunk = 1u << 30;
      const auto chunk = static_cast<DWORD>(std::min(bytes.size(), kMaxChunk));
      DWORD count = 0;
      if (!::WriteFile(handle.get(), bytes.data(), chunk, &count, nullptr)) return last_os_error();
      bytes.remove_prefix(count);
    }
    if (!::FlushFileBuffers(handle.get())) return last_os_error();
    if (!handle.close()) return last_os_error();
    return ok_status();
  }

  Status rename(const Path& from, const Path& to, Replace replace) override {
    DWORD flags = MOVEFILE_WRITE_THROUGH;
    if (replace == Replace::Existing) flags |= MOVEFILE_REPLACE_EXISTING;
    if (!::MoveFileExW(native(from).c_str(), native(to).c_str(), flags)) return last_os_error();
    return ok_status();
  }

  Status remove_file(const Path& file) override {
    if (!::DeleteFileW(native(file).c_str())) return last_os_error();
    return ok_status();
  }

  // Like the POSIX build: a missing folder is success, and a file or a link is removed itself.
  // The extended form keeps paths deep inside the tree within reach.
  Status remove_tree(const Path& folder) override {
    const std::wstring path = extended(folder);
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD code = ::GetLastError();
      if (is_code_not_found(code)) return ok_status();
      return os_error(static_cast<int>(code));
    }
    const DWORD code =
        is_real_folder(attributes) ? remove_folder_tree(path) : delete_entry(path, attributes);
    if (code != ERROR_SUCCESS && !is_code_not_found(code)) return os_error(static_cast<int>(code));
    return ok_status();
  }

  Result<EntryKind> kind_of(const Path& entry) override {
    const DWORD attributes = ::GetFileAttributesW(native(entry).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return last_os_error();
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder : EntryKind::File;
  }

  Result<std::vector<std::string>> list_folder(const Path& folder) override {
    const std::wstring path = native(folder);
    std::vector<std::string> names;
    WIN32_FIND_DATAW found{};
    FindHandle find(::FindFirstFileW((path + L"\\*").c_str(), &found));
    if (!find.valid()) return listing_failure(path, ::GetLastError());
    do {
      if (is_dot_or_dot_dot(found.cFileName)) continue;
      // Names that are not valid UTF-16 (a lone surrogate) have no UTF-8 form and are skipped.
      if (auto name = strict_utf8(found.cFileName)) names.push_back(std::move(*name));
    } while (::FindNextFileW(find.get(), &found));
    if (const DWORD code = ::GetLastError(); code != ERROR_NO_MORE_FILES) {
      return os_error(static_cast<int>(code));
    }
    return names;
  }

 private:
  // One CreateDirectoryW per missing component, parents first.
  static DWORD create_folder_and_parents(const Path& folder) {
    const std::wstring path = native(folder);
    if (::CreateDirectoryW(path.c_str(), nullptr)) return ERROR_SUCCESS;
    DWORD code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS) return is_folder(path) ? ERROR_SUCCESS : code;
    if (code != ERROR_PATH_NOT_FOUND) {
      // Some roots ("C:\", a share) answer access denied although they exist.
      return is_folder(path) ? ERROR_SUCCESS : code;
    }
    const Path parent = folder.parent_path();
    if (parent.empty() || parent == folder) return code;
    if (const DWORD parent_code = create_folder_and_parents(parent); parent_code != ERROR_SUCCESS) {
      return parent_code;
    }
    if (::CreateDirectoryW(path.c_str(), nullptr)) return ERROR_SUCCESS;
    code = ::GetLastError();
    if (code == ERROR_ALREADY_EXISTS && is_folder(path)) return ERROR_SUCCESS;  // made meanwhile
    return code;
  }
};

// The system's message for a code, without the line end it comes with.
std::wstring system_message(DWORD code) {
  wchar_t* buffer = nullptr;
  const DWORD length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return L"Unknown error";
  std::wstring message(buffer, length);
  ::LocalFree(buffer);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' ||
                              message.back() == L' ' || message.back() == L'\t')) {
    message.pop_back();
  }
  if (message.empty()) return L"Unknown error";
  return message;
}

}  // namespace

FileSystem& native_file_system() {
  static WindowsFileSystem files;
  return files;
}

std::string os_error_text(int code) {
  return lossy_utf8(system_message(static_cast<DWORD>(code))) + " (os error " +
         std::to_string(code) + ")";
}

Error os_error(int code) {
  const auto win32 = static_cast<DWORD>(code);
  return Error{os_error_text(code), is_code_not_found(win32) ? ErrorKind::NotFound : ErrorKind::Other};
}

Error last_os_error() { return os_error(static_cast<int>(::GetLastError())); }

}  // namespace cvl::platform
