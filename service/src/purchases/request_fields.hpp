// Reading the JSON bodies of purchase documents (orders, supplier payments) with the field
// errors their forms show, and the texts stored integer units go out as.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "domain/decimal.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::purchases {

inline constexpr domain::DecimalRule kQuantityRule{.scale = 3, .integer_digits = 9};
inline constexpr domain::DecimalRule kRateRule{.scale = 4, .integer_digits = 10};
inline constexpr domain::DecimalRule kAmountRule{.scale = 2, .integer_digits = 12};

// "items[3].quantity".
std::string line_key(std::string_view list, std::size_t index, std::string_view field);

// The member `name` of an object; nullptr when absent or when `object` is not an object.
const http::Json* member(const http::Json& object, std::string_view name);

// Absent, null, or text that is only blanks.
bool blank(const http::Json* value);

// Trimmed text, nullopt when blank; a field error under `key` when it is not text or longer than
// `max_length` characters.
std::optional<std::string> optional_text(const http::Json* value, const std::string& key, std::size_t max_length,
                                         http::FieldErrors& errors);

// As optional_text, with "Required" when blank.
std::string required_text(const http::Json* value, const std::string& key, std::size_t max_length,
                          http::FieldErrors& errors);

// A YYYY-MM-DD date, nullopt when blank; a field error when it is no calendar date.
std::optional<std::string> optional_date(const http::Json* value, const std::string& key, http::FieldErrors& errors);

// A decimal held at the rule's scale (JSON number or decimal string), nullopt when blank; a field
// error when it is not a number the rule accepts.
std::optional<domain::Decimal> optional_decimal(const http::Json* value, const domain::DecimalRule& rule,
                                                const std::string& key, http::FieldErrors& errors);

// Money above 0, in paise; 0 with a field error ("Required", "Must be above 0", ...) otherwise.
std::int64_t positive_paise(const http::Json* value, const std::string& key, http::FieldErrors& errors);

// Stored units as the API writes them: "118.00", "2.500", "12.5000".
inline std::string money_text(std::int64_t paise) { return domain::Decimal::of_units(paise, 2).to_string(); }
inline std::string quantity_text(std::int64_t thousandths) {
  return domain::Decimal::of_units(thousandths, 3).to_string();
}
inline std::string rate_text(std::int64_t ten_thousandths) {
  return domain::Decimal::of_units(ten_thousandths, 4).to_string();
}

}  // namespace cvl::service::purchases
