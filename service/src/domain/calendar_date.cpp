/*
 * Converts between YYYY-MM-DD text and calendar days, steps back one day and prints dates for
 * readers. Parsing is the gate the other functions rely on: day_before checks its input and its
 * result with it, and format_date uses it to tell a date from other text.
 */
#include "domain/calendar_date.hpp"

#include <array>
#include <cstdio>

#include "domain/clock.hpp"

namespace cvl::service::domain {

namespace {

// Empty text passes too, so callers check the length first.
bool all_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

unsigned number(std::string_view digits) {
  unsigned value = 0;
  for (char c : digits) value = value * 10 + static_cast<unsigned>(c - '0');
  return value;
}

}  // namespace

std::optional<std::chrono::sys_days> parse_iso_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const std::string_view year = text.substr(0, 4);
  const std::string_view month = text.substr(5, 2);
  const std::string_view day = text.substr(8, 2);
  // The chrono calendar has a year 0, so it is refused here; ok() below rejects days that do not
  // exist, such as 2027-02-29.
  if (!all_digits(year) || !all_digits(month) || !all_digits(day) || number(year) == 0) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(static_cast<int>(number(year))),
                                         std::chrono::month(number(month)), std::chrono::day(number(day))};
  if (!date.ok()) return std::nullopt;
  return std::chrono::sys_days(date);
}

std::string format_iso_date(std::chrono::sys_days date) {
  const std::chrono::year_month_day ymd(date);
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                static_cast<unsigned>(ymd.day()));
  return text;
}

std::optional<std::string> day_before(std::string_view text) {
  const auto date = parse_iso_date(text);
  if (!date) return std::nullopt;
  // The day before 0001-01-01 has no date of the accepted form.
  std::string before = format_iso_date(*date - std::chrono::days(1));
  if (!parse_iso_date(before)) return std::nullopt;
  return before;
}

// Reads the system clock directly, so a FixedClock has no effect on it.
std::string today_utc() { return Clock::system().today(); }

namespace {

constexpr std::array<std::string_view, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr std::string_view kNoDate = "—";

}  // namespace

std::string format_date(std::string_view iso_date) {
  if (iso_date.empty()) return std::string(kNoDate);
  const auto days = domain::parse_iso_date(iso_date);
  // Text that is not a date comes back unchanged, so this never fails.
  if (!days) return std::string(iso_date);
  const std::chrono::year_month_day date(*days);
  const unsigned day = static_cast<unsigned>(date.day());
  std::string text = (day < 10 ? "0" : "") + std::to_string(day);
  return text + " " + std::string(kMonths[static_cast<unsigned>(date.month()) - 1]) + " " +
         std::to_string(static_cast<int>(date.year()));
}

}  // namespace cvl::service::domain
