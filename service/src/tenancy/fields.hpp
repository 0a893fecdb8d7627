// Field checks shared by the forms the service validates: registration, the company profile,
// branches and warehouses. Each takes text that is already trimmed (and upper-cased where the
// form upper-cases it).
#pragma once

#include <cstddef>
#include <string_view>

namespace cvl::service::tenancy {

// Characters, not bytes: UTF-8 continuation bytes are not counted.
std::size_t text_length(std::string_view text);

// The full GSTIN rule: two digits of state, the PAN (five letters, four digits, a letter), the
// entity number (1-9 or A-Z), Z, and a 15th character that is the check digit of the first 14
// (base 36, weights 1 and 2 alternating).
bool valid_gstin(std::string_view gstin);

// Five letters, four digits, a letter (upper case).
bool valid_pan(std::string_view pan);

// Four letters, 0, then six letters or digits (upper case).
bool valid_ifsc(std::string_view ifsc);

// Exactly six digits.
bool six_digit_pin(std::string_view pin);

// Two digits.
bool state_code_shaped(std::string_view code);

// One @ with text before it and a dotted domain after it; no blanks or control characters.
bool email_shaped(std::string_view email);

}  // namespace cvl::service::tenancy
