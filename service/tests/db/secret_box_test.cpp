/*
 * Checks that sealed text opens only unaltered and under the key that sealed it, and that a key
 * can come from a setting or from a private file. Each test works with fresh keys, so they share
 * no state.
 */
#include "db/secret_box.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_storage.hpp"

namespace cvl::service::db {
namespace {

std::unique_ptr<SodiumSecretBox> new_box() {
  return std::move(SodiumSecretBox::from_key(SodiumSecretBox::generate_key())).value();
}

TEST(SecretBox, OpensOnlyWhatItSealedUnaltered) {
  auto box = new_box();
  auto sealed = box->seal("role password");
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(sealed->find("role password"), std::string::npos);
  EXPECT_NE(box->seal("role password").value(), *sealed);  // a fresh nonce every time
  EXPECT_EQ(box->open(*sealed).value(), "role password");

  std::string altered = *sealed;
  // Picks B when the character is already A, so the text is sure to change.
  altered[altered.size() - 3] = altered[altered.size() - 3] == 'A' ? 'B' : 'A';
  for (const std::string& bad : {altered, std::string("sb1:"), std::string("plain text"),
                                 sealed->substr(0, 20)}) {
    EXPECT_FALSE(box->open(bad).ok()) << bad;
  }
  EXPECT_FALSE(new_box()->open(*sealed).ok());  // another key
}

TEST(SecretBox, KeySettingMustBe32BytesOfBase64) {
  // The last two are well-formed base64 but too short: AAAA holds 3 bytes, not 32.
  for (const char* bad : {"", "not base64!", "c2hvcnQ=", "AAAA"}) {
    EXPECT_FALSE(SodiumSecretBox::from_key(bad).ok()) << bad;
  }
  // A trailing newline, as in a key read from a text file, is accepted.
  EXPECT_TRUE(SodiumSecretBox::from_key(SodiumSecretBox::generate_key() + "\n").ok());
}

TEST(SecretBox, KeyFileIsCreatedPrivateOnceAndReused) {
  testing::TempFolder folder;
  const auto file = folder.path() / "secret.key";
  auto first = SodiumSecretBox::from_key_file(file);
  ASSERT_TRUE(first.ok()) << first.error().message;
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions.
  EXPECT_EQ(info.st_mode & 0777, 0600U);
  auto second = SodiumSecretBox::from_key_file(file);
  ASSERT_TRUE(second.ok());
  // Opening the first box's text shows that the second call loaded the same key instead of making
  // another.
  EXPECT_EQ((*second)->open((*first)->seal("x").value()).value(), "x");
}

}  // namespace
}  // namespace cvl::service::db
