/*
 * Checks which vault entry names are valid: 1 to 120 ASCII letters, digits, dots, dashes or
 * underscores, not starting with a dot.
 */
#include <gtest/gtest.h>

#include "vault/entry_name.hpp"

namespace cvl::vault {
namespace {

TEST(EntryName, FollowsTheRule) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"cvl.offline.drafts", true},
      {"a", true},
      {"A-Z_a.z-0.9", true},
      {"-leading-dash", true},
      {std::string(120, 'x'), true},
      {"", false},
      {std::string(121, 'x'), false},
      {".hidden", false},
      {"a/b", false},
      {"a\\b", false},
      {"C:drive", false},
      {"with space", false},
      {"caf\xc3\xa9", false},
      {"..", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_valid_entry_name(c.name), c.valid) << '"' << c.name << '"';
  }
  // The length keeps the zero byte inside the name; without it the string would end at "nul".
  EXPECT_FALSE(is_valid_entry_name(std::string("nul\0byte", 8)));
}

}  // namespace
}  // namespace cvl::vault
