// Idempotency keys in each tenant's own database (the idempotency_keys table), so that a repeat
// finds the first answer after a restart and whichever service process it reaches.
//
// Every step is one guarded statement, never a decision on a value read earlier, which keeps it
// right on PostgreSQL at READ COMMITTED and with several processes on one SQLite file:
// - claim inserts an IN_PROGRESS row with ON CONFLICT DO NOTHING; one inserted row means the key
//   is ours. Otherwise the row there decides: another request hash → Mismatch, COMPLETED →
//   Replay, IN_PROGRESS → poll until it completes, goes away or the wait runs out (Busy).
// - An IN_PROGRESS row untouched for `stale_after` was left by a process that stopped mid-request;
//   a claim with the same hash takes it over, and a COMPLETED row older than `retention` is taken
//   over by any claim. A takeover is an UPDATE guarded by the row's version, so of several
//   claimers exactly one wins.
// - complete and release are guarded by the version the claim left, so a request that was taken
//   over cannot overwrite or drop its successor's row: complete gets an error instead. The
//   version is kept per thread, so they must come from the thread that claimed (as in
//   run_idempotently), which tells apart two requests of this process on one key.
//
// - Rows older than `retention` (answered, or abandoned and never taken over) are deleted from a
//   tenant's table by the first claim there after each `prune_every`.
//
// Keys without a tenant (public routes) have no database and stay in memory.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>

#include "db/tenant_store.hpp"
#include "http/idempotency.hpp"

namespace cvl::service::app {

struct TenantIdempotencySettings {
  std::chrono::seconds retention = std::chrono::hours(24);
  std::chrono::seconds stale_after = std::chrono::minutes(5);
  std::chrono::milliseconds poll_interval{50};
  std::chrono::seconds prune_every = std::chrono::hours(1);
  // The wall clock the rows' moments are written and compared in (tests move it).
  std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
};

class TenantIdempotencyStore final : public http::IdempotencyStore {
 public:
  explicit TenantIdempotencyStore(db::TenantStore& tenants, TenantIdempotencySettings settings = {});

  http::Result<http::Claim> claim(const http::IdempotencyKey& key, std::string_view request_hash,
                                  std::chrono::milliseconds wait) override;
  http::Status complete(const http::IdempotencyKey& key, const http::StoredResponse& response) override;
  http::Status release(const http::IdempotencyKey& key) override;

 private:
  using ClaimKey = std::tuple<std::string, std::string, std::string, std::thread::id>;

  http::Result<std::shared_ptr<db::Db>> tenant_db(const http::IdempotencyKey& key);
  void remember(const http::IdempotencyKey& key, std::int64_t version);
  // The version this store claimed the key at; removed, as the claim ends either way.
  std::optional<std::int64_t> forget(const http::IdempotencyKey& key);
  http::Status prune_if_due(const std::string& tenant_code, db::Db& db, std::chrono::system_clock::time_point now);

  db::TenantStore& tenants_;
  const TenantIdempotencySettings settings_;
  http::MemoryIdempotencyStore public_keys_;
  std::mutex mutex_;
  std::map<ClaimKey, std::int64_t> claimed_;
  std::map<std::string, std::chrono::system_clock::time_point> next_prune_;  // by tenant code
};

}  // namespace cvl::service::app
