// Exact fixed-point decimals for prices (4 dp), amounts (2 dp), quantities (3 dp) and
// percentages (3 dp). Shared by every module that reads, stores or computes such numbers: use
// this type rather than double. A value is an integer count of 10^-scale units; arithmetic goes
// through __int128 and rounds half away from zero only where a caller asks for a smaller scale.
//
// JSON in: a JSON number or a decimal string ("12", "12.5", "-0.125"); anything else is refused.
// JSON out: to_string(), always with exactly `scale` fraction digits ("118.00", "2.500").
// Databases keep the integer units (BIGINT) at a fixed scale per column.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace cvl::service::domain {

inline constexpr int kMaxDecimalScale = 9;

class Decimal {
 public:
  constexpr Decimal() = default;
  static constexpr Decimal of_units(std::int64_t units, int scale) { return Decimal(units, scale); }

  std::int64_t units() const { return units_; }
  int scale() const { return scale_; }
  bool is_zero() const { return units_ == 0; }
  bool is_negative() const { return units_ < 0; }

  // The same value at another scale; fraction digits dropped are rounded half away from zero.
  // Nullopt when the result does not fit in 64 bits.
  std::optional<Decimal> rescaled(int scale) const;

  // "-12.50": a sign when negative, at least one integer digit, exactly scale() fraction digits.
  std::string to_string() const;

  // Numeric comparison, whatever the scales.
  friend std::strong_ordering operator<=>(const Decimal& a, const Decimal& b);
  friend bool operator==(const Decimal& a, const Decimal& b) { return (a <=> b) == 0; }

  // Exact sums and differences at the larger scale; products and quotients rounded to `scale`.
  // Nullopt on overflow or division by zero.
  friend std::optional<Decimal> add(const Decimal& a, const Decimal& b);
  friend std::optional<Decimal> subtract(const Decimal& a, const Decimal& b);
  friend std::optional<Decimal> multiply(const Decimal& a, const Decimal& b, int scale);
  friend std::optional<Decimal> divide(const Decimal& a, const Decimal& b, int scale);

 private:
  constexpr Decimal(std::int64_t units, int scale) : units_(units), scale_(scale) {}

  std::int64_t units_ = 0;
  int scale_ = 0;
};

enum class DecimalError {
  NotANumber,       // not a JSON number or decimal string, or not shaped like one
  TooManyDecimals,  // more fraction digits than the field allows
  TooManyDigits,    // more integer digits than the field allows
};

// What a field accepts: at most `scale` fraction digits (the value is held at that scale) and
// at most `integer_digits` digits before the point, counted as typed.
struct DecimalRule {
  int scale = 4;
  int integer_digits = 10;
  bool allow_negative = false;
};

struct ParsedDecimal {
  std::optional<Decimal> value;  // set when the input was accepted
  DecimalError error = DecimalError::NotANumber;

  explicit operator bool() const { return value.has_value(); }
};

// A decimal string: an optional '-' (when the rule allows it), digits, and optionally a point
// followed by digits. No blanks, exponents, '+' or grouping.
ParsedDecimal parse_decimal(std::string_view text, const DecimalRule& rule);

// A JSON number or a decimal string (trimmed of blanks). A JSON number is read from its shortest
// round-trip text, so 0.1 reads as 0.1 exactly.
ParsedDecimal decimal_from_json(const nlohmann::json& value, const DecimalRule& rule);

}  // namespace cvl::service::domain
