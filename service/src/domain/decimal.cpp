/*
 * Reads, prints and computes fixed-point numbers held as 64-bit units with a scale. Arithmetic
 * widens the units to 128 bits, brings them to a common or requested scale, and tests fits()
 * before narrowing, so a result too large for 64 bits comes back as nullopt and not wrapped.
 * Rounding happens in divide_rounded, reached when a scale shrinks or a quotient is taken. Text
 * and JSON share one parser, which counts digits as characters first and builds the number once
 * the counts are within bounds.
 */
#include "domain/decimal.hpp"

#include <limits>

namespace cvl::service::domain {

namespace {

__extension__ typedef __int128 Wide;

constexpr Wide kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr Wide kInt64Max = std::numeric_limits<std::int64_t>::max();

Wide power_of_ten(int exponent) {
  Wide result = 1;
  for (int i = 0; i < exponent; ++i) result *= 10;
  return result;
}

// n / d rounded half away from zero (d > 0).
Wide divide_rounded(Wide n, Wide d) {
  // Division truncates toward zero, so the correction steps away from it: -5 / 2 gives quotient -2
  // and remainder -1, and 2 >= 2 makes it -3. The sign is taken from n because the quotient may be
  // 0.
  const Wide quotient = n / d;
  const Wide remainder = n % d;
  const Wide twice = (remainder < 0 ? -remainder : remainder) * 2;
  if (twice >= d) return n < 0 ? quotient - 1 : quotient + 1;
  return quotient;
}

bool fits(Wide value) { return value >= kInt64Min && value <= kInt64Max; }

// `units` (at `from` scale) expressed at `to` scale, rounded.
Wide to_scale(Wide units, int from, int to) {
  if (to >= from) return units * power_of_ten(to - from);
  return divide_rounded(units, power_of_ten(from - to));
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string_view trim(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

ParsedDecimal refused(DecimalError error) { return ParsedDecimal{std::nullopt, error}; }

// Digits with an optional point, then (JSON numbers only) an exponent.
ParsedDecimal parse(std::string_view text, const DecimalRule& rule, bool exponent_allowed) {
  if (rule.scale < 0 || rule.scale > kMaxDecimalScale) return refused(DecimalError::NotANumber);
  bool negative = false;
  if (!text.empty() && text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  std::size_t i = 0;
  std::string digits;  // integer and fraction digits together
  int integer_digits = 0;
  while (i < text.size() && is_digit(text[i])) digits.push_back(text[i++]), ++integer_digits;
  // A point needs a digit on both sides: ".5" stops here and "5." below.
  if (integer_digits == 0) return refused(DecimalError::NotANumber);
  int fraction_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) digits.push_back(text[i++]), ++fraction_digits;
    if (fraction_digits == 0) return refused(DecimalError::NotANumber);
  }
  int exponent = 0;
  if (exponent_allowed && i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool exponent_negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) exponent_negative = text[i++] == '-';
    // Four digits at most: a fifth stays unread and fails the end-of-text test below, which bounds
    // the zeros the shift can add.
    int read = 0;
    while (i < text.size() && is_digit(text[i]) && read < 4) exponent = exponent * 10 + (text[i++] - '0'), ++read;
    if (read == 0) return refused(DecimalError::NotANumber);
    if (exponent_negative) exponent = -exponent;
  }
  if (i != text.size()) return refused(DecimalError::NotANumber);
  if (negative && !rule.allow_negative) return refused(DecimalError::NotANumber);

  // With an exponent the digits as typed are not the digits of the value: count them afresh.
  if (exponent != 0) {
    // The exponent moves the point. 1.5e3 has digits "15" and counts 1 and 1, which become 4 and
    // -2, so two zeros are appended: "1500". 1.5e-7 gets counts -6 and 8, so seven zeros go in
    // front: "000000015", one integer and eight fraction digits.
    integer_digits += exponent;
    fraction_digits -= exponent;
    if (fraction_digits < 0) {
      digits.append(static_cast<std::size_t>(-fraction_digits), '0');
      fraction_digits = 0;
    }
    if (integer_digits < 1) {
      digits.insert(0, static_cast<std::size_t>(1 - integer_digits), '0');
      integer_digits = 1;
    }
    // Leading zeros that the shift produced do not count as typed digits.
    std::size_t leading = 0;
    while (integer_digits - static_cast<int>(leading) > 1 && digits[leading] == '0') ++leading;
    digits.erase(0, leading);
    integer_digits -= static_cast<int>(leading);
    // Trailing zeros of the fraction carry no value.
    while (fraction_digits > 0 && digits.back() == '0') digits.pop_back(), --fraction_digits;
  }
  if (fraction_digits > rule.scale) return refused(DecimalError::TooManyDecimals);
  if (integer_digits > rule.integer_digits || integer_digits > 18) return refused(DecimalError::TooManyDigits);

  // At most 18 integer and 9 fraction digits get this far, and 27 digits are well inside 128 bits.
  Wide units = 0;
  for (char c : digits) units = units * 10 + (c - '0');
  units *= power_of_ten(rule.scale - fraction_digits);
  if (negative) units = -units;
  // The digit counts alone do not settle this: 18 integer digits at scale 4 make 22 digits, more
  // than 64 bits hold.
  if (!fits(units)) return refused(DecimalError::TooManyDigits);
  // On success the error still reads NotANumber, so it means something only when value is empty.
  return ParsedDecimal{Decimal::of_units(static_cast<std::int64_t>(units), rule.scale), DecimalError::NotANumber};
}

}  // namespace

std::optional<Decimal> Decimal::rescaled(int scale) const {
  if (scale < 0 || scale > kMaxDecimalScale) return std::nullopt;
  const Wide units = to_scale(units_, scale_, scale);
  if (!fits(units)) return std::nullopt;
  return Decimal(static_cast<std::int64_t>(units), scale);
}

std::string Decimal::to_string() const {
  const bool negative = units_ < 0;
  // Negated in 128 bits because the lowest 64-bit value has no positive counterpart.
  Wide magnitude = negative ? -static_cast<Wide>(units_) : static_cast<Wide>(units_);
  // Digits from the last, with the point after `scale_` of them and at least one integer digit.
  std::string reversed;
  int written = 0;
  // The test on `written` pads with zeros: 5 units at scale 2 push '5', '0', '.', '0', which read
  // backwards as 0.05.
  while (magnitude > 0 || written <= scale_) {
    if (written == scale_ && scale_ > 0) reversed.push_back('.');
    reversed.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
    ++written;
  }
  if (negative) reversed.push_back('-');
  return std::string(reversed.rbegin(), reversed.rend());
}

std::strong_ordering operator<=>(const Decimal& a, const Decimal& b) {
  // At the larger scale both conversions are exact: 1.5 and 1.50 each become 150 and compare
  // equal.
  const int scale = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
  const Wide left = to_scale(a.units_, a.scale_, scale);
  const Wide right = to_scale(b.units_, b.scale_, scale);
  return left < right ? std::strong_ordering::less
                      : (left > right ? std::strong_ordering::greater : std::strong_ordering::equal);
}

std::optional<Decimal> add(const Decimal& a, const Decimal& b) {
  const int scale = a.scale_ > b.scale_ ? a.scale_ : b.scale_;
  const Wide sum = to_scale(a.units_, a.scale_, scale) + to_scale(b.units_, b.scale_, scale);
  if (!fits(sum)) return std::nullopt;
  return Decimal(static_cast<std::int64_t>(sum), scale);
}

std::optional<Decimal> subtract(const Decimal& a, const Decimal& b) {
  return add(a, Decimal(-b.units_, b.scale_));
}

std::optional<Decimal> multiply(const Decimal& a, const Decimal& b, int scale) {
  if (scale < 0 || scale > kMaxDecimalScale) return std::nullopt;
  const Wide product = static_cast<Wide>(a.units_) * b.units_;  // at scale a + b (≤ 18 digits)
  // The full product is rounded once: 1.25 × 0.5 is 625 at scale 3, which at scale 2 is 62.5, so
  // 63 units or 0.63.
  const Wide units = to_scale(product, a.scale_ + b.scale_, scale);
  if (!fits(units)) return std::nullopt;
  return Decimal(static_cast<std::int64_t>(units), scale);
}

std::optional<Decimal> divide(const Decimal& a, const Decimal& b, int scale) {
  if (b.units_ == 0 || scale < 0 || scale > kMaxDecimalScale) return std::nullopt;
  // a / b at `scale`: a.units × 10^(scale + b.scale − a.scale) / b.units, rounded once.
  const int shift = scale + b.scale_ - a.scale_;
  Wide numerator = a.units_;
  Wide denominator = b.units_;
  // A negative shift goes to the denominator, since dividing the numerator would round twice:
  // 1.2500 / 2 at scale 2 is 12500 / (2 × 100) = 62.5, so 0.63.
  if (shift >= 0) {
    numerator *= power_of_ten(shift);
  } else {
    denominator *= power_of_ten(-shift);
  }
  if (denominator < 0) numerator = -numerator, denominator = -denominator;
  const Wide units = divide_rounded(numerator, denominator);
  if (!fits(units)) return std::nullopt;
  return Decimal(static_cast<std::int64_t>(units), scale);
}

ParsedDecimal parse_decimal(std::string_view text, const DecimalRule& rule) { return parse(text, rule, false); }

ParsedDecimal decimal_from_json(const nlohmann::json& value, const DecimalRule& rule) {
  // The string "1e3" is refused while the JSON number 1e3 passes, because dump() may itself write
  // a float with an exponent. Null, booleans, arrays and objects fall through to the refusal.
  if (value.is_string()) return parse(trim(value.get_ref<const std::string&>()), rule, false);
  if (value.is_number_integer()) return parse(value.dump(), rule, false);
  if (value.is_number_float()) return parse(value.dump(), rule, true);
  return refused(DecimalError::NotANumber);
}

}  // namespace cvl::service::domain
