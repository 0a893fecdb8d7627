// The daily alerts on both backends: expiry, low stock and dues raised for the users of each
// area, each subject once a day and not again while unread; and the scheduler's one run per
// tenant and day with two processes at once and after a process stopped mid-run.
#include "api/messaging/daily_alerts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/messaging/alert_scheduler.hpp"
#include "api/messaging/notification_delivery.hpp"
#include "api/messaging/notifications.hpp"
#include "receipts_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;
using testing::SalesAccountsTest;

constexpr db::Sql kCount = "SELECT COUNT(*) FROM notifications";
constexpr db::Sql kRun = "SELECT status, holder, attempts FROM scheduled_runs WHERE run_date = :day";
constexpr db::Sql kAbandonedRun =
    "INSERT INTO scheduled_runs (job, run_date, status, holder, lease_until, started_at) "
    "VALUES ('DAILY_ALERTS', :day, 'RUNNING', 'stopped-process', :lease_until, :started)";

const std::chrono::sys_days kDay1{testing::kToday};

// Noon of the day `days` after kToday, as the fixed clock has it.
std::chrono::system_clock::time_point at(int days) { return kDay1 + std::chrono::days{days} + std::chrono::hours{12}; }

class DailyAlertsTest : public SalesAccountsTest {
 protected:
  void SetUp() override {
    SalesAccountsTest::SetUp();
    if (IsSkipped()) return;
    // Expired before today and expiring inside the 90-day window, both holding stock; paracetamol
    // far below its reorder level; an invoice due on 2026-12-11 still unpaid.
    stocked("PE", "2027-01-10", 100'000);
    stocked("PX", "2027-02-01", 100'000);
    ASSERT_TRUE(acme_->execute("UPDATE products SET reorder_level_thousandths = 900000000").ok());
    post_invoice("2", "2026-12-01");
    keeper_token_ = user_token("keeper", "STOCK_KEEPER");
    user_token("driver", "DELIVERY_AGENT");
  }
  void add_routes(http::Router& router) override {
    SalesAccountsTest::add_routes(router);
    add_notification_routes(router, store());
    add_notification_delivery_routes(router, store(), {.secrets = *secrets_, .graph = graph_}, clock_);
  }

  Json run_now() {
    const auto ran = call("POST", "/notifications/run", nullptr, acme_token_);
    EXPECT_EQ(ran.status, 200) << ran.body;
    return ran.json();
  }
  std::vector<std::string> subjects(const std::string& token) {
    std::vector<std::string> out;
    const auto listed = get("/notifications", token);
    EXPECT_EQ(listed.status, 200) << listed.body;
    const Json page = listed.json();
    for (const Json& item : page["items"]) out.push_back(item["subject"]);
    return out;
  }
  std::int64_t stored() { return *acme_->query_int64(kCount); }

  domain::FixedClock clock_{kDay1};
  messaging::GraphClient graph_{"http://127.0.0.1:9"};
  std::string keeper_token_;
};

TEST_P(DailyAlertsTest, EachSubjectIsRaisedOnceADayAndNotAgainWhileUnread) {
  // The owner has every area; the stock keeper expiry and low stock; the delivery agent none.
  EXPECT_EQ(run_now(), (Json{{"expiry", 4}, {"lowStock", 2}, {"dues", 1}}));
  const auto owner = subjects(acme_token_);
  EXPECT_EQ(owner.size(), 4u);
  for (const char* expected : {"Batch PE of Paracetamol 500 expired on 10 Jan 2027",
                               "Batch PX of Paracetamol 500 expires on 01 Feb 2027",
                               "Paracetamol 500 is below its reorder level", "Dues of Shree Medicals past their date"}) {
    EXPECT_NE(std::find(owner.begin(), owner.end(), expected), owner.end()) << expected;
  }
  EXPECT_EQ(subjects(keeper_token_).size(), 3u);
  EXPECT_TRUE(subjects(sign_in("acme", "driver")).empty());

  // Again the same day: nothing new, read or not.
  EXPECT_EQ(run_now(), (Json{{"expiry", 0}, {"lowStock", 0}, {"dues", 0}}));
  const Json keeper = get("/notifications", keeper_token_).json();
  const Json px = find(keeper, "subject", "Batch PX of Paracetamol 500 expires on 01 Feb 2027");
  ASSERT_FALSE(px.is_null()) << keeper;
  ASSERT_EQ(call("POST", "/notifications/" + px["id"].get<std::string>() + "/read", nullptr, keeper_token_).status, 204);
  EXPECT_EQ(run_now()["expiry"], 0);

  // The next day only the subject whose notification was read comes back.
  const auto next_day = run_daily_alerts(*acme_, at(1));
  ASSERT_TRUE(next_day.ok()) << next_day.error().message;
  EXPECT_EQ(next_day->total(), 1);
  EXPECT_EQ(next_day->expiry, 1);
  EXPECT_EQ(stored(), 8);

  // Paid: the dues alert is not raised for it any more, and a product back above its level neither.
  ASSERT_TRUE(acme_->execute("UPDATE notifications SET read_at = 'x'").ok());
  ASSERT_TRUE(acme_->execute("UPDATE sales_invoices SET amount_paid_paise = total_paise").ok());
  ASSERT_TRUE(acme_->execute("UPDATE products SET reorder_level_thousandths = 1").ok());
  const auto third_day = run_daily_alerts(*acme_, at(2));
  ASSERT_TRUE(third_day.ok());
  EXPECT_EQ(third_day->dues, 0);
  EXPECT_EQ(third_day->low_stock, 0);
  EXPECT_EQ(third_day->expiry, 4);
}

TEST_P(DailyAlertsTest, OneRunPerTenantAndDayAcrossProcessesAndAfterOneStoppedMidRun) {
  // Two processes at the same moment: one runs, the other finds the day taken.
  AlertScheduler first(store(), clock_), second(store(), clock_);
  std::vector<ScheduledRun> outcomes(2);
  std::thread a([&] { outcomes[0] = *first.run_due(*acme_); });
  std::thread b([&] { outcomes[1] = *second.run_due(*acme_); });
  a.join();
  b.join();
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), ScheduledRun::Ran), 1);
  EXPECT_EQ(stored(), 7);
  EXPECT_EQ(*second.run_due(*acme_), ScheduledRun::AlreadyDone);
  EXPECT_EQ(acme_->query_one(kRun, {{"day", "2027-01-15"}})->text("status"), "DONE");

  // A process stopped part-way through the next day's run, after raising its alerts: once its
  // lease has ended another takes the day over, and nothing is raised twice.
  ASSERT_TRUE(acme_->execute("UPDATE notifications SET read_at = 'x'").ok());
  ASSERT_TRUE(run_daily_alerts(*acme_, at(1)).ok());
  const std::int64_t before = stored();
  ASSERT_TRUE(acme_->execute(kAbandonedRun, {{"day", "2027-01-16"},
                                             {"lease_until", "2027-01-16T06:00:00.000Z"},
                                             {"started", "2027-01-16T05:45:00.000Z"}})
                  .ok());
  const domain::FixedClock day2{kDay1 + std::chrono::days{1}};
  AlertScheduler restarted(store(), day2);
  EXPECT_EQ(*restarted.run_due(*acme_), ScheduledRun::Ran);
  EXPECT_EQ(stored(), before);
  const db::Row run = *acme_->query_one(kRun, {{"day", "2027-01-16"}});
  EXPECT_EQ(run.text("status"), "DONE");
  EXPECT_EQ(run.text("holder"), restarted.holder());
  EXPECT_EQ(run.int64("attempts"), 2);

  // A run whose holder's lease is still good is left to it.
  ASSERT_TRUE(acme_->execute(kAbandonedRun, {{"day", "2027-01-17"},
                                             {"lease_until", "2027-01-17T23:00:00.000Z"},
                                             {"started", "2027-01-17T11:55:00.000Z"}})
                  .ok());
  const domain::FixedClock day3{kDay1 + std::chrono::days{2}};
  EXPECT_EQ(*AlertScheduler(store(), day3).run_due(*acme_), ScheduledRun::HeldElsewhere);
  EXPECT_EQ(stored(), before);

  // Across tenants: acme's day is done, beta's runs (it has nothing to raise).
  EXPECT_EQ(*AlertScheduler(store(), clock_).run_due(), 1);
}

CVL_BOTH_BACKENDS(DailyAlertsTest);

}  // namespace
}  // namespace cvl::service::api
