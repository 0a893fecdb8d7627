// The clock business rules read "today" from. Handlers get it through their context, so a test
// can pin the date across a financial-year end or a dated tax change.
#pragma once

#include <chrono>
#include <string>

namespace cvl::service::domain {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::system_clock::time_point now() const = 0;

  // Today's calendar date in UTC, YYYY-MM-DD (the client's "today" too).
  std::string today() const;

  static const Clock& system();
};

// Always the same moment: for tests.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(std::chrono::sys_days day) : moment_(day + std::chrono::hours(12)) {}
  std::chrono::system_clock::time_point now() const override { return moment_; }

 private:
  std::chrono::system_clock::time_point moment_;
};

}  // namespace cvl::service::domain
