// The Win32 platform layer against the real system: file operations and their error codes,
// a file held open by another handle (what blocks the start-up wipe in practice), the data
// folder and process restart.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "lib/config.hpp"
#include "platform/data_folder.hpp"
#include "platform/file_system.hpp"
#include "platform/windows_text.hpp"
#include "support/temp_folder.hpp"
#include "wipe/wipe.hpp"

namespace cvl::platform {
namespace {

namespace fs = std::filesystem;

// Tests compare only this ending, since the text before it comes from the system and can vary with
// its language.
constexpr std::string_view kSharingViolation = " (os error 32)";

FileSystem& files() { return native_file_system(); }

// An ok status has no error to read, so it becomes "(ok)". That text never ends with an error
// code, so a suffix check on an unexpected success fails with a readable message.
std::string message_of(const Status& status) { return status.ok() ? "(ok)" : status.error().message; }

// A handle like the webview's own: shares reading and writing, but not deleting.
class HeldOpen {
 public:
  // Leaving out FILE_SHARE_DELETE is what matters: while the handle lives, another open asking for
  // delete access fails with code 32. OPEN_ALWAYS creates the file if it is missing, so the caller
  // need not write it first.
  explicit HeldOpen(const Path& file)
      : handle_(::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr)) {
    // EXPECT rather than ASSERT, because a fatal gtest assertion returns from its function and
    // cannot be used in a constructor.
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE) << "cannot hold " << file.string();
  }
  // A copy would close the same handle a second time.
  HeldOpen(const HeldOpen&) = delete;
  HeldOpen& operator=(const HeldOpen&) = delete;
  ~HeldOpen() { release(); }
  // Resetting the handle makes a second call do nothing, so a test may release early and the
  // destructor still runs correctly.
  void release() {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE handle_;
};

// Sets an environment variable for one test and restores it afterwards.
class ScopedVariable {
 public:
  // A null value removes the variable for the duration of the scope.
  ScopedVariable(const wchar_t* name, const wchar_t* value) : name_(name) {
    std::wstring buffer(32767, L'\0');  // the longest value there can be
    const DWORD length = ::GetEnvironmentVariableW(name, buffer.data(), 32767);
    // The returned length excludes the terminator on success. Zero covers both an unset and an
    // empty variable, and in either case old_ stays without a value.
    if (length > 0 && length < 32767) old_ = buffer.substr(0, length);
    ::SetEnvironmentVariableW(name, value);
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  // A null pointer deletes the variable, which is how one that had no old value is restored.
  ~ScopedVariable() { ::SetEnvironmentVariableW(name_.c_str(), old_ ? old_->c_str() : nullptr); }

 private:
  std::wstring name_;
  std::optional<std::wstring> old_;
};

// gtest builds a new fixture object for each test, so tests do not share temp_ and can reuse the
// same relative names.
class WindowsFileSystemTest : public ::testing::Test {
 protected:
  Path at(std::string_view relative) const { return temp_.path() / Path(std::string(relative)); }
  testing::TempFolder temp_;
};

// Windows reports absence with two codes: 2 when the last part of the path is missing and 3 when a
// folder leading to it is. Both must count as not_found, or callers would treat an absent entry as
// a real failure.
TEST_F(WindowsFileSystemTest, MissingEntriesAreNotFoundAndTextsEndWithTheWin32Code) {
  struct Case {
    const char* what;
    Error error;
    std::string_view suffix;
  };
  // The calls run while the array is built, and each error() needs its call to have failed, so
  // nothing may create "none" beforehand.
  const Case cases[] = {
      {"read missing file", files().read_file(at("none")).error(), " (os error 2)"},
      {"read under missing folder", files().read_file(at("none/f")).error(), " (os error 3)"},
      {"remove missing file", files().remove_file(at("none")).error(), " (os error 2)"},
      {"kind of missing", files().kind_of(at("none")).error(), " (os error 2)"},
      {"list missing folder", files().list_folder(at("none")).error(), " (os error 3)"},
      {"rename missing", files().rename(at("none"), at("x"), Replace::Existing).error(), " (os error 2)"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(c.error.not_found()) << c.what << ": " << c.error.message;
    EXPECT_TRUE(c.error.message.ends_with(c.suffix)) << c.what << ": " << c.error.message;
    // System message texts normally end with a line break. It has to be stripped, because a
    // message left with one would split a line of the wipe log in two.
    EXPECT_EQ(c.error.message.find_first_of("\r\n"), std::string::npos) << c.what;
  }
  // The counter-example: a refused access (code 5) must not pass for a missing entry.
  const Error denied = os_error(ERROR_ACCESS_DENIED);
  EXPECT_FALSE(denied.not_found());
  EXPECT_TRUE(denied.message.ends_with(" (os error 5)")) << denied.message;
  EXPECT_GT(denied.message.size(), std::string_view(" (os error 5)").size()) << "the system's text comes first";
  EXPECT_TRUE(files().remove_tree(at("none")).ok()) << "a missing tree is already gone";
}

TEST_F(WindowsFileSystemTest, FoldersFilesAndRenames) {
  ASSERT_TRUE(files().create_folders(at("a/b/c")).ok());
  ASSERT_TRUE(files().create_folders(at("a/b/c")).ok()) << "an existing folder is success";
  EXPECT_EQ(*files().kind_of(at("a/b")), EntryKind::Folder);

  // The explicit length 4 keeps the bytes after the NUL, where a plain literal would stop. The CR
  // LF pair would show up any text-mode translation.
  ASSERT_TRUE(files().write_file(at("a/one"), std::string("1\0\r\n", 4)).ok());
  ASSERT_TRUE(files().write_file(at("a/two"), "2").ok());
  ASSERT_TRUE(files().write_file(at("a/two"), "22").ok()) << "truncates an existing file";
  EXPECT_EQ(*files().read_file(at("a/one")), std::string("1\0\r\n", 4)) << "bytes, no text mode";
  EXPECT_EQ(*files().read_file(at("a/two")), "22");
  EXPECT_EQ(*files().kind_of(at("a/one")), EntryKind::File);
  EXPECT_FALSE(files().create_folders(at("a/one")).ok()) << "a file is in the way";

  // Either "already exists" code is accepted, 183 or 80, since which one appears depends on the
  // system call and the file system.
  auto refused = files().rename(at("a/one"), at("a/two"), Replace::Never);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().message.ends_with(" (os error 183)") ||
              refused.error().message.ends_with(" (os error 80)"))
      << refused.error().message;
  EXPECT_EQ(*files().read_file(at("a/two")), "22") << "the target is untouched";
  ASSERT_TRUE(files().rename(at("a/one"), at("a/two"), Replace::Existing).ok());
  EXPECT_EQ(*files().read_file(at("a/two")), std::string("1\0\r\n", 4));
  EXPECT_TRUE(files().read_file(at("a/one")).error().not_found());
  ASSERT_TRUE(files().rename(at("a/two"), at("a/three"), Replace::Never).ok());

  // Listing order is not guaranteed, hence the sort. By now "one" has become "two" and then
  // "three", so only that file and folder "b" remain, and the "." and ".." entries must not
  // appear.
  auto names = *files().list_folder(at("a"));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"b", "three"}));
  const auto not_a_folder = files().list_folder(at("a/three")).error();
  EXPECT_FALSE(not_a_folder.not_found()) << "a file is no missing folder: " << not_a_folder.message;
}

TEST_F(WindowsFileSystemTest, ListsNamesAsUtf8) {
  ASSERT_TRUE(files().write_file(temp_.path() / Path(L"caf\u00e9 \u20b9.bin"), "x").ok());
  auto names = files().list_folder(temp_.path());
  ASSERT_TRUE(names.ok()) << names.error().message;
  // The bytes are spelled out so the check does not depend on the source encoding: U+00E9 becomes
  // c3 a9 and U+20B9 becomes e2 82 b9.
  EXPECT_EQ(*names, std::vector<std::string>{"caf\xc3\xa9 \xe2\x82\xb9.bin"});
}

// Windows allows file names that are not valid UTF-16; the listing skips them (Wine cannot
// make such a file, so the conversion that decides it is checked here).
TEST(WindowsText, NamesWithLoneSurrogatesHaveNoUtf8Form) {
  // U+1F600 is a proper surrogate pair in UTF-16 and converts to four bytes. The rejected names
  // hold a high half with no low half after it, a low half with no high half before it, the two in
  // reversed order, and a high half at the very end.
  const std::pair<std::wstring, std::optional<std::string>> cases[] = {
      {L"plain.bin", "plain.bin"},
      {L"\U0001F600.bin", "\xf0\x9f\x98\x80.bin"},
      {L"bad\xd800.bin", std::nullopt},
      {L"bad\xdc00.bin", std::nullopt},
      {L"\xdc00\xd800", std::nullopt},
      {L"end\xd83d", std::nullopt},
  };
  for (const auto& [wide, utf8] : cases) EXPECT_EQ(strict_utf8(wide), utf8) << wide.size();
}

TEST_F(WindowsFileSystemTest, PathsLongerThanMaxPathWork) {
  // MAX_PATH is 260, so the loop runs until the path has at least 300 characters. Each round adds
  // 41, a separator and 40 letters: a start of 60 goes through 101, 142, 183, 224 and 265 to 306.
  // Single names stay short, so only the total length is tested.
  Path deep = at("long");
  while (deep.wstring().size() < MAX_PATH + 40) deep /= std::string(40, 'd');
  ASSERT_TRUE(files().create_folders(deep).ok());
  ASSERT_TRUE(files().write_file(deep / "entry.tmp", "v").ok());
  ASSERT_TRUE(files().rename(deep / "entry.tmp", deep / "entry.bin", Replace::Existing).ok());
  EXPECT_EQ(*files().read_file(deep / "entry.bin"), "v");
  EXPECT_EQ(*files().list_folder(deep), std::vector<std::string>{"entry.bin"});
  EXPECT_EQ(*files().kind_of(deep), EntryKind::Folder);
  // The root passed here is the short end of the path, so the removal itself has to build and
  // handle the overlong paths below it.
  ASSERT_TRUE(files().remove_tree(at("long")).ok());
  EXPECT_FALSE(fs::exists(at("long")));
}

TEST_F(WindowsFileSystemTest, RemoveTreeTakesReadOnlyFilesAndNestedFolders) {
  testing::write_text(at("tree/x/y/z.txt"), "z");
  testing::write_text(at("tree/read-only"), "r");
  // Windows refuses to delete a file with this attribute, so remove_tree has to deal with it
  // before the folder can go.
  ASSERT_TRUE(::SetFileAttributesW(at("tree/read-only").c_str(), FILE_ATTRIBUTE_READONLY));
  ASSERT_TRUE(files().remove_tree(at("tree")).ok());
  EXPECT_FALSE(fs::exists(at("tree")));
}

TEST_F(WindowsFileSystemTest, FileHeldOpenWithoutDeleteSharingCannotBeRemoved) {
  testing::write_text(at("leveldb/000003.log"), "token");
  testing::write_text(at("leveldb/LOCK"), "");
  HeldOpen lock(at("leveldb/LOCK"));

  const auto file = files().remove_file(at("leveldb/LOCK"));
  EXPECT_TRUE(message_of(file).ends_with(kSharingViolation)) << message_of(file);
  // The walk must go on past the held file and still return its error. Code 32 is expected, not
  // the "folder not empty" error that removing the parent would then give.
  const auto tree = files().remove_tree(at("leveldb"));
  EXPECT_TRUE(message_of(tree).ends_with(kSharingViolation)) << message_of(tree);
  EXPECT_FALSE(fs::exists(at("leveldb/000003.log"))) << "what can go, goes";
  EXPECT_TRUE(fs::exists(at("leveldb/LOCK")));

  lock.release();
  EXPECT_TRUE(files().remove_tree(at("leveldb")).ok());
  EXPECT_FALSE(fs::exists(at("leveldb")));
}

// Runs the real wipe twice over the same data folder, first with two targets held and then with
// both released. The pending state has to survive the first run for the second to finish the job.
TEST(WindowsStartupWipe, TargetsHeldOpenKeepTheWipePendingAndAreLogged) {
  testing::TempFolder data;
  const Path profile = data.path() / "EBWebView" / "Default";
  const Path vault = data.path() / std::string(config::kVaultFolder);
  testing::write_text(profile / "Local Storage" / "leveldb" / "000003.log", "token");
  testing::write_text(profile / "Local Storage" / "leveldb" / "LOCK", "");
  testing::write_text(profile / "Web Data", "form");
  testing::write_text(profile / "Session Storage" / "CURRENT", "x");
  ASSERT_TRUE(wipe::request(files(), vault).ok());

  // The callback stands in for the pause between attempts, so the test counts pauses without
  // waiting.
  int sleeps = 0;
  auto count_sleeps = [&sleeps](std::chrono::milliseconds) { ++sleeps; };
  {
    // One held file lies deep inside a target folder and the other is itself a target, so both
    // kinds of removal are blocked. The enclosing block closes the handles before the second run.
    HeldOpen lock(profile / "Local Storage" / "leveldb" / "LOCK");
    HeldOpen web_data(profile / "Web Data");
    wipe::run_startup_wipe(files(), data.path(), wipe::webview_storage_targets(), count_sleeps);
  }
  EXPECT_EQ(wipe::status(files(), vault), "pending");
  // A pause follows every failed attempt, the last one included.
  EXPECT_EQ(sleeps, wipe::kMaxAttempts);
  const auto log = testing::read_text(vault / "webstore-wipe.log");
  int local_storage_lines = 0;
  int web_data_lines = 0;
  std::size_t start = 0;
  while (start < log.size()) {
    const auto end = log.find('\n', start);
    // This must be fatal: with npos, end + 1 would wrap to 0 and the loop would start over
    // forever.
    ASSERT_NE(end, std::string::npos) << "every line ends with a newline";
    const std::string_view line(log.data() + start, end - start);
    EXPECT_TRUE(line.starts_with("attempt ")) << line;
    EXPECT_TRUE(line.ends_with(kSharingViolation)) << line;
    // Each match adds 0 or 1. The colon after the name keeps a longer name such as "Web
    // Data-journal" from being counted as "Web Data".
    local_storage_lines += line.find(": Local Storage: ") != std::string_view::npos;
    web_data_lines += line.find(": Web Data: ") != std::string_view::npos;
    start = end + 1;
  }
  EXPECT_EQ(local_storage_lines, wipe::kMaxAttempts);
  EXPECT_EQ(web_data_lines, wipe::kMaxAttempts);
  EXPECT_FALSE(fs::exists(profile / "Session Storage")) << "targets not held are removed";
  EXPECT_FALSE(fs::exists(profile / "Local Storage" / "leveldb" / "000003.log"));

  // Once the handles are gone, the next start finishes the wipe.
  sleeps = 0;
  wipe::run_startup_wipe(files(), data.path(), wipe::webview_storage_targets(), count_sleeps);
  EXPECT_EQ(wipe::status(files(), vault), "done");
  // The successful run replaces the log, so no line of the earlier failed attempts is left.
  EXPECT_EQ(testing::read_text(vault / "webstore-wipe.log"), "ok\n");
  EXPECT_FALSE(fs::exists(profile / "Local Storage"));
  EXPECT_FALSE(fs::exists(profile / "Web Data"));
  EXPECT_EQ(sleeps, 0);
}

TEST(WindowsDataFolder, ComesFromLocalAppDataWhenItIsValidText) {
  const std::wstring base = L"C:\\Users\\Zo\u00eb\\AppData\\Local";
  const Path expected = Path(base) / "com.nostrafin.corvandel";
  {
    ScopedVariable variable(L"LOCALAPPDATA", base.c_str());
    EXPECT_EQ(data_folder()->wstring(), expected.wstring());
    ASSERT_TRUE(startup_data_folder().has_value());
    EXPECT_EQ(startup_data_folder()->wstring(), expected.wstring());
  }
  // Three unusable values: unset, empty, and a lone surrogate that has no UTF-8 form. The cast
  // gives the null entry the same type as the literals, which the braced list needs.
  for (const wchar_t* unusable : {static_cast<const wchar_t*>(nullptr), L"", L"C:\\bad\xdc00"}) {
    ScopedVariable variable(L"LOCALAPPDATA", unusable);
    EXPECT_FALSE(startup_data_folder().has_value()) << "the start-up wipe is skipped";
    // The commands fall back to the known folder for local application data.
    auto folder = data_folder();
    ASSERT_TRUE(folder.ok()) << folder.error().message;
    EXPECT_TRUE(folder->is_absolute()) << folder->string();
    EXPECT_EQ(folder->filename(), "com.nostrafin.corvandel");
    // The folder must come from the system and not from the broken variable.
    EXPECT_EQ(folder->wstring().find(L'\xdc00'), std::wstring::npos);
  }
}

// The probe records each start with its arguments and restarts itself on the first one.
TEST(WindowsRestart, StartsTheSameProgramWithTheSameArgumentsAndEnds) {
  testing::TempFolder temp;
  wchar_t own[MAX_PATH];
  ASSERT_GT(::GetModuleFileNameW(nullptr, own, MAX_PATH), 0u);
  // The probe has to be built into the same folder as the test program.
  const Path probe = Path(own).parent_path() / "cvl_restart_probe.exe";
  ASSERT_TRUE(fs::exists(probe)) << probe.string();
  const Path record = temp.path() / "starts.txt";
  // CreateProcessW may write to the command line, so it needs a mutable buffer. The escaped last
  // argument reaches the probe as quote"d.
  std::wstring command_line =
      L"\"" + probe.wstring() + L"\" \"" + record.wstring() + L"\" \"two words\" \"quote\\\"d\"";

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(probe.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                               nullptr, nullptr, &startup, &process));
  ::WaitForSingleObject(process.hProcess, 30000);
  // A non-zero start value keeps a failed query from looking like a normal exit.
  DWORD exit_code = 99;
  ::GetExitCodeProcess(process.hProcess, &exit_code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  EXPECT_EQ(exit_code, 0u) << "the first start ends normally after starting the second";

  const std::string start = "start|" + record.string() + "|two words|quote\"d\n";
  std::string starts;
  // The second start is not a child of this test, so there is no handle to wait on. The record is
  // polled every 50 ms, at most 600 times, until it is as long as two entries.
  for (int waited_ms = 0; waited_ms < 30000 && starts.size() < 2 * start.size(); waited_ms += 50) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    starts = testing::read_text(record);
  }
  // Equal entries show that the restart quoted its arguments again correctly: "two words" stayed
  // one argument and the inner quote survived.
  EXPECT_EQ(starts, start + start);
}

}  // namespace
}  // namespace cvl::platform
