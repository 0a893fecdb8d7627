#include "vault/key_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/data_folder.hpp"
#include "support/temp_folder.hpp"

namespace cvl::vault {
namespace {

class FakeSecretStore final : public SecretStore {
 public:
  bool answers = true;
  bool accepts = true;
  std::optional<Key> key;
  int stores = 0;

  std::optional<std::optional<Key>> lookup() override {
    if (!answers) return std::nullopt;
    return key;
  }
  bool store(const Key& new_key) override {
    ++stores;
    if (accepts) key = new_key;
    return accepts;
  }
};

class KeyStoreTest : public ::testing::Test {
 protected:
  Result<Key> load(SecretStore* secrets) {
    return load_or_create_key(platform::native_file_system(), secrets, key_file());
  }
  platform::Path key_file() const { return temp_.path() / "data" / kKeyFileName; }
  testing::TempFolder temp_;
};

TEST_F(KeyStoreTest, SecretServiceKeepsTheKeyWhenItAnswers) {
  FakeSecretStore secrets;
  auto first = load(&secrets);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(secrets.stores, 1);
  EXPECT_FALSE(std::filesystem::exists(key_file()));
  EXPECT_EQ(*load(&secrets), *first);
  EXPECT_EQ(secrets.stores, 1);
}

TEST_F(KeyStoreTest, KeyFileServesWhenNoSecretServiceAnswers) {
  FakeSecretStore secrets;
  secrets.answers = false;
  auto first = load(&secrets);
  ASSERT_TRUE(first.ok());
  struct stat info {};
  ASSERT_EQ(::stat(key_file().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_EQ(*load(nullptr), *first);
  EXPECT_FALSE(std::filesystem::exists(key_file().string() + ".tmp"));

  // Once a file key exists it keeps serving, even when a Secret Service appears later,
  // so entries written earlier stay readable.
  secrets.answers = true;
  EXPECT_EQ(*load(&secrets), *first);
  EXPECT_EQ(secrets.stores, 0);
}

TEST_F(KeyStoreTest, FallsBackToTheFileWhenTheServiceRefusesToStore) {
  FakeSecretStore secrets;
  secrets.accepts = false;
  auto key = load(&secrets);
  ASSERT_TRUE(key.ok());
  EXPECT_TRUE(std::filesystem::exists(key_file()));
  EXPECT_EQ(*load(&secrets), *key);
}

TEST_F(KeyStoreTest, DamagedKeyFileIsAnErrorNotANewKey) {
  testing::write_text(key_file(), "short");
  auto key = load(nullptr);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().message, "vault key: the key file is damaged");
  EXPECT_EQ(testing::read_text(key_file()), "short");
}

TEST(DataFolder, LocalAppDataWinsThenXdgThenHome) {
  struct Case {
    const char* local;
    const char* xdg;
    const char* home;
    std::string expected;
  };
  const Case cases[] = {
      {"/l", "/x", "/h", "/l/com.nostrafin.corvandel"},
      {nullptr, "/x", "/h", "/x/com.nostrafin.corvandel"},
      {nullptr, "relative", "/h", "/h/.local/share/com.nostrafin.corvandel"},
      {nullptr, nullptr, "/h", "/h/.local/share/com.nostrafin.corvandel"},
      {"", "", "/h", "/h/.local/share/com.nostrafin.corvandel"},
      {nullptr, nullptr, nullptr, ""},
  };
  const auto set = [](const char* name, const char* value) {
    if (value == nullptr) ::unsetenv(name); else ::setenv(name, value, 1);
  };
  const std::string saved_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  for (const auto& c : cases) {
    set("LOCALAPPDATA", c.local);
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    auto folder = platform::data_folder();
    if (c.expected.empty()) {
      ASSERT_FALSE(folder.ok());
      EXPECT_EQ(folder.error().message, platform::kNoDataFolderText);
      EXPECT_FALSE(platform::startup_data_folder().has_value());
    } else {
      EXPECT_EQ(folder->string(), c.expected);
    }
  }
  ::unsetenv("LOCALAPPDATA");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", saved_home.c_str(), 1);
}

}  // namespace
}  // namespace cvl::vault
