// Amounts in words as Indian invoices print them: lakh and crore grouping, rupees then paise,
// "Only" at the end — "Rupees One Lakh Twenty-Three Thousand Four Hundred Fifty-Six and
// Seventy-Eight Paise Only". An amount below one rupee reads "Fifty Paise Only", zero
// "Rupees Zero Only", a negative amount starts with "Minus".
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "domain/decimal.hpp"

namespace cvl::service::documents {

// Whole numbers in Indian words: 12345678 → "One Crore Twenty-Three Lakh Forty-Five Thousand
// Six Hundred Seventy-Eight". Above 99 crore the crore count is itself read in lakh and crore.
std::string indian_number_in_words(std::uint64_t number);

// The amount rounded to paise (half away from zero); nullopt when it does not fit.
std::optional<std::string> amount_in_words(const domain::Decimal& amount);

}  // namespace cvl::service::documents
