#include "domain/calendar_date.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace cvl::service::domain {
namespace {

TEST(CalendarDate, OnlyRealDatesInTheExactFormAreRead) {
  for (const char* good : {"2026-04-01", "2024-02-29", "0001-01-01", "9999-12-31"}) {
    SCOPED_TRACE(good);
    const auto date = parse_iso_date(good);
    ASSERT_TRUE(date.has_value());
    EXPECT_EQ(format_iso_date(*date), good);
  }
  // Besides impossible days, these cover missing zero padding, a time suffix, a leading space,
  // year 0 and full-width digits.
  for (const char* bad : {"", "2025-02-29", "2026-13-01", "2026-00-10", "2026-04-31", "2026-4-01", "26-04-01",
                          "2026/04/01", "2026-04-01T00:00:00Z", " 2026-04-01", "0000-01-01", "２０２６-04-01"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_iso_date(bad).has_value());
  }
}

TEST(CalendarDate, TheDayBeforeCrossesMonthsYearsAndLeapDays) {
  EXPECT_EQ(day_before("2025-09-22"), std::optional<std::string>("2025-09-21"));
  EXPECT_EQ(day_before("2026-03-01"), std::optional<std::string>("2026-02-28"));
  EXPECT_EQ(day_before("2024-03-01"), std::optional<std::string>("2024-02-29"));
  EXPECT_EQ(day_before("2027-01-01"), std::optional<std::string>("2026-12-31"));
  EXPECT_EQ(day_before("2026-02-30"), std::nullopt);
  EXPECT_EQ(day_before("0001-01-01"), std::nullopt);  // found by fuzzing: no year 0 in the accepted form
  EXPECT_TRUE(parse_iso_date(today_utc()).has_value());
}

}  // namespace
}  // namespace cvl::service::domain
