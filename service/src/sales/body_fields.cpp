/*
 * Reads optional members out of a parsed JSON body: member yields a pointer into the object, or
 * null, and blank and optional_text accept that pointer as it is, so calls can be nested without a
 * check between them.
 */
#include "sales/body_fields.hpp"

#include "http/message.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::sales {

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
  // Over-long text is still returned, so callers must look at errors before using the value.
  if (tenancy::text_length(text) > max_length) {
    errors.emplace(key, "Must be at most " + std::to_string(max_length) + " characters");
  }
  return text;
}

}  // namespace cvl::service::sales
