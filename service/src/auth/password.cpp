/*
 * Hashes and checks passwords with libsodium, letting only a limited number of threads do so at
 * once. Both operations hold a Slot for the costly part and give up as busy when none comes free
 * in time; the helpers turn that into the API's answer.
 */
#include "auth/password.hpp"

#include <sodium.h>

#include <algorithm>
#include <semaphore>
#include <thread>

namespace cvl::service::auth {
namespace {

// Used both for new hashes and by password_needs_rehash, so changing a limit marks the existing
// hashes for redoing.
constexpr unsigned long long kOpsLimit = crypto_pwhash_OPSLIMIT_INTERACTIVE;
constexpr std::size_t kMemLimit = crypto_pwhash_MEMLIMIT_INTERACTIVE;
// Doubles as the marker is_hashing_busy compares with, so no other error here may use the same
// text.
constexpr std::string_view kBusy = "password hashing is busy";
constexpr std::ptrdiff_t kMostSlots = 64;

std::counting_semaphore<kMostSlots>& slots() {
  // hardware_concurrency may return 0 when the count is unknown, which the clamp raises to 1; 8
  // cores give 8 slots and 128 give 64.
  static std::counting_semaphore<kMostSlots> semaphore(
      std::clamp<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(std::thread::hardware_concurrency()), 1, kMostSlots));
  return semaphore;
}

// Holds one of the slots for as long as it lives.
class Slot {
 public:
  Slot() : held_(slots().try_acquire_for(kHashingWait)) {}
  ~Slot() {
    // Releasing a slot that was not obtained would raise the limit for good.
    if (held_) slots().release();
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

}  // namespace

Result<std::string> hash_password(std::string_view password) {
  // Returns 1 when already started, so only a negative result is a failure.
  if (sodium_init() < 0) return Error{"the cryptography library could not start"};
  const Slot slot;
  if (!slot.held()) return Error{std::string(kBusy)};
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(hash, password.data(), password.size(), kOpsLimit, kMemLimit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    return Error{"not enough memory to hash the password"};
  }
  return std::string(hash);
}

PasswordCheck check_password(std::string_view hash, std::string_view password) {
  // The libsodium limit counts the closing zero byte, so a text this long can't be a valid hash
  // and is refused before it takes a slot.
  if (sodium_init() < 0 || hash.size() >= crypto_pwhash_STRBYTES) return PasswordCheck::DoesNotMatch;
  const std::string terminated(hash);  // libsodium reads a C string
  const Slot slot;
  if (!slot.held()) return PasswordCheck::Busy;
  return crypto_pwhash_str_verify(terminated.c_str(), password.data(), password.size()) == 0
             ? PasswordCheck::Matches
             : PasswordCheck::DoesNotMatch;
}

bool verify_password(std::string_view hash, std::string_view password) {
  // Busy also comes out as false; callers that must tell it from a wrong password need
  // check_password.
  return check_password(hash, password) == PasswordCheck::Matches;
}

bool is_hashing_busy(const cvl::Error& error) { return error.message == kBusy; }

http::ApiError hashing_busy() {
  return http::ApiError::too_many_requests(std::chrono::seconds(1), "The service is busy. Try again in a moment.");
}

http::ApiError hashing_failure(const cvl::Error& error) {
  if (is_hashing_busy(error)) return hashing_busy();
  return http::ApiError::internal("hashing a password: " + error.message);
}

bool password_needs_rehash(std::string_view hash) {
  const std::string terminated(hash);
  // Reads only the parameters in the hash, so it takes no slot. A string libsodium can't parse
  // gives -1 and so counts as true.
  return crypto_pwhash_str_needs_rehash(terminated.c_str(), kOpsLimit, kMemLimit) != 0;
}

}  // namespace cvl::service::auth
