/*
 * Writes a setup program to the download folder, runs it and blocks until it ends or the time
 * limit passes. install controls the order: a complete file first, then run, then removal of the
 * file whatever the outcome, which it returns.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "cvl/version.hpp"
#include "platform/file_system.hpp"
#include "updater/setup_runner.hpp"

namespace cvl::updater {
namespace {

constexpr DWORD kSetupTimeoutMs = 30 * 60 * 1000;  // a setup that hangs must not hold the banner forever

class SetupRunner final : public Installer {
 public:
  explicit SetupRunner(std::filesystem::path folder) : folder_(std::move(folder)) {}

  Status install(std::string_view artefact, const Update& update) override {
    // The version becomes part of two file names, so it has to parse before a path is built from
    // it.
    if (!parse_version(update.version)) return Error{"the version is not a valid file name"};
    auto& files = platform::native_file_system();
    CVL_CHECK(files.create_folders(folder_));
    const auto setup = folder_ / ("Corvandel-" + update.version + "-setup.exe");
    // The .exe name appears only after the whole artefact is written; an interrupted write leaves
    // just the .part name.
    const auto partial = folder_ / ("Corvandel-" + update.version + "-setup.exe.part");
    CVL_CHECK(files.write_file(partial, artefact));
    CVL_CHECK(files.rename(partial, setup, platform::Replace::Existing));
    auto outcome = run(setup);
    (void)files.remove_file(setup);
    return outcome;
  }

 private:
  static Status run(const std::filesystem::path& setup) {
    // CreateProcessW may change the command line in place, so it needs a writable buffer. The
    // quotes keep a path with spaces together as one argument.
    std::wstring command_line = L"\"" + setup.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(setup.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
      return platform::last_os_error();
    }
    ::CloseHandle(process.hThread);
    const DWORD waited = ::WaitForSingleObject(process.hProcess, kSetupTimeoutMs);
    DWORD code = 0;
    // The exit code is asked for only after the wait succeeded, since a process that still runs
    // reports STILL_ACTIVE. A timeout or a failed wait leaves ended false.
    const bool ended = waited == WAIT_OBJECT_0 && ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hProcess);
    if (!ended) return Error{"the setup program did not finish"};
    if (code != 0) return Error{"the setup program ended with exit code " + std::to_string(code)};
    return ok_status();
  }

  std::filesystem::path folder_;
};

}  // namespace

std::unique_ptr<Installer> make_setup_runner(std::filesystem::path download_folder) {
  return std::make_unique<SetupRunner>(std::move(download_folder));
}

}  // namespace cvl::updater
