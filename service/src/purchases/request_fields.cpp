#include "purchases/request_fields.hpp"

#include "domain/calendar_date.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::purchases {

namespace {

std::string decimal_message(domain::DecimalError error, const domain::DecimalRule& rule) {
  switch (error) {
    case domain::DecimalError::TooManyDecimals:
      return "Up to " + std::to_string(rule.scale) + " decimals";
    case domain::DecimalError::TooManyDigits:
      return "Too large";
    case domain::DecimalError::NotANumber:
      break;
  }
  return "Enter a number";
}

}  // namespace

std::string line_key(std::string_view list, std::size_t index, std::string_view field) {
  return std::string(list) + "[" + std::to_string(index) + "]." + std::string(field);
}

const http::Json* member(const http::Json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

bool blank(const http::Json* value) {
  return value == nullptr || value->is_null() ||
         (value->is_string() && http::trim_blanks(value->get_ref<const std::string&>()).empty());
}

std::optional<std::string> optional_text(const http::Json* value, const std::string& key, std::size_t max_length,
                                         http::FieldErrors& errors) {
  if (blank(value)) return std::nullopt;
  if (!value->is_string()) {
    errors.emplace(key, "Must be text");
    return std::nullopt;
  }
  std::string text(http::trim_blanks(value->get_ref<const std::string&>()));
  if (tenancy::text_length(text) > max_length) {
    errors.emplace(key, "Must be at most " + std::to_string(max_length) + " characters");
  }
  return text;
}

std::string required_text(const http::Json* value, const std::string& key, std::size_t max_length,
                          http::FieldErrors& errors) {
  auto text = optional_text(value, key, max_length, errors);
  if (!text && !errors.contains(key)) errors.emplace(key, "Required");
  return text.value_or("");
}

std::optional<std::string> optional_date(const http::Json* value, const std::string& key, http::FieldErrors& errors) {
  auto text = optional_text(value, key, 10, errors);
  if (!text || errors.contains(key)) return std::nullopt;
  if (!domain::parse_iso_date(*text)) {
    errors.emplace(key, "Enter a date as YYYY-MM-DD");
    return std::nullopt;
  }
  return text;
}

std::optional<domain::Decimal> optional_decimal(const http::Json* value, const domain::DecimalRule& rule,
                                                const std::string& key, http::FieldErrors& errors) {
  if (blank(value)) return std::nullopt;
  const domain::ParsedDecimal parsed = domain::decimal_from_json(*value, rule);
  if (!parsed) {
    domain::DecimalRule signed_rule = rule;
    signed_rule.allow_negative = true;
    const bool negative = parsed.error == domain::DecimalError::NotANumber &&
                          domain::decimal_from_json(*value, signed_rule).value.value_or(domain::Decimal()).is_negative();
    errors.emplace(key, negative ? std::string("Cannot be negative") : decimal_message(parsed.error, rule));
    return std::nullopt;
  }
  return parsed.value->rescaled(rule.scale);
}

std::int64_t positive_paise(const http::Json* value, const std::string& key, http::FieldErrors& errors) {
  auto amount = optional_decimal(value, kAmountRule, key, errors);
  if (!amount) {
    if (!errors.contains(key)) errors.emplace(key, "Required");
    return 0;
  }
  if (amount->units() <= 0) {
    errors.emplace(key, "Must be above 0");
    return 0;
  }
  return amount->units();
}

}  // namespace cvl::service::purchases
