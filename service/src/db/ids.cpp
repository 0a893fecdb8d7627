/*
 * Makes the two texts that rows carry: random bytes become a hyphenated hex id, and a clock
 * reading cut to whole milliseconds becomes a UTC string.
 */
#include "db/ids.hpp"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace cvl::service::db {

std::string new_id() {
  if (sodium_init() < 0) std::abort();  // cannot happen once the library is linked
  std::array<unsigned char, 16> bytes{};
  randombytes_buf(bytes.data(), bytes.size());
  // Only the top four bits change: 0xE7 becomes 0x47, so the third group starts with 4.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string id;
  id.reserve(36);
  constexpr char kHex[] = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12 digits, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) id += '-';
    id += kHex[bytes[i] >> 4];
    id += kHex[bytes[i] & 0x0F];
  }
  return id;
}

std::string timestamp_utc(std::chrono::system_clock::time_point moment) {
  // Rounds down, not towards zero, so one millisecond before 1970 prints as
  // 1969-12-31T23:59:59.999Z.
  const auto days = std::chrono::floor<std::chrono::days>(moment);
  const std::chrono::year_month_day date{days};
  const std::chrono::hh_mm_ss time{std::chrono::floor<std::chrono::milliseconds>(moment - days)};
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<int>(time.subseconds().count()));
  return text.data();
}

std::string now_text() { return timestamp_utc(std::chrono::system_clock::now()); }

}  // namespace cvl::service::db
