// Reading the JSON bodies of business documents (sales and purchase invoices, receipts, returns,
// payments, orders): a member that may be absent, blank values, trimmed text and exact decimals
// with the field errors the forms show.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "http/error.hpp"
#include "domain/decimal.hpp"
#include "http/json_body.hpp"

namespace cvl::service::tenancy {

// The member `name` of an object; nullptr when absent or when `object` is not an object.
const http::Json* member(const http::Json& object, std::string_view name);

// Absent, null, or text that is only blanks.
bool blank(const http::Json* value);

// Trimmed text, nullopt when blank; a field error under `key` when it is not text or longer than
// `max_length` characters.
std::optional<std::string> optional_text(const http::Json* value, const std::string& key, std::size_t max_length,
                                         http::FieldErrors& errors);

// Trimmed text; "Required" under `key` when blank.
std::string required_text(const http::Json* value, const std::string& key, std::size_t max_length,
                          http::FieldErrors& errors);

// A decimal under `rule` (a JSON number or decimal string) at the rule's scale, nullopt when
// blank; "Enter a number", "Up to N decimals" or "Too large" under `key` otherwise.
std::optional<domain::Decimal> optional_decimal(const http::Json* value, const domain::DecimalRule& rule,
                                                const std::string& key, http::FieldErrors& errors);

// "items[3].quantity": the key of a line's field.
std::string line_key(std::string_view list, std::size_t index, std::string_view field);

}  // namespace cvl::service::tenancy
