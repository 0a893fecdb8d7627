/*
 * Spells numbers by splitting them into crore, lakh, thousand and a last group below a thousand,
 * each worded by a small helper and joined with spaces. Amounts are first rounded to whole paise,
 * then split into rupees and paise, so everything after the rounding is integer arithmetic.
 */
#include "documents/amount_in_words.hpp"

#include <array>
#include <string_view>

#include "domain/money.hpp"

namespace cvl::service::documents {

namespace {

constexpr std::array<std::string_view, 20> kOnes = {
    "Zero",    "One",     "Two",       "Three",    "Four",     "Five",    "Six",
    "Seven",   "Eight",   "Nine",      "Ten",      "Eleven",   "Twelve",  "Thirteen",
    "Fourteen", "Fifteen", "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};

// The first two entries are never read, because numbers below 20 come from kOnes.
constexpr std::array<std::string_view, 10> kTens = {"",      "",      "Twenty",  "Thirty", "Forty",
                                                    "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

// 1 to 99, hyphenated as "Twenty-Three".
std::string below_hundred(unsigned n) {
  if (n < 20) return std::string(kOnes[n]);
  std::string words(kTens[n / 10]);
  if (n % 10 != 0) words += "-" + std::string(kOnes[n % 10]);
  return words;
}

// 1 to 999, without "and": "Four Hundred Fifty-Six".
std::string below_thousand(unsigned n) {
  // Zero gives an empty string here, so callers test for it first.
  std::string words;
  if (n >= 100) words = std::string(kOnes[n / 100]) + " Hundred";
  if (n % 100 != 0) {
    if (!words.empty()) words += ' ';
    words += below_hundred(n % 100);
  }
  return words;
}

void append(std::string& words, const std::string& part) {
  if (!words.empty()) words += ' ';
  words += part;
}

}  // namespace

std::string indian_number_in_words(std::uint64_t number) {
  if (number == 0) return std::string(kOnes[0]);
  std::string words;
  // The crore count goes through this same function, so it has no upper limit of 99: 1,234,567
  // crore reads "Twelve Lakh Thirty-Four Thousand Five Hundred Sixty-Seven Crore". The recursion
  // ends because each call divides by ten million.
  if (const std::uint64_t crores = number / 10'000'000; crores > 0) {
    append(words, indian_number_in_words(crores) + " Crore");
  }
  const auto rest = static_cast<unsigned>(number % 10'000'000);
  if (const unsigned lakhs = rest / 100'000; lakhs > 0) append(words, below_hundred(lakhs) + " Lakh");
  // For a rest of 2,345,678, dividing by 1000 gives 2345 and the remainder by 100 drops the 23
  // lakh, leaving 45. Lakhs and thousands thus stay below 100, as below_hundred needs.
  if (const unsigned thousands = rest / 1000 % 100; thousands > 0) {
    append(words, below_hundred(thousands) + " Thousand");
  }
  if (const unsigned units = rest % 1000; units > 0) append(words, below_thousand(units));
  return words;
}

std::optional<std::string> amount_in_words(const domain::Decimal& amount) {
  const auto in_paise = amount.rescaled(domain::kAmountScale);
  if (!in_paise) return std::nullopt;
  const std::int64_t units = in_paise->units();
  // Magnitude without overflow, even for the most negative value.
  const std::uint64_t magnitude =
      units < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  const std::uint64_t rupees = magnitude / 100;
  const auto paise = static_cast<unsigned>(magnitude % 100);

  // The sign is taken after rounding, so a tiny negative amount that rounds to zero has no
  // "Minus".
  std::string words = units < 0 ? "Minus " : "";
  if (rupees == 0 && paise > 0) return words + below_hundred(paise) + " Paise Only";
  words += "Rupees " + indian_number_in_words(rupees);
  if (paise > 0) words += " and " + below_hundred(paise) + " Paise";
  return words + " Only";
}

}  // namespace cvl::service::documents
