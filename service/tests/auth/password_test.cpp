/*
 * Checks password hashing from three sides: a fresh hash verifies its own password and none of the
 * near misses tried, strings that are no valid hash verify nothing, and a dozen hashes started
 * together stay within a memory bound. That bound is judged by the kernel's own figures in
 * /proc/self/status, read before the threads start and after they have joined, so the last test
 * needs Linux.
 */
#include "auth/password.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace cvl::service::auth {
namespace {

TEST(Password, HashesAreArgon2idSaltedAndVerify) {
  const auto first = hash_password("Correct-Horse-9");
  const auto second = hash_password("Correct-Horse-9");
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(first->starts_with("$argon2id$"));
  EXPECT_NE(*first, *second) << "each hash has its own salt";
  EXPECT_EQ(first->find("Correct-Horse-9"), std::string::npos);
  EXPECT_FALSE(password_needs_rehash(*first));

  const std::pair<std::string_view, bool> attempts[] = {
      {"Correct-Horse-9", true}, {"correct-horse-9", false}, {"Correct-Horse-9 ", false},
      {"", false},               {"' OR '1'='1", false},
  };
  for (const auto& [attempt, accepted] : attempts) {
    EXPECT_EQ(verify_password(*first, attempt), accepted) << attempt;
  }
}

TEST(Password, MalformedHashesNeverVerify) {
  // The last entry needs its explicit length: 9 characters, the zero byte and "rest" make 14,
  // while a plain literal would end at the zero.
  const std::string_view hashes[] = {"", "plain-text", "$argon2id$v=19$m=1,t=1,p=1$xx$yy",
                                     std::string_view("$argon2id\0rest", 14)};
  for (const auto hash : hashes) {
    EXPECT_FALSE(verify_password(hash, "")) << hash;
    EXPECT_FALSE(verify_password(hash, "plain-text")) << hash;
  }
}

// A line of /proc/self/status in bytes ("VmRSS", "VmHWM").
long long status_bytes(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // The value is in kB and stoll skips the blanks and stops at the unit: "VmRSS:  2048 kB" gives
    // 2048 * 1024 = 2097152.
    if (line.starts_with(field + ":")) return std::stoll(line.substr(field.size() + 1)) * 1024;
  }
  return -1;
}

TEST(Password, ConcurrentHashesAreBoundedByTheCores) {
  // Each hash takes 64 MiB: unbounded, a dozen at once would take three quarters of a GiB.
  { std::ofstream("/proc/self/clear_refs") << "5"; }  // restarts the peak at the current size
  const long long before = status_bytes("VmRSS");
  std::atomic<int> hashed{0};
  std::atomic<int> busy{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 12; ++i) {
    threads.emplace_back([&] {
      auto hash = hash_password("Correct-Horse-9");
      if (hash) ++hashed;
      // Any other error raises neither counter, so the sum then falls short of 12.
      if (!hash && is_hashing_busy(hash.error())) ++busy;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(hashed + busy, 12) << "each hashed, or refused as busy after waiting its turn";
  EXPECT_GE(hashed, 1);
  // hardware_concurrency may return 0 when the count is unknown.
  const long long slots = std::max(1u, std::thread::hardware_concurrency());
  const long long peak = status_bytes("VmHWM") - before;
  // With 4 cores the limit is (4 + 2) * 64 = 384 MiB.
  EXPECT_LT(peak, (slots + 2) * 64LL * 1024 * 1024) << "peak growth " << (peak >> 20) << " MiB";
}

}  // namespace
}  // namespace cvl::service::auth
