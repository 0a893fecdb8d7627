/*
 * Computes discounts, tax and pack prices as single fractions. Callers hand their factors to
 * exact_ratio, which multiplies the integer units in 128 bits and divides last, so a result is
 * rounded once and not at every step. An overflowing product, a zero divisor or a result beyond 64
 * bits gives nullopt, which the callers pass on and AmountSum remembers as a failed total.
 */
#include "domain/money.hpp"

#include <limits>

namespace cvl::service::domain {

namespace {

__extension__ typedef __int128 Wide;

constexpr Wide kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr Wide kInt64Max = std::numeric_limits<std::int64_t>::max();

// On overflow `into` is left holding a wrapped value, so callers must give up when this is false.
bool times(Wide& into, Wide factor) { return !__builtin_mul_overflow(into, factor, &into); }

// Decimal's add is a hidden friend: reachable by argument lookup only, which a member named
// add would hide.
std::optional<Decimal> sum_of(const Decimal& a, const Decimal& b) { return add(a, b); }

constexpr int kMaxPower = 38;  // 10^38 is the largest power of ten in 128 bits

constexpr auto kPowersOfTen = [] {
  struct Table {
    Wide value[kMaxPower + 1];
  } table{};
  table.value[0] = 1;
  for (int i = 1; i <= kMaxPower; ++i) table.value[i] = table.value[i - 1] * 10;
  return table;
}();

bool times_ten_to(Wide& into, int exponent) {
  if (exponent == 0) return true;
  return exponent <= kMaxPower && times(into, kPowersOfTen.value[exponent]);
}

bool fits(Wide value) { return value >= kInt64Min && value <= kInt64Max; }

// n ÷ d rounded half away from zero (d > 0); 64-bit division when both fit, as they mostly do.
Wide divide_rounded(Wide n, Wide d) {
  Wide quotient;
  Wide remainder;
  if (fits(n) && fits(d)) {
    const auto n64 = static_cast<std::int64_t>(n);
    const auto d64 = static_cast<std::int64_t>(d);
    quotient = n64 / d64;
    remainder = n64 % d64;
  } else {
    quotient = n / d;
    remainder = n % d;
  }
  const Wide twice_remainder = (remainder < 0 ? -remainder : remainder) * 2;
  if (twice_remainder >= d) quotient += n < 0 ? -1 : 1;
  return quotient;
}

}  // namespace

std::optional<Decimal> exact_ratio(std::initializer_list<Decimal> numerator,
                                   std::initializer_list<Decimal> denominator, int scale) {
  if (scale < 0 || scale > kMaxDecimalScale) return std::nullopt;
  // value = N / 10^sn ÷ (D / 10^sd); units at `scale` = N × 10^(sd + scale) ÷ (D × 10^sn).
  Wide n = 1;
  int n_scale = 0;
  for (const Decimal& factor : numerator) {
    if (!times(n, factor.units())) return std::nullopt;
    n_scale += factor.scale();
  }
  Wide d = 1;
  int d_scale = 0;
  for (const Decimal& factor : denominator) {
    if (!times(d, factor.units())) return std::nullopt;
    d_scale += factor.scale();
  }
  if (d == 0) return std::nullopt;
  if (!times_ten_to(n, d_scale + scale) || !times_ten_to(d, n_scale)) return std::nullopt;
  // divide_rounded needs a positive divisor, so the sign moves to n.
  if (d < 0) n = -n, d = -d;
  const Wide quotient = divide_rounded(n, d);
  if (!fits(quotient)) return std::nullopt;
  return Decimal::of_units(static_cast<std::int64_t>(quotient), scale);
}

std::optional<Decimal> to_amount(const Decimal& value) { return value.rescaled(kAmountScale); }
std::optional<Decimal> to_price(const Decimal& value) { return value.rescaled(kPriceScale); }
std::optional<Decimal> to_quantity(const Decimal& value) { return value.rescaled(kQuantityScale); }

std::optional<Decimal> discounted_value(const Decimal& rate, const Decimal& quantity, std::int64_t units_per_rate_pack,
                                        const Decimal& discount_pct) {
  // The discount enters as the share kept: 10 % off becomes a factor of 90 over 100 inside the one
  // ratio.
  const auto kept = subtract(whole(100), discount_pct);
  if (!kept) return std::nullopt;
  return exact_ratio({rate, quantity, *kept}, {whole(units_per_rate_pack), whole(100)}, kAmountScale);
}

std::optional<Decimal> percent_of(const Decimal& amount, const Decimal& percent) {
  return exact_ratio({amount, percent}, {whole(100)}, kAmountScale);
}

// The inclusive amount is (100 + percent) hundredths of the exclusive one: 118.00 at 18 % gives
// 118 × 100 / 118 = 100.00.
std::optional<Decimal> tax_exclusive_part(const Decimal& inclusive_amount, const Decimal& percent) {
  const auto hundred_plus = add(whole(100), percent);
  if (!hundred_plus) return std::nullopt;
  return exact_ratio({inclusive_amount, whole(100)}, {*hundred_plus}, kAmountScale);
}

std::optional<Decimal> price_per_pack(const Decimal& price, std::int64_t from_units, std::int64_t to_units) {
  return exact_ratio({price, whole(to_units)}, {whole(from_units)}, kPriceScale);
}

std::optional<Decimal> slice_of(const Decimal& amount, const Decimal& before, const Decimal& quantity,
                                const Decimal& issued) {
  const auto after = add(before, quantity);
  if (!after || issued.units() <= 0) return std::nullopt;
  // Each slice is the difference of two rounded running totals, so consecutive slices add up to
  // the whole. 10.00 over 3 issued, one at a time, has running totals 3.33, 6.67 and 10.00, hence
  // slices 3.33, 3.34 and 3.33; rounding each third alone would lose 0.01.
  const auto up_to_after = exact_ratio({amount, *after}, {issued}, kAmountScale);
  const auto up_to_before = exact_ratio({amount, before}, {issued}, kAmountScale);
  if (!up_to_after || !up_to_before) return std::nullopt;
  return subtract(*up_to_after, *up_to_before);
}

std::optional<RupeeRounding> round_to_rupee(const Decimal& amount) {
  const auto rupees = amount.rescaled(0);
  if (!rupees) return std::nullopt;
  const auto total = rupees->rescaled(kAmountScale);
  if (!total) return std::nullopt;
  // The round-off is what must be added to reach the total: 117.50 gives 118.00 and 0.50, 117.49
  // gives 117.00 and -0.49.
  const auto difference = subtract(*total, amount);
  if (!difference) return std::nullopt;
  const auto round_off = to_amount(*difference);
  if (!round_off) return std::nullopt;
  return RupeeRounding{*total, *round_off};
}

void AmountSum::add(const Decimal& value) {
  // A failure sticks: later values are ignored, and sum_ keeps the last total that fitted.
  if (!ok_) return;
  const auto sum = sum_of(sum_, value);
  if (!sum) {
    ok_ = false;
    return;
  }
  sum_ = *sum;
}

void AmountSum::add(const std::optional<Decimal>& value) {
  // A failed calculation spoils the whole sum, so its missing value cannot pass as zero.
  if (!value) {
    ok_ = false;
    return;
  }
  add(*value);
}

}  // namespace cvl::service::domain
