/*
 * Checks the money arithmetic under the pricing: line values, percentages, taking tax out of a
 * price, pack conversion and rounding a bill to the rupee. The helpers return optionals that are
 * empty on overflow or a zero divisor, and AmountSum remembers such a failure until it is asked.
 */
#include "domain/money.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace cvl::service::domain {
namespace {

// Turns an empty result into the word "overflow", so a failed calculation shows up as a plain text
// mismatch.
std::string text(const std::optional<Decimal>& value) { return value ? value->to_string() : "overflow"; }

TEST(Money, LineValueIsRoundedOnceToPaiseHalfAwayFromZero) {
  struct Case {
    Decimal rate;
    Decimal quantity;
    std::int64_t units_per_rate_pack;
    Decimal discount;
    const char* expected;
  };
  // The value is rate × quantity ÷ units per rate pack, less the discount. With 25.0000 per 10, 25
  // units and 10 % off, that is 25 × 25 ÷ 10 × 0.9 = 56.25.
  const Case cases[] = {
      // 33.3333 × 3 = 99.9999 → 100.00 (rounding each step would give the same here, not below)
      {price_units(333333), thousandths(3000), 1, thousandths(0), "100.00"},
      // 10.0050 × 1 = 10.005 → 10.01 (half away from zero)
      {price_units(100050), thousandths(1000), 1, thousandths(0), "10.01"},
      // 25 per strip of 10, 25 tablets: 62.50; then 10 % off: 56.25
      {price_units(250000), thousandths(25000), 10, thousandths(0), "62.50"},
      {price_units(250000), thousandths(25000), 10, thousandths(10000), "56.25"},
      // 10.0050 at 50 % off: 5.0025 → 5.00 when rounded once; rounding the gross first (10.01)
      // would give 5.01.
      {price_units(100050), thousandths(1000), 1, thousandths(50000), "5.00"},
      // 0.0045 × 1 = 0.0045 → 0.00; 0.0050 → 0.01
      {price_units(45), thousandths(1000), 1, thousandths(0), "0.00"},
      {price_units(50), thousandths(1000), 1, thousandths(0), "0.01"},
      {price_units(250000), thousandths(1000), 1, thousandths(100000), "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate.to_string() + " x " + c.quantity.to_string() + " less " + c.discount.to_string());
    EXPECT_EQ(text(discounted_value(c.rate, c.quantity, c.units_per_rate_pack, c.discount)), c.expected);
  }
}

TEST(Money, TaxesBackCalculationAndPackConversion) {
  // percent_of: 89.29 × 6 % = 5.3574 → 5.36; 100.25 × 2.5 % = 2.50625 → 2.51; negative halves away.
  EXPECT_EQ(text(percent_of(paise(8929), thousandths(6000))), "5.36");
  EXPECT_EQ(text(percent_of(paise(10025), thousandths(2500))), "2.51");
  EXPECT_EQ(text(percent_of(paise(-10025), thousandths(2500))), "-2.51");
  // tax_exclusive_part: 105 at 5 % → 100; 112 at 12 % → 100; 100 at 12 % → 89.2857 → 89.29.
  EXPECT_EQ(text(tax_exclusive_part(paise(10500), thousandths(5000))), "100.00");
  // The price is divided by one plus the rate: 112 ÷ 1.12 = 100.
  EXPECT_EQ(text(tax_exclusive_part(paise(11200), thousandths(12000))), "100.00");
  EXPECT_EQ(text(tax_exclusive_part(paise(10000), thousandths(12000))), "89.29");
  // price_per_pack: strip of 10 at 35 → tablet 3.5, box of 100 → 350; 10 ÷ 3 → 3.3333.
  EXPECT_EQ(text(price_per_pack(price_units(350000), 10, 1)), "3.5000");
  // The price is divided by the units in its own pack and multiplied by those in the wanted one:
  // 35 ÷ 10 × 100 = 350.
  EXPECT_EQ(text(price_per_pack(price_units(350000), 10, 100)), "350.0000");
  EXPECT_EQ(text(price_per_pack(price_units(100000), 3, 1)), "3.3333");
}

TEST(Money, RoundsTheBillToTheRupee) {
  struct Case {
    std::int64_t paise_in;
    const char* total;
    const char* round_off;
  };
  // The round-off is the rounded total less the exact amount, so 10.49 gives -0.49 and 10.50 gives
  // +0.50.
  const Case cases[] = {
      {1049, "10.00", "-0.49"}, {1050, "11.00", "0.50"}, {1051, "11.00", "0.49"},
      {1000, "10.00", "0.00"},  {-1050, "-11.00", "-0.50"}, {49, "0.00", "-0.49"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.paise_in);
    const auto rounded = round_to_rupee(paise(c.paise_in));
    ASSERT_TRUE(rounded);
    EXPECT_EQ(rounded->total.to_string(), c.total);
    EXPECT_EQ(rounded->round_off.to_string(), c.round_off);
  }
}

TEST(Money, OverflowIsAnErrorValueNeverAWrappedNumber) {
  // Two of these still fit in 64 bits, since twice INT64_MAX / 2 is INT64_MAX - 1. The third
  // addition below is the one that overflows.
  const Decimal huge = Decimal::of_units(INT64_MAX / 2, 2);
  EXPECT_FALSE(discounted_value(price_units(INT64_MAX), thousandths(INT64_MAX), 1, thousandths(0)));
  EXPECT_FALSE(exact_ratio({huge, whole(1000)}, {}, 2));
  // A zero divisor is reported the same way as an overflow.
  EXPECT_FALSE(exact_ratio({paise(1)}, {whole(0)}, 2));
  AmountSum sum;
  sum.add(huge);
  sum.add(huge);
  EXPECT_TRUE(sum.ok());
  sum.add(huge);
  EXPECT_FALSE(sum.ok());
  AmountSum failed;
  // Adding an empty amount spoils the sum, so a caller can add up many results and check once at
  // the end.
  failed.add(std::optional<Decimal>{});
  EXPECT_FALSE(failed.ok());
}

}  // namespace
}  // namespace cvl::service::domain
