// GST on one document line. Within a state the tax is CGST + SGST, across states IGST; cess
// is charged on the taxable value either way. Each head is rounded to paise once, half away
// from zero; a line's total is its taxable value plus its heads.
//
// Two ways in:
// - on_taxable: a wholesale line priced before tax; each head is a percent of the taxable value.
// - within_amount: a retail line priced at MRP with the tax inside. The amount the buyer sees
//   (quantity × price less discount) is the line total exactly; each head is taken out of it
//   (amount × head% ÷ (100 + all heads%)) and the taxable value is what is left, so a paisa lost
//   to rounding stays in the taxable value rather than pushing the line above its MRP.
#pragma once

#include <optional>
#include <string_view>

#include "domain/decimal.hpp"

namespace cvl::service::domain::tax {

// Percentages (3 dp) of the heads charged on a line; the heads not charged are zero.
struct LineRates {
  Decimal igst_pct;
  Decimal cgst_pct;
  Decimal sgst_pct;
  Decimal cess_pct;
};

enum class Supply { IntraState, InterState };

// Inter-state when the place of supply (the buyer's state, or the seller's own for a walk-in)
// is another state than the seller's; state codes are the two-digit GST codes.
Supply supply_between(std::string_view seller_state_code, std::string_view place_of_supply_state_code);

// The heads a product's rate charges for the place of supply.
LineRates rates_for(Supply supply, const Decimal& igst_pct, const Decimal& cgst_pct, const Decimal& sgst_pct,
                    const Decimal& cess_pct);

// Amounts in paise (2 dp).
struct LineTax {
  Decimal taxable;
  Decimal igst;
  Decimal cgst;
  Decimal sgst;
  Decimal cess;
  Decimal tax;    // igst + cgst + sgst + cess
  Decimal total;  // taxable + tax
};

// Empty on overflow.
std::optional<LineTax> on_taxable(const Decimal& taxable, const LineRates& rates);
std::optional<LineTax> within_amount(const Decimal& amount, const LineRates& rates);

// What `quantity` more units carry of a line of `issued` units when `before` units have already
// been taken (returned, credited): each figure is the line's figure × (before + quantity) ÷ issued
// less its figure × before ÷ issued, both rounded half away from zero. Slices taken one after
// another therefore add up exactly to the line, and the last one takes whatever paisa is left.
// Empty on overflow or when issued is not above zero.
std::optional<LineTax> slice_of(const LineTax& line, const Decimal& before, const Decimal& quantity,
                                const Decimal& issued);

}  // namespace cvl::service::domain::tax
