/*
 * Lets a repeated request with the same key receive the first success instead of running again.
 * run_idempotently claims the key, runs the work only if it wins the claim, then completes or
 * releases it. In the memory store one mutex guards the entries and one condition variable wakes
 * callers waiting on a running request. Keys are separate for each tenant and user, and the
 * request hash tells a true repeat from a different request.
 */
#include "http/idempotency.hpp"

#include <sodium.h>

#include <array>

namespace cvl::service::http {

namespace {

constexpr std::size_t kMaxKeyLength = 255;

bool is_visible_ascii(std::string_view text) {
  for (char c : text) {
    // Keeps '!' to '~'. Bytes above 0x7e are refused whether char is unsigned or signed, where
    // they are negative.
    if (c < 0x21 || c > 0x7e) return false;
  }
  return true;
}

Response replay_of(const StoredResponse& stored) {
  Response response;
  response.status = stored.status;
  response.content_type = stored.content_type;
  response.body = stored.body;
  response.set_header("Idempotent-Replayed", "true");
  return response;
}

}  // namespace

MemoryIdempotencyStore::MemoryIdempotencyStore(std::chrono::seconds retention)
    : retention_(retention), next_prune_(Clock::now() + std::chrono::minutes(1)) {}

Result<Claim> MemoryIdempotencyStore::claim(const IdempotencyKey& key, std::string_view request_hash,
                                            std::chrono::milliseconds wait) {
  const MapKey map_key{key.tenant_code, key.user_id, key.key};
  // An absolute deadline, so wake-ups for other keys do not restart the wait.
  const auto deadline = Clock::now() + wait;
  std::unique_lock lock(mutex_);
  prune(Clock::now());
  for (;;) {
    auto found = entries_.find(map_key);
    if (found == entries_.end()) {
      // Inserted under the same lock as the lookup, so of two simultaneous callers one claims and
      // the other finds the entry unfinished.
      entries_[map_key] = Entry{std::string(request_hash), false, {}, {}};
      return Claim{ClaimOutcome::Claimed, {}};
    }
    const Entry& entry = found->second;
    if (entry.request_hash != request_hash) return Claim{ClaimOutcome::Mismatch, {}};
    if (entry.completed) return Claim{ClaimOutcome::Replay, entry.response};
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) {
      // One last look: the first request may have finished just as the wait ran out.
      found = entries_.find(map_key);
      // A completed entry goes round once more and is replayed; one released at this moment is
      // answered Busy, and a later call can claim it.
      if (found == entries_.end() || !found->second.completed) return Claim{ClaimOutcome::Busy, {}};
    }
  }
}

Status MemoryIdempotencyStore::complete(const IdempotencyKey& key, const StoredResponse& response) {
  {
    std::lock_guard lock(mutex_);
    Entry& entry = entries_[MapKey{key.tenant_code, key.user_id, key.key}];
    entry.completed = true;
    entry.response = response;
    entry.expires = Clock::now() + retention_;
  }
  // Callers waiting on different keys share the variable, so notify_one could wake one whose entry
  // has not changed.
  changed_.notify_all();
  return ok_status();
}

Status MemoryIdempotencyStore::release(const IdempotencyKey& key) {
  {
    std::lock_guard lock(mutex_);
    entries_.erase(MapKey{key.tenant_code, key.user_id, key.key});
  }
  // The first waiter to get the mutex claims the key; others with the same request wait on its new
  // entry.
  changed_.notify_all();
  return ok_status();
}

// The caller must hold mutex_. Unfinished entries are kept at any age, as their request may still
// be running.
void MemoryIdempotencyStore::prune(Clock::time_point now) {
  if (now < next_prune_) return;
  next_prune_ = now + std::chrono::minutes(1);
  std::erase_if(entries_, [now](const auto& item) { return item.second.completed && item.second.expires <= now; });
}

Result<std::optional<std::string>> idempotency_key_of(const Request& request) {
  // An absent header is a success holding no key; one that is present but empty is refused below.
  if (request.headers.find("Idempotency-Key") == request.headers.end()) return std::optional<std::string>();
  std::string key = request.header("Idempotency-Key");
  if (key.empty() || key.size() > kMaxKeyLength || !is_visible_ascii(key)) {
    return ApiError::bad_request("Idempotency-Key must be 1 to 255 visible characters.");
  }
  return std::optional<std::string>(std::move(key));
}

std::string request_hash(const Request& request, const std::optional<RequestHashKey>& key) {
  constexpr std::size_t kDigestBytes = 32;
  crypto_generichash_state state;
  crypto_generichash_init(&state, key ? key->data() : nullptr, key ? key->size() : 0, kDigestBytes);
  const auto add = [&state](std::string_view part) {
    crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(part.data()), part.size());
    // The zero byte marks where each part ends; without it path "/a" with body "b" would hash like
    // path "/ab" with an empty body.
    const unsigned char separator = 0;
    crypto_generichash_update(&state, &separator, 1);
  };
  add(request.method);
  add(request.path);
  add(request.body);
  std::array<unsigned char, kDigestBytes> digest{};
  crypto_generichash_final(&state, digest.data(), digest.size());
  // 32 bytes give 64 hex digits, plus the terminating zero that sodium_bin2hex writes.
  std::array<char, kDigestBytes * 2 + 1> hex{};
  sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
  return std::string(hex.data());
}

Result<Response> run_idempotently(IdempotencyStore& store, const IdempotencyKey& key, std::string_view hash,
                                  std::chrono::milliseconds wait,
                                  const std::function<Result<Response>()>& run, std::string& log_note) {
  CVL_TRY(claim, store.claim(key, hash, wait));
  switch (claim.outcome) {
    case ClaimOutcome::Replay:
      return replay_of(claim.response);
    case ClaimOutcome::Mismatch:
      return ApiError::idempotency_key_reused();
    case ClaimOutcome::Busy:
      return ApiError::conflict("A request with this Idempotency-Key is still being processed. Try again in a moment.");
    case ClaimOutcome::Claimed:
      break;
  }

  auto outcome = run();
  // Only a completed success is kept: a refusal releases the key, so the clerk who corrects the
  // bill can post it again under the same key, and the same body is judged afresh.
  const bool succeeded = outcome && outcome->status >= 200 && outcome->status < 300;
  if (!succeeded) {
    if (auto released = store.release(key); !released) log_note += "idempotency release failed: " + released.error().cause;
    return outcome;
  }
  // The work is already done, so a failure to store it is only noted; an error here would invite
  // the client to repeat it.
  if (auto stored = store.complete(key, {outcome->status, outcome->content_type, outcome->body}); !stored) {
    log_note += "idempotency store failed: " + stored.error().cause;
  }
  return outcome;
}

}  // namespace cvl::service::http
