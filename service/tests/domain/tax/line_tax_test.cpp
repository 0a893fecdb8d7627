#include "domain/tax/line_tax.hpp"

#include <gtest/gtest.h>

#include <string>

#include "domain/money.hpp"

namespace cvl::service::domain::tax {
namespace {

Decimal amount(const char* text) {
  return *parse_decimal(text, {.scale = 2, .integer_digits = 12, .allow_negative = true}).value;
}
Decimal pct(const char* text) { return *parse_decimal(text, {.scale = 3, .integer_digits = 3}).value; }

// A GST rate as tax profiles hold it: IGST = the rate, CGST = SGST = half.
LineRates gst(const char* igst, const char* half, Supply supply, const char* cess = "0") {
  return rates_for(supply, pct(igst), pct(half), pct(half), pct(cess));
}

TEST(LineTax, PlaceOfSupplyChoosesTheHeads) {
  const LineRates intra = gst("12", "6", Supply::IntraState, "1");
  EXPECT_EQ(intra.igst_pct.to_string(), "0.000");
  EXPECT_EQ(intra.cgst_pct.to_string(), "6.000");
  EXPECT_EQ(intra.sgst_pct.to_string(), "6.000");
  EXPECT_EQ(intra.cess_pct.to_string(), "1.000");
  const LineRates inter = gst("12", "6", Supply::InterState, "1");
  EXPECT_EQ(inter.igst_pct.to_string(), "12.000");
  EXPECT_EQ(inter.cgst_pct.to_string(), "0.000");
  EXPECT_EQ(inter.sgst_pct.to_string(), "0.000");
  EXPECT_EQ(inter.cess_pct.to_string(), "1.000");
}

TEST(LineTax, SupplyIsInterStateOnlyWhenThePlaceOfSupplyIsAnotherState) {
  EXPECT_EQ(supply_between("27", "27"), Supply::IntraState);
  EXPECT_EQ(supply_between("27", "29"), Supply::InterState);
}

// CGST and SGST are each rounded on their own, so they are always equal (the returns need them
// equal); when the whole-rate tax is an odd number of paise the intra-state pair lands a paisa
// above or below IGST, the same way every time and symmetrically for negative (credited) values.
TEST(LineTax, AnOddPaisaOfTaxIsNeverSplitUnevenly) {
  struct Case {
    const char* taxable;
    const char* half;   // CGST = SGST within the state
    const char* igst;   // across states
  };
  const Case cases[] = {
      {"0.10", "0.00", "0.01"},    // 0.0025 each, 0.005 whole: half a paisa rounds up, a quarter down
      {"0.30", "0.01", "0.02"},    // 0.0075 each, 0.015 whole
      {"0.50", "0.01", "0.03"},    // 0.0125 each, 0.025 whole
      {"-0.10", "0.00", "-0.01"},  // a credited line mirrors the invoice line
      {"-0.30", "-0.01", "-0.02"},
      {"12345.67", "308.64", "617.28"},  // 308.64175 each, 617.2835 whole
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taxable);
    const auto intra = on_taxable(amount(c.taxable), gst("5", "2.5", Supply::IntraState));
    const auto inter = on_taxable(amount(c.taxable), gst("5", "2.5", Supply::InterState));
    ASSERT_TRUE(intra && inter);
    EXPECT_EQ(intra->cgst.to_string(), c.half);
    EXPECT_EQ(intra->sgst.to_string(), c.half);
    EXPECT_EQ(intra->igst.to_string(), "0.00");
    EXPECT_EQ(inter->igst.to_string(), c.igst);
    EXPECT_EQ(inter->cgst.to_string(), "0.00");
    EXPECT_EQ(add(intra->taxable, intra->tax)->to_string(), intra->total.to_string());
  }
}

TEST(LineTax, OnTaxableRoundsEachHeadHalfAwayFromZero) {
  struct Case {
    const char* taxable;
    LineRates rates;
    const char* cgst;
    const char* igst;
    const char* cess;
    const char* total;
  };
  const Case cases[] = {
      {"100.00", gst("12", "6", Supply::IntraState), "6.00", "0.00", "0.00", "112.00"},
      {"0.20", gst("5", "2.5", Supply::IntraState), "0.01", "0.00", "0.00", "0.22"},  // 0.005 each: half up
      {"0.10", gst("5", "2.5", Supply::InterState), "0.00", "0.01", "0.00", "0.11"},  // 0.005: half up
      {"0.19", gst("5", "2.5", Supply::IntraState), "0.00", "0.00", "0.00", "0.19"},  // 0.00475 each: down
      {"250.50", gst("28", "14", Supply::InterState, "12"), "0.00", "70.14", "30.06", "350.70"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.taxable);
    const auto line = on_taxable(amount(c.taxable), c.rates);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->taxable.to_string(), c.taxable);
    EXPECT_EQ(line->cgst.to_string(), c.cgst);
    EXPECT_EQ(line->sgst.to_string(), c.cgst);
    EXPECT_EQ(line->igst.to_string(), c.igst);
    EXPECT_EQ(line->cess.to_string(), c.cess);
    EXPECT_EQ(line->total.to_string(), c.total);
  }
}

// A retail line at MRP: the amount is exactly quantity × MRP, and taxable + taxes = amount.
TEST(LineTax, WithinAmountKeepsTheLineAtQuantityTimesMrp) {
  struct Case {
    const char* mrp;
    int quantity;
    LineRates rates;
    const char* taxable;
    const char* cgst;  // = sgst
    const char* igst;
  };
  const Case cases[] = {
      {"6.00", 2, gst("12", "6", Supply::IntraState), "10.72", "0.64", "0.00"},
      {"6.00", 2, gst("12", "6", Supply::InterState), "10.71", "0.00", "1.29"},
      {"100.00", 3, gst("12", "6", Supply::IntraState), "267.86", "16.07", "0.00"},
      {"100.00", 3, gst("12", "6", Supply::InterState), "267.86", "0.00", "32.14"},
      {"7.00", 1, gst("5", "2.5", Supply::IntraState), "6.66", "0.17", "0.00"},
      {"7.00", 1, gst("5", "2.5", Supply::InterState), "6.67", "0.00", "0.33"},
      {"380.00", 1, gst("5", "2.5", Supply::IntraState), "361.90", "9.05", "0.00"},
      {"380.00", 1, gst("5", "2.5", Supply::InterState), "361.90", "0.00", "18.10"},
      {"380.00", 1, gst("12", "6", Supply::IntraState), "339.28", "20.36", "0.00"},
      {"380.00", 1, gst("12", "6", Supply::InterState), "339.29", "0.00", "40.71"},
  };
  for (const Case& c : cases) {
    const Decimal line_amount = *multiply(amount(c.mrp), whole(c.quantity), 2);
    SCOPED_TRACE(std::string(c.mrp) + " x " + std::to_string(c.quantity) + " at " + c.rates.igst_pct.to_string() +
                 (c.rates.igst_pct.units() > 0 && c.rates.cgst_pct.units() == 0 ? " inter" : " intra"));
    const auto line = within_amount(line_amount, c.rates);
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->total.to_string(), line_amount.to_string());
    EXPECT_EQ(line->taxable.to_string(), c.taxable);
    EXPECT_EQ(line->cgst.to_string(), c.cgst);
    EXPECT_EQ(line->sgst.to_string(), c.cgst);
    EXPECT_EQ(line->igst.to_string(), c.igst);
    EXPECT_EQ(add(line->taxable, line->tax)->to_string(), line_amount.to_string());
  }
}

TEST(LineTax, WithinAmountTakesCessOutToo) {
  const auto line = within_amount(amount("140.00"), gst("28", "14", Supply::IntraState, "12"));
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->cgst.to_string(), "14.00");  // 140 × 14 ÷ 140
  EXPECT_EQ(line->cess.to_string(), "12.00");
  EXPECT_EQ(line->taxable.to_string(), "100.00");
  EXPECT_EQ(line->total.to_string(), "140.00");
}

// Returns credit a line in slices; slices taken one after another add up to the line exactly,
// whatever the order of the quantities, and a slice is the same however it is reached.
TEST(LineTax, SlicesOfALineAddUpToTheLine) {
  const auto line = on_taxable(amount("10.00"), gst("5", "2.5", Supply::IntraState, "1"));
  ASSERT_TRUE(line.has_value());
  const auto qty = [](int n) { return thousandths(n * 1000); };
  struct Case {
    int before;
    int quantity;
    const char* taxable;
    const char* cgst;
    const char* cess;
  };
  const Case thirds[] = {
      {0, 1, "3.33", "0.08", "0.03"},  // of 10.00, 0.25, 0.10 over 3 units
      {1, 1, "3.34", "0.09", "0.04"},
      {2, 1, "3.33", "0.08", "0.03"},
  };
  AmountSum taxable, cgst, sgst, cess, total;
  for (const Case& c : thirds) {
    SCOPED_TRACE(c.before);
    const auto slice = slice_of(*line, qty(c.before), qty(c.quantity), qty(3));
    ASSERT_TRUE(slice.has_value());
    EXPECT_EQ(slice->taxable.to_string(), c.taxable);
    EXPECT_EQ(slice->cgst.to_string(), c.cgst);
    EXPECT_EQ(slice->sgst.to_string(), c.cgst);
    EXPECT_EQ(slice->cess.to_string(), c.cess);
    EXPECT_EQ(add(slice->taxable, slice->tax)->to_string(), slice->total.to_string());
    taxable.add(slice->taxable);
    cgst.add(slice->cgst);
    sgst.add(slice->sgst);
    cess.add(slice->cess);
    total.add(slice->total);
  }
  EXPECT_EQ(taxable.value().to_string(), "10.00");
  EXPECT_EQ(cgst.value().to_string(), "0.25");
  EXPECT_EQ(sgst.value().to_string(), "0.25");
  EXPECT_EQ(cess.value().to_string(), "0.10");
  EXPECT_EQ(total.value().to_string(), line->total.to_string());

  const auto whole_line = slice_of(*line, qty(0), qty(3), qty(3));
  ASSERT_TRUE(whole_line.has_value());
  EXPECT_EQ(whole_line->total.to_string(), "10.60");
  EXPECT_FALSE(slice_of(*line, qty(0), qty(1), qty(0)).has_value());
}

}  // namespace
}  // namespace cvl::service::domain::tax
