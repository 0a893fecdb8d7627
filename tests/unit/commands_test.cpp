/*
 * Drives the host commands through CommandTable::dispatch, with JSON arguments and results. The
 * fixture registers them on an environment whose data folder is a temporary one; call expects
 * success and returns the value, refusal expects failure and returns the message. A separate test
 * registers the commands on an environment that has no data folder.
 */
#include "lib/commands.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/data_folder.hpp"
#include "support/temp_folder.hpp"

namespace cvl {
namespace {

namespace fs = std::filesystem;

class CommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto env = native_environment();
    // Replaced before the commands are registered, so that they work in the test's folder and not
    // in the user's real one.
    env.data_folder = [this]() -> Result<platform::Path> { return temp_.path(); };
    add_host_commands(table_, env);
  }

  // A failure is recorded without stopping the test, so a null Json is returned in place of
  // reading a failed result. Null is also the proper answer of several commands; the EXPECT_TRUE
  // is what tells the two apart.
  Json call(std::string_view name, const Json& args = Json::object()) {
    auto result = table_.dispatch(name, args);
    EXPECT_TRUE(result.ok()) << name << ": " << (result.ok() ? "" : result.error().message);
    return result.ok() ? *result : Json();
  }
  // On unexpected success the empty text is returned, which equals none of the messages in the
  // table below.
  std::string refusal(std::string_view name, const Json& args) {
    auto result = table_.dispatch(name, args);
    EXPECT_FALSE(result.ok()) << name;
    return result.ok() ? std::string() : result.error().message;
  }

  testing::TempFolder temp_;
  CommandTable table_;
};

// The calls build on each other, so their order matters: the write turns the first null read into
// "r-1", setting aside leaves only the new name in the list, and the request moves the wipe status
// from "none" to "pending".
TEST_F(CommandsTest, SevenCommandsRoundTripThroughTheTable) {
  EXPECT_EQ(call("vault_list"), Json::array());
  EXPECT_EQ(call("vault_read", {{"name", "cvl.refresh"}}), Json(nullptr));
  EXPECT_EQ(call("vault_write", {{"name", "cvl.refresh"}, {"value", "r-1"}}), Json(nullptr));
  EXPECT_EQ(call("vault_read", {{"name", "cvl.refresh"}}), Json("r-1"));
  EXPECT_EQ(call("vault_set_aside", {{"name", "cvl.refresh"}, {"suffix", "9"}}),
            Json("cvl.refresh.unreadable-9"));
  EXPECT_EQ(call("vault_list"), Json::array({"cvl.refresh.unreadable-9"}));
  EXPECT_EQ(call("vault_delete", {{"name", "cvl.refresh.unreadable-9"}}), Json(nullptr));
  EXPECT_EQ(call("web_storage_wipe_status"), Json("none"));
  // JSON null is accepted in place of an object by this command, which needs no arguments.
  EXPECT_EQ(call("web_storage_wipe_request", nullptr), Json(nullptr));
  EXPECT_EQ(call("web_storage_wipe_status"), Json("pending"));
}

// The cases cover an unknown command, arguments that are not an object, a missing name and a value
// of the wrong type. A value given as null counts as the wrong type, not as missing.
TEST_F(CommandsTest, BadCallsRejectWithClearTextAndWriteNothing) {
  struct Case {
    std::string name;
    Json args;
    std::string message;
  };
  const Case cases[] = {
      {"vault_erase", Json::object(), "unknown command: vault_erase"},
      {"vault_write", Json::array({"a", "b"}), "vault_write: arguments must be an object of named values"},
      {"vault_write", "a", "vault_write: arguments must be an object of named values"},
      {"vault_write", {{"name", "a"}}, "vault_write: missing argument value"},
      {"vault_write", {{"value", "v"}}, "vault_write: missing argument name"},
      {"vault_write", {{"name", "a"}, {"value", 5}}, "vault_write: argument value must be text"},
      {"vault_write", {{"name", "a"}, {"value", nullptr}}, "vault_write: argument value must be text"},
      {"vault_read", {{"name", Json::array()}}, "vault_read: argument name must be text"},
      {"vault_set_aside", {{"name", "a"}}, "vault_set_aside: missing argument suffix"},
      {"vault_delete", Json::object(), "vault_delete: missing argument name"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(c.name, c.args), c.message);
  // Even the vault_write cases with a good name must fail before the vault folder is made.
  EXPECT_FALSE(fs::exists(temp_.path() / "vault"));
}

// The error from the folder lookup must reach the caller word for word, with no command name or
// prefix before it.
TEST(CommandsWithoutDataFolder, EveryCommandRejectsWithTheShellText) {
  auto env = native_environment();
  env.data_folder = []() -> Result<platform::Path> { return Error{platform::kNoDataFolderText}; };
  CommandTable table;
  add_host_commands(table, env);
  const std::pair<const char*, Json> calls[] = {
      {"vault_read", {{"name", "a"}}},
      {"vault_write", {{"name", "a"}, {"value", "v"}}},
      {"vault_delete", {{"name", "a"}}},
      {"vault_set_aside", {{"name", "a"}, {"suffix", "1"}}},
      {"vault_list", Json::object()},
      {"web_storage_wipe_status", Json::object()},
      {"web_storage_wipe_request", Json::object()},
  };
  for (const auto& [name, args] : calls) {
    auto result = table.dispatch(name, args);
    // ASSERT stops the test here, since a successful result has no error to read below.
    ASSERT_FALSE(result.ok()) << name;
    EXPECT_EQ(result.error().message, platform::kNoDataFolderText) << name;
  }
}

}  // namespace
}  // namespace cvl
