/*
 * Runs the setup runner on Windows with a small helper program in place of a real installer. The
 * test steers the helper through environment variables of its own process, which the child
 * inherits: one names the record file, the other sets the exit code.
 */
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "updater/setup_runner.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "support/temp_folder.hpp"

namespace cvl::updater {
namespace {

namespace fs = std::filesystem;

fs::path probe() {
  wchar_t own[MAX_PATH];
  ::GetModuleFileNameW(nullptr, own, MAX_PATH);
  // The helper must lie beside the test executable; the current folder plays no part.
  return fs::path(own).parent_path() / "cvl_setup_probe.exe";
}

Update update_to(const char* version) {
  Update update;
  update.version = version;
  return update;
}

TEST(SetupRunner, RunsTheSetupProgramAndReportsHowItEnded) {
  const testing::TempFolder temp;
  const auto record = temp.path() / "record.txt";
  const auto program = testing::read_text(probe());
  ::SetEnvironmentVariableW(L"CVL_SETUP_PROBE_RECORD", record.wstring().c_str());
  auto runner = make_setup_runner(temp.path() / "downloads");

  ::SetEnvironmentVariableW(L"CVL_SETUP_PROBE_EXIT", L"0");
  EXPECT_TRUE(runner->install(program, update_to("0.2.0")).ok());
  EXPECT_EQ(testing::read_text(record), "ran\n");

  ::SetEnvironmentVariableW(L"CVL_SETUP_PROBE_EXIT", L"3");
  const auto failed = runner->install(program, update_to("0.2.0"));
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message, "the setup program ended with exit code 3");
  // A second line proves that the program did start and then failed, as opposed to never having
  // run.
  EXPECT_EQ(testing::read_text(record), "ran\nran\n");

  const auto refused = runner->install("not a program", update_to("0.2.0"));
  EXPECT_FALSE(refused.ok());
  // The version becomes part of a file name, so one with a path separator is refused.
  EXPECT_EQ(runner->install(program, update_to("../x")).error().message, "the version is not a valid file name");
  // Covers all four installs above, failed ones included. The folder itself must exist, as
  // is_empty throws for a missing path.
  EXPECT_TRUE(fs::is_empty(temp.path() / "downloads")) << "no setup program is left behind";
  ::SetEnvironmentVariableW(L"CVL_SETUP_PROBE_RECORD", nullptr);
  ::SetEnvironmentVariableW(L"CVL_SETUP_PROBE_EXIT", nullptr);
}

}  // namespace
}  // namespace cvl::updater
