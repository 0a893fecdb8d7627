// Idempotency-Key on creates. The first request's status and body are stored with a hash of
// the request; a repeat with the same request replays them; a repeat with another request →
// 422 IDEMPOTENCY_KEY_REUSED; a repeat while the first still runs waits for it, then replays.
// Only a success (2xx) is stored: after a refusal (4xx) or a failure of the service (5xx) the key
// is free again, so a corrected request, or the same one judged afresh, runs under it.
#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::http {

// Keys belong to one user of one tenant (both empty on public routes).
struct IdempotencyKey {
  std::string tenant_code;
  std::string user_id;
  std::string key;
};

struct StoredResponse {
  int status = 0;
  std::string content_type;
  std::string body;
};

enum class ClaimOutcome {
  Claimed,   // the key is new: run the request, then complete() or release()
  Replay,    // the same request already completed: answer with `response`
  Mismatch,  // the key was used for another request
  Busy,      // the same request is still running after the wait
};

struct Claim {
  ClaimOutcome outcome = ClaimOutcome::Claimed;
  StoredResponse response;  // for Replay
};

// Where keys live: a per-tenant table in the database, or memory (MemoryIdempotencyStore).
class IdempotencyStore {
 public:
  virtual ~IdempotencyStore() = default;

  // Takes the key for a request whose hash is `request_hash`. While another request holds the
  // key with the same hash, waits up to `wait` for it to complete or be released.
  virtual Result<Claim> claim(const IdempotencyKey& key, std::string_view request_hash,
                              std::chrono::milliseconds wait) = 0;
  // Stores the answer of the request that claimed the key and wakes those waiting on it.
  virtual Status complete(const IdempotencyKey& key, const StoredResponse& response) = 0;
  // Gives the key up without an answer (the request failed inside the service).
  virtual Status release(const IdempotencyKey& key) = 0;
};

// Keys in memory, kept for `retention` after they complete; lost when the process ends.
class MemoryIdempotencyStore final : public IdempotencyStore {
 public:
  explicit MemoryIdempotencyStore(std::chrono::seconds retention = std::chrono::hours(24));

  Result<Claim> claim(const IdempotencyKey& key, std::string_view request_hash,
                      std::chrono::milliseconds wait) override;
  Status complete(const IdempotencyKey& key, const StoredResponse& response) override;
  Status release(const IdempotencyKey& key) override;

 private:
  using Clock = std::chrono::steady_clock;
  using MapKey = std::tuple<std::string, std::string, std::string>;
  struct Entry {
    std::string request_hash;
    bool completed = false;
    StoredResponse response;
    Clock::time_point expires;
  };

  void prune(Clock::time_point now);

  const std::chrono::seconds retention_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<MapKey, Entry> entries_;
  Clock::time_point next_prune_;
};

// The Idempotency-Key header: absent → nullopt; present but empty, longer than 255 characters
// or holding anything but visible ASCII → 400.
Result<std::optional<std::string>> idempotency_key_of(const Request& request);

// Hex BLAKE2b-256 over the method, the path and the body, keyed with the service's key when
// given: a stored hash of a body that holds a password cannot then be checked against guesses.
using RequestHashKey = std::array<unsigned char, 32>;
std::string request_hash(const Request& request, const std::optional<RequestHashKey>& key);

// Runs `run` under the key. A success is stored and replayed with "Idempotent-Replayed: true";
// anything else releases the key and goes back to the client as it came.
// A failure to store the answer does not take it from the client; it is added to `log_note`.
Result<Response> run_idempotently(IdempotencyStore& store, const IdempotencyKey& key,
                                  std::string_view hash,
                                  std::chrono::milliseconds wait,
                                  const std::function<Result<Response>()>& run, std::string& log_note);

}  // namespace cvl::service::http
