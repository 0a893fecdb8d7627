/*
 * Derives the April-to-March year's code and bounds from a date's year and month; the day plays no
 * part.
 */
#include "domain/financial_year.hpp"

#include <cstdio>

namespace cvl::service::domain {

FinancialYear financial_year_of(std::chrono::year_month_day day) {
  const int year = static_cast<int>(day.year());
  // January to March belong to the year begun the April before: 2027-02-10 gives 2026.
  const int first = static_cast<unsigned>(day.month()) >= 4 ? year : year - 1;
  char code[32];
  char start[16];
  char end[16];
  char short_code[16];
  // The remainder keeps two digits at a century's end: 2099 gives FY2099-00.
  std::snprintf(code, sizeof code, "FY%04d-%02d", first, (first + 1) % 100);
  std::snprintf(start, sizeof start, "%04d-04-01", first);
  std::snprintf(end, sizeof end, "%04d-03-31", first + 1);
  std::snprintf(short_code, sizeof short_code, "%02d-%02d", first % 100, (first + 1) % 100);
  return {code, start, end, short_code};
}

}  // namespace cvl::service::domain
