// The shared field checks behind the forms: the GSTIN's structure and check digit, PAN and IFSC.
#include "tenancy/fields.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace cvl::service::tenancy {
namespace {

TEST(FieldsTest, GstinNeedsItsStructureAndCheckDigit) {
  struct Case {
    std::string_view gstin;
    bool valid;
  };
  constexpr Case cases[] = {
      {"27AAPFU0939F1ZV", true},
      {"29AAACR5055K1Z3", true},
      {"27AABCC1234D1ZB", true},
      {"27AAPFU0939F1ZW", false},   // check digit off by one
      {"27AAPFU0939F1Z", false},    // 14 characters
      {"27AAPFU0939F1ZVV", false},  // 16 characters
      {"27aapfu0939f1zv", false},   // the caller upper-cases first
      {"27AAPFU0939F1YV", false},   // 14th character not Z
      {"27AAPF10939F1ZV", false},   // PAN part: a digit among the five letters
      {"27AAPFU0939F0ZV", false},   // entity number 0
      {"2XAAPFU0939F1ZV", false},   // state part not digits
  };
  for (const Case& c : cases) EXPECT_EQ(valid_gstin(c.gstin), c.valid) << c.gstin;
}

TEST(FieldsTest, PanIfscPinAndEmailShapes) {
  EXPECT_TRUE(valid_pan("AAPFU0939F"));
  EXPECT_FALSE(valid_pan("AAPFU0939"));
  EXPECT_FALSE(valid_pan("AAPF00939F"));
  EXPECT_TRUE(valid_ifsc("SBIN0001234"));
  EXPECT_TRUE(valid_ifsc("HDFC0ABC123"));
  EXPECT_FALSE(valid_ifsc("SBIN1001234"));  // fifth character must be 0
  EXPECT_FALSE(valid_ifsc("SB1N0001234"));
  EXPECT_TRUE(six_digit_pin("411001"));
  EXPECT_FALSE(six_digit_pin("41100"));
  EXPECT_FALSE(six_digit_pin("41100a"));
  EXPECT_TRUE(email_shaped("a.b@example.co.in"));
  for (std::string_view bad : {"a@b", "@example.com", "a@@example.com", "a b@example.com", "a@example."}) {
    EXPECT_FALSE(email_shaped(bad)) << bad;
  }
  EXPECT_EQ(text_length("Goods once sold…"), 16u);  // characters, not bytes
}

}  // namespace
}  // namespace cvl::service::tenancy
