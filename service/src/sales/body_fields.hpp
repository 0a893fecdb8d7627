// Reading the JSON bodies of sales documents (invoices, receipts, returns): a member that may be
// absent, blank values, and trimmed text with the field errors the forms show.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http/error.hpp"
#include "http/json_body.hpp"

namespace cvl::service::sales {

// The member `name` of an object; nullptr when absent or when `object` is not an object.
const http::Json* member(const http::Json& object, std::string_view name);

// Absent, null, or text that is only blanks.
bool blank(const http::Json* value);

// Trimmed text, nullopt when blank; a field error under `key` when it is not text or longer than
// `max_length` characters.
std::optional<std::string> optional_text(const http::Json* value, const std::string& key, std::size_t max_length,
                                         http::FieldErrors& errors);

}  // namespace cvl::service::sales
