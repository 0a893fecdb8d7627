/*
 * Splits a line's money into taxable value and GST heads, starting from a price before tax or one
 * with tax inside, and cuts shares out of a finished line. The supply kind picks the rates and the
 * rates give the heads; all three routes end in with_heads, which adds the heads up and gives
 * nothing when a figure is missing. No state is kept between calls.
 */
#include "domain/tax/line_tax.hpp"

#include "domain/money.hpp"

namespace cvl::service::domain::tax {

namespace {

const Decimal kZeroPercent = thousandths(0);

std::optional<LineTax> with_heads(const Decimal& taxable, const std::optional<Decimal>& igst,
                                  const std::optional<Decimal>& cgst, const std::optional<Decimal>& sgst,
                                  const std::optional<Decimal>& cess) {
  AmountSum tax;
  // This passes the optional itself, so an empty head has to turn ok() false: the dereferences
  // further down rely on that one check.
  for (const auto* head : {&igst, &cgst, &sgst, &cess}) tax.add(*head);
  if (!tax.ok()) return std::nullopt;
  const std::optional<Decimal> total = add(taxable, tax.value());
  const std::optional<Decimal> taxable_amount = to_amount(taxable);
  if (!total || !taxable_amount) return std::nullopt;
  return LineTax{.taxable = *taxable_amount,
                 .igst = *igst,
                 .cgst = *cgst,
                 .sgst = *sgst,
                 .cess = *cess,
                 .tax = tax.value(),
                 .total = *total};
}

}  // namespace

Supply supply_between(std::string_view seller_state_code, std::string_view place_of_supply_state_code) {
  // The codes are compared as text, so "9" and "09" count as different states.
  return seller_state_code == place_of_supply_state_code ? Supply::IntraState : Supply::InterState;
}

LineRates rates_for(Supply supply, const Decimal& igst_pct, const Decimal& cgst_pct, const Decimal& sgst_pct,
                    const Decimal& cess_pct) {
  if (supply == Supply::InterState) {
    return {.igst_pct = igst_pct, .cgst_pct = kZeroPercent, .sgst_pct = kZeroPercent, .cess_pct = cess_pct};
  }
  return {.igst_pct = kZeroPercent, .cgst_pct = cgst_pct, .sgst_pct = sgst_pct, .cess_pct = cess_pct};
}

std::optional<LineTax> on_taxable(const Decimal& taxable, const LineRates& rates) {
  return with_heads(taxable, percent_of(taxable, rates.igst_pct), percent_of(taxable, rates.cgst_pct),
                    percent_of(taxable, rates.sgst_pct), percent_of(taxable, rates.cess_pct));
}

std::optional<LineTax> within_amount(const Decimal& amount, const LineRates& rates) {
  AmountSum all_heads;  // AmountSum adds at any scale; the percentages are all at 3 dp
  for (const Decimal* pct : {&rates.igst_pct, &rates.cgst_pct, &rates.sgst_pct, &rates.cess_pct}) all_heads.add(*pct);
  const std::optional<Decimal> inclusive = add(whole(100), all_heads.value());
  if (!all_heads.ok() || !inclusive) return std::nullopt;
  // 100.00 at 6% + 6% gives 100 × 6 ÷ 112 = 5.36 for each head; the taxable value is then 100.00 −
  // 10.72 = 89.28, and with_heads adds back to exactly 100.00.
  const auto head = [&](const Decimal& pct) { return exact_ratio({amount, pct}, {*inclusive}, kAmountScale); };
  const std::optional<Decimal> igst = head(rates.igst_pct);
  const std::optional<Decimal> cgst = head(rates.cgst_pct);
  const std::optional<Decimal> sgst = head(rates.sgst_pct);
  const std::optional<Decimal> cess = head(rates.cess_pct);
  if (!igst || !cgst || !sgst || !cess) return std::nullopt;
  AmountSum tax;
  for (const Decimal* value : {&*igst, &*cgst, &*sgst, &*cess}) tax.add(*value);
  const std::optional<Decimal> taxable = tax.ok() ? subtract(amount, tax.value()) : std::nullopt;
  if (!taxable) return std::nullopt;
  return with_heads(*taxable, igst, cgst, sgst, cess);
}

std::optional<LineTax> slice_of(const LineTax& line, const Decimal& before, const Decimal& quantity,
                                const Decimal& issued) {
  // Qualified to reach the function that slices a single figure. A taxable value of 100.00 over 3
  // units, taken one by one, gives 33.33, 33.34 and 33.33.
  const auto part = [&](const Decimal& figure) { return domain::slice_of(figure, before, quantity, issued); };
  const std::optional<Decimal> taxable = part(line.taxable);
  if (!taxable) return std::nullopt;
  // The slice's tax and total are added up from its own heads, not sliced themselves, so each
  // slice is consistent on its own.
  return with_heads(*taxable, part(line.igst), part(line.cgst), part(line.sgst), part(line.cess));
}

}  // namespace cvl::service::domain::tax
