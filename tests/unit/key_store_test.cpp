/*
 * Checks where the vault key lives, when it is made and how it is found again. load_or_create_key
 * runs on real files in a temporary folder and on FakeSecretStore, which plays the keyring; a
 * small record file then names the key's home, "keyring" or "file", and later loads go by it. The
 * rule behind most tests is that a key which cannot be reached or read is an error and never a
 * reason to make a new one. Further tests cover KeyCache, a vault across several starts, and the
 * choice of data folder.
 */
#include "vault/key_store.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/data_folder.hpp"
#include "vault/vault.hpp"
#include "support/temp_folder.hpp"

namespace cvl::vault {
namespace {

class FakeSecretStore final : public SecretStore {
 public:
  // False plays a keyring that cannot be reached, which is not the same as one that holds no key.
  bool answers = true;
  // False makes store refuse and leave the held key as it was.
  bool accepts = true;
  std::optional<Key> key;
  // The two counters let tests prove that the keyring was left alone, not just that the resulting
  // key was right.
  int lookups = 0;
  int stores = 0;

  // The outer optional says whether the service answered, the inner one whether it has a key.
  // Returning an empty key still fills the outer one, so "no key yet" stays distinct from silence.
  std::optional<std::optional<Key>> lookup() override {
    ++lookups;
    if (!answers) return std::nullopt;
    return key;
  }
  bool store(const Key& new_key) override {
    ++stores;
    if (accepts) key = new_key;
    return accepts;
  }
};

Key key_of(unsigned char fill) {
  Key key{};
  key.fill(fill);
  return key;
}

class KeyStoreTest : public ::testing::Test {
 protected:
  // A null pointer stands for having no Secret Service at all.
  Result<Key> load(SecretStore* secrets) {
    return load_or_create_key(platform::native_file_system(), secrets, places());
  }
  KeyPlaces places() const { return KeyPlaces::in(data()); }
  // The fixture does not create this folder, so a first load begins with nothing on disk.
  platform::Path data() const { return temp_.path() / "data"; }
  platform::Path key_file() const { return places().key_file; }
  // A missing record gives nullopt, because read_text returns empty text for a missing file and
  // for an empty one alike.
  std::optional<std::string> home_record() const {
    if (!std::filesystem::exists(places().home_record)) return std::nullopt;
    return testing::read_text(places().home_record);
  }
  void write_key_file(const Key& key) {
    testing::write_text(key_file(), std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
  }
  testing::TempFolder temp_;
};

TEST_F(KeyStoreTest, SecretServiceKeepsTheKeyWhenItAnswers) {
  FakeSecretStore secrets;
  auto first = load(&secrets);
  ASSERT_TRUE(first.ok());
  // The keyring answered but held nothing, so the first load made a key and stored it once. The
  // second load must find that same key and store nothing more.
  EXPECT_EQ(secrets.stores, 1);
  EXPECT_FALSE(std::filesystem::exists(key_file()));
  EXPECT_EQ(home_record(), "keyring\n");
  EXPECT_FALSE(std::filesystem::exists(places().home_record.string() + ".tmp"));
  EXPECT_EQ(*load(&secrets), *first);
  EXPECT_EQ(secrets.stores, 1);
}

TEST_F(KeyStoreTest, KeyFileServesWhenNoSecretServiceAnswersOnFirstUse) {
  FakeSecretStore secrets;
  secrets.answers = false;
  auto first = load(&secrets);
  ASSERT_TRUE(first.ok());
  struct stat info {};
  ASSERT_EQ(::stat(key_file().c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: only the owner may read and
  // write the key.
  EXPECT_EQ(info.st_mode & 0777, 0600);
  EXPECT_EQ(home_record(), "file\n");
  EXPECT_EQ(*load(nullptr), *first);
  EXPECT_FALSE(std::filesystem::exists(key_file().string() + ".tmp"));

  // The file stays the home when a Secret Service appears later, so entries stay readable.
  secrets.answers = true;
  EXPECT_EQ(*load(&secrets), *first);
  EXPECT_EQ(secrets.stores, 0);
}

// Here the keyring answers the lookup but will not take the new key, so the key has to go to the
// file.
TEST_F(KeyStoreTest, FallsBackToTheFileWhenTheServiceRefusesToStore) {
  FakeSecretStore secrets;
  secrets.accepts = false;
  auto key = load(&secrets);
  ASSERT_TRUE(key.ok());
  EXPECT_TRUE(std::filesystem::exists(key_file()));
  EXPECT_EQ(home_record(), "file\n");
  secrets.accepts = true;
  EXPECT_EQ(*load(&secrets), *key);
  // The one store is the refused attempt. With "file" on record, the key is not offered again,
  // though the keyring would now accept it.
  EXPECT_EQ(secrets.stores, 1);
}

TEST_F(KeyStoreTest, KeyringThatStopsAnsweringIsAnErrorNeverANewKey) {
  FakeSecretStore secrets;
  auto first = load(&secrets);
  ASSERT_TRUE(first.ok());

  secrets.answers = false;
  // A service that does not answer and no service at all must end in the same error. A new key
  // here would leave the entries sealed with the old one unreadable.
  for (SecretStore* absent : {static_cast<SecretStore*>(&secrets), static_cast<SecretStore*>(nullptr)}) {
    auto key = load(absent);
    ASSERT_FALSE(key.ok());
    EXPECT_EQ(key.error().message, "the system keyring is not available");
  }
  EXPECT_FALSE(std::filesystem::exists(key_file()));
  EXPECT_EQ(home_record(), "keyring\n");

  // The failed loads changed neither the record nor the held key, so the old key comes back as
  // soon as the keyring answers.
  secrets.answers = true;
  EXPECT_EQ(*load(&secrets), *first);
  EXPECT_EQ(secrets.stores, 1);
}

// With no record, the home is worked out from what is there. A key file wins over a key in the
// keyring, and a key only in the keyring is used from there. Entries with no reachable key give an
// error and leave no record, so that a later start can still find the key.
TEST_F(KeyStoreTest, FoldersFromBeforeTheRecordKeepTheKeyTheyHave) {
  struct Case {
    const char* what;
    bool key_file;
    std::optional<Key> in_keyring;
    bool keyring_answers;
    bool entries;
    std::optional<Key> expected;  // nullopt: the keyring error
    const char* record;           // nullptr: nothing recorded
  };
  const Key file_key = key_of(1);
  const Key keyring_key = key_of(2);
  const Case cases[] = {
      {"file beside a keyring key", true, keyring_key, true, true, file_key, "file\n"},
      {"file, keyring silent", true, std::nullopt, false, true, file_key, "file\n"},
      {"keyring key only", false, keyring_key, true, true, keyring_key, "keyring\n"},
      {"entries, keyring silent", false, std::nullopt, false, true, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty data folder; otherwise the record written by one case would
    // decide the next.
    std::filesystem::remove_all(data());
    std::filesystem::create_directories(places().vault_folder);
    if (c.key_file) write_key_file(file_key);
    if (c.entries) testing::write_text(places().vault_folder / "cvl.refresh.bin", "sealed");
    FakeSecretStore secrets;
    secrets.key = c.in_keyring;
    secrets.answers = c.keyring_answers;

    auto key = load(&secrets);
    if (c.expected) {
      ASSERT_TRUE(key.ok()) << key.error().message;
      EXPECT_EQ(*key, *c.expected);
    } else {
      ASSERT_FALSE(key.ok());
      EXPECT_EQ(key.error().message, "the system keyring is not available");
    }
    EXPECT_EQ(home_record(), c.record ? std::optional<std::string>(c.record) : std::nullopt);
    EXPECT_EQ(std::filesystem::exists(key_file()), c.key_file);
    // A key that already exists is recorded where it is, never copied into the keyring.
    EXPECT_EQ(secrets.stores, 0);
  }
}

TEST_F(KeyStoreTest, DamagedFilesAreErrorsNotANewKey) {
  // Five bytes are too few for a key. The file must stay as it is and not be replaced by a fresh
  // key.
  testing::write_text(key_file(), "short");
  auto key = load(nullptr);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().message, "vault key: the key file is damaged");
  EXPECT_EQ(testing::read_text(key_file()), "short");

  FakeSecretStore secrets;
  testing::write_text(places().home_record, "somewhere\n");
  key = load(&secrets);
  ASSERT_FALSE(key.ok());
  EXPECT_EQ(key.error().message, "vault key: the record of the key's home is damaged");
  // An unknown word in the record stops the load before the keyring is asked for anything.
  EXPECT_EQ(secrets.lookups + secrets.stores, 0);
}

// The key is filled with the load count, so keys from different loads differ. The failed load for
// /a is number 1 and is not kept, the next is number 2 and is, and /b needs its own, number 3.
TEST(KeyCache, LoadsOncePerFolderAndRetriesAfterAFailure) {
  KeyCache cache;
  int loads = 0;
  bool fails = true;
  const auto load = [&]() -> Result<Key> {
    ++loads;
    if (fails) return Error{"the system keyring is not available"};
    return key_of(static_cast<unsigned char>(loads));
  };
  EXPECT_FALSE(cache.get("/a", load).ok());
  fails = false;
  const auto first = cache.get("/a", load);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*cache.get("/a", load), *first);
  EXPECT_EQ(loads, 2);
  EXPECT_NE(*cache.get("/b", load), *first);
  EXPECT_EQ(loads, 3);
}

// The vault over the real protector: one process per cache, a keyring that is down for one start.
class KeyringVaultTest : public KeyStoreTest {
 protected:
  // The key is fetched through the cache when the protector asks for it. The function holds the
  // cache by reference, so the cache must outlive the protector; the tests declare it first.
  std::unique_ptr<Protector> protector_for(KeyCache& cache) {
    return make_sodium_protector([this, &cache]() {
      return cache.get(data(), [this]() { return load(&secrets_); });
    });
  }
  // Belongs to the fixture and so outlives the KeyCache blocks, as a keyring outlives the
  // processes that use it.
  FakeSecretStore secrets_;
};

// Each block is one start of the program with an empty cache: the keyring works, then is down,
// then works again. In the middle one list, read and write must all fail and no key file may
// appear, so that the last one still opens the entries of the first.
TEST_F(KeyringVaultTest, KeyringDownForAStartKeepsEveryEntryAndAsksOnce) {
  {
    KeyCache process;
    auto protector = protector_for(process);
    Vault vault(platform::native_file_system(), *protector, places().vault_folder);
    ASSERT_TRUE(vault.write("cvl.refresh", "token-1").ok());
    ASSERT_TRUE(vault.write("cvl.offline.drafts", "[]").ok());
    ASSERT_EQ(vault.read("cvl.refresh")->value_or(""), "token-1");
    EXPECT_EQ(secrets_.lookups, 1) << "the keyring is asked once per process";
  }
  secrets_.answers = false;
  {
    KeyCache process;
    auto protector = protector_for(process);
    Vault vault(platform::native_file_system(), *protector, places().vault_folder);
    auto names = vault.list();
    ASSERT_FALSE(names.ok()) << "the page must not take the entries for unreadable ones";
    EXPECT_EQ(names.error().message, "vault list: the system keyring is not available");
    EXPECT_FALSE(vault.read("cvl.refresh").ok());
    EXPECT_FALSE(vault.write("cvl.refresh", "token-2").ok());
    EXPECT_FALSE(std::filesystem::exists(key_file()));
  }
  secrets_.answers = true;
  {
    KeyCache process;
    auto protector = protector_for(process);
    Vault vault(platform::native_file_system(), *protector, places().vault_folder);
    EXPECT_EQ(*vault.list(), (std::vector<std::string>{"cvl.offline.drafts", "cvl.refresh"}));
    EXPECT_EQ(vault.read("cvl.refresh")->value_or(""), "token-1");
  }
}

// An empty variable counts as unset, and a relative XDG_DATA_HOME is passed over for HOME. Empty
// expected text marks the case where no folder can be found.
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
  // Null removes the variable and empty text sets it to nothing, which are separate cases in the
  // table.
  const auto set = [](const char* name, const char* value) {
    if (value == nullptr) ::unsetenv(name); else ::setenv(name, value, 1);
  };
  // Kept because the loop changes the environment of the whole process, which other tests share.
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
