// Password hashing: argon2id through libsodium, in its self-describing string form, so the
// parameters can be raised later without losing the existing hashes.
//
// Each hash or check takes 64 MiB and a core for a tenth of a second, so they are bounded: at
// most one per core runs at once, and a caller waits up to kHashingWait for its turn. Past that
// the work is refused as busy (the API answers 429), so a burst of sign-ins neither swells the
// service's memory nor starves every other request of the processor.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "http/error.hpp"
#include "cvl/result.hpp"

namespace cvl::service::auth {

inline constexpr std::chrono::milliseconds kHashingWait{3000};

// Fails when the hashing is busy (is_hashing_busy) or memory is short.
Result<std::string> hash_password(std::string_view password);

enum class PasswordCheck { Matches, DoesNotMatch, Busy };

// Constant-time in the password; DoesNotMatch also for a malformed hash.
PasswordCheck check_password(std::string_view hash, std::string_view password);

// check_password() == Matches.
bool verify_password(std::string_view hash, std::string_view password);

bool is_hashing_busy(const cvl::Error& error);

// The API's answer to a failed hash_password: 429 when busy, else 500.
http::ApiError hashing_failure(const cvl::Error& error);

// 429 for a check that found the hashing busy.
http::ApiError hashing_busy();

// True when the hash was made with weaker parameters than today's and should be redone at the
// next successful sign-in.
bool password_needs_rehash(std::string_view hash);

}  // namespace cvl::service::auth
