/*
 * Checks installation into versioned folders, where a link named current selects the version in
 * use. The fixture builds such a tree in a temporary folder with 0.1.0 installed, using shell
 * scripts as programs. Each install finds the layout from the path of the 0.1.0 program, writes
 * the new program and asks it for its version before the link moves. Tests then look at the link's
 * target and at the folders that remain, so both a switch and a refusal can be seen on disk.
 */
#include "updater/versioned_install.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_folder.hpp"

namespace cvl::updater {
namespace {

namespace fs = std::filesystem;

// A stand-in program: answers --version like the real one.
std::string program_answering(const std::string& line) {
  // The line sits inside single quotes, so it must not contain one itself. The script ignores its
  // arguments and prints the same answer to any of them.
  return "#!/bin/sh\necho '" + line + "'\n";
}

Update update_to(const std::string& version) {
  Update update;
  update.version = version;
  return update;
}

class VersionedInstallTest : public ::testing::Test {
 protected:
  VersionedInstallTest() {
    fs::create_directories(root() / "versions" / "0.1.0");
    testing::write_text(root() / "versions" / "0.1.0" / "corvandel", program_answering("Corvandel 0.1.0"));
    // The link target is relative to the root, and tests compare this exact text through
    // current().
    fs::create_directory_symlink("versions/0.1.0", root() / "current");
  }

  fs::path root() const { return temp_.path() / "corvandel"; }
  // Returns the text stored in the link without resolving it, so it also works for a target that
  // does not exist.
  std::string current() const { return fs::read_symlink(root() / "current").string(); }
  std::vector<std::string> kept() const {
    std::vector<std::string> names;
    // Lists every entry, names with a leading dot included, so a staging folder left behind would
    // make the comparisons fail.
    for (const auto& entry : fs::directory_iterator(root() / "versions")) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
  }

  Status install(const std::string& version, const std::string& answer) {
    // The path is that of 0.1.0 even after a newer version has become current, as with a program
    // still running from its old folder.
    auto layout = installed_layout(root() / "versions" / "0.1.0" / "corvandel");
    if (!layout) return Error{"no layout"};
    return make_versioned_installer(*layout, "Corvandel")->install(program_answering(answer), update_to(version));
  }

  testing::TempFolder temp_;
};

TEST_F(VersionedInstallTest, FindsTheLayoutOnlyWhereItIs) {
  const auto layout = installed_layout(root() / "versions" / "0.1.0" / "corvandel");
  ASSERT_TRUE(layout.has_value());
  EXPECT_EQ(layout->root, root());
  EXPECT_EQ(launcher(*layout), root() / "current" / "corvandel");
  EXPECT_FALSE(installed_layout(temp_.path() / "build" / "bin" / "corvandel").has_value());
  // The folders alone are not enough: without the current link the same path no longer counts as
  // an installed layout.
  fs::remove(root() / "current");
  EXPECT_FALSE(installed_layout(root() / "versions" / "0.1.0" / "corvandel").has_value());
}

TEST_F(VersionedInstallTest, SwitchesTheLinkAndKeepsOnePreviousVersion) {
  ASSERT_TRUE(install("0.2.0", "Corvandel 0.2.0").ok());
  EXPECT_EQ(current(), "versions/0.2.0");
  EXPECT_EQ(kept(), (std::vector<std::string>{"0.1.0", "0.2.0"}));
  // The new file needs its owner's execute bit, or the switched link would lead to a program that
  // cannot be started.
  EXPECT_NE(fs::status(root() / "current" / "corvandel").permissions() & fs::perms::owner_exec, fs::perms::none);
  EXPECT_EQ(testing::read_text(root() / "current" / "corvandel"), program_answering("Corvandel 0.2.0"));

  ASSERT_TRUE(install("0.3.0", "Corvandel 0.3.0").ok());
  EXPECT_EQ(current(), "versions/0.3.0");
  // The version that was current before the switch stays and older ones go: after 0.3.0 that
  // leaves 0.2.0, and 0.1.0 is removed.
  EXPECT_EQ(kept(), (std::vector<std::string>{"0.2.0", "0.3.0"}));
}

TEST_F(VersionedInstallTest, AProgramThatIsNotTheOfferedVersionIsNotSwitchedIn) {
  struct Case {
    const char* name;
    std::string version;
    std::string answer;
    std::string error;
  };
  // In the last row the answer agrees with the version, so the refusal has to come from the name,
  // which would lead out of the versions folder.
  const Case cases[] = {
      {"other version", "0.2.0", "Corvandel 0.1.9", "the new program reports \"Corvandel 0.1.9\" instead of \"Corvandel 0.2.0\""},
      {"other program", "0.2.0", "Something 0.2.0", "the new program reports"},
      {"not a version", "../../x", "Corvandel ../../x", "the version is not a valid folder name"},
  };
  for (const auto& c : cases) {
    const auto outcome = install(c.version, c.answer);
    ASSERT_FALSE(outcome.ok()) << c.name;
    EXPECT_TRUE(outcome.error().message.starts_with(c.error)) << c.name << ": " << outcome.error().message;
    EXPECT_EQ(current(), "versions/0.1.0") << c.name;
    // A refused install must also remove what it wrote, so 0.1.0 is the only entry left.
    EXPECT_EQ(kept(), std::vector<std::string>{"0.1.0"}) << c.name;
  }
}

TEST_F(VersionedInstallTest, ALeftoverOfAnEarlierAttemptIsReplaced) {
  // Two kinds of leftover: a staging folder, and a folder under the final name with an incomplete
  // program. Neither may block the install or survive in it.
  fs::create_directories(root() / "versions" / ".incoming-0.2.0");
  fs::create_directories(root() / "versions" / "0.2.0");
  testing::write_text(root() / "versions" / "0.2.0" / "corvandel", "half written");
  ASSERT_TRUE(install("0.2.0", "Corvandel 0.2.0").ok());
  EXPECT_EQ(testing::read_text(root() / "current" / "corvandel"), program_answering("Corvandel 0.2.0"));
  EXPECT_EQ(kept(), (std::vector<std::string>{"0.1.0", "0.2.0"}));
}

TEST(RefusingInstaller, SaysWhy) {
  // This installer fails for any input shown here with the reason it was made with, unchanged.
  const auto outcome = make_refusing_installer("not installed in versioned folders")->install("x", update_to("0.2.0"));
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().message, "not installed in versioned folders");
}

}  // namespace
}  // namespace cvl::updater
