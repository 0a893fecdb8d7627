#include "auth/password.hpp"

#include <gtest/gtest.h>

namespace cvl::service::auth {
namespace {

TEST(Password, HashesAreArgon2idSaltedAndVerify) {
  const auto first = hash_password("Correct-Horse-9");
  const auto second = hash_password("Correct-Horse-9");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(first->starts_with("$argon2id$"));
  EXPECT_NE(*first, *second) << "each hash has its own salt";
  EXPECT_EQ(first->find("Correct-Horse-9"), std::string::npos);
  EXPECT_FALSE(password_needs_rehash(*first));

  const std::pair<std::string_view, bool> attempts[] = {
      {"Correct-Horse-9", true}, {"correct-horse-9", false}, {"Correct-Horse-9 ", false},
      {"", false},               {"' OR '1'='1", false},
  };
  for (const auto& [attempt, accepted] : attempts) {
    EXPECT_EQ(verify_password(*first, attempt), accepted) << attempt;
  }
}

TEST(Password, MalformedHashesNeverVerify) {
  const std::string_view hashes[] = {"", "plain-text", "$argon2id$v=19$m=1,t=1,p=1$xx$yy",
                                     std::string_view("$argon2id\0rest", 14)};
  for (const auto hash : hashes) {
    EXPECT_FALSE(verify_password(hash, "")) << hash;
    EXPECT_FALSE(verify_password(hash, "plain-text")) << hash;
  }
}

}  // namespace
}  // namespace cvl::service::auth
