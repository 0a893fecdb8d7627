/*
 * Lets one request at a time work under an idempotency key and gives repeats the stored answer. A
 * claim inserts a row or judges the one it finds, and on success remembers the row's version for
 * the calling thread; complete or release then takes that version back and uses it to guard its
 * own statement. The rows live in the tenant's database, while the remembered versions and the
 * pruning times are in memory under one mutex. Keys without a tenant go straight to the in-memory
 * store.
 */
#include "app/tenant_idempotency_store.hpp"

#include <algorithm>
#include <thread>

#include "db/ids.hpp"

namespace cvl::service::app {

namespace {

using http::ApiError;
using http::Claim;
using http::ClaimOutcome;

// Affects one row when the key was free and none when it was taken, which is how claim tells the
// two apart. It relies on a unique constraint over user and key.
constexpr db::Sql kInsertClaim =
    "INSERT INTO idempotency_keys (user_id, idempotency_key, request_hash, status, created_at, updated_at, version) "
    "VALUES (:user_id, :key, :hash, 'IN_PROGRESS', :now, :now, 1) "
    "ON CONFLICT (user_id, idempotency_key) DO NOTHING";

constexpr db::Sql kFindKey =
    "SELECT request_hash, status, response_status, response_content_type, response_body, updated_at, version "
    "FROM idempotency_keys WHERE user_id = :user_id AND idempotency_key = :key";

// Whoever changes the row first moves its version on; the others change nothing.
constexpr db::Sql kTakeOver =
    "UPDATE idempotency_keys SET request_hash = :hash, status = 'IN_PROGRESS', response_status = NULL, "
    "response_content_type = NULL, response_body = NULL, created_at = :now, updated_at = :now, "
    "version = version + 1 "
    "WHERE user_id = :user_id AND idempotency_key = :key AND version = :version";

// The guard on status as well as version means an answer already stored is not overwritten.
constexpr db::Sql kComplete =
    "UPDATE idempotency_keys SET status = 'COMPLETED', response_status = :status, "
    "response_content_type = :content_type, response_body = :body, updated_at = :now, version = version + 1 "
    "WHERE user_id = :user_id AND idempotency_key = :key AND version = :version AND status = 'IN_PROGRESS'";

constexpr db::Sql kRelease =
    "DELETE FROM idempotency_keys "
    "WHERE user_id = :user_id AND idempotency_key = :key AND version = :version AND status = 'IN_PROGRESS'";

// created_at comes first for the index; updated_at keeps a row answered within the retention.
constexpr db::Sql kPrune =
    "DELETE FROM idempotency_keys WHERE created_at < :before AND updated_at < :before";

// Has to stay equal to the status text that kComplete writes.
constexpr std::string_view kCompleted = "COMPLETED";

ApiError storage_failure(std::string_view what, const cvl::Error& error) {
  return ApiError::internal("idempotency key " + std::string(what) + ": " + error.message);
}

}  // namespace

TenantIdempotencyStore::TenantIdempotencyStore(db::TenantStore& tenants, TenantIdempotencySettings settings)
    : tenants_(tenants), settings_(std::move(settings)) {}

// The tenant code is parsed before anything is opened, and a failure of either step comes back as
// an internal error.
http::Result<std::shared_ptr<db::Db>> TenantIdempotencyStore::tenant_db(const http::IdempotencyKey& key) {
  auto code = db::TenantCode::parse(key.tenant_code);
  if (!code) return storage_failure("tenant", code.error());
  auto opened = tenants_.open(*code);
  if (!opened) return storage_failure("tenant", opened.error());
  return std::move(opened).value();
}

// Each round tries the insert, then judges the row in its way: take it over, report a mismatch,
// replay its answer, or sleep and look again. Only a Claimed outcome is remembered, so only that
// one may be followed by complete or release.
http::Result<Claim> TenantIdempotencyStore::claim(const http::IdempotencyKey& key, std::string_view request_hash,
                                                  std::chrono::milliseconds wait) {
  if (key.tenant_code.empty()) return public_keys_.claim(key, request_hash, wait);
  CVL_TRY(tenant, tenant_db(key));
  db::Db& db = *tenant;
  CVL_CHECK(prune_if_due(key.tenant_code, db, settings_.now()));
  // The wait is measured on the steady clock, so changes to the wall clock, which dates the rows,
  // neither shorten nor stretch it.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    // Read anew each round, so a row that turns stale during the wait is noticed.
    const auto now = settings_.now();
    const std::string now_text = db::timestamp_utc(now);
    auto inserted = db.execute(kInsertClaim, {{"user_id", key.user_id},
                                              {"key", key.key},
                                              {"hash", request_hash},
                                              {"now", now_text}});
    if (!inserted) return storage_failure("claim", inserted.error());
    if (*inserted == 1) {
      // Matches the version the insert writes.
      remember(key, 1);
      return Claim{ClaimOutcome::Claimed, {}};
    }

    auto found = db.query_optional(kFindKey, {{"user_id", key.user_id}, {"key", key.key}});
    if (!found) return storage_failure("read", found.error());
    if (!*found) continue;  // released since the insert: try again
    const db::Row& row = **found;
    const std::int64_t version = row.int64("version");
    const bool completed = row.text("status") == kCompleted;
    const std::string& updated_at = row.text("updated_at");

    // Moments are compared as text, which needs a format that sorts by time. With the default 24
    // hours, an answer stored at 09:00 is expired for a claim at 09:01 the next day.
    const bool expired = completed && updated_at < db::timestamp_utc(now - settings_.retention);
    const bool same_request = row.text("request_hash") == request_hash;
    // An unfinished row is taken over only by the same request; a different one gets Mismatch
    // however old the row is.
    const bool abandoned = !completed && same_request && updated_at < db::timestamp_utc(now - settings_.stale_after);
    if (expired || abandoned) {
      auto taken = db.execute(kTakeOver, {{"user_id", key.user_id},
                                          {"key", key.key},
                                          {"hash", request_hash},
                                          {"now", now_text},
                                          {"version", version}});
      if (!taken) return storage_failure("takeover", taken.error());
      if (*taken == 1) {
        // The update raised the version by one, so a row read at 3 is now held at 4.
        remember(key, version + 1);
        return Claim{ClaimOutcome::Claimed, {}};
      }
      continue;  // another claimer took it first: look again
    }
    // Checked after the takeover, because an expired answer no longer binds the key to its old
    // request.
    if (!same_request) return Claim{ClaimOutcome::Mismatch, {}};
    if (completed) {
      return Claim{ClaimOutcome::Replay,
                   http::StoredResponse{static_cast<int>(row.optional_int64("response_status").value_or(0)),
                                        row.optional_text("response_content_type").value_or(""),
                                        row.optional_text("response_body").value_or("")}};
    }

    const auto left = deadline - std::chrono::steady_clock::now();
    // The row is looked at before the time is, so a wait of zero still gets one full attempt
    // before Busy.
    if (left <= std::chrono::steady_clock::duration::zero()) return Claim{ClaimOutcome::Busy, {}};
    // Never sleeps past the deadline: with 20 ms left and a 50 ms interval it sleeps 20 ms, then
    // looks once more.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, settings_.poll_interval));
  }
}

http::Status TenantIdempotencyStore::complete(const http::IdempotencyKey& key, const http::StoredResponse& response) {
  if (key.tenant_code.empty()) return public_keys_.complete(key, response);
  // Taking the version out ends the claim in memory, so a second complete or release from this
  // thread is an error.
  const auto version = forget(key);
  if (!version) return ApiError::internal("idempotency key completed without a claim");
  CVL_TRY(tenant, tenant_db(key));
  auto changed = tenant->execute(kComplete, {{"user_id", key.user_id},
                                             {"key", key.key},
                                             {"status", response.status},
                                             {"content_type", response.content_type},
                                             {"body", response.body},
                                             {"now", db::timestamp_utc(settings_.now())},
                                             {"version", *version}});
  if (!changed) return storage_failure("complete", changed.error());
  // If this request claimed at version 1 and a takeover made it 2, the guard matches no row and
  // the answer is not stored.
  if (*changed == 0) return ApiError::internal("idempotency key was taken over before the request completed");
  return http::ok_status();
}

http::Status TenantIdempotencyStore::release(const http::IdempotencyKey& key) {
  if (key.tenant_code.empty()) return public_keys_.release(key);
  const auto version = forget(key);
  if (!version) return ApiError::internal("idempotency key released without a claim");
  CVL_TRY(tenant, tenant_db(key));
  auto removed = tenant->execute(kRelease, {{"user_id", key.user_id}, {"key", key.key}, {"version", *version}});
  if (!removed) return storage_failure("release", removed.error());
  // Nothing removed: the key was taken over, and the request that holds it now keeps it.
  return http::ok_status();
}

http::Status TenantIdempotencyStore::prune_if_due(const std::string& tenant_code, db::Db& db,
                                                 std::chrono::system_clock::time_point now) {
  {
    std::lock_guard lock(mutex_);
    // A tenant not seen since the process started gets a new entry and is pruned at once;
    // otherwise the stored time decides.
    auto [next, first] = next_prune_.try_emplace(tenant_code, now);
    if (!first && now < next->second) return http::ok_status();
    // Set before the delete and under the lock, so claims arriving meanwhile skip the pruning. The
    // delete itself runs outside the lock and doesn't hold up other tenants.
    next->second = now + settings_.prune_every;
  }
  auto pruned = db.execute(kPrune, {{"before", db::timestamp_utc(now - settings_.retention)}});
  if (!pruned) return storage_failure("prune", pruned.error());
  return http::ok_status();
}

void TenantIdempotencyStore::remember(const http::IdempotencyKey& key, std::int64_t version) {
  std::lock_guard lock(mutex_);
  // The thread is part of the key, so two requests in this process on the same idempotency key
  // keep separate versions.
  claimed_[ClaimKey{key.tenant_code, key.user_id, key.key, std::this_thread::get_id()}] = version;
}

std::optional<std::int64_t> TenantIdempotencyStore::forget(const http::IdempotencyKey& key) {
  std::lock_guard lock(mutex_);
  const auto found = claimed_.find(ClaimKey{key.tenant_code, key.user_id, key.key, std::this_thread::get_id()});
  if (found == claimed_.end()) return std::nullopt;
  const std::int64_t version = found->second;
  claimed_.erase(found);
  return version;
}

}  // namespace cvl::service::app
