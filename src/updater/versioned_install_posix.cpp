/*
 * Installs an update by building the new version in a staging folder, running it once with
 * --version and then switching to it. install sets the order: stage writes and tests the program,
 * one rename gives the folder its version name, a second replaces the `current` link, and prune
 * clears old folders last. Files and folders are synced before the steps that rely on them, so
 * these calls must keep their order. installed_layout works in the other direction, from an
 * executable's path back to the root.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "platform/file_system.hpp"
#include "cvl/version.hpp"
#include "updater/versioned_install.hpp"

namespace cvl::updater {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kVersions = "versions";
constexpr std::string_view kCurrent = "current";
constexpr auto kCheckTimeout = std::chrono::seconds(20);

// Makes names created or renamed in the folder durable; syncing a file alone does not cover its
// entry in the folder.
Status sync_folder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return platform::last_os_error();
  const int synced = ::fsync(fd);
  // Taken before close, which may overwrite errno, and used only when fsync failed.
  const Error error = platform::last_os_error();
  ::close(fd);
  if (synced != 0) return error;
  return ok_status();
}

Status write_executable(const fs::path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (fd < 0) return platform::last_os_error();
  // write may accept only part of the bytes, so the loop drops that part and goes on with the
  // rest. A call interrupted by a signal is simply repeated.
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const Error error = platform::last_os_error();
      ::close(fd);
      return error;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  // The data is forced to disk before the version is put to use. The descriptor must also be
  // closed before version_output runs the program, since Linux refuses to execute a file that is
  // open for writing.
  if (::fsync(fd) != 0) {
    const Error error = platform::last_os_error();
    ::close(fd);
    return error;
  }
  ::close(fd);
  return ok_status();
}

// Runs `program --version` and returns what it printed (the first 4 KiB), or an error when it
// cannot run, fails or does not finish in time.
Result<std::string> version_output(const fs::path& program) {
  int pipe_fds[2];
  // Close-on-exec keeps both pipe ends out of the started program; the copy that dup2 makes for
  // standard output does not carry the flag and stays open.
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return platform::last_os_error();
  const pid_t child = ::fork();
  if (child < 0) {
    const Error error = platform::last_os_error();
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return error;
  }
  // After fork the child makes only plain system calls, because another thread may have held a
  // lock at that moment. _exit is reached only when execv fails; it skips the exit handlers copied
  // from the parent, and the parent sees 127 as a failure.
  if (child == 0) {
    ::dup2(pipe_fds[1], STDOUT_FILENO);
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
      ::dup2(null_fd, STDIN_FILENO);
      ::dup2(null_fd, STDERR_FILENO);
    }
    char* const args[] = {const_cast<char*>(program.c_str()), const_cast<char*>("--version"), nullptr};
    ::execv(program.c_str(), args);
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  std::string output;
  const auto deadline = std::chrono::steady_clock::now() + kCheckTimeout;
  bool timed_out = false;
  // The parent has closed its own write end, so read returns 0 once the program's output is
  // closed, which ends the loop. The time left is worked out anew each round, so slow output
  // cannot stretch the 20 seconds.
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    pollfd waiting{pipe_fds[0], POLLIN, 0};
    // Zero means the time ran out and a negative result can be a signal; either way the deadline
    // test at the top decides.
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    // Output past the limit is still read but dropped, so a talkative program does not block on a
    // full pipe.
    if (output.size() < 4096) output.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  // The killed child must still be waited for, or it would stay behind as a zombie.
  if (timed_out) ::kill(child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timed_out) return Error{"the new version did not answer --version in time"};
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Error{"the new version does not run (--version failed)"};
  }
  return output;
}

class VersionedInstaller final : public Installer {
 public:
  VersionedInstaller(InstalledLayout layout, std::string product_name)
      : layout_(std::move(layout)), product_name_(std::move(product_name)) {}

  Status install(std::string_view artefact, const Update& update) override {
    // The version becomes a folder name that is also passed to remove_all, so it has to parse
    // before a path is built from it.
    if (!parse_version(update.version)) return Error{"the version is not a valid folder name"};
    const fs::path versions = layout_.root / kVersions;
    const fs::path staging = versions / (".incoming-" + update.version);
    const fs::path target = versions / update.version;
    const fs::path current = layout_.root / kCurrent;
    std::error_code ignored;

    // 1. Written beside the installed versions, in a folder no start ever looks at.
    fs::remove_all(staging, ignored);
    // create_directory also returns false for a folder that already exists, so a leftover that
    // could not be removed stops the install here.
    if (!fs::create_directory(staging, ignored)) return Error{"cannot create " + staging.string()};
    auto staged = stage(staging, artefact, update.version);
    if (!staged) {
      fs::remove_all(staging, ignored);
      return staged;
    }

    // 2. Named as its version. A folder of that name is left over from an unfinished earlier
    //    attempt; the running version is never named so (the offer is newer).
    const auto previous = fs::read_symlink(current, ignored);
    fs::remove_all(target, ignored);
    if (::rename(staging.c_str(), target.c_str()) != 0) {
      const Error error = platform::last_os_error();
      fs::remove_all(staging, ignored);
      return error;
    }
    // The folder's new name must be on disk before the link points to it, or a power cut could
    // leave `current` naming a folder that is not there.
    CVL_CHECK(sync_folder(versions));

    // 3. The switch: a new link renamed over the old one is atomic.
    const fs::path next_link = layout_.root / ".current.next";
    ::unlink(next_link.c_str());
    // Relative to the folder that holds the link, so the link stays right when the whole root is
    // moved.
    const std::string relative = std::string(kVersions) + "/" + update.version;
    if (::symlink(relative.c_str(), next_link.c_str()) != 0) return platform::last_os_error();
    if (::rename(next_link.c_str(), current.c_str()) != 0) {
      const Error error = platform::last_os_error();
      ::unlink(next_link.c_str());
      return error;
    }
    // The switch reaches the disk before prune deletes older versions.
    CVL_CHECK(sync_folder(layout_.root));

    // 4. Keep the new and the previous version; anything older goes.
    prune(versions, update.version, previous.filename().string());
    return ok_status();
  }

 private:
  Status stage(const fs::path& staging, std::string_view artefact, const std::string& version) {
    const fs::path program = staging / layout_.program;
    CVL_CHECK(write_executable(program, artefact));
    auto printed = version_output(program);
    if (!printed) return std::move(printed).error();
    // Only line ends at the end are dropped; the rest must match exactly, so a program that
    // reports another version than the offered one is refused before anything is switched.
    std::string line = *printed;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    const std::string expected = product_name_ + " " + version;
    if (line != expected) {
      return Error{"the new program reports \"" + line + "\" instead of \"" + expected + "\""};
    }
    return sync_folder(staging);
  }

  static void prune(const fs::path& versions, const std::string& keep, const std::string& previous) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(versions, ignored)) {
      // With 1.0.0 and 1.1.0 present and the link on 1.1.0, installing 1.2.0 removes 1.0.0.
      // Staging folders left by other versions match neither name and go too.
      const auto name = entry.path().filename().string();
      if (name == keep || name == previous) continue;
      fs::remove_all(entry.path(), ignored);
    }
  }

  InstalledLayout layout_;
  std::string product_name_;
};

class RefusingInstaller final : public Installer {
 public:
  explicit RefusingInstaller(std::string reason) : reason_(std::move(reason)) {}
  Status install(std::string_view, const Update&) override { return Error{reason_}; }

 private:
  std::string reason_;
};

}  // namespace

std::optional<InstalledLayout> installed_layout(const fs::path& executable) {
  // For /opt/app/versions/1.2.0/app the version folder is /opt/app/versions/1.2.0, the root is
  // /opt/app and the program is app.
  const fs::path version_folder = executable.parent_path();
  const fs::path versions = version_folder.parent_path();
  if (versions.filename() != kVersions) return std::nullopt;
  const fs::path root = versions.parent_path();
  std::error_code error;
  // symlink_status looks at the link itself, so a `current` whose target is missing still counts,
  // while a plain folder of that name does not.
  if (!fs::is_symlink(fs::symlink_status(root / kCurrent, error))) return std::nullopt;
  return InstalledLayout{root, executable.filename().string()};
}

fs::path launcher(const InstalledLayout& layout) { return layout.root / kCurrent / layout.program; }

std::unique_ptr<Installer> make_versioned_installer(InstalledLayout layout, std::string product_name) {
  return std::make_unique<VersionedInstaller>(std::move(layout), std::move(product_name));
}

std::unique_ptr<Installer> make_refusing_installer(std::string reason) {
  return std::make_unique<RefusingInstaller>(std::move(reason));
}

}  // namespace cvl::updater
