/*
 * Checks the form of identifiers and contact fields with plain ASCII comparisons, independent of
 * locale. The checks keep no state and neither trim nor change case, so a lower-case letter fails
 * where a capital is expected. valid_gstin builds on valid_pan and adds a checksum; the other
 * validators look at shape only.
 */
#include "tenancy/fields.hpp"

#include <algorithm>

namespace cvl::service::tenancy {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_upper_alnum(char c) { return is_digit(c) || is_upper(c); }

// Needs a digit or a capital: 0-9 give 0 to 9, A gives 10 and Z gives 35.
int base36(char c) { return is_digit(c) ? c - '0' : c - 'A' + 10; }

// Two digits, then upper-case letters or digits, with Z as the 14th character.
bool gstin_shaped(std::string_view g) {
  if (g.size() != 15) return false;
  for (std::size_t i = 0; i < 15; ++i) {
    const char c = g[i];
    const bool ok = i < 2 ? is_digit(c) : i == 13 ? c == 'Z' : is_upper_alnum(c);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

std::size_t text_length(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool valid_gstin(std::string_view g) {
  // The shape test comes first: it guarantees 15 characters for the reads below and lets only
  // digits and capitals reach base36.
  if (!gstin_shaped(g) || !valid_pan(g.substr(2, 10)) || g[12] == '0') return false;
  int sum = 0;
  for (std::size_t i = 0; i < 14; ++i) {
    const int product = base36(g[i]) * (i % 2 == 0 ? 1 : 2);
    // Adds the two base-36 digits of the product: the Z in 14th place has weight 2, so 35 × 2 = 70
    // adds 1 + 34 = 35.
    sum += product / 36 + product % 36;
  }
  // The outer modulo turns 36 into 0: a sum of 72 gives 0, a sum of 40 gives 32.
  const int check = (36 - sum % 36) % 36;
  return base36(g[14]) == check;
}

bool valid_pan(std::string_view p) {
  if (p.size() != 10) return false;
  for (std::size_t i = 0; i < 10; ++i) {
    const bool ok = (i < 5 || i == 9) ? is_upper(p[i]) : is_digit(p[i]);
    if (!ok) return false;
  }
  return true;
}

bool valid_ifsc(std::string_view f) {
  if (f.size() != 11 || f[4] != '0') return false;
  return std::all_of(f.begin(), f.begin() + 4, is_upper) && std::all_of(f.begin() + 5, f.end(), is_upper_alnum);
}

bool six_digit_pin(std::string_view pin) { return pin.size() == 6 && std::all_of(pin.begin(), pin.end(), is_digit); }

bool state_code_shaped(std::string_view code) { return code.size() == 2 && is_digit(code[0]) && is_digit(code[1]); }

bool email_shaped(std::string_view email) {
  if (email.size() > 254) return false;
  const auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos) return false;
  const std::string_view domain = email.substr(at + 1);
  const auto dot = domain.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 >= domain.size()) return false;
  // The cast keeps UTF-8 bytes from 0x80 up from counting as negative, which would reject them as
  // control characters.
  return std::none_of(email.begin(), email.end(),
                      [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
}

}  // namespace cvl::service::tenancy
