// Limits on how often one address or one account may call the expensive public routes (sign-in,
// password recovery, registration), and the throttle that slows down wrong passwords.
//
// Both keep their state in memory, per process, bounded in size: a restart forgets them, and
// several processes over one database each count on their own.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace cvl::service::http {

using WallClock = std::function<std::chrono::system_clock::time_point()>;

// At most `burst` calls at once, then one more for every `refill_every`; burst 0 means no limit.
struct RateLimit {
  int burst = 0;
  std::chrono::seconds refill_every{1};
};

// A bucket per key (generic cell rate: one moment per key, the time the bucket is full again).
class RateLimiter {
 public:
  explicit RateLimiter(WallClock clock, std::size_t max_keys = 100'000);

  // Counts one call against `key`. Nothing when it may go ahead; else how long until it may.
  std::optional<std::chrono::seconds> take(std::string_view key, const RateLimit& limit);

 private:
  void prune(std::chrono::system_clock::time_point now);

  WallClock clock_;
  std::size_t max_keys_;
  std::mutex mutex_;
  std::map<std::string, std::chrono::system_clock::time_point, std::less<>> full_again_at_;
};

// How failures are slowed: the first `free_failures` cost nothing; after that each failure makes
// the key wait first_delay, doubling with every further failure, never more than longest_delay.
// A count kept only here is forgotten after `forget_after` without a failure.
struct ThrottlePolicy {
  int free_failures = 3;
  std::chrono::seconds first_delay{2};
  std::chrono::seconds longest_delay{std::chrono::minutes(15)};
  std::chrono::seconds forget_after{std::chrono::hours(1)};
};

std::chrono::seconds throttle_delay(const ThrottlePolicy& policy, std::int64_t failures);

// Failures per key and the wait they impose. A key's count may be kept elsewhere (an account's
// count of failed sign-ins sits in its database row, where an unlock or a reset clears it): the
// caller then passes that stored count, and a wait recorded at another count no longer holds.
class FailureThrottle {
 public:
  FailureThrottle(ThrottlePolicy policy, WallClock clock, std::size_t max_keys = 100'000);

  // How long `key` must still wait, if it must.
  std::optional<std::chrono::seconds> wait(std::string_view key, std::optional<std::int64_t> stored_failures = {});
  // Counts a failure: `stored_failures` is the stored count after it, when there is one. Gives
  // the wait it imposes (zero for a free failure).
  std::chrono::seconds fail(std::string_view key, std::optional<std::int64_t> stored_failures = {});
  void clear(std::string_view key);

 private:
  struct Entry {
    std::int64_t failures = 0;
    std::chrono::system_clock::time_point last_failure;
    std::chrono::system_clock::time_point until;
  };
  void prune(std::chrono::system_clock::time_point now);

  ThrottlePolicy policy_;
  WallClock clock_;
  std::size_t max_keys_;
  std::mutex mutex_;
  std::map<std::string, Entry, std::less<>> entries_;
};

// Whole seconds, rounded up: what Retry-After says.
std::chrono::seconds whole_seconds_until(std::chrono::system_clock::time_point from,
                                         std::chrono::system_clock::time_point to);

}  // namespace cvl::service::http
