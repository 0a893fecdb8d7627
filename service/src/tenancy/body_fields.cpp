/*
 * Turns optional JSON members into trimmed text and fixed-scale decimals. A caller fetches a value
 * with member and passes the pointer, null included, to one of the readers. Readers add problems
 * to the caller's errors instead of stopping, so one pass can gather the errors of many fields,
 * and the caller must look at errors before using the results.
 */
#include "tenancy/body_fields.hpp"

#include "http/message.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::tenancy {

// The pointer refers into `object`, so it holds only while that object lives and is not changed.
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
  // Text that is too long is reported but still returned, so having a value does not mean the
  // field passed.
  if (tenancy::text_length(text) > max_length) {
    errors.emplace(key, "Must be at most " + std::to_string(max_length) + " characters");
  }
  return text;
}

std::string required_text(const http::Json* value, const std::string& key, std::size_t max_length,
                          http::FieldErrors& errors) {
  auto text = optional_text(value, key, max_length, errors);
  // A value of the wrong type already has "Must be text" under this key, and "Required" must not
  // be added to it.
  if (!text && !errors.contains(key)) errors.emplace(key, "Required");
  return text.value_or("");
}

std::optional<domain::Decimal> optional_decimal(const http::Json* value, const domain::DecimalRule& rule,
                                                const std::string& key, http::FieldErrors& errors) {
  if (blank(value)) return std::nullopt;
  const domain::ParsedDecimal parsed = domain::decimal_from_json(*value, rule);
  if (!parsed) {
    errors.emplace(key, parsed.error == domain::DecimalError::TooManyDecimals
                            ? "Up to " + std::to_string(rule.scale) + " decimals"
                        : parsed.error == domain::DecimalError::TooManyDigits ? std::string("Too large")
                                                                               : std::string("Enter a number"));
    return std::nullopt;
  }
  // Gives the value the rule's scale however it was typed: 2.5 under scale 3 becomes 2.500.
  return parsed.value->rescaled(rule.scale);
}

std::string line_key(std::string_view list, std::size_t index, std::string_view field) {
  return std::string(list) + "[" + std::to_string(index) + "]." + std::string(field);
}

}  // namespace cvl::service::tenancy
