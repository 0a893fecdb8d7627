// Password hashing: argon2id through libsodium, in its self-describing string form, so the
// parameters can be raised later without losing the existing hashes.
#pragma once

#include <string>
#include <string_view>

#include "lib/result.hpp"

namespace cvl::service::auth {

Result<std::string> hash_password(std::string_view password);

// Constant-time in the password; false also for a malformed hash.
bool verify_password(std::string_view hash, std::string_view password);

// True when the hash was made with weaker parameters than today's and should be redone at the
// next successful sign-in.
bool password_needs_rehash(std::string_view hash);

}  // namespace cvl::service::auth
