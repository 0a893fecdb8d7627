/*
 * Decides whether a call may go ahead now or how long it must wait. RateLimiter counts calls,
 * storing one time per key; FailureThrottle counts failures, where fail() records the count and
 * the end of the wait and wait() reads them back without counting anything. Each object guards its
 * map with its own mutex and makes room before adding a key.
 */
#include "http/rate_limit.hpp"

#include <algorithm>

namespace cvl::service::http {

namespace {

using Clock = std::chrono::system_clock;

}  // namespace

std::chrono::seconds whole_seconds_until(Clock::time_point from, Clock::time_point to) {
  if (to <= from) return std::chrono::seconds(0);
  // Rounded up so that a caller who waits this long is not early: 1.2 seconds becomes 2.
  return std::chrono::ceil<std::chrono::seconds>(to - from);
}

RateLimiter::RateLimiter(WallClock clock, std::size_t max_keys) : clock_(std::move(clock)), max_keys_(max_keys) {}

// With burst 3 and a refill every 10 seconds, tolerance is 20 seconds. Three calls at time 0 move
// the stored time to 10, 20 and 30; the fourth finds 30 > 20 and is told to wait 30 - 20 = 10
// seconds. A refused call stores nothing, so asking again does not lengthen the wait.
std::optional<std::chrono::seconds> RateLimiter::take(std::string_view key, const RateLimit& limit) {
  if (limit.burst <= 0) return std::nullopt;
  // Read before the lock is taken, so the clock function may be called from several threads at
  // once.
  const auto now = clock_();
  const auto interval = std::chrono::duration_cast<Clock::duration>(limit.refill_every);
  const auto tolerance = interval * (limit.burst - 1);
  std::lock_guard lock(mutex_);
  auto found = full_again_at_.find(key);
  if (found == full_again_at_.end()) {
    if (full_again_at_.size() >= max_keys_) prune(now);
    found = full_again_at_.emplace(std::string(key), now).first;
  }
  // Later than any call could have left it: the wall clock was set back, so start afresh.
  if (found->second > now + tolerance + interval) found->second = now;
  // A time in the past counts as now; a long idle spell therefore earns no more than the burst.
  const auto full_at = std::max(found->second, now);
  if (full_at - now > tolerance) return whole_seconds_until(now, full_at - tolerance);
  found->second = full_at + interval;
  return std::nullopt;
}

// Full buckets hold nothing worth keeping; when none is full, the oldest go first.
void RateLimiter::prune(Clock::time_point now) {
  // A time not after now acts in take() just like a missing key, so dropping it changes no answer.
  std::erase_if(full_again_at_, [now](const auto& entry) { return entry.second <= now; });
  while (full_again_at_.size() >= max_keys_) full_again_at_.erase(full_again_at_.begin());
}

std::chrono::seconds throttle_delay(const ThrottlePolicy& policy, std::int64_t failures) {
  if (failures <= policy.free_failures) return std::chrono::seconds(0);
  std::chrono::seconds delay = policy.first_delay;
  // With the default policy, failure 4 costs 2 seconds, 5 costs 4 and 6 costs 8; failure 13
  // reaches 1024 and is cut to 900. The loop ends once the longest delay is reached, which keeps
  // the doubling from overflowing on large counts.
  for (std::int64_t i = policy.free_failures + 1; i < failures && delay < policy.longest_delay; ++i) delay *= 2;
  return std::min(delay, policy.longest_delay);
}

FailureThrottle::FailureThrottle(ThrottlePolicy policy, WallClock clock, std::size_t max_keys)
    : policy_(policy), clock_(std::move(clock)), max_keys_(max_keys) {}

std::optional<std::chrono::seconds> FailureThrottle::wait(std::string_view key,
                                                          std::optional<std::int64_t> stored_failures) {
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  if (stored_failures && *stored_failures != found->second.failures) {
    entries_.erase(found);  // cleared or counted elsewhere since
    return std::nullopt;
  }
  if (now >= found->second.until) return std::nullopt;
  return whole_seconds_until(now, found->second.until);
}

std::chrono::seconds FailureThrottle::fail(std::string_view key, std::optional<std::int64_t> stored_failures) {
  const auto now = clock_();
  std::lock_guard lock(mutex_);
  auto found = entries_.find(key);
  if (found == entries_.end()) {
    if (entries_.size() >= max_keys_) prune(now);
    found = entries_.emplace(std::string(key), Entry{}).first;
  }
  Entry& entry = found->second;
  if (stored_failures) {
    entry.failures = *stored_failures;
  } else {
    // Forgetting applies to counts kept here; a stored count is taken as given.
    if (entry.failures > 0 && now - entry.last_failure > policy_.forget_after) entry.failures = 0;
    ++entry.failures;
  }
  entry.last_failure = now;
  const auto delay = throttle_delay(policy_, entry.failures);
  // Counted from this failure, not added to an earlier wait. A free failure gives until = now,
  // which wait() treats as no wait.
  entry.until = now + delay;
  return delay;
}

void FailureThrottle::clear(std::string_view key) {
  std::lock_guard lock(mutex_);
  if (auto found = entries_.find(key); found != entries_.end()) entries_.erase(found);
}

// Entries past their wait and their memory go first; then the oldest failures.
void FailureThrottle::prune(Clock::time_point now) {
  // Both tests are needed: an entry whose wait is over still holds the count that sets the next
  // delay.
  std::erase_if(entries_, [&](const auto& entry) {
    return entry.second.until <= now && now - entry.second.last_failure > policy_.forget_after;
  });
  while (entries_.size() >= max_keys_) {
    // Scans the whole map, but as fail() prunes before each insertion, one removal is normally
    // enough.
    auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const auto& a, const auto& b) {
      return a.second.last_failure < b.second.last_failure;
    });
    entries_.erase(oldest);
  }
}

}  // namespace cvl::service::http
