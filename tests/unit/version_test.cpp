/*
 * Checks which texts parse as a version and how two parsed versions are ordered, including
 * pre-release parts.
 */
#include "cvl/version.hpp"

#include <gtest/gtest.h>

namespace cvl::updater {
namespace {

TEST(Version, OrdersReleasesAndPreReleases) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  };
  // Numeric parts compare as numbers, so 0.10.0 is above 0.9.9 and rc.2 below rc.10. A pre-release
  // sorts before its release, a word after a number, and a shorter pre-release before a longer one
  // with the same start.
  const Case cases[] = {
      {"0.1.0", "0.1.0", 0},       {"0.2.0", "0.1.0", 1},        {"0.10.0", "0.9.9", 1},
      {"1.0.0", "0.99.99", 1},     {"0.1.1", "0.1.0", 1},        {"0.2.0-rc.1", "0.2.0", -1},
      {"0.2.0-rc.2", "0.2.0-rc.10", -1}, {"0.2.0-alpha", "0.2.0-1", 1}, {"0.2.0-rc", "0.2.0-rc.1", -1},
  };
  for (const auto& c : cases) {
    const auto a = parse_version(c.a);
    const auto b = parse_version(c.b);
    ASSERT_TRUE(a && b) << c.a << " " << c.b;
    EXPECT_EQ(compare_versions(*a, *b), c.order) << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign, and equal versions must give 0 both ways.
    EXPECT_EQ(compare_versions(*b, *a), -c.order) << c.b << " vs " << c.a;
  }
}

TEST(Version, RefusesWhatIsNotAVersion) {
  for (const char* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-a..b",
                           "../1.2.3", "1.2.3-a/b", " 1.2.3"}) {
    EXPECT_FALSE(parse_version(text).has_value()) << text;
  }
}

}  // namespace
}  // namespace cvl::updater
