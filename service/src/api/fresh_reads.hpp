// Runs a whole request again when a guarded write refused it only because rows changed after the
// request read them (see ApiError::may_pass_on_fresh_reads). Each attempt must open its own
// transaction, so that it reads what the others committed.
#pragma once

#include "http/error.hpp"

namespace cvl::service::api {

inline constexpr int kFreshReadAttempts = 5;

template <typename Attempt>
auto on_fresh_reads(Attempt&& attempt) -> decltype(attempt()) {
  for (int tried = 1;; ++tried) {
    auto result = attempt();
    if (result || tried == kFreshReadAttempts || !result.error().may_pass_on_fresh_reads) return result;
  }
}

}  // namespace cvl::service::api
