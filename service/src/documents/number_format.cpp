/*
 * Turns decimals into the texts printed on an invoice. The public formatters differ only in scale,
 * trimming and sign: each passes through one helper that rescales the value, splits its text at
 * the point, groups the integer part and puts the pieces together again.
 */
#include "documents/number_format.hpp"

#include <array>
#include <chrono>

#include "domain/calendar_date.hpp"

namespace cvl::service::documents {

namespace {

// "1234567" → "12,34,567": the last three digits, then pairs.
std::string group_indian(std::string_view digits) {
  // Expects digits without a sign. Up to three need no comma, and the code below can rely on at
  // least one digit before the last three.
  if (digits.size() <= 3) return std::string(digits);
  const std::string_view head = digits.substr(0, digits.size() - 3);
  std::string grouped;
  for (std::size_t i = 0; i < head.size(); ++i) {
    // A comma goes where an even number of head digits remains: in "1234" before the 3, giving
    // "12,34".
    if (i > 0 && (head.size() - i) % 2 == 0) grouped += ',';
    grouped += head[i];
  }
  return grouped + "," + std::string(digits.substr(digits.size() - 3));
}

// A decimal's text at `scale` digits, grouped; trailing fraction zeros dropped when asked.
std::string grouped(const domain::Decimal& value, int scale, bool trim) {
  const auto scaled = value.rescaled(scale);
  if (!scaled) return value.to_string();  // out of range for grouping: print it as held
  std::string text = scaled->to_string();
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.erase(0, 1);
  const std::size_t point = text.find('.');
  std::string integer = text.substr(0, point);
  std::string fraction = point == std::string::npos ? "" : text.substr(point + 1);
  if (trim) {
    while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  }
  // "-0" after trimming a tiny negative quantity reads as plain "0".
  const bool zero = integer.find_first_not_of('0') == std::string::npos && fraction.empty();
  std::string out = (negative && !zero ? "-" : "") + group_indian(integer);
  if (!fraction.empty()) out += "." + fraction;
  return out;
}


}  // namespace

std::string format_amount(const domain::Decimal& amount) { return grouped(amount, 2, false); }

std::string format_rupees(const domain::Decimal& amount) {
  std::string text = format_amount(amount);
  // Moves the minus in front of the rupee sign: "-1,234.50" becomes "-₹1,234.50".
  if (!text.empty() && text.front() == '-') return "-₹" + text.substr(1);
  return "₹" + text;
}

std::string format_quantity(const domain::Decimal& quantity) { return grouped(quantity, 3, true); }

std::string format_percent(const domain::Decimal& percent) { return grouped(percent, 3, true); }


std::string or_dash(std::string_view text) { return text.empty() ? std::string(kEmptyValue) : std::string(text); }

}  // namespace cvl::service::documents
