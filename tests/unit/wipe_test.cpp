/*
 * Checks the one-time removal of webview storage at program start. Progress is kept as marker
 * files in the vault folder: no marker reads as "none", a request writes the pending marker, and a
 * finished wipe leaves the done marker, after which nothing is wiped again. The wipe works through
 * a file system object that can be told to fail chosen operations but otherwise acts on a real
 * temporary folder, so results can be checked on disk. The pause between attempts is a callback,
 * which lets the tests count pauses without waiting.
 */
#include "wipe/wipe.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/faulty_file_system.hpp"
#include "support/temp_folder.hpp"

namespace cvl::wipe {
namespace {

using testing::FaultyFileSystem;
using testing::Operation;
namespace fs = std::filesystem;

// Paths are relative to the folder given to the wipe. The list mixes folders, removed as trees,
// with single files.
constexpr Target kTargets[] = {
    {"Local Storage", "EBWebView/Default/Local Storage"},
    {"Session Storage", "EBWebView/Default/Session Storage"},
    {"Web Data", "EBWebView/Default/Web Data"},
    {"Web Data-journal", "EBWebView/Default/Web Data-journal"},
};

class WipeTest : public ::testing::Test {
 protected:
  platform::Path vault() const { return temp_.path() / "vault"; }
  platform::Path profile() const { return temp_.path() / "EBWebView" / "Default"; }

  // Preferences lies beside the targets but is not one of them, so it shows whether a wipe removes
  // too much.
  void make_targets(bool with_web_data = true) {
    testing::write_text(profile() / "Local Storage" / "leveldb" / "000003.log", "token");
    testing::write_text(profile() / "Session Storage" / "CURRENT", "x");
    if (with_web_data) {
      testing::write_text(profile() / "Web Data", "form");
      testing::write_text(profile() / "Web Data-journal", "j");
    }
    testing::write_text(profile() / "Preferences", "kept");
  }

  void start() {
    // The callback stands in for the sleep: it checks the length of the pause and counts it, so
    // retries take no real time.
    run_startup_wipe(files_, temp_.path(), kTargets, [this](std::chrono::milliseconds pause) {
      EXPECT_EQ(pause, kAttemptPause);
      ++sleeps_;
    });
  }

  std::string log() const { return testing::read_text(vault() / "webstore-wipe.log"); }

  testing::TempFolder temp_;
  FaultyFileSystem files_;
  int sleeps_ = 0;
};

TEST_F(WipeTest, RequestThenStartWipesTargetsAndLogsOk) {
  make_targets();
  EXPECT_EQ(status(files_, vault()), "none");
  // Storage exists but nobody has asked for a wipe, so this start must change nothing.
  start();
  EXPECT_FALSE(fs::exists(vault() / "webstore-wipe.log")) << "nothing pending, no log";
  EXPECT_TRUE(fs::exists(profile() / "Local Storage"));

  ASSERT_TRUE(request(files_, vault()).ok());
  EXPECT_EQ(status(files_, vault()), "pending");
  EXPECT_TRUE(fs::exists(profile() / "Local Storage")) << "a request wipes nothing by itself";

  start();
  EXPECT_EQ(status(files_, vault()), "done");
  for (const auto& target : kTargets) EXPECT_FALSE(fs::exists(temp_.path() / target.relative_path));
  EXPECT_TRUE(fs::exists(profile() / "Preferences"));
  // The pending marker goes once the wipe is done.
  EXPECT_FALSE(fs::exists(vault() / "webstore-wipe.pending"));
  EXPECT_EQ(log(), "ok\n");
  // No pause when the first attempt succeeds.
  EXPECT_EQ(sleeps_, 0);
}

TEST_F(WipeTest, DoneStaysDoneAndNeverWipesAgain) {
  ASSERT_TRUE(request(files_, vault()).ok());
  start();
  make_targets();
  // A request after the wipe still reports success, but the status stays "done" and the next start
  // leaves the new storage alone.
  ASSERT_TRUE(request(files_, vault()).ok());
  EXPECT_EQ(status(files_, vault()), "done");
  start();
  EXPECT_TRUE(fs::exists(profile() / "Local Storage"));
  EXPECT_TRUE(fs::exists(profile() / "Web Data"));
}

TEST_F(WipeTest, UntouchedProfileIsDoneAtItsFirstStartWithoutARequest) {
  testing::write_text(profile() / "Preferences", "kept");  // the webview's own files are no target
  start();
  EXPECT_EQ(status(files_, vault()), "done");
  EXPECT_FALSE(fs::exists(vault() / "webstore-wipe.pending"));
  EXPECT_EQ(log(), "ok\n");
  EXPECT_TRUE(fs::exists(profile() / "Preferences"));

  make_targets();  // storage written later is never wiped: the one wipe is behind it
  start();
  EXPECT_TRUE(fs::exists(profile() / "Local Storage"));
}

TEST_F(WipeTest, AProfileWithAnyStorageTargetStaysNoneForThePageToRequest) {
  for (const auto& target : kTargets) {
    // A fresh folder for each target, so that one target alone has to be enough to hold back the
    // done marker.
    testing::TempFolder folder;
    // Writes a plain file even where the target is normally a folder: what counts is that
    // something exists at the path.
    testing::write_text(folder.path() / std::string(target.relative_path), "plain");
    FaultyFileSystem files;
    run_startup_wipe(files, folder.path(), kTargets, [](std::chrono::milliseconds) {});
    EXPECT_EQ(status(files, folder.path() / "vault"), "none") << target.name;
    EXPECT_FALSE(fs::exists(folder.path() / "vault" / "webstore-wipe.log")) << target.name;
  }
}

TEST_F(WipeTest, UnwritableDoneMarkerLeavesTheStatusNone) {
  // There is no storage here, so the start would write the done marker straight away; that write
  // fails, and no "ok" may be logged for it.
  files_.fail(Operation::WriteFile, "webstore-wipe.done", testing::injected_error());
  start();
  EXPECT_EQ(status(files_, vault()), "none");
  EXPECT_FALSE(fs::exists(vault() / "webstore-wipe.log"));
}

TEST_F(WipeTest, MissingTargetsCountAsRemoved) {
  make_targets(/*with_web_data=*/false);
  ASSERT_TRUE(request(files_, vault()).ok());
  start();
  EXPECT_EQ(status(files_, vault()), "done");
  // A missing target is no failure, so it causes no retry and no pause.
  EXPECT_EQ(sleeps_, 0);
  EXPECT_EQ(log(), "ok\n");
}

TEST_F(WipeTest, TargetHeldOpenThroughAllAttemptsStaysPending) {
  make_targets();
  // No count is given, so the removal fails on every attempt.
  files_.fail(Operation::RemoveTree, "Local Storage",
              testing::injected_error("The process cannot access the file", 32));
  ASSERT_TRUE(request(files_, vault()).ok());
  start();
  EXPECT_EQ(status(files_, vault()), "pending");
  // Each failed attempt is followed by a pause, the last one included, so the pauses equal the
  // attempts.
  EXPECT_EQ(sleeps_, kMaxAttempts);
  std::string expected;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    // Attempts are numbered from 0, and each failure line names the target, the message and the
    // system's error code.
    expected += "attempt " + std::to_string(attempt) +
                ": Local Storage: The process cannot access the file (os error 32)\n";
  }
  EXPECT_EQ(log(), expected);
  EXPECT_FALSE(fs::exists(profile() / "Web Data")) << "the other targets are still removed";
}

TEST_F(WipeTest, WipeThatSucceedsAfterRetriesLogsTheFailedAttempts) {
  make_targets();
  // The final argument limits the fault to two failures, so the third attempt succeeds.
  files_.fail(Operation::RemoveFile, "Web Data", testing::injected_error("busy", 32), 2);
  ASSERT_TRUE(request(files_, vault()).ok());
  start();
  EXPECT_EQ(status(files_, vault()), "done");
  EXPECT_EQ(sleeps_, 2);
  // After retries the log holds just the failed attempts; the "ok" line is for a wipe that worked
  // at once.
  EXPECT_EQ(log(), "attempt 0: Web Data: busy (os error 32)\nattempt 1: Web Data: busy (os error 32)\n");
}

TEST_F(WipeTest, RequestFailures) {
  FaultyFileSystem no_folder;
  no_folder.fail(Operation::CreateFolders, "vault", testing::injected_error());
  // A failure to create the folder is passed on as it is, while a failure to write the marker
  // below gets the prefix "wipe request: ".
  EXPECT_EQ(request(no_folder, vault()).error().message, "Permission denied (os error 13)");

  FaultyFileSystem no_marker;
  no_marker.fail(Operation::WriteFile, "webstore-wipe.pending", testing::injected_error());
  EXPECT_EQ(request(no_marker, vault()).error().message,
            "wipe request: Permission denied (os error 13)");
  // A request that could not write its marker leaves no trace in the status, so it can be made
  // again.
  EXPECT_EQ(status(no_marker, vault()), "none");
}

TEST_F(WipeTest, DoneMarkerWinsOverPending) {
  testing::write_text(vault() / "webstore-wipe.done", "");
  testing::write_text(vault() / "webstore-wipe.pending", "");
  EXPECT_EQ(status(files_, vault()), "done");
  // Removing the done marker brings the pending one back into effect, which shows that the status
  // is read from the files each time.
  fs::remove(vault() / "webstore-wipe.done");
  EXPECT_EQ(status(files_, vault()), "pending");
}

TEST(WipeTargets, PlatformTargetsLieInsideTheWebviewFolder) {
  const auto targets = webview_storage_targets();
  ASSERT_FALSE(targets.empty());
  for (const auto& target : targets) {
    // Targets are deleted with all their content, so each path has to start inside the webview's
    // own folder.
    EXPECT_TRUE(std::string_view(target.relative_path).starts_with("EBWebView/")) << target.name;
    // Log lines carry only the name, so it must match the end of the path that was removed.
    EXPECT_TRUE(std::string_view(target.relative_path).ends_with(target.name)) << target.name;
  }
}

}  // namespace
}  // namespace cvl::wipe
