// Decimal parsing, as every money and quantity field of a request reads it: never a crash, and
// what is accepted prints back to a text that parses to the same value under the same rule.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "domain/decimal.hpp"

using namespace cvl::service::domain;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const DecimalRule rule{.scale = data[0] % 5, .integer_digits = 1 + data[0] / 16, .allow_negative = (data[0] & 8) != 0};
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const ParsedDecimal parsed = parse_decimal(text, rule);
  if (parsed) {
    const ParsedDecimal again = parse_decimal(parsed.value->to_string(), rule);
    if (!again || again.value->units() != parsed.value->units()) std::abort();
    if (!rule.allow_negative && parsed.value->is_negative()) std::abort();
  }
  const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_discarded()) (void)decimal_from_json(json, rule);
  return 0;
}
