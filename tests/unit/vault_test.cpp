/*
 * Checks the vault's entries on disk: naming, round trips, listing, binding to a name, setting
 * aside, and the error texts. The fixture builds a Vault from a FaultyFileSystem, the user's
 * protector and a temporary folder; the tests then work through the vault and also read, copy,
 * rename or damage its files directly. Most failures are checked by a fixed prefix, since the rest
 * of the text comes from the system or the protector. One test makes single file operations fail
 * and checks that the committed value survives.
 */
#include "vault/vault.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/faulty_file_system.hpp"
#include "support/temp_folder.hpp"

namespace cvl::vault {
namespace {

using testing::FaultyFileSystem;
using testing::Operation;

// Ends with an open bracket because the protector's own reason follows; the tests look for the
// closing one separately.
constexpr std::string_view kDecryptPrefix =
    "DPAPI decrypt failed: wrong Windows account or damaged file (";

class VaultTest : public ::testing::Test {
 protected:
  platform::Path folder() const { return temp_.path() / "vault"; }
  // The entry "k" is kept in "k.bin".
  platform::Path file(std::string_view name) const { return folder() / (std::string(name) + ".bin"); }

  testing::TempFolder temp_;
  FaultyFileSystem files_;
  std::unique_ptr<Protector> protector_ = make_user_protector(temp_.path());
  // Comes last because it is built from the three members above, which are set up in this order.
  Vault vault_{files_, *protector_, folder()};
};

// Nullopt means that no such entry exists. It is also returned after an error, but by then the
// expectation has already failed the test.
std::optional<std::string> read_ok(Vault& vault, std::string_view name) {
  auto value = vault.read(name);
  EXPECT_TRUE(value.ok()) << (value.ok() ? "" : value.error().message);
  return value.ok() ? *value : std::nullopt;
}

TEST_F(VaultTest, RefusesBadNamesInEveryCommandAndTouchesNothing) {
  // One name for each rule: empty, one character too long, a leading dot, both slashes, a space
  // and letters outside ASCII.
  for (const std::string& name : {std::string(), std::string(121, 'a'), std::string(".x"),
                                 std::string("a/b"), std::string("a\\b"), std::string("a b"),
                                 std::string("\xc3\xa9t\xc3\xa9")}) {
    const std::string expected = "invalid vault name: " + name;
    EXPECT_EQ(vault_.read(name).error().message, expected);
    EXPECT_EQ(vault_.write(name, "v").error().message, expected);
    EXPECT_EQ(vault_.remove(name).error().message, expected);
    EXPECT_EQ(vault_.set_aside(name, "1").error().message, expected);
  }
  // Has to come before the first valid write, which creates the folder. It shows that refused
  // names are turned away before that step.
  EXPECT_FALSE(std::filesystem::exists(folder()));
  EXPECT_TRUE(vault_.write(std::string(120, 'a'), "longest").ok());
  EXPECT_EQ(read_ok(vault_, std::string(120, 'a')), "longest");
}

TEST_F(VaultTest, ReadWriteDeleteRoundTrip) {
  EXPECT_EQ(read_ok(vault_, "never"), std::nullopt);
  ASSERT_TRUE(vault_.write("k", "first").ok());
  ASSERT_TRUE(vault_.write("k", "second \xe2\x82\xb9 value").ok());
  EXPECT_EQ(read_ok(vault_, "k"), "second \xe2\x82\xb9 value");
  ASSERT_TRUE(vault_.write("empty", "").ok());
  // An empty value is a real entry and must not read back as a missing one, which gives nullopt.
  EXPECT_EQ(read_ok(vault_, "empty"), std::optional<std::string>(""));
  ASSERT_TRUE(vault_.remove("k").ok());
  EXPECT_EQ(read_ok(vault_, "k"), std::nullopt);
  EXPECT_TRUE(vault_.remove("k").ok()) << "deleting a missing entry succeeds";
  EXPECT_FALSE(std::filesystem::exists(folder() / "k.tmp"));
}

TEST_F(VaultTest, StoredBytesNeverHoldThePlainValue) {
  const std::string secret = "refresh-token-4f9d2c81a7";
  ASSERT_TRUE(vault_.write("cvl.refresh", secret).ok());
  EXPECT_EQ(testing::read_text(file("cvl.refresh")).find(secret), std::string::npos);
}

TEST_F(VaultTest, ListsOnlyEntriesInByteOrder) {
  // A missing folder is an empty vault, not an error.
  EXPECT_EQ(*vault_.list(), std::vector<std::string>{}) << "no vault folder yet";
  for (const auto* name : {"ka", "k_", "kZ", "k0", "k.", "k-", "Z", "a"}) {
    ASSERT_TRUE(vault_.write(name, "v").ok());
  }
  // None of these may be listed. The first three do not end in .bin; the other two do, but would
  // give an empty name and one with a leading dot, which are not valid names.
  testing::write_text(folder() / "webstore-wipe.pending", "");
  testing::write_text(folder() / "webstore-wipe.done", "");
  testing::write_text(folder() / "left.tmp", "x");
  testing::write_text(folder() / ".bin", "x");
  testing::write_text(folder() / ".hidden.bin", "x");
  // By byte value "-" comes first, then ".", digits, capitals, "_" and small letters, so "Z"
  // stands before "a" and "k_" between "kZ" and "ka".
  EXPECT_EQ(*vault_.list(),
            (std::vector<std::string>{"Z", "a", "k-", "k.", "k0", "kZ", "k_", "ka"}));
}

TEST_F(VaultTest, EntryIsBoundToItsName) {
  ASSERT_TRUE(vault_.write("original", "bound").ok());
  // The copy has the same bytes under another name, and the name is part of the protection, so it
  // must not open.
  std::filesystem::copy_file(file("original"), file("copy"));
  auto copied = vault_.read("copy");
  ASSERT_FALSE(copied.ok());
  EXPECT_TRUE(copied.error().message.starts_with(kDecryptPrefix)) << copied.error().message;
  EXPECT_TRUE(copied.error().message.ends_with(")"));

  std::filesystem::rename(file("original"), file("moved"));
  EXPECT_FALSE(vault_.read("moved").ok());
  // Nothing in the file was changed, so it opens again once its old name is back.
  std::filesystem::rename(file("moved"), file("original"));
  EXPECT_EQ(read_ok(vault_, "original"), "bound");
}

TEST_F(VaultTest, DamagedOrForeignBytesFailToDecrypt) {
  ASSERT_TRUE(vault_.write("d", "some value").ok());
  auto bytes = testing::read_text(file("d"));
  // Changes the last byte only, leaving the length as it was.
  bytes.back() = static_cast<char>(bytes.back() ^ 0x5a);
  testing::write_text(file("d"), bytes);
  EXPECT_TRUE(vault_.read("d").error().message.starts_with(kDecryptPrefix));

  testing::write_text(file("short"), "x");
  EXPECT_TRUE(vault_.read("short").error().message.starts_with(kDecryptPrefix));
}

// The write takes any bytes; the check for text is made when the value is read.
TEST_F(VaultTest, ValueThatIsNotUtf8IsRefusedOnRead) {
  ASSERT_TRUE(vault_.write("bytes", std::string("\xff\xfe", 2)).ok());
  EXPECT_EQ(vault_.read("bytes").error().message, "vault value is not text");
}

// The file is renamed but not sealed again, so the entry is listed under its new name yet cannot
// be opened there, while the old name is free for a new value.
TEST_F(VaultTest, SetAsideRenamesAndKeepsTheOldProtection) {
  ASSERT_TRUE(vault_.write("a", "kept").ok());
  EXPECT_EQ(*vault_.set_aside("a", "17"), "a.unreadable-17");
  EXPECT_EQ(*vault_.list(), std::vector<std::string>{"a.unreadable-17"});
  EXPECT_TRUE(vault_.read("a.unreadable-17").error().message.starts_with(kDecryptPrefix));
  EXPECT_EQ(read_ok(vault_, "a"), std::nullopt);

  auto missing = vault_.set_aside("missing", "1");
  EXPECT_TRUE(missing.error().message.starts_with("vault set aside: ")) << missing.error().message;
  EXPECT_TRUE(missing.error().message.ends_with(")"));

  // The name alone is valid, but 110 characters plus 12 for ".unreadable-" and 1 for the suffix
  // make 123, over the limit of 120.
  const std::string long_name(110, 'n');
  ASSERT_TRUE(vault_.write(long_name, "v").ok());
  EXPECT_EQ(vault_.set_aside(long_name, "1").error().message,
            "invalid vault name: " + long_name + ".unreadable-1");
  // "a" is already gone at this point, so getting the name error shows that the new name is
  // checked before the file is looked for.
  EXPECT_EQ(vault_.set_aside("a", "x/y").error().message, "invalid vault name: a.unreadable-x/y");
}

TEST_F(VaultTest, SetAsideNeverOverwritesAnEarlierSetAsideEntry) {
  ASSERT_TRUE(vault_.write("a", "old").ok());
  ASSERT_TRUE(vault_.set_aside("a", "5").ok());
  const auto first = testing::read_text(file("a.unreadable-5"));
  ASSERT_TRUE(vault_.write("a", "new").ok());
  // The target name is taken, so the call must fail and leave both sides alone: the earlier bytes
  // in the set-aside file and the new value under "a".
  EXPECT_FALSE(vault_.set_aside("a", "5").ok());
  EXPECT_EQ(testing::read_text(file("a.unreadable-5")), first);
  EXPECT_EQ(read_ok(vault_, "a"), "new");
}

// A write goes to "k.tmp" and is then renamed to "k.bin", so a failure at either step leaves the
// old value in place. Each case names the operation and the file it should fail on, which tells
// the two renames apart: "k.tmp" is the commit and "k.bin" the setting aside.
TEST_F(VaultTest, FileSystemFailuresCarryTheirPrefixAndKeepCommittedEntries) {
  ASSERT_TRUE(vault_.write("k", "committed").ok());
  const auto error = testing::injected_error();
  struct Case {
    Operation operation;
    std::string file_name;
    // Returns the error of a call that has to fail, so that calls with different result types fit
    // in one table.
    std::function<Error(Vault&)> run;
    std::string prefix;
  };
  const Case cases[] = {
      {Operation::CreateFolders, "vault", [](Vault& v) { return v.write("k", "new").error(); },
       "vault folder: "},
      {Operation::WriteFile, "k.tmp", [](Vault& v) { return v.write("k", "new").error(); },
       "vault write: "},
      {Operation::Rename, "k.tmp", [](Vault& v) { return v.write("k", "new").error(); },
       "vault commit: "},
      {Operation::ReadFile, "k.bin", [](Vault& v) { return v.read("k").error(); }, "vault read: "},
      {Operation::RemoveFile, "k.bin", [](Vault& v) { return v.remove("k").error(); },
       "vault delete: "},
      {Operation::Rename, "k.bin", [](Vault& v) { return v.set_aside("k", "1").error(); },
       "vault set aside: "},
      {Operation::ListFolder, "vault", [](Vault& v) { return v.list().error(); }, "vault list: "},
  };
  for (const auto& c : cases) {
    // A new file system for each case keeps the faults apart. The fixture's vault_ works on the
    // same folder without faults and so can read what is really on disk.
    FaultyFileSystem files;
    files.fail(c.operation, c.file_name, error);
    Vault vault(files, *protector_, folder());
    EXPECT_EQ(c.run(vault).message, c.prefix + error.message);
    EXPECT_EQ(read_ok(vault_, "k"), "committed") << c.prefix;
  }
  // A failed commit leaves the temporary file; the next write of the name replaces it.
  EXPECT_TRUE(std::filesystem::exists(folder() / "k.tmp"));
  ASSERT_TRUE(vault_.write("k", "after").ok());
  EXPECT_FALSE(std::filesystem::exists(folder() / "k.tmp"));
  EXPECT_EQ(read_ok(vault_, "k"), "after");
}

TEST_F(VaultTest, ErrorsFromTheSystemEndWithTheOsCode) {
  // A folder in the place of the entry's file makes the read fail with a real system error, not an
  // injected one.
  std::filesystem::create_directories(file("folder-not-file"));
  auto read = vault_.read("folder-not-file");
  ASSERT_FALSE(read.ok());
  EXPECT_TRUE(read.error().message.starts_with("vault read: ")) << read.error().message;
  EXPECT_NE(read.error().message.find(" (os error "), std::string::npos);
}

}  // namespace
}  // namespace cvl::vault
