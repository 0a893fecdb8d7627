// Money arithmetic over Decimal: amounts in paise (2 dp), prices and rates (4 dp), quantities
// (3 dp) and percentages (3 dp). Every figure a document shows is computed here with one
// rounding, half away from zero, at the figure's own scale; intermediate products are exact
// (128-bit), so "rate × quantity × (100 − discount) / 100" is rounded once, not per step.
// Overflow is an empty optional, never a wrapped value or a double.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>

#include "domain/decimal.hpp"

namespace cvl::service::domain {

inline constexpr int kAmountScale = 2;
inline constexpr int kPriceScale = 4;
inline constexpr int kQuantityScale = 3;
inline constexpr int kPercentScale = 3;

inline constexpr Decimal paise(std::int64_t units) { return Decimal::of_units(units, kAmountScale); }
inline constexpr Decimal price_units(std::int64_t units) { return Decimal::of_units(units, kPriceScale); }
inline constexpr Decimal thousandths(std::int64_t units) { return Decimal::of_units(units, kQuantityScale); }
inline constexpr Decimal whole(std::int64_t value) { return Decimal::of_units(value, 0); }

// (Π numerator) ÷ (Π denominator), exact until the one rounding to `scale`. Empty on overflow,
// a zero denominator or a bad scale.
std::optional<Decimal> exact_ratio(std::initializer_list<Decimal> numerator,
                                   std::initializer_list<Decimal> denominator, int scale);

// The value at a scale, rounded (amount: 2 dp, price: 4 dp, quantity and percent: 3 dp).
std::optional<Decimal> to_amount(const Decimal& value);
std::optional<Decimal> to_price(const Decimal& value);
std::optional<Decimal> to_quantity(const Decimal& value);

// rate × quantity ÷ units_per_rate_pack × (100 − discount%) / 100, rounded to paise once.
// The quantity may be in base units (pass the rate pack's units per pack) or in the rate's own
// pack (pass 1).
std::optional<Decimal> discounted_value(const Decimal& rate, const Decimal& quantity, std::int64_t units_per_rate_pack,
                                        const Decimal& discount_pct);

// percent% of an amount, rounded to paise (a tax on a taxable value).
std::optional<Decimal> percent_of(const Decimal& amount, const Decimal& percent);

// The taxable part of a tax-inclusive amount: amount ÷ (1 + percent/100), rounded to paise.
std::optional<Decimal> tax_exclusive_part(const Decimal& inclusive_amount, const Decimal& percent);

// A per-pack price expressed per another pack: price × to_units ÷ from_units, at 4 dp.
std::optional<Decimal> price_per_pack(const Decimal& price, std::int64_t from_units, std::int64_t to_units);

// The part of an amount spread over `issued` units that `quantity` more units carry when `before`
// units are already taken: amount × (before + quantity) ÷ issued − amount × before ÷ issued, each
// rounded to paise, so successive parts add up to the amount exactly. Empty on overflow or when
// issued is not above zero.
std::optional<Decimal> slice_of(const Decimal& amount, const Decimal& before, const Decimal& quantity,
                                const Decimal& issued);

// A bill total rounded to the whole rupee (half away from zero); round_off = total − exact.
struct RupeeRounding {
  Decimal total;      // 2 dp, whole rupees
  Decimal round_off;  // 2 dp, signed
};
std::optional<RupeeRounding> round_to_rupee(const Decimal& amount);

// Running sum of amounts that remembers an overflow instead of wrapping.
class AmountSum {
 public:
  void add(const Decimal& value);
  void add(const std::optional<Decimal>& value);
  bool ok() const { return ok_; }
  Decimal value() const { return sum_; }

 private:
  Decimal sum_ = paise(0);
  bool ok_ = true;
};

}  // namespace cvl::service::domain
