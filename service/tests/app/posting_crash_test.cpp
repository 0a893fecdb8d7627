// Crash safety of posting: the real program serves a SQLite data folder while a thread posts
// invoices over loopback, and is killed with SIGKILL in the middle. Restarted on the same data,
// every invoice it acknowledged is there with its number, stock issues and balanced voucher;
// nothing is half-written; stock balances equal their movements; numbers have no gaps; and the
// request that was in flight, sent again with its Idempotency-Key, is posted exactly once.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/tenant_store.hpp"
#include "domain/calendar_date.hpp"
#include "http/message.hpp"
#include "demo_service.hpp"
#include "posting_checks.hpp"
#include "support/raw_client.hpp"
#include "support/temp_folder.hpp"

namespace cvl::service::app {
namespace {

namespace fs = std::filesystem;
using http::Json;
using namespace demo_service;

void expect_sound_books(db::Db& tenant) {
  EXPECT_EQ(testing::unbalanced_vouchers(tenant), std::vector<std::string>{});
  EXPECT_EQ(testing::half_written_invoices(tenant), std::vector<std::string>{});
  EXPECT_EQ(testing::stock_off_ledger(tenant), std::vector<std::string>{});
  EXPECT_EQ(testing::numbering_gaps(tenant), std::vector<std::string>{});
}

std::int64_t bills_noted(db::Db& tenant, const std::string& notes) {
  auto count = tenant.query_int64("SELECT COUNT(*) FROM sales_invoices WHERE notes = :notes", {{"notes", notes}});
  return count ? *count : -1;
}

TEST(PostingCrashTest, AKilledServiceLosesNoAcknowledgedPostingAndLeavesNothingHalfWritten) {
  cvl::testing::TempFolder temp;
  const SeededDemo demo = seeded_demo(temp.path());
  ASSERT_FALSE(demo.password.empty());
  ASSERT_GE(demo.work.products.size(), 30u);
  const fs::path& data = demo.data;
  const std::string& password = demo.password;
  const Workload& work = demo.work;

  std::atomic<int> acknowledged{0};
  std::atomic<bool> loop_ended{false};
  std::atomic<int> in_flight{-1};
  std::mutex mutex;
  std::vector<int> acknowledged_bills;  // bill numbers answered 201
  {
    Service service(data);
    ASSERT_GT(service.port(), 0);
    const std::string token = sign_in(service.port(), password);
    ASSERT_FALSE(token.empty());
    std::thread poster([&] {
      for (int n = 0; n < 100'000; ++n) {
        in_flight = n;
        const int status = post_paid(service.port(), token, work.bill(n), "crash-" + std::to_string(n));
        if (status != 201) {
          if (status != 0) ADD_FAILURE() << "bill " << n << " answered " << status;  // 0: the service is gone
          loop_ended = true;
          return;
        }
        std::lock_guard lock(mutex);
        acknowledged_bills.push_back(n);
        ++acknowledged;
      }
    });
    while (acknowledged < 25 && !loop_ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    service.stop(SIGKILL);
    poster.join();
  }
  ASSERT_GE(acknowledged_bills.size(), 25u);

  Service restarted(data);
  ASSERT_GT(restarted.port(), 0);
  auto tenant = open_demo(data);
  ASSERT_TRUE(tenant);
  for (int n : acknowledged_bills) {
    auto row = tenant->query_optional("SELECT status, document_no FROM sales_invoices WHERE notes = :notes",
                                      {{"notes", "Crash run " + std::to_string(n)}});
    ASSERT_TRUE(row.ok());
    ASSERT_TRUE(row->has_value()) << "acknowledged bill " << n << " was lost";
    EXPECT_EQ((*row)->text("status"), "POSTED");
  }

  // The bill in flight at the kill, sent again as a client would retry it: the invoice holds its
  // Idempotency-Key, so the retry either finds the bill the killed service committed or posts it
  // now. Exactly one copy either way.
  const std::string token = sign_in(restarted.port(), password);
  const int retried = in_flight.load();
  EXPECT_EQ(post_paid(restarted.port(), token, work.bill(retried), "crash-" + std::to_string(retried)), 201);
  EXPECT_EQ(*tenant->query_int64("SELECT COUNT(*) FROM sales_invoices WHERE notes = :notes",
                                 {{"notes", "Crash run " + std::to_string(retried)}}),
            1)
      << "the bill in flight was lost or posted twice";
  EXPECT_EQ(post_paid(restarted.port(), token, work.bill(retried + 1), "crash-after"), 201);

  // The key stays with its invoice across restarts: the same request again answers with that
  // invoice, and another request under the same key is refused.
  restarted.stop(SIGTERM);
  Service again(data);
  const std::string again_token = sign_in(again.port(), password);
  EXPECT_EQ(post_paid(again.port(), again_token, work.bill(retried + 1), "crash-after"), 201);
  EXPECT_EQ(*tenant->query_int64("SELECT COUNT(*) FROM sales_invoices WHERE notes = :notes",
                                 {{"notes", "Crash run " + std::to_string(retried + 1)}}),
            1);
  EXPECT_EQ(post_paid(again.port(), again_token, work.bill(retried + 2), "crash-after"), 422);

  expect_sound_books(*tenant);
  // Each account bill paid at the counter has its receipt, allocated to it in full.
  EXPECT_EQ(*tenant->query_int64("SELECT COUNT(*) FROM receipts r WHERE r.customer_id IS NOT NULL AND "
                                 "r.allocated_paise <> COALESCE((SELECT SUM(a.amount_paise) FROM receipt_allocations a "
                                 "WHERE a.receipt_id = r.id), 0)"),
            0);
}

// Several counters post at once, so postings share their commits, and every fourth request is
// refused inside its posting (paid more than its total); the kill lands among groups in flight.
TEST(PostingCrashTest, AKillAmongConcurrentPostingsKeepsEveryAcknowledgedOneAndNoRefusedOne) {
  cvl::testing::TempFolder temp;
  const SeededDemo demo = seeded_demo(temp.path());
  ASSERT_FALSE(demo.password.empty());
  constexpr int kCounters = 6;
  struct Counter {
    std::vector<int> acknowledged;
    std::vector<int> refused;
    int in_flight = -1;
  };
  std::vector<Counter> counters(kCounters);
  std::atomic<int> acknowledged{0};
  {
    Service service(demo.data);
    ASSERT_GT(service.port(), 0);
    const std::string token = sign_in(service.port(), demo.password);
    std::vector<std::thread> posters;
    for (int c = 0; c < kCounters; ++c) {
      posters.emplace_back([&, c] {
        Counter& counter = counters[static_cast<std::size_t>(c)];
        for (int round = 0; round < 10'000; ++round) {
          const int n = round * kCounters + c;
          counter.in_flight = n;
          const std::string key = "group-" + std::to_string(n);
          if (round % 4 == 3) {
            Json overpaid = demo.work.bill(n);
            overpaid["notes"] = "Refused run " + std::to_string(n);
            overpaid["payments"] = Json::array({{{"mode", "CASH"}, {"amount", "99999999.00"}}});
            overpaid["post"] = true;
            const int status = testing::send(service.port(), testing::json_call("POST", "/api/v1/sales-invoices",
                                                                               overpaid.dump(), token, key)).status;
            if (status == 0) return;  // the service is gone
            EXPECT_EQ(status, 422) << "an overpaid bill";
            counter.refused.push_back(n);
            continue;
          }
          const int status = post_paid(service.port(), token, demo.work.bill(n), key);
          if (status != 201) {
            if (status != 0) ADD_FAILURE() << "bill " << n << " answered " << status;
            return;
          }
          counter.acknowledged.push_back(n);
          ++acknowledged;
        }
      });
    }
    while (acknowledged < 60) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    service.stop(SIGKILL);
    for (auto& poster : posters) poster.join();
  }

  Service restarted(demo.data);
  ASSERT_GT(restarted.port(), 0);
  auto tenant = open_demo(demo.data);
  ASSERT_TRUE(tenant);
  for (const Counter& counter : counters) {
    for (int n : counter.acknowledged) EXPECT_EQ(bills_noted(*tenant, "Crash run " + std::to_string(n)), 1) << n;
    for (int n : counter.refused) EXPECT_EQ(bills_noted(*tenant, "Refused run " + std::to_string(n)), 0) << n;
  }
  EXPECT_EQ(*tenant->query_int64("SELECT COUNT(*) FROM sales_invoices WHERE notes LIKE 'Refused run %'"), 0);
  expect_sound_books(*tenant);

  // Each request in flight at the kill, sent again with its key, is posted exactly once.
  const std::string token = sign_in(restarted.port(), demo.password);
  for (const Counter& counter : counters) {
    const int n = counter.in_flight;
    if (n % (4 * kCounters) >= 3 * kCounters) continue;  // an overpaid one: refused again
    EXPECT_EQ(post_paid(restarted.port(), token, demo.work.bill(n), "group-" + std::to_string(n)), 201) << n;
    EXPECT_EQ(bills_noted(*tenant, "Crash run " + std::to_string(n)), 1) << n;
  }
  expect_sound_books(*tenant);
}

}  // namespace
}  // namespace cvl::service::app
