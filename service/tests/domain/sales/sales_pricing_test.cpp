/*
 * Checks the pricing of a whole sales bill: rate, discount, free goods, batch, tax, round-off and
 * credit. Each test starts from bill(), which holds one valid line, changes what it is about and
 * passes the input to price_sales_invoice. The outcome is either a priced invoice or a refusal
 * with field errors, where a flag tells a missing right from bad input. Amounts are compared as
 * text, so the number of decimals is checked along with the value.
 */
#include "domain/sales/sales_pricing.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "domain/money.hpp"

namespace cvl::service::domain::sales {
namespace {

// These three helpers dereference the parsed value unchecked, so the literals must fit their rule:
// four decimals for prices, three for quantities and percentages, two for money.
Decimal price(const char* text) { return *parse_decimal(text, {.scale = 4, .integer_digits = 10}).value; }
Decimal qty(const char* text) { return *parse_decimal(text, {.scale = 3, .integer_digits = 12}).value; }
Decimal money(const char* text) {
  return *parse_decimal(text, {.scale = 2, .integer_digits = 12, .allow_negative = true}).value;
}

// The available quantity is in base units, here tablets, and the landed cost of 2.10 is per
// tablet. The batch number differs from the id so that a message can be seen to use the number and
// not the id.
BatchStock batch(const char* id, const char* expiry, const char* available, const char* received = "2025-01-01",
                 const char* status = "ACTIVE") {
  return BatchStock{.batch_id = id,
                    .batch_no = std::string(id) + "-NO",
                    .expiry_date = expiry,
                    .status = status,
                    .received_at = received,
                    .mrp = price("0"),
                    .landed_cost = price("2.1"),
                    .available = qty(available)};
}

// A strip of 10 tablets priced per strip: MRP 35, PTR 25, PTS 22, selling price 28, at most
// 10 % off; 12 % GST until 2025-09-21 and 5 % from 2025-09-22.
Product tablets() {
  Product product;
  product.id = "P1";
  product.name = "Paracip 500";
  product.hsn_code = "30049099";
  product.mrp = price("35");
  product.ptr = price("25");
  product.pts = price("22");
  product.selling_price = price("28");
  product.max_discount_pct = qty("10");
  // units_per_pack counts tablets. Prices belong to the pack marked as price unit, and a line that
  // names no pack takes the default sale pack; here the strip is both.
  product.packings = {{.id = "TAB", .label = "Tablet", .units_per_pack = 1},
                      {.id = "STRIP", .label = "Strip of 10", .units_per_pack = 10, .is_price_unit = true,
                       .is_default_sale = true},
                      {.id = "BOX", .label = "Box of 10 strips", .units_per_pack = 100}};
  // Both end dates count, so the two periods meet without a gap or an overlap. The second has no
  // end and stays in force.
  product.tax_rates = {{.effective_from = "2025-04-01", .effective_to = "2025-09-21", .igst_pct = qty("12"),
                        .cgst_pct = qty("6"), .sgst_pct = qty("6"), .cess_pct = qty("0")},
                       {.effective_from = "2025-09-22", .igst_pct = qty("5"), .cgst_pct = qty("2.5"),
                        .sgst_pct = qty("2.5"), .cess_pct = qty("0")}};
  // Stock is ample, so tests about prices or taxes do not run short by accident.
  product.batches = {batch("B1", "2027-01-31", "100000")};
  return product;
}

// The state matches the branch, which makes the bill intra-state. No credit limit is set, so the
// bill carries no credit position until a test adds one.
CustomerTerms medical_shop() {
  CustomerTerms customer;
  customer.customer_type = "MEDICAL_SHOP";
  customer.state_code = "27";
  customer.credit_days = 30;
  customer.balance = money("0");
  return customer;
}

// One wholesale line of one strip to a shop in the branch's own state, dated 2025-10-01.
SalesPricingInput bill() {
  SalesPricingInput input;
  input.invoice_type = InvoiceType::Wholesale;
  input.invoice_date = "2025-10-01";
  input.branch_state_code = "27";
  input.customer = medical_shop();
  input.payments_total = money("0");
  input.products = {tablets()};
  // Pack, rate, discount, free quantity and batch are left blank, which leaves each of them to the
  // automatic choice.
  input.lines = {RequestedLine{.product = 0, .quantity = qty("1")}};
  return input;
}

// A refusal is recorded as a failure with its reasons, and an invoice without lines comes back.
// Asserting the line count next therefore stops a test before it indexes into nothing.
PricedInvoice priced(const SalesPricingInput& input) {
  const PricingOutcome outcome = price_sales_invoice(input);
  if (!outcome) {
    std::string why;
    for (const FieldError& error : outcome.refusal().errors) why += error.field + ": " + error.message + "; ";
    ADD_FAILURE() << "refused: " << why;
    return {};
  }
  return outcome.invoice();
}

using Change = std::function<void(SalesPricingInput&)>;

// A null end date means the price stays in force. The product is fixed as P1; a test for another
// product changes it afterwards.
DatedPrice dated(const char* from, const char* rate, const char* to = nullptr, const char* discount = "0") {
  return DatedPrice{.product_id = "P1",
                    .effective_from = from,
                    .effective_to = to ? std::optional<std::string>(to) : std::nullopt,
                    .rate = price(rate),
                    .discount_pct = qty(discount)};
}

PriceList list(PriceBasis basis, const char* adjustment) {
  // The adjustment may be negative, as a list can lie below its basis: "-5" on a PTS of 22 gives
  // 22 × 0.95 = 20.90.
  const DecimalRule percent{.scale = 3, .integer_digits = 3, .allow_negative = true};
  return PriceList{.basis = basis, .adjustment_pct = *parse_decimal(adjustment, percent).value};
}

TEST(SalesPricing, RateFollowsTheOrderSpecialPriceOverrideListBasisProductPrices) {
  struct Case {
    const char* name;
    Change change;
    const char* rate;  // per strip
  };
  // The order is special price, list override, list basis, selling price, PTR, MRP, and a source
  // that is missing or not in force passes to the next. MRP plus 10 % would be 38.50, so it is
  // held at 35.
  const Case cases[] = {
      {"selling price", [](SalesPricingInput&) {}, "28.0000"},
      {"PTR without a selling price", [](SalesPricingInput& in) { in.products[0].selling_price.reset(); }, "25.0000"},
      {"MRP without either",
       [](SalesPricingInput& in) {
         in.products[0].selling_price.reset();
         in.products[0].ptr.reset();
       },
       "35.0000"},
      {"list basis PTS -5 %", [](SalesPricingInput& in) { in.customer->price_list = list(PriceBasis::Pts, "-5"); },
       "20.9000"},
      {"list basis capped at MRP",
       [](SalesPricingInput& in) { in.customer->price_list = list(PriceBasis::Mrp, "10"); }, "35.0000"},
      {"list basis the product lacks",
       [](SalesPricingInput& in) {
         // tablets() has no purchase price, so this basis yields nothing and the selling price of
         // 28 applies.
         in.customer->price_list = list(PriceBasis::Purchase, "0");
       },
       "28.0000"},
      {"inactive list",
       [](SalesPricingInput& in) {
         in.customer->price_list = list(PriceBasis::Pts, "0");
         // If the switched-off list still counted, the rate would be its PTS of 22.
         in.customer->price_list->active = false;
       },
       "28.0000"},
      {"list override in force beats the basis; a later one not yet",
       [](SalesPricingInput& in) {
         in.customer->price_list = list(PriceBasis::Pts, "0");
         // The bill is dated 2025-10-01: the first override is already in force and the second
         // starts a month later, so 26 applies.
         in.customer->price_list->overrides = {dated("2025-09-01", "26"), dated("2025-11-01", "24.5")};
       },
       "26.0000"},
      {"special price beats the override",
       [](SalesPricingInput& in) {
         in.customer->price_list = list(PriceBasis::Pts, "0");
         in.customer->price_list->overrides = {dated("2025-09-01", "26")};
         in.customer->special_prices = {dated("2025-01-01", "24")};
       },
       "24.0000"},
      {"special price closed or not yet in force falls through",
       [](SalesPricingInput& in) {
         // The first price ends the day before the bill and the second starts the day after it, so
         // both miss by a single day.
         in.customer->special_prices = {dated("2025-01-01", "24", "2025-09-30"), dated("2025-10-02", "23")};
       },
       "28.0000"},
      {"another product's special price is ignored",
       [](SalesPricingInput& in) {
         in.customer->special_prices = {dated("2025-01-01", "24")};
         in.customer->special_prices[0].product_id = "P2";
       },
       "28.0000"},
      {"line's own rate with price override",
       [](SalesPricingInput& in) {
         // 23.5 lies below the automatic 28, so it needs the right on the next line. The case
         // after this one asks for 30 and needs none.
         in.lines[0].rate = price("23.5");
         in.rights.price_override = true;
       },
       "23.5000"},
      {"line's own rate above the automatic one needs no right",
       [](SalesPricingInput& in) { in.lines[0].rate = price("30"); }, "30.0000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SalesPricingInput input = bill();
    // Each case changes a fresh bill, so nothing carries over from one to the next.
    c.change(input);
    const PricedInvoice invoice = priced(input);
    ASSERT_EQ(invoice.lines.size(), 1u);
    EXPECT_EQ(invoice.lines[0].rate.to_string(), c.rate);
  }
}

TEST(SalesPricing, OneStripAtFivePercentCarriesEveryFigure) {
  const PricedInvoice invoice = priced(bill());
  ASSERT_EQ(invoice.lines.size(), 1u);
  const PricedLine& line = invoice.lines[0];
  EXPECT_EQ(line.packing_id, "STRIP");
  EXPECT_EQ(line.packing_label, "Strip of 10");
  EXPECT_EQ(line.hsn_code, "30049099");
  EXPECT_EQ(line.batch_no, "B1-NO");
  EXPECT_EQ(line.expiry_date, "2027-01-31");
  // The batch's own MRP is 0 in these tests, so the product's 35 is used instead.
  EXPECT_EQ(line.mrp.to_string(), "35.0000");
  EXPECT_EQ(line.quantity.to_string(), "1.000");
  // One strip is ten tablets. The cost below follows from it: 10 × 2.10 = 21.00.
  EXPECT_EQ(line.base_quantity.to_string(), "10.000");
  EXPECT_EQ(line.gross_amount.to_string(), "28.00");
  EXPECT_EQ(line.taxable_amount.to_string(), "28.00");
  EXPECT_EQ(line.cgst_rate.to_string(), "2.500");
  EXPECT_EQ(line.cgst_amount.to_string(), "0.70");
  EXPECT_EQ(line.sgst_amount.to_string(), "0.70");
  EXPECT_EQ(line.igst_amount.to_string(), "0.00");
  EXPECT_EQ(line.tax_amount.to_string(), "1.40");
  EXPECT_EQ(line.line_total.to_string(), "29.40");
  EXPECT_EQ(line.unit_cost.to_string(), "2.1000");
  EXPECT_EQ(line.cost_amount.to_string(), "21.00");
  EXPECT_FALSE(invoice.prices_include_tax);
  // 28.00 plus 0.70 CGST and 0.70 SGST is 29.40. The bill is rounded to 29.00, and the round-off
  // keeps the -0.40 so the two still reconcile.
  EXPECT_EQ(invoice.total_amount.to_string(), "29.00");
  EXPECT_EQ(invoice.round_off.to_string(), "-0.40");
  // Thirty credit days counted from 2025-10-01.
  EXPECT_EQ(invoice.due_date, "2025-10-31");
  EXPECT_FALSE(invoice.credit.has_value());  // no limit on this customer
}

TEST(SalesPricing, ConvertsRatesMrpAndQuantitiesBetweenPacks) {
  struct Case {
    const char* pack;
    const char* quantity;
    bool priced_per_box;  // the product's prices are per box of 100 instead of per strip
    const char* rate;
    const char* mrp;
    const char* base;
    const char* taxable;
  };
  // With 28 per strip of 10, a tablet costs 2.80 and 25 of them 70.00, while a box of 100 costs
  // 280. The rows priced per box must give the same figures as those priced per strip.
  const Case cases[] = {
      {"TAB", "25", false, "2.8000", "3.5000", "25.000", "70.00"},
      {"BOX", "2", false, "280.0000", "350.0000", "200.000", "560.00"},
      {"STRIP", "3", true, "28.0000", "35.0000", "30.000", "84.00"},
      {"TAB", "7", true, "2.8000", "3.5000", "7.000", "19.60"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pack) + " x " + c.quantity);
    SalesPricingInput input = bill();
    Product& product = input.products[0];
    if (c.priced_per_box) {
      // The mark moves from strip to box, so exactly one pack stays the price unit. The prices
      // rise tenfold with it, which leaves the price of a tablet unchanged.
      product.packings[1].is_price_unit = false;
      product.packings[2].is_price_unit = true;
      product.mrp = price("350");
      product.selling_price = price("280");
    }
    input.lines[0].packing_id = c.pack;
    input.lines[0].quantity = qty(c.quantity);
    const PricedInvoice invoice = priced(input);
    ASSERT_EQ(invoice.lines.size(), 1u);
    EXPECT_EQ(invoice.lines[0].rate.to_string(), c.rate);
    EXPECT_EQ(invoice.lines[0].mrp.to_string(), c.mrp);
    EXPECT_EQ(invoice.lines[0].base_quantity.to_string(), c.base);
    EXPECT_EQ(invoice.lines[0].taxable_amount.to_string(), c.taxable);
  }
}

// Minimum and free quantity are in strips here, whatever pack the line is sold in. Without a
// customer type the scheme is open to all customers.
Scheme scheme(const char* id, const char* min, const char* free, const char* discount = "0",
              std::optional<std::string> customer_type = std::nullopt) {
  return Scheme{.id = id,
                .min_qty = qty(min),
                .free_qty = qty(free),
                .discount_pct = qty(discount),
                .customer_type = std::move(customer_type),
                .valid_from = "2025-01-01"};
}

TEST(SalesPricing, SchemeGrantsFreeGoodsOnlyWhenFreeAndDiscountAreLeftBlank) {
  struct Case {
    const char* name;
    const char* quantity;
    const char* pack;
    const char* customer_type;
    std::optional<Decimal> line_discount;
    const char* free;  // in the line's pack
    const char* scheme_id;  // "" = none
    const char* discount;
  };
  // Free goods come once per full minimum: 25 strips on 10 + 1 give 2. A hospital qualifies for 20
  // + 3 as well and gets that one, with its 2 % discount. On 100 tablets the free strip is shown
  // as 10 tablets, the line's own pack.
  const Case cases[] = {
      {"9 strips: below 10 + 1", "9", "STRIP", "MEDICAL_SHOP", std::nullopt, "0.000", "", "0.000"},
      {"10 strips", "10", "STRIP", "MEDICAL_SHOP", std::nullopt, "1.000", "S10", "0.000"},
      {"25 strips: twice", "25", "STRIP", "MEDICAL_SHOP", std::nullopt, "2.000", "S10", "0.000"},
      {"25 strips for a hospital: the larger 20 + 3", "25", "STRIP", "HOSPITAL", std::nullopt, "3.000", "S20",
       "2.000"},
      {"100 tablets are 10 strips", "100", "TAB", "MEDICAL_SHOP", std::nullopt, "10.000", "S10", "0.000"},
      {"a discount typed turns the scheme off", "10", "STRIP", "MEDICAL_SHOP", qty("0"), "0.000", "", "0.000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SalesPricingInput input = bill();
    input.products[0].schemes = {scheme("S10", "10", "1"), scheme("S20", "20", "3", "2", "HOSPITAL"),
                                 scheme("OLD", "5", "5")};
    // This scheme ended the day before the bill. If it still counted, even 9 strips would earn 5
    // free ones.
    input.products[0].schemes[2].valid_to = "2025-09-30";
    input.customer->customer_type = c.customer_type;
    input.lines[0].quantity = qty(c.quantity);
    input.lines[0].packing_id = c.pack;
    // An empty discount leaves the scheme on, while a typed 0 counts as a choice and turns it off.
    // The two must not be merged into one value.
    input.lines[0].discount_pct = c.line_discount;
    const PricedInvoice invoice = priced(input);
    ASSERT_EQ(invoice.lines.size(), 1u);
    const PricedLine& line = invoice.lines[0];
    EXPECT_EQ(line.free_quantity.to_string(), c.free);
    EXPECT_EQ(line.scheme_id.value_or(""), c.scheme_id);
    EXPECT_EQ(line.discount_pct.to_string(), c.discount);
    // Free goods are issued but not charged.
    EXPECT_EQ(line.quantity.to_string(), qty(c.quantity).to_string());
  }
}

TEST(SalesPricing, DiscountsAndFreeGoodsAboveTheAutomaticNeedPriceOverride) {
  struct Case {
    const char* name;
    Change change;
    const char* discount;        // applied, when priced
    const char* forbidden_field; // when refused for a missing right
    const char* invalid_field = nullptr;  // when refused as bad input
  };
  // A row that sets a discount must be priced; otherwise the forbidden or the invalid field names
  // the one error expected. The product's cap is 10 %, so the customer's default of 15 comes down
  // to 10.
  const Case cases[] = {
      {"customer default above the cap is capped",
       [](SalesPricingInput& in) { in.customer->default_discount_pct = qty("15"); }, "10.000", nullptr},
      {"a special price's discount",
       [](SalesPricingInput& in) { in.customer->special_prices = {dated("2025-01-01", "27", nullptr, "4")}; },
       "4.000", nullptr},
      {"typed below the automatic",
       [](SalesPricingInput& in) {
         // The automatic discount is 8, so the typed 5 favours the seller and needs no right.
         in.customer->default_discount_pct = qty("8");
         in.lines[0].discount_pct = qty("5");
       },
       "5.000", nullptr},
      {"typed above the automatic", [](SalesPricingInput& in) { in.lines[0].discount_pct = qty("5"); }, nullptr,
       "items[0].discountPct"},
      {"typed above the cap",
       [](SalesPricingInput& in) {
         // The automatic discount already stands at the cap of 10, so the typed 12 goes beyond
         // both and is forbidden. With price override in the next case it is accepted.
         in.customer->default_discount_pct = qty("10");
         in.lines[0].discount_pct = qty("12");
       },
       nullptr, "items[0].discountPct"},
      {"typed above the cap with price override",
       [](SalesPricingInput& in) {
         in.rights.price_override = true;
         in.lines[0].discount_pct = qty("12");
       },
       "12.000", nullptr},
      {"more free goods than the scheme",
       [](SalesPricingInput& in) {
         in.products[0].schemes = {scheme("S10", "10", "1")};
         in.lines[0].quantity = qty("10");
         // Ten strips earn 1 free strip, so a typed 2 asks for more than the scheme grants. Typing
         // exactly 1, as the next case does, needs no right.
         in.lines[0].free_quantity = qty("2");
       },
       nullptr, "items[0].freeQuantity"},
      {"the scheme's free goods typed by hand",
       [](SalesPricingInput& in) {
         in.products[0].schemes = {scheme("S10", "10", "1")};
         in.lines[0].quantity = qty("10");
         in.lines[0].free_quantity = qty("1");
       },
       "0.000", nullptr},
      {"a rate below the automatic one", [](SalesPricingInput& in) { in.lines[0].rate = price("20"); }, nullptr,
       "items[0].rate"},
      {"a batch chosen without batch override",
       [](SalesPricingInput& in) { in.lines[0].batch_id = "B1"; }, nullptr, "items[0].batchId"},
      {"a rate above MRP even with price override",
       [](SalesPricingInput& in) {
         // MRP is a ceiling that the right does not lift. At four decimals 35.0001 is the smallest
         // rate above it, and it is refused as bad input, not as forbidden.
         in.rights.price_override = true;
         in.lines[0].rate = price("35.0001");
       },
       nullptr, nullptr, "items[0].rate"},
      {"a discount above 100",
       [](SalesPricingInput& in) {
         in.rights.price_override = true;
         // The smallest step above 100 at three decimals, again bad input even with the right.
         in.lines[0].discount_pct = qty("100.001");
       },
       nullptr, nullptr, "items[0].discountPct"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SalesPricingInput input = bill();
    c.change(input);
    const PricingOutcome outcome = price_sales_invoice(input);
    if (c.discount != nullptr) {
      // The streamed part is evaluated only when the assertion fails, so the refusal is read only
      // when there is one.
      ASSERT_TRUE(outcome) << outcome.refusal().errors.front().field;
      EXPECT_EQ(outcome.invoice().lines[0].discount_pct.to_string(), c.discount);
      continue;
    }
    ASSERT_FALSE(outcome);
    const PricingRefusal& refusal = outcome.refusal();
    ASSERT_EQ(refusal.errors.size(), 1u);
    // Either kind of refusal carries one error here, and the flag must agree with the kind the row
    // expects.
    EXPECT_EQ(refusal.forbidden, c.forbidden_field != nullptr);
    EXPECT_EQ(refusal.errors[0].field, c.forbidden_field != nullptr ? c.forbidden_field : c.invalid_field);
    EXPECT_FALSE(refusal.errors[0].message.empty());
  }
}

TEST(SalesPricing, AMissingRightOutranksBadInputElsewhereOnTheBill) {
  SalesPricingInput input = bill();
  input.lines[0].discount_pct = qty("50");
  // Quantity 0 would be refused on its own. Beside the forbidden discount on the first line it is
  // not reported at all, so the refusal holds one kind of error.
  input.lines.push_back(RequestedLine{.product = 0, .quantity = qty("0")});
  const PricingOutcome outcome = price_sales_invoice(input);
  ASSERT_FALSE(outcome);
  EXPECT_TRUE(outcome.refusal().forbidden);
  ASSERT_EQ(outcome.refusal().errors.size(), 1u);
  EXPECT_EQ(outcome.refusal().errors[0].field, "items[0].discountPct");
}

// Batches in the warehouse: expired, quarantined and empty ones next to three sellable ones, two
// of which expire together (the older receipt goes first).
std::vector<BatchStock> mixed_batches() {
  // On 2025-10-01 the usable stock is 500 + 30 + 30 = 560 tablets. EXPIRED ended the day before,
  // and the list is out of order on purpose, so the right sequence must come from sorting.
  return {batch("LATE", "2026-06-30", "500"),
          batch("EXPIRED", "2025-09-30", "100"),
          batch("QUAR", "2025-12-31", "100", "2025-01-01", "QUARANTINED"),
          batch("EMPTY", "2025-11-30", "0"),
          batch("NEWER", "2026-01-31", "30", "2025-06-01"),
          batch("OLDER", "2026-01-31", "30", "2025-05-01")};
}

TEST(SalesPricing, FefoSkipsUnsellableBatchesAndSplitsTheLinePerBatch) {
  SalesPricingInput input = bill();
  input.products[0].batches = mixed_batches();
  // Seven strips are 70 tablets: 30 from OLDER, 30 from NEWER and 10 from LATE, which makes 3, 3
  // and 1 strips.
  input.lines[0].quantity = qty("7");
  PricedInvoice invoice = priced(input);
  ASSERT_EQ(invoice.lines.size(), 3u);
  const char* const order[] = {"OLDER", "NEWER", "LATE"};
  const char* const strips[] = {"3.000", "3.000", "1.000"};
  const char* const taxable[] = {"84.00", "84.00", "28.00"};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(invoice.lines[i].batch_id, order[i]);
    EXPECT_EQ(invoice.lines[i].quantity.to_string(), strips[i]);
    EXPECT_EQ(invoice.lines[i].taxable_amount.to_string(), taxable[i]);
    // All three priced lines point back to the one requested line they were split from.
    EXPECT_EQ(invoice.lines[i].request_index, 0u);
  }
  EXPECT_EQ(invoice.taxable_amount.to_string(), "196.00");

  // Charged quantity first: 5 strips + 1 free take 30 from OLDER and 20 + 10 free from NEWER.
  input.rights.price_override = true;
  input.lines[0].quantity = qty("5");
  input.lines[0].free_quantity = qty("1");
  invoice = priced(input);
  ASSERT_EQ(invoice.lines.size(), 2u);
  EXPECT_EQ(invoice.lines[0].free_quantity.to_string(), "0.000");
  EXPECT_EQ(invoice.lines[1].quantity.to_string(), "2.000");
  EXPECT_EQ(invoice.lines[1].free_quantity.to_string(), "1.000");
  EXPECT_EQ(invoice.lines[1].free_base_quantity.to_string(), "10.000");
  EXPECT_EQ(invoice.lines[1].cost_amount.to_string(), "63.00");  // 30 base units at 2.10
}

TEST(SalesPricing, LinesOfOneProductShareItsStockAndShortfallsNameProductAndAmount) {
  SalesPricingInput input = bill();
  input.products[0].batches = mixed_batches();
  input.lines[0].quantity = qty("50");  // 500 of the 560 sellable
  // The first line leaves 60 tablets and this one asks for 70, so it is the second line that gets
  // the error, 10 short. Checked separately, both lines would have passed.
  input.lines.push_back(RequestedLine{.product = 0, .packing_id = "TAB", .quantity = qty("70")});
  const PricingOutcome outcome = price_sales_invoice(input);
  ASSERT_FALSE(outcome);
  EXPECT_FALSE(outcome.refusal().forbidden);
  ASSERT_EQ(outcome.refusal().errors.size(), 1u);
  EXPECT_EQ(outcome.refusal().errors[0].field, "items[1].quantity");
  EXPECT_EQ(outcome.refusal().errors[0].message, "Not enough stock of Paracip 500: short by 10 base units");

  // Sixty tablets use up exactly what is left, and taking the last unit is allowed.
  input.lines[1].quantity = qty("60");
  EXPECT_TRUE(price_sales_invoice(input));
}

TEST(SalesPricing, AChosenBatchCoversTheWholeLineOrRefuses) {
  struct Case {
    const char* batch;
    const char* strips;
    const char* error_field;  // nullptr: priced from that batch alone
    const char* message;
  };
  // A chosen batch is not topped up from others: 4 strips need 40 tablets and OLDER has 30, so the
  // line is 10 short although NEWER could fill it. LATE gives its 7 strips although two batches
  // expire sooner.
  const Case cases[] = {
      {"LATE", "7", nullptr, nullptr},
      {"QUAR", "1", "items[0].batchId", "Batch QUAR-NO is quarantined"},
      {"EXPIRED", "1", "items[0].batchId", "Batch EXPIRED-NO expired on 2025-09-30"},
      {"OLDER", "4", "items[0].quantity", "Not enough stock of Paracip 500 in batch OLDER-NO: short by 10 base units"},
      {"ELSEWHERE", "1", "items[0].batchId", "This batch is not in stock in the warehouse"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.batch);
    SalesPricingInput input = bill();
    // Without this right, choosing a batch is itself forbidden, and the checks on the batch would
    // not show.
    input.rights.batch_override = true;
    input.products[0].batches = mixed_batches();
    input.lines[0].batch_id = c.batch;
    input.lines[0].quantity = qty(c.strips);
    const PricingOutcome outcome = price_sales_invoice(input);
    if (c.error_field == nullptr) {
      ASSERT_TRUE(outcome);
      ASSERT_EQ(outcome.invoice().lines.size(), 1u);
      EXPECT_EQ(outcome.invoice().lines[0].batch_id, c.batch);
      continue;
    }
    ASSERT_FALSE(outcome);
    ASSERT_EQ(outcome.refusal().errors.size(), 1u);
    EXPECT_EQ(outcome.refusal().errors[0].field, c.error_field);
    EXPECT_EQ(outcome.refusal().errors[0].message, c.message);
  }
}

TEST(SalesPricing, ExpiryDayIsStillSellableAndUntrackedProductsIgnoreExpiry) {
  SalesPricingInput input = bill();
  // TODAY expires on the invoice date and may still be sold. It holds 5 of the 8 tablets wanted,
  // so it goes first and LATER supplies the other 3.
  input.products[0].batches = {batch("LATER", "2026-01-31", "100"), batch("TODAY", "2025-10-01", "5")};
  input.lines[0].packing_id = "TAB";
  input.lines[0].quantity = qty("8");
  PricedInvoice invoice = priced(input);
  ASSERT_EQ(invoice.lines.size(), 2u);
  EXPECT_EQ(invoice.lines[0].batch_id, "TODAY");

  // Without batch tracking the expiry date is ignored, so a batch dated 2000 still sells.
  input.products[0].is_batch_tracked = false;
  input.products[0].batches = {batch("IMPLICIT", "2000-01-01", "100")};
  invoice = priced(input);
  ASSERT_EQ(invoice.lines.size(), 1u);
  EXPECT_EQ(invoice.lines[0].batch_id, "IMPLICIT");
}

TEST(SalesPricing, PlaceOfSupplyChoosesCgstSgstOrIgst) {
  // The branch is in state 27. A customer there pays 7.00 CGST and 7.00 SGST on 280.00, one in 29
  // pays 14.00 IGST, and the total is 294.00 either way.
  for (const char* state : {"27", "29"}) {
    SCOPED_TRACE(state);
    SalesPricingInput input = bill();
    input.customer->state_code = state;
    input.lines[0].quantity = qty("10");
    const PricedInvoice invoice = priced(input);
    const bool inter = std::string(state) != "27";
    EXPECT_EQ(invoice.is_interstate, inter);
    EXPECT_EQ(invoice.place_of_supply_state_code, state);
    EXPECT_EQ(invoice.taxable_amount.to_string(), "280.00");
    EXPECT_EQ(invoice.cgst_amount.to_string(), inter ? "0.00" : "7.00");
    EXPECT_EQ(invoice.sgst_amount.to_string(), inter ? "0.00" : "7.00");
    EXPECT_EQ(invoice.igst_amount.to_string(), inter ? "14.00" : "0.00");
    EXPECT_EQ(invoice.lines[0].igst_rate.to_string(), inter ? "5.000" : "0.000");
    EXPECT_EQ(invoice.total_amount.to_string(), "294.00");
  }
}

TEST(SalesPricing, CessIsChargedOnTheTaxableValue) {
  SalesPricingInput input = bill();
  // Cess is worked out on the taxable value, not on top of GST: 1 % of 280.00 is 2.80, and 280.00
  // + 14.00 + 2.80 = 296.80.
  for (TaxRate& rate : input.products[0].tax_rates) rate.cess_pct = qty("1");
  input.lines[0].quantity = qty("10");
  const PricedInvoice invoice = priced(input);
  EXPECT_EQ(invoice.cess_amount.to_string(), "2.80");
  EXPECT_EQ(invoice.lines[0].line_total.to_string(), "296.80");
}

TEST(SalesPricing, TaxRateIsTheOneInForceOnTheInvoiceDate) {
  struct Case {
    const char* date;
    const char* cgst_rate;
    const char* cgst;
  };
  // The last day of the 12 % rate and the first day of the 5 % rate: on 28.00, CGST is 6 % = 1.68
  // and then 2.5 % = 0.70.
  for (const Case& c : {Case{"2025-09-21", "6.000", "1.68"}, Case{"2025-09-22", "2.500", "0.70"}}) {
    SCOPED_TRACE(c.date);
    SalesPricingInput input = bill();
    input.invoice_date = c.date;
    const PricedInvoice invoice = priced(input);
    EXPECT_EQ(invoice.lines[0].cgst_rate.to_string(), c.cgst_rate);
    EXPECT_EQ(invoice.cgst_amount.to_string(), c.cgst);
  }
}

TEST(SalesPricing, RetailChargesBatchMrpWithTaxInside) {
  struct Case {
    const char* name;
    const char* mrp;
    const char* date;
    const char* discount;  // nullptr: none
    const char* gross;
    const char* discount_amount;
    const char* taxable;
    const char* cgst;
    const char* total;
    const char* round_off;
  };
  // With 10 % off, 105.00 becomes 94.50, and 94.50 ÷ 1.05 = 90.00 is taxable. In the uneven row
  // CGST and SGST are 5.36 each, and the taxable value is what remains: 100.00 - 10.72 = 89.28.
  const Case cases[] = {
      {"5 %", "105", "2025-10-01", nullptr, "105.00", "0.00", "100.00", "2.50", "105.00", "0.00"},
      {"12 %", "112", "2025-09-21", nullptr, "112.00", "0.00", "100.00", "6.00", "112.00", "0.00"},
      // The tax is taken out of the MRP amount, so the line stays at MRP and needs no round-off.
      {"12 % not dividing evenly", "100", "2025-09-21", nullptr, "100.00", "0.00", "89.28", "5.36", "100.00",
       "0.00"},
      {"5 % with 10 % off", "105", "2025-10-01", "10", "105.00", "10.50", "90.00", "2.25", "95.00", "0.50"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SalesPricingInput input = bill();
    input.invoice_type = InvoiceType::Retail;
    // A retail bill needs no customer. The place of supply is then the branch's own state, and
    // there is neither a due date nor a credit position.
    input.customer.reset();
    input.invoice_date = c.date;
    // The row with 10 % off types a discount above the automatic one, which needs this right.
    input.rights.price_override = true;
    input.products[0].batches[0].mrp = price(c.mrp);  // the lot's printed MRP, not the master's 35
    if (c.discount != nullptr) input.lines[0].discount_pct = qty(c.discount);
    const PricedInvoice invoice = priced(input);
    ASSERT_EQ(invoice.lines.size(), 1u);
    EXPECT_TRUE(invoice.prices_include_tax);
    EXPECT_EQ(invoice.place_of_supply_state_code, "27");
    EXPECT_EQ(invoice.lines[0].rate.to_string(), price(c.mrp).to_string());
    EXPECT_EQ(invoice.gross_amount.to_string(), c.gross);
    EXPECT_EQ(invoice.discount_amount.to_string(), c.discount_amount);
    EXPECT_EQ(invoice.taxable_amount.to_string(), c.taxable);
    EXPECT_EQ(invoice.cgst_amount.to_string(), c.cgst);
    EXPECT_EQ(invoice.sgst_amount.to_string(), c.cgst);
    EXPECT_EQ(invoice.total_amount.to_string(), c.total);
    EXPECT_EQ(invoice.round_off.to_string(), c.round_off);
    EXPECT_FALSE(invoice.due_date.has_value());
    EXPECT_FALSE(invoice.credit.has_value());
  }
}

TEST(SalesPricing, TotalIsRoundedToTheRupeeFromTheSumOfLineTotals) {
  struct Case {
    const char* rate;
    const char* total;
    const char* round_off;
  };
  for (const Case& c : {Case{"10.49", "10.00", "-0.49"}, Case{"10.50", "11.00", "0.50"}}) {
    SCOPED_TRACE(c.rate);
    SalesPricingInput input = bill();
    // One rate of zero makes the line total equal the selling price, so the paise before rounding
    // are exactly those of the case.
    input.products[0].tax_rates = {{.effective_from = "2025-04-01", .igst_pct = qty("0"), .cgst_pct = qty("0"),
                                    .sgst_pct = qty("0"), .cess_pct = qty("0")}};
    input.products[0].selling_price = price(c.rate);
    const PricedInvoice invoice = priced(input);
    EXPECT_EQ(invoice.total_amount.to_string(), c.total);
    EXPECT_EQ(invoice.round_off.to_string(), c.round_off);
  }
}

TEST(SalesPricing, CreditPositionFlagsABillThatWouldPassTheLimit) {
  // Ten strips: 294.00 with tax.
  struct Case {
    const char* limit;
    const char* balance;
    const char* paid;
    const char* available;
    bool exceeded;
  };
  // Available is the limit less the balance, never below zero. The limit is passed when balance +
  // bill - payment goes above it: 706.01 + 294.00 - 100 = 900.01 stays within 1000, while without
  // the payment it is 1000.01.
  const Case cases[] = {
      {"1000", "706", "0", "294.00", false},      // lands exactly on the limit
      {"1000", "706.01", "0", "293.99", true},    // one paisa over
      {"1000", "706.01", "100", "293.99", false}, // paying part now keeps it within
      {"1000", "1200", "0", "0.00", true},        // already over: nothing available
      {"0", "50000", "0", "0.00", false},         // a zero limit is no limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.limit) + " / " + c.balance + " / " + c.paid);
    SalesPricingInput input = bill();
    input.customer->credit_limit = money(c.limit);
    input.customer->balance = money(c.balance);
    input.payments_total = money(c.paid);
    input.lines[0].quantity = qty("10");
    const PricedInvoice invoice = priced(input);
    // A limit of 0 still yields a credit position, one that is never exceeded. Without a limit
    // there is no position at all.
    ASSERT_TRUE(invoice.credit.has_value());
    EXPECT_EQ(invoice.credit->available.to_string(), c.available);
    EXPECT_EQ(invoice.credit->exceeded, c.exceeded);
    EXPECT_EQ(invoice.credit->limit.to_string(), money(c.limit).to_string());
  }
}

TEST(SalesPricing, DueDateOnlyWhenSomethingIsLeftOnCredit) {
  SalesPricingInput input = bill();
  input.customer->credit_days = 45;
  EXPECT_EQ(priced(input).due_date, "2025-11-15");
  // 29 pays the bill as rounded, though the lines come to 29.40. Nothing is left on credit, so
  // there is no due date.
  input.payments_total = money("29");
  EXPECT_FALSE(priced(input).due_date.has_value());
  input.payments_total = money("0");
  // The bill is unpaid again, but without credit days there is nothing to count a due date from.
  input.customer->credit_days.reset();
  EXPECT_FALSE(priced(input).due_date.has_value());
}

TEST(SalesPricing, RefusesBadInputWithFieldErrors) {
  struct Case {
    const char* name;
    Change change;
    const char* field;
  };
  // The bill for 2024 lies before the first tax period, and product 5 is an index past the single
  // product. The negative quantity is built from units because qty() does not accept a minus sign.
  const Case cases[] = {
      {"a pack of another product", [](SalesPricingInput& in) { in.lines[0].packing_id = "CARTON"; },
       "items[0].packingId"},
      {"quantity 0", [](SalesPricingInput& in) { in.lines[0].quantity = qty("0"); }, "items[0].quantity"},
      {"negative free quantity",
       [](SalesPricingInput& in) { in.lines[0].free_quantity = Decimal::of_units(-1, 3); }, "items[0].freeQuantity"},
      {"wholesale without a customer", [](SalesPricingInput& in) { in.customer.reset(); }, "customerId"},
      {"no GST rate on the date", [](SalesPricingInput& in) { in.invoice_date = "2024-01-01"; },
       "items[0].productId"},
      {"not a date", [](SalesPricingInput& in) { in.invoice_date = "2025-02-30"; }, "invoiceDate"},
      {"an unknown product", [](SalesPricingInput& in) { in.lines[0].product = 5; }, "items[0].productId"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SalesPricingInput input = bill();
    c.change(input);
    const PricingOutcome outcome = price_sales_invoice(input);
    ASSERT_FALSE(outcome);
    // These are mistakes in the input, so none may be reported as a missing right.
    EXPECT_FALSE(outcome.refusal().forbidden);
    ASSERT_EQ(outcome.refusal().errors.size(), 1u);
    EXPECT_EQ(outcome.refusal().errors[0].field, c.field);
  }
}

}  // namespace
}  // namespace cvl::service::domain::sales
