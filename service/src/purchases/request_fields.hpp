// What purchase documents (orders, supplier payments) read from their bodies beyond the shared
// readers of tenancy/body_fields.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "domain/decimal.hpp"
#include "http/error.hpp"
#include "http/message.hpp"
#include "tenancy/body_fields.hpp"

namespace cvl::service::purchases {

using tenancy::blank;
using tenancy::line_key;
using tenancy::member;
using tenancy::optional_text;
using tenancy::required_text;

inline constexpr domain::DecimalRule kQuantityRule{.scale = 3, .integer_digits = 9};
inline constexpr domain::DecimalRule kRateRule{.scale = 4, .integer_digits = 10};
inline constexpr domain::DecimalRule kAmountRule{.scale = 2, .integer_digits = 12};

// A YYYY-MM-DD date, nullopt when blank; a field error when it is no calendar date.
std::optional<std::string> optional_date(const http::Json* value, const std::string& key, http::FieldErrors& errors);

// As tenancy::optional_decimal for a figure that is 0 or more: a negative number is refused with
// "Cannot be negative" rather than as no number at all.
std::optional<domain::Decimal> optional_unsigned(const http::Json* value, const domain::DecimalRule& rule,
                                                 const std::string& key, http::FieldErrors& errors);

// Money above 0, in paise; 0 with a field error ("Required", "Must be above 0", ...) otherwise.
std::int64_t positive_paise(const http::Json* value, const std::string& key, http::FieldErrors& errors);

}  // namespace cvl::service::purchases
