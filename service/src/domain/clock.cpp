/*
 * Takes the UTC date from whatever now() a clock supplies, so pinning the moment pins the date.
 */
#include "domain/clock.hpp"

#include "domain/calendar_date.hpp"

namespace cvl::service::domain {

namespace {

class SystemClock final : public Clock {
 public:
  std::chrono::system_clock::time_point now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

std::string Clock::today() const { return format_iso_date(std::chrono::floor<std::chrono::days>(now())); }

const Clock& Clock::system() {
  // Built once, on first use, even when threads race.
  static const SystemClock clock;
  return clock;
}

}  // namespace cvl::service::domain
