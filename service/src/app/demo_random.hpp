// Deterministic choices for the demo workspace's stock and history. Every choice is drawn from a
// stream named by the fixed seed and the choice's place (product, day, slot), never from one
// long stream, so a rerun that skips what is already there still makes the same choices for
// what follows.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace cvl::service::app {

inline constexpr std::uint64_t kDemoSeed = 0x5EED'2026'0D15'7A11ULL;

class DemoRandom {
 public:
  // A stream for the place named by `parts`.
  DemoRandom(std::uint64_t seed, std::initializer_list<std::uint64_t> parts) : state_(seed) {
    for (std::uint64_t part : parts) state_ = mix(state_ ^ mix(part + 0x9E37'79B9'7F4A'7C15ULL));
  }

  std::uint64_t next() {
    state_ += 0x9E37'79B9'7F4A'7C15ULL;
    return mix(state_);
  }

  // A whole number from `low` to `high`, both included.
  std::int64_t between(std::int64_t low, std::int64_t high) {
    if (high <= low) return low;
    return low + static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(high - low + 1));
  }

  // True with the chance `percent` in 100.
  bool chance(int percent) { return static_cast<int>(next() % 100) < percent; }

  // `count` distinct indices below `size`, in the order drawn.
  std::vector<std::size_t> distinct(std::size_t count, std::size_t size) {
    std::vector<std::size_t> all(size);
    for (std::size_t i = 0; i < size; ++i) all[i] = i;
    if (count > size) count = size;
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t j = i + static_cast<std::size_t>(next() % (size - i));
      std::swap(all[i], all[j]);
    }
    all.resize(count);
    return all;
  }

 private:
  static std::uint64_t mix(std::uint64_t z) {  // splitmix64's finaliser
    z = (z ^ (z >> 30)) * 0xBF58'476D'1CE4'E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D0'49BB'1331'11EBULL;
    return z ^ (z >> 31);
  }

  std::uint64_t state_;
};

}  // namespace cvl::service::app
