// Calendar dates as the API and the schema carry them: "YYYY-MM-DD" text, which sorts as the
// dates do. Used wherever a record is effective-dated (tax rates, price-list overrides, special
// prices): each such rate runs until the day before the next one of its kind starts.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace cvl::service::domain {

// A real calendar date written exactly as YYYY-MM-DD (years 0001-9999); else nullopt.
std::optional<std::chrono::sys_days> parse_iso_date(std::string_view text);

std::string format_iso_date(std::chrono::sys_days date);

// The day before a date given as YYYY-MM-DD; nullopt when the text is not such a date.
std::optional<std::string> day_before(std::string_view text);

// "2027-01-15" → "15 Jan 2027", as documents and messages print a date; empty text → the em
// dash; anything else is printed as given.
std::string format_date(std::string_view iso_date);

// Today's calendar date in UTC (the client's "today" too).
std::string today_utc();

}  // namespace cvl::service::domain
