// Amounts in Indian words and the figures printed on invoices.
#include "documents/amount_in_words.hpp"

#include <gtest/gtest.h>

#include <string>

#include "documents/number_format.hpp"

namespace cvl::service::documents {
namespace {

using domain::Decimal;

// Units count the last decimal place, so at the default scale amounts are in paise:
// amount(12345678) is 1,23,456.78, while amount(118, 0) is 118 whole rupees.
Decimal amount(std::int64_t units, int scale = 2) { return Decimal::of_units(units, scale); }

TEST(AmountInWords, ReadsRupeesAndPaiseInLakhsAndCrores) {
  struct Case {
    Decimal value;
    const char* words;
  };
  const Case cases[] = {
      {amount(0), "Rupees Zero Only"},
      {amount(50), "Fifty Paise Only"},
      {amount(100), "Rupees One Only"},
      {amount(1900), "Rupees Nineteen Only"},
      {amount(2100), "Rupees Twenty-One Only"},
      {amount(10000), "Rupees One Hundred Only"},
      {amount(11000), "Rupees One Hundred Ten Only"},
      {amount(100100), "Rupees One Thousand One Only"},
      {amount(10000000), "Rupees One Lakh Only"},
      {amount(12345678), "Rupees One Lakh Twenty-Three Thousand Four Hundred Fifty-Six and Seventy-Eight Paise Only"},
      {amount(1000000000), "Rupees One Crore Only"},
      {amount(12345678905),
       "Rupees Twelve Crore Thirty-Four Lakh Fifty-Six Thousand Seven Hundred Eighty-Nine and Five Paise Only"},
      // Above 99 crore the number of crores is itself read in thousands and lakhs.
      {amount(12345678901200),
       "Rupees Twelve Thousand Three Hundred Forty-Five Crore Sixty-Seven Lakh Eighty-Nine Thousand Twelve Only"},
      {amount(1005, 3), "Rupees One and One Paise Only"},  // 1.005 rounds half away from zero
      {amount(-550), "Minus Rupees Five and Fifty Paise Only"},
      {amount(118, 0), "Rupees One Hundred Eighteen Only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.to_string());
    const auto words = amount_in_words(c.value);
    // The reader returns an optional, so this must stop the test before the next line dereferences
    // an empty one.
    ASSERT_TRUE(words.has_value());
    EXPECT_EQ(*words, c.words);
  }
  // The largest amounts still read (the crore count recurses) instead of overflowing.
  const auto largest = amount_in_words(amount(INT64_MIN));
  ASSERT_TRUE(largest.has_value());
  // INT64_MIN has no positive counterpart in 64 bits, so the sign cannot be dropped by plain
  // negation. In paise it is over 9,22,33,72,036 crore rupees, and that count is itself read as
  // 922 crore 33 lakh and so on. Checking the prefix is enough to show the recursion.
  EXPECT_EQ(largest->rfind("Minus Rupees Nine Hundred Twenty-Two Crore Thirty-Three Lakh", 0), 0u) << *largest;
}

TEST(InvoiceFigures, UseIndianGroupingAndShortDates) {
  // The last three digits form one group and the digits before them go in twos, so 1234567.80
  // becomes 12,34,567.80.
  EXPECT_EQ(format_amount(amount(123456780)), "12,34,567.80");
  EXPECT_EQ(format_amount(amount(99900)), "999.00");
  EXPECT_EQ(format_amount(amount(-100000)), "-1,000.00");
  // 0.005 lies halfway between two paise and goes away from zero, to 0.01.
  EXPECT_EQ(format_amount(amount(5, 3)), "0.01");
  EXPECT_EQ(format_rupees(amount(-100)), "-₹1.00");
  EXPECT_EQ(format_rupees(amount(12345678)), "₹1,23,456.78");

  // Quantities and percentages lose trailing zeros and a bare decimal point: 2.500 prints as 2.5
  // and 10.000 as 10.
  EXPECT_EQ(format_quantity(amount(2500, 3)), "2.5");
  EXPECT_EQ(format_quantity(amount(10000, 3)), "10");
  EXPECT_EQ(format_quantity(amount(1200125, 3)), "1,200.125");
  EXPECT_EQ(format_percent(amount(1200, 2)), "12");
  EXPECT_EQ(format_percent(amount(250, 2)), "2.5");

  EXPECT_EQ(format_date("2027-01-05"), "05 Jan 2027");
  EXPECT_EQ(format_date("2026-12-31"), "31 Dec 2026");
  EXPECT_EQ(format_date(""), "—");
  EXPECT_EQ(format_date("2027-02-30"), "2027-02-30");  // not a date: printed as given
}

}  // namespace
}  // namespace cvl::service::documents
