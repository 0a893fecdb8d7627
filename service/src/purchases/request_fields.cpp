/*
 * Reads dates and money from request bodies, adding problems to the caller's error map instead of
 * stopping, so a returned nullopt or 0 means nothing until that map has been checked.
 */
#include "purchases/request_fields.hpp"

#include "domain/calendar_date.hpp"

namespace cvl::service::purchases {

std::optional<std::string> optional_date(const http::Json* value, const std::string& key, http::FieldErrors& errors) {
  auto text = optional_text(value, key, 10, errors);
  if (!text || errors.contains(key)) return std::nullopt;
  if (!domain::parse_iso_date(*text)) {
    errors.emplace(key, "Enter a date as YYYY-MM-DD");
    return std::nullopt;
  }
  return text;
}

std::optional<domain::Decimal> optional_unsigned(const http::Json* value, const domain::DecimalRule& rule,
                                                 const std::string& key, http::FieldErrors& errors) {
  if (blank(value)) return std::nullopt;
  // This first parse accepts a minus sign just to tell a negative number from text that is no
  // number; the caller's own rule then does the real parsing.
  domain::DecimalRule signed_rule = rule;
  signed_rule.allow_negative = true;
  if (auto parsed = domain::decimal_from_json(*value, signed_rule); parsed && parsed.value->is_negative()) {
    errors.emplace(key, "Cannot be negative");
    return std::nullopt;
  }
  return tenancy::optional_decimal(value, rule, key, errors);
}

std::int64_t positive_paise(const http::Json* value, const std::string& key, http::FieldErrors& errors) {
  auto amount = optional_unsigned(value, kAmountRule, key, errors);
  if (!amount) {
    // No value and no error yet means the field was blank.
    if (!errors.contains(key)) errors.emplace(key, "Required");
    return 0;
  }
  if (amount->units() <= 0) {
    errors.emplace(key, "Must be above 0");
    return 0;
  }
  // At scale 2 the units are paise: 12.50 gives 1250.
  return amount->units();
}

}  // namespace cvl::service::purchases
