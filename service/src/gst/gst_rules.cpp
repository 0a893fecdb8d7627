/*
 * Chooses dated limits by comparing ISO dates as text, which sorts them in calendar order, and
 * formats rates, places and dates for the returns.
 */
#include "gst/gst_rules.hpp"

#include "domain/decimal.hpp"

namespace cvl::service::gst {

std::int64_t b2cl_limit_paise(std::string_view invoice_date) {
  return invoice_date <= std::string_view("2024-07-31") ? 25'000'000 : 10'000'000;
}

bool hsn_split_by_buyer(std::string_view period_from) { return period_from >= std::string_view("2025-05-01"); }

std::string rate_text(std::int64_t rate_thousandths) {
  // 2500 becomes "2.500" and then "2.5"; 12000 loses its zeros and then the point, giving "12".
  // The point stops the loop before it reaches zeros of the whole part.
  std::string text = domain::Decimal::of_units(rate_thousandths, 3).to_string();
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string place_of_supply(std::string_view state_code, std::string_view state) {
  return std::string(state_code) + "-" + std::string(state);
}

namespace {
std::string reordered(std::string_view iso_date, char separator) {
  // Shorter text comes back unchanged, as the slices below need all ten characters.
  if (iso_date.size() < 10) return std::string(iso_date);
  std::string out;
  out.append(iso_date.substr(8, 2)).push_back(separator);
  out.append(iso_date.substr(5, 2)).push_back(separator);
  out.append(iso_date.substr(0, 4));
  return out;
}
}  // namespace

std::string dashed_date(std::string_view iso_date) { return reordered(iso_date, '-'); }
std::string slashed_date(std::string_view iso_date) { return reordered(iso_date, '/'); }

}  // namespace cvl::service::gst
