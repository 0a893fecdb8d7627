// Idempotency keys in the tenants' databases, on SQLite files and on the PostgreSQL test server.
// A second TenantIdempotencyStore over the same storage stands for another service process.
#include "app/tenant_idempotency_store.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_storage.hpp"

namespace cvl::service::http {

// GoogleTest finds this overload by argument-dependent lookup, so it has to stand in the namespace
// of ClaimOutcome. Failed comparisons, including those of maps keyed by outcome, then print names.
inline void PrintTo(ClaimOutcome outcome, std::ostream* out) {
  // The names are indexed by the enumerator's numeric value, so their order must follow the enum.
  // A new outcome needs a name here, or the lookup reads past the array.
  constexpr const char* kNames[] = {"Claimed", "Replay", "Mismatch", "Busy"};
  *out << kNames[static_cast<int>(outcome)];
}

}  // namespace cvl::service::http

namespace cvl::service::app {
namespace {

using namespace std::chrono_literals;
using db::testing::BackendTest;
using http::ClaimOutcome;

const http::IdempotencyKey kKey{"acme", "user-1", "key-1"};
const http::StoredResponse kCreated{201, "application/json", R"({"id":"c-1"})"};

class TenantIdempotencyTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be checked again here
    // before a tenant is provisioned.
    if (IsSkipped()) return;
    provisioned("acme");
  }

  // Stores share a clock that the test moves on.
  TenantIdempotencySettings settings() {
    // The tests' time steps are chosen around these limits: 59s and 61s around stale_after, 59min
    // and 61min around retention. Changing one means changing those steps too.
    TenantIdempotencySettings settings;
    settings.retention = 1h;
    settings.stale_after = 1min;
    settings.poll_interval = 10ms;
    // Time stands still until advance() is called, so a slow run cannot age a claim by itself. The
    // lambda holds `this`, so a store must not outlive the fixture.
    settings.now = [this] { return start_ + std::chrono::seconds(offset_seconds_.load()); };
    return settings;
  }
  std::unique_ptr<TenantIdempotencyStore> another_store() {
    return std::make_unique<TenantIdempotencyStore>(store(), settings());
  }
  void advance(std::chrono::seconds by) { offset_seconds_ += by.count(); }

  // Runs `claim` on `count` threads at once; returns how many got each outcome.
  std::map<ClaimOutcome, int> race(int count, const std::function<http::Result<http::Claim>()>& claim) {
    // The barrier holds each thread until all `count` have started, so the claims really overlap
    // instead of running one after another as threads are created.
    std::barrier start(count);
    std::mutex mutex;
    std::map<ClaimOutcome, int> outcomes;
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i) {
      threads.emplace_back([&] {
        start.arrive_and_wait();
        auto claimed = claim();
        std::lock_guard lock(mutex);
        if (!claimed) {
          // A failed claim is recorded as a test failure and left out of the map, so the counts
          // may then add up to less than `count`.
          ADD_FAILURE() << claimed.error().cause;
          return;
        }
        ++outcomes[claimed->outcome];
      });
    }
    for (auto& thread : threads) thread.join();
    return outcomes;
  }

  const std::chrono::system_clock::time_point start_ = std::chrono::system_clock::now();
  // Atomic because stores may read the clock from several threads during a race.
  std::atomic<long long> offset_seconds_{0};
};

TEST_P(TenantIdempotencyTest, ReplaysTheAnswerOnlyForTheSameRequestOfTheSameUserAndTenant) {
  TenantIdempotencyStore first(store(), settings());
  auto claimed = first.claim(kKey, "hash-1", 0ms);
  ASSERT_TRUE(claimed.ok()) << claimed.error().cause;
  EXPECT_EQ(claimed->outcome, ClaimOutcome::Claimed);
  ASSERT_TRUE(first.complete(kKey, kCreated).ok());

  // A restarted service reads the answer from the database.
  auto reopened = open_store();
  CVL_ASSERT_OK(reopened);
  // This store has nothing in memory from the first one, so the replay below can only come from
  // the database.
  TenantIdempotencyStore restarted(**reopened, settings());
  auto replay = restarted.claim(kKey, "hash-1", 0ms);
  ASSERT_TRUE(replay.ok()) << replay.error().cause;
  EXPECT_EQ(replay->outcome, ClaimOutcome::Replay);
  EXPECT_EQ(replay->response.status, kCreated.status);
  EXPECT_EQ(replay->response.content_type, kCreated.content_type);
  EXPECT_EQ(replay->response.body, kCreated.body);
  // The same key with another request hash must not receive the stored answer, which belongs to a
  // different request.
  EXPECT_EQ(restarted.claim(kKey, "hash-2", 0ms)->outcome, ClaimOutcome::Mismatch);

  provisioned("beta");
  struct Case {
    const char* what;
    http::IdempotencyKey key;
  };
  const Case others[] = {
      {"another user", {"acme", "user-2", "key-1"}},
      {"another tenant", {"beta", "user-1", "key-1"}},
      {"another key", {"acme", "user-1", "key-2"}},
      {"no tenant (public route)", {"", "", "key-1"}},
  };
  // Each case differs from kKey in tenant, user or key. They use "hash-2", which gave Mismatch
  // under kKey just above, so Claimed shows that the row found is not kKey's.
  for (const auto& c : others) {
    SCOPED_TRACE(c.what);
    auto other = restarted.claim(c.key, "hash-2", 0ms);
    ASSERT_TRUE(other.ok()) << other.error().cause;
    EXPECT_EQ(other->outcome, ClaimOutcome::Claimed);
    EXPECT_TRUE(restarted.complete(c.key, {200, "text/plain", "done"}).ok());
    EXPECT_EQ(restarted.claim(c.key, "hash-2", 0ms)->outcome, ClaimOutcome::Replay);
  }
  // The answers stored under the neighbouring keys must not have overwritten the first one.
  EXPECT_EQ(restarted.claim(kKey, "hash-1", 0ms)->response.body, kCreated.body);
}

TEST_P(TenantIdempotencyTest, ARepeatWaitsForTheFirstRequestThenReplaysOrRuns) {
  struct Case {
    const char* what;
    bool first_completes;
    ClaimOutcome waiter_gets;
  };
  const Case cases[] = {
      {"completed", true, ClaimOutcome::Replay},
      {"released", false, ClaimOutcome::Claimed},
  };
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both cases run in the same database, so each needs its own key; otherwise the second would
    // find the answer left by the first.
    const http::IdempotencyKey key{"acme", "user-1", "wait-" + std::to_string(++round)};
    auto first = another_store();
    auto second = another_store();
    ASSERT_EQ(first->claim(key, "hash-1", 0ms)->outcome, ClaimOutcome::Claimed);
    EXPECT_EQ(second->claim(key, "hash-1", 30ms)->outcome, ClaimOutcome::Busy);
    EXPECT_EQ(second->claim(key, "hash-2", 5s)->outcome, ClaimOutcome::Mismatch);  // no wait for another request

    // Starting with an error means that `waited` fails the check below if the thread never assigns
    // it.
    http::Result<http::Claim> waited = http::ApiError::internal("not run");
    std::thread waiter([&] {
      waited = second->claim(key, "hash-1", 10s);
      // When the first request is released, the waiter becomes the one that runs and must store an
      // answer itself. The final replay check then holds in both cases.
      if (waited.ok() && waited->outcome == ClaimOutcome::Claimed) {
        EXPECT_TRUE(second->complete(key, kCreated).ok());
      }
    });
    // This gives the waiter time to find the key taken and poll a few times at the 10ms interval.
    // Should it start late, the expected outcome is still the same.
    std::this_thread::sleep_for(100ms);
    if (c.first_completes) {
      EXPECT_TRUE(first->complete(key, kCreated).ok());
    } else {
      EXPECT_TRUE(first->release(key).ok());
    }
    // The join comes before any ASSERT, since leaving the function with a joinable thread would
    // terminate the program. It also makes `waited` ready to read here.
    waiter.join();
    ASSERT_TRUE(waited.ok()) << waited.error().cause;
    EXPECT_EQ(waited->outcome, c.waiter_gets);
    EXPECT_EQ(first->claim(key, "hash-1", 0ms)->response.body, kCreated.body);
  }
}

TEST_P(TenantIdempotencyTest, OfSimultaneousClaimsExactlyOneRuns) {
  std::vector<std::unique_ptr<TenantIdempotencyStore>> processes;
  for (int i = 0; i < 6; ++i) processes.push_back(another_store());
  std::atomic<int> next{0};
  // Each thread takes its own store through the atomic index. With no waiting time and nobody
  // completing, the five losers must get Busy; a Replay would mean an answer that no one stored.
  const auto outcomes = race(6, [&] { return processes[next++]->claim(kKey, "hash-1", 0ms); });
  EXPECT_EQ(outcomes, (std::map<ClaimOutcome, int>{{ClaimOutcome::Claimed, 1}, {ClaimOutcome::Busy, 5}}));
}

TEST_P(TenantIdempotencyTest, AClaimLeftByAStoppedProcessIsTakenOverOnceItIsStale) {
  // Should the stopped request come back after all, it can neither overwrite nor drop the answer
  // of the one that took its key over.
  struct Case {
    const char* what;
    bool late_complete;
  };
  const Case cases[] = {{"late complete fails", true}, {"late release keeps the row", false}};
  int round = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const http::IdempotencyKey key{"acme", "user-1", "stale-" + std::to_string(++round)};
    auto stopped = another_store();
    ASSERT_EQ(stopped->claim(key, "hash-1", 0ms)->outcome, ClaimOutcome::Claimed);
    auto other = another_store();
    // At 59s the claim is still within the one-minute stale_after, so the key stays Busy. The next
    // step makes it 61s and the row stale. The second round counts from its own claim, so the time
    // already passed does not matter.
    advance(59s);
    EXPECT_EQ(other->claim(key, "hash-1", 0ms)->outcome, ClaimOutcome::Busy);
    advance(2s);
    // Being stale does not open the key to a different request: another hash still gets Mismatch,
    // and the row is left for the race below to take over.
    EXPECT_EQ(other->claim(key, "hash-2", 0ms)->outcome, ClaimOutcome::Mismatch);

    // Several processes find the stale row at once; one takes it over and answers.
    std::vector<std::unique_ptr<TenantIdempotencyStore>> processes;
    for (int i = 0; i < 4; ++i) processes.push_back(another_store());
    std::atomic<int> next{0};
    const auto outcomes = race(4, [&]() -> http::Result<http::Claim> {
      auto& process = *processes[next++];
      auto claimed = process.claim(key, "hash-1", 0ms);
      if (claimed.ok() && claimed->outcome == ClaimOutcome::Claimed) {
        // The winner answers at once, and a failure to store the answer is returned as an error so
        // that race() reports it.
        if (auto done = process.complete(key, kCreated); !done) return done.error();
      }
      return claimed;
    });
    // Only the winner is counted, because the others may get Busy or Replay depending on whether
    // the answer was stored before they looked. The count() test avoids the exception at() would
    // throw if nobody had won.
    EXPECT_EQ(outcomes.count(ClaimOutcome::Claimed) ? outcomes.at(ClaimOutcome::Claimed) : 0, 1);

    // The two late calls report differently: completing a claim that was taken over is an error,
    // while releasing it succeeds but leaves the row alone. The replay below must return the new
    // owner's answer in both cases.
    if (c.late_complete) {
      EXPECT_FALSE(stopped->complete(key, {200, "text/plain", "late"}).ok());
    } else {
      EXPECT_TRUE(stopped->release(key).ok());
    }
    auto replay = other->claim(key, "hash-1", 0ms);
    ASSERT_TRUE(replay.ok()) << replay.error().cause;
    EXPECT_EQ(replay->outcome, ClaimOutcome::Replay);
    EXPECT_EQ(replay->response.body, kCreated.body);
  }
}

TEST_P(TenantIdempotencyTest, AnAnswerPastItsRetentionFreesTheKeyAndIsPrunedLater) {
  TenantIdempotencySettings no_pruning = settings();
  // With so long an interval, this store does not prune again during the test, so what happens to
  // kKey below is the work of claim() itself and the abandoned row stays in the table.
  no_pruning.prune_every = std::chrono::hours(1000);
  TenantIdempotencyStore service(store(), no_pruning);
  ASSERT_EQ(service.claim(kKey, "hash-1", 0ms)->outcome, ClaimOutcome::Claimed);
  ASSERT_TRUE(service.complete(kKey, kCreated).ok());
  const http::IdempotencyKey abandoned{"acme", "user-1", "abandoned"};
  ASSERT_EQ(service.claim(abandoned, "hash-1", 0ms)->outcome, ClaimOutcome::Claimed);
  // At 59min the answer is within its one-hour retention, so another hash is refused. At 61min it
  // has expired and the same claim succeeds, replacing the old request and its answer.
  advance(59min);
  EXPECT_EQ(service.claim(kKey, "hash-2", 0ms)->outcome, ClaimOutcome::Mismatch);
  advance(2min);
  EXPECT_EQ(service.claim(kKey, "hash-2", 0ms)->outcome, ClaimOutcome::Claimed);
  ASSERT_TRUE(service.complete(kKey, {200, "text/plain", "second"}).ok());
  EXPECT_EQ(service.claim(kKey, "hash-2", 0ms)->response.body, "second");

  // A store prunes a tenant's table on its first claim there, then every prune_every: the
  // abandoned row goes, the fresh answer stays.
  auto acme = store().open(db::testing::code("acme"));
  CVL_ASSERT_OK(acme);
  constexpr db::Sql kKeys = "SELECT idempotency_key FROM idempotency_keys ORDER BY idempotency_key";
  const auto keys = [&] {
    std::vector<std::string> found;
    for (const auto& row : (*acme)->query(kKeys).value()) found.push_back(row.text("idempotency_key"));
    return found;
  };
  // The abandoned claim is 61 minutes old by now and still stored, which shows that expiry alone
  // does not delete a row.
  EXPECT_EQ(keys(), (std::vector<std::string>{"abandoned", "key-1"}));
  auto pruning = another_store();
  // Any claim in the tenant sets off the pruning, even one by another user for another key.
  // "key-1" survives because it was claimed again at 61min, so its retention has only just begun.
  EXPECT_EQ(pruning->claim({"acme", "user-2", "other"}, "hash-1", 0ms)->outcome, ClaimOutcome::Claimed);
  EXPECT_EQ(keys(), (std::vector<std::string>{"key-1", "other"}));
  // Two hours later both rows are past retention. "other" disappears although nobody asks for it,
  // and "key-1" is there only because the claim that set off the pruning then created it anew.
  advance(2h);
  EXPECT_EQ(pruning->claim(kKey, "hash-2", 0ms)->outcome, ClaimOutcome::Claimed);  // pruned first
  EXPECT_EQ(keys(), (std::vector<std::string>{"key-1"}));
}

// TEST_P bodies run only for the parameters their suite is instantiated with, so the tests above
// depend on this line to run at all.
CVL_BOTH_BACKENDS(TenantIdempotencyTest);

}  // namespace
}  // namespace cvl::service::app
