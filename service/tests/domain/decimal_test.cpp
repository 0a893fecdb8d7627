/*
 * Checks fixed-point decimals, held as a whole number of units with a scale: reading from text and
 * JSON under a rule, then rescaling, comparing and arithmetic. Results that cannot be represented
 * come back empty, which the last checks rely on.
 */
#include "domain/decimal.hpp"

#include <gtest/gtest.h>

#include <string>

namespace cvl::service::domain {
namespace {

TEST(Decimal, ParsesStringsAndJsonNumbersExactlyOrSaysWhy) {
  // Up to ten digits before the point and four after, so 9999999999.9999 is the largest value
  // accepted. More decimals are refused, not rounded.
  const DecimalRule price{.scale = 4, .integer_digits = 10};
  struct Case {
    nlohmann::json input;
    const char* expected;  // nullptr: refused with `error`
    DecimalError error;
  };
  const Case cases[] = {
      {"12", "12.0000", {}},
      {" 12.5 ", "12.5000", {}},
      {"0.1234", "0.1234", {}},
      {0.1, "0.1000", {}},
      {100, "100.0000", {}},
      {1e-4, "0.0001", {}},
      {"9999999999.9999", "9999999999.9999", {}},
      {"0.12345", nullptr, DecimalError::TooManyDecimals},
      {1e-5, nullptr, DecimalError::TooManyDecimals},
      {"12345678901", nullptr, DecimalError::TooManyDigits},
      {1e12, nullptr, DecimalError::TooManyDigits},
      {"-1", nullptr, DecimalError::NotANumber},
      {".5", nullptr, DecimalError::NotANumber},
      {"5.", nullptr, DecimalError::NotANumber},
      {"1e3", nullptr, DecimalError::NotANumber},
      {"1,000", nullptr, DecimalError::NotANumber},
      {"", nullptr, DecimalError::NotANumber},
      {true, nullptr, DecimalError::NotANumber},
      {nlohmann::json::array(), nullptr, DecimalError::NotANumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input.dump());
    const ParsedDecimal parsed = decimal_from_json(c.input, price);
    if (c.expected == nullptr) {
      EXPECT_FALSE(parsed);
      // The reason matters as well as the refusal: 0.12345 has too many decimals, while "1e3" is
      // no number as text although the JSON number 1e-4 is read.
      EXPECT_EQ(parsed.error, c.error);
    } else {
      ASSERT_TRUE(parsed);
      EXPECT_EQ(parsed.value->to_string(), c.expected);
    }
  }
  // Negative input is refused unless the rule allows it, as the "-1" above shows.
  const ParsedDecimal negative = parse_decimal("-0.5", {.scale = 3, .integer_digits = 3, .allow_negative = true});
  ASSERT_TRUE(negative);
  EXPECT_EQ(negative.value->to_string(), "-0.500");
}

TEST(Decimal, RoundsHalfAwayFromZeroAndComparesAcrossScales) {
  const auto at = [](std::int64_t units, int scale) { return Decimal::of_units(units, scale); };
  EXPECT_EQ(at(12345, 3).rescaled(2)->to_string(), "12.35");
  EXPECT_EQ(at(-12345, 3).rescaled(2)->to_string(), "-12.35");
  EXPECT_EQ(at(12344, 3).rescaled(2)->to_string(), "12.34");
  EXPECT_EQ(at(5, 1).rescaled(0)->to_string(), "1");
  EXPECT_EQ(at(-5, 3).to_string(), "-0.005");
  // Comparison goes by value, so 0.1 equals 0.100 despite different units and scales.
  EXPECT_EQ(at(1, 1), at(100, 3));
  EXPECT_LT(at(99, 2), at(1, 0));
  EXPECT_EQ(add(at(150, 2), at(5, 3))->to_string(), "1.505");
  EXPECT_EQ(subtract(at(1, 0), at(25, 2))->to_string(), "0.75");
  // 118 × 12 % = 14.16; 33.335 × 1 rounded to paise = 33.34.
  EXPECT_EQ(multiply(at(11800, 2), at(12000, 3), 2)->to_string(), "1416.00");
  EXPECT_EQ(multiply(at(33335, 3), at(1, 0), 2)->to_string(), "33.34");
  EXPECT_EQ(divide(at(100, 0), at(3, 0), 4)->to_string(), "33.3333");
  EXPECT_EQ(divide(at(-2, 0), at(3, 0), 2)->to_string(), "-0.67");
  // Division by zero gives an empty result, whatever the zero's scale.
  EXPECT_FALSE(divide(at(1, 0), at(0, 2), 2));
  // Twice INT64_MAX does not fit the units, so there is no product.
  EXPECT_FALSE(multiply(at(INT64_MAX, 0), at(2, 0), 0));
}

}  // namespace
}  // namespace cvl::service::domain
