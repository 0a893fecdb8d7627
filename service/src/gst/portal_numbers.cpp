#include "gst/portal_numbers.hpp"

#include <string_view>

#include "domain/decimal.hpp"

namespace cvl::service::gst {

namespace {
// A control character: it is never part of the text of a record, and the JSON writer escapes it.
constexpr char kMark = '\x1f';
constexpr std::string_view kEscapedMark = "\"\\u001f";
}  // namespace

http::Json portal_number(std::int64_t units, int scale) {
  return std::string(1, kMark) + domain::Decimal::of_units(units, scale).to_string();
}

http::Json portal_digits(const std::string& digits) { return std::string(1, kMark) + digits; }

std::string portal_text(const http::Json& document) {
  const std::string text = document.dump(2);
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (true) {
    const std::size_t mark = text.find(kEscapedMark, at);
    if (mark == std::string::npos) break;
    const std::size_t digits = mark + kEscapedMark.size();
    const std::size_t end = text.find('"', digits);
    out.append(text, at, mark - at);
    out.append(text, digits, end - digits);
    at = end + 1;
  }
  out.append(text, at);
  return out;
}

}  // namespace cvl::service::gst
