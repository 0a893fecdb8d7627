/*
 * Checks how per-line tax figures are added up into document totals, a rupee round-off and a
 * summary by rate. Small helpers turn text into decimals and rates, run the line tax calculation,
 * and pair each result with its rates, which is the input document_totals takes. The expected
 * figures therefore depend on the line rounding as well as on the summing. Results are mostly
 * compared as text, so the number of decimals is checked along with the value.
 */
#include "domain/tax/document_totals.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace cvl::service::domain::tax {
namespace {

// The parse result is dereferenced unchecked, so the text must be valid: at most 12 integer digits
// and two decimals. Negative amounts are allowed for the credited lines.
Decimal amount(const char* text) {
  return *parse_decimal(text, {.scale = 2, .integer_digits = 12, .allow_negative = true}).value;
}
Decimal pct(const char* text) { return *parse_decimal(text, {.scale = 3, .integer_digits = 3}).value; }

// CGST and SGST each get half of the rate, so "5" gives 2.5 and 2.5, and rates_for then keeps
// either that pair or IGST according to the supply. Cess is passed whole and is not halved.
LineRates gst(const char* rate, Supply supply, const char* cess = "0") {
  const Decimal whole_rate = pct(rate);
  const Decimal half = *exact_ratio({whole_rate}, {whole(2)}, kPercentScale);
  return rates_for(supply, whole_rate, half, half, pct(cess));
}

// Tax comes on top of the given amount: 100.00 at 12 % totals 112.00.
TaxedLine exclusive(const char* taxable, const LineRates& rates) {
  return {rates, *on_taxable(amount(taxable), rates)};
}
// Tax is taken out of the given amount, which stays the line total.
TaxedLine inclusive(const char* line_amount, const LineRates& rates) {
  return {rates, *within_amount(amount(line_amount), rates)};
}

TEST(DocumentTotals, SumsTheRoundedLineFiguresAndRoundsTheTotalToTheRupee) {
  const LineRates five = gst("5", Supply::IntraState);
  const LineRates twelve = gst("12", Supply::IntraState);
  const LineRates five_inter = gst("5", Supply::InterState);
  const LineRates zero = gst("0", Supply::IntraState);
  // There is no SGST column because the loop expects SGST to equal CGST.
  struct Case {
    const char* name;
    std::vector<TaxedLine> lines;
    const char* taxable;
    const char* cgst;
    const char* igst;
    const char* lines_total;
    const char* round_off;
    const char* grand_total;
  };
  // In the second case 2.5 % of 95.71 is 2.39275, so each head is 2.39 and the lines total 100.49;
  // the round-off of -0.49 brings that to 100.00.
  const Case cases[] = {
      {"exact rupees", {exclusive("100.00", twelve)}, "100.00", "6.00", "0.00", "112.00", "0.00", "112.00"},
      {"below half a rupee rounds down", {exclusive("95.71", five)}, "95.71", "2.39", "0.00", "100.49", "-0.49",
       "100.00"},
      {"half a rupee rounds up", {exclusive("100.00", five), exclusive("0.50", zero)}, "100.50", "2.50", "0.00",
       "105.50", "0.50", "106.00"},
      // Each line's half paisa was rounded up on the line; the totals add those, not 0.20 × 5 %.
      {"half-paisa heads", {exclusive("0.10", five_inter), exclusive("0.10", five_inter)}, "0.20", "0.00", "0.02",
       "0.22", "-0.22", "0.00"},
      // A credit note of negative lines rounds away from zero like the bill it mirrors.
      {"credited", {exclusive("-100.00", five), exclusive("-0.50", zero)}, "-100.50", "-2.50", "0.00", "-105.50",
       "-0.50", "-106.00"},
      // Retail at MRP: 3 × 100.00 and 1 × 7.00 with the tax inside stay 300.00 and 7.00 exactly.
      {"tax-inclusive", {inclusive("300.00", twelve), inclusive("7.00", five)}, "274.52", "16.24", "0.00", "307.00",
       "0.00", "307.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto totals = document_totals(c.lines);
    ASSERT_TRUE(totals.has_value());
    EXPECT_EQ(totals->heads.taxable.to_string(), c.taxable);
    EXPECT_EQ(totals->heads.cgst.to_string(), c.cgst);
    EXPECT_EQ(totals->heads.sgst.to_string(), c.cgst);
    EXPECT_EQ(totals->heads.igst.to_string(), c.igst);
    EXPECT_EQ(totals->lines_total.to_string(), c.lines_total);
    EXPECT_EQ(totals->round_off.to_string(), c.round_off);
    EXPECT_EQ(totals->grand_total.to_string(), c.grand_total);
    // The round-off is signed so that adding it to the lines total gives the grand total,
    // whichever way the rounding went.
    EXPECT_EQ(add(totals->lines_total, totals->round_off)->to_string(), c.grand_total);
  }
}

TEST(DocumentTotals, SummaryByRateGroupsLinesUnderTheirGstRateLowestFirst) {
  const std::vector<TaxedLine> lines = {
      exclusive("100.00", gst("12", Supply::IntraState)),
      exclusive("10.00", gst("5", Supply::IntraState, "1")),
      exclusive("50.00", gst("12", Supply::IntraState)),
      exclusive("20.00", gst("0", Supply::IntraState)),
      exclusive("0.10", gst("5", Supply::IntraState)),
  };
  const auto totals = document_totals(lines);
  ASSERT_TRUE(totals.has_value());
  struct Row {
    const char* rate;
    const char* taxable;
    const char* cgst;
    const char* cess;
  };
  // Cess does not split a group: the 5 % line with 1 % cess and the one without share a row, 10.00
  // + 0.10 = 10.10. The 0.10 line adds no CGST, as its 0.0025 rounds to 0.00.
  const Row expected[] = {{"0.00", "20.00", "0.00", "0.00"}, {"5.00", "10.10", "0.25", "0.10"},
                          {"12.00", "150.00", "9.00", "0.00"}};
  // Stops the test on a size mismatch, since the loop indexes by_rate by the expected rows.
  ASSERT_EQ(totals->by_rate.size(), std::size(expected));
  AmountSum taxable, tax;
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].rate);
    const RateSummaryRow& row = totals->by_rate[i];
    EXPECT_EQ(row.rate_pct.to_string(), expected[i].rate);
    EXPECT_EQ(row.heads.taxable.to_string(), expected[i].taxable);
    EXPECT_EQ(row.heads.cgst.to_string(), expected[i].cgst);
    EXPECT_EQ(row.heads.sgst.to_string(), expected[i].cgst);
    EXPECT_EQ(row.heads.cess.to_string(), expected[i].cess);
    taxable.add(row.heads.taxable);
    tax.add(row.heads.tax);
  }
  // The summary is a regrouping of the same figures: it adds up to the heads.
  EXPECT_EQ(taxable.value(), totals->heads.taxable);
  EXPECT_EQ(tax.value(), totals->heads.tax);

  // IGST 12 and CGST 6 + SGST 6 are the same rate on the printed summary.
  const auto mixed = document_totals({exclusive("100.00", gst("12", Supply::InterState)),
                                      exclusive("100.00", gst("12", Supply::IntraState))});
  ASSERT_TRUE(mixed.has_value());
  // One row carries both kinds of heads, IGST from the first line and CGST from the second.
  ASSERT_EQ(mixed->by_rate.size(), 1u);
  EXPECT_EQ(mixed->by_rate[0].heads.igst.to_string(), "12.00");
  EXPECT_EQ(mixed->by_rate[0].heads.cgst.to_string(), "6.00");
}

TEST(DocumentTotals, EmptyDocumentIsZeroAndOverflowIsRefused) {
  const auto none = document_totals({});
  ASSERT_TRUE(none.has_value());
  EXPECT_EQ(none->grand_total.to_string(), "0.00");
  EXPECT_TRUE(none->by_rate.empty());

  // Ten paise below the largest 64-bit count, so one such amount is representable but the sum of
  // two is not. It is built from units because amount() stops at 12 integer digits.
  const Decimal near_max = Decimal::of_units(std::numeric_limits<std::int64_t>::max() - 10, 2);
  const LineTax huge{.taxable = near_max,
                     .igst = paise(0),
                     .cgst = paise(0),
                     .sgst = paise(0),
                     .cess = paise(0),
                     .tax = paise(0),
                     .total = near_max};
  const LineRates zero = gst("0", Supply::IntraState);
  // The result must be empty, not a wrapped total.
  EXPECT_FALSE(document_totals({{zero, huge}, {zero, huge}}).has_value());
}

}  // namespace
}  // namespace cvl::service::domain::tax
