/*
 * A background thread wakes at each poll interval, walks the active tenants and, for each, checks
 * the day's row, claims it, raises the alerts and marks the row DONE, in that order. The row is
 * what separate processes agree on; within the process, start and stop steer the thread through
 * the stop flag, mutex and condition variable. A failed run leaves its row RUNNING, so its lease
 * must end before it is tried again, by this process too.
 */
#include "api/messaging/alert_scheduler.hpp"

#include <cstdio>

#include "api/messaging/active_tenants.hpp"
#include "api/messaging/daily_alerts.hpp"
#include "db/ids.hpp"

namespace cvl::service::api {

namespace {

constexpr std::string_view kJob = "DAILY_ALERTS";

// An existing row makes this insert nothing, and the zero count sends claim on to the take-over.
constexpr db::Sql kStart =
    "INSERT INTO scheduled_runs (job, run_date, status, holder, lease_until, started_at) "
    "VALUES (:job, :day, 'RUNNING', :holder, :lease_until, :now) ON CONFLICT (job, run_date) DO NOTHING";

constexpr db::Sql kTakeOver =
    "UPDATE scheduled_runs SET holder = :holder, lease_until = :lease_until, attempts = attempts + 1, "
    "version = version + 1 WHERE job = :job AND run_date = :day AND status = 'RUNNING' AND lease_until < :now";

constexpr db::Sql kStatus = "SELECT status FROM scheduled_runs WHERE job = :job AND run_date = :day";

// The holder test keeps a process whose lease was taken over from closing the new holder's run.
constexpr db::Sql kFinish =
    "UPDATE scheduled_runs SET status = 'DONE', finished_at = :now, version = version + 1 "
    "WHERE job = :job AND run_date = :day AND holder = :holder AND status = 'RUNNING'";

void log_line(const std::string& text) { std::fprintf(stderr, "corvandel-service: daily alerts: %s\n", text.c_str()); }

}  // namespace

AlertScheduler::AlertScheduler(db::TenantStore& store, const domain::Clock& clock, AlertSchedulePolicy policy)
    : store_(store), clock_(clock), policy_(policy), holder_(db::new_id()) {}

AlertScheduler::~AlertScheduler() { stop(); }

void AlertScheduler::start() {
  // A second start while the thread exists does nothing; stop joins the thread, so start works
  // again afterwards.
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { loop(); });
}

void AlertScheduler::stop() {
  {
    // Setting the flag under the mutex keeps the wake-up from falling between the loop's test and
    // its wait, which would delay the join by up to a poll interval.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void AlertScheduler::loop() {
  while (!stopping_) {
    if (auto ran = run_due(); !ran) log_line(ran.error().message);
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, policy_.poll_interval, [this] { return stopping_.load(); });
  }
}

cvl::Result<int> AlertScheduler::run_due() {
  int ran = 0;
  CVL_CHECK(for_each_active_tenant(
      store_,
      [&](const std::string&, db::Db& tenant) -> cvl::Status {
        // After a stop the remaining tenants are passed over as successes, so the thread ends
        // after the tenant in hand.
        if (stopping_) return cvl::ok_status();
        CVL_TRY(outcome, run_due(tenant));
        if (outcome == ScheduledRun::Ran) ++ran;
        return cvl::ok_status();
      },
      [](const std::string& code, const cvl::Error& error) { log_line("tenant " + code + ": " + error.message); }));
  return ran;
}

// Takes the day's lease: a fresh row, or a RUNNING one whose holder's lease has ended.
cvl::Result<bool> AlertScheduler::claim(db::Db& tenant, const std::string& day) {
  // One reading of the clock serves both statements: with the 900-second lease, a claim made at
  // 10:00:00 can be taken over after 10:15:00.
  const auto now = clock_.now();
  const std::string now_text = db::timestamp_utc(now);
  const std::string lease_until = db::timestamp_utc(now + policy_.lease);
  CVL_TRY(started, tenant.execute(kStart, {{"job", std::string(kJob)},
                                         {"day", day},
                                         {"holder", holder_},
                                         {"lease_until", lease_until},
                                         {"now", now_text}}));
  if (started > 0) return true;
  CVL_TRY(taken, tenant.execute(kTakeOver, {{"job", std::string(kJob)},
                                          {"day", day},
                                          {"holder", holder_},
                                          {"lease_until", lease_until},
                                          {"now", now_text}}));
  return taken > 0;
}

cvl::Result<ScheduledRun> AlertScheduler::run_due(db::Db& tenant) {
  const std::string day = clock_.today();
  CVL_TRY(status, tenant.query_optional(kStatus, {{"job", std::string(kJob)}, {"day", day}}));
  if (status && status->text("status") == "DONE") return ScheduledRun::AlreadyDone;
  CVL_TRY(held, claim(tenant, day));
  if (!held) return ScheduledRun::HeldElsewhere;
  CVL_CHECK(run_daily_alerts(tenant, clock_.now()));
  CVL_CHECK(tenant.execute(kFinish, {{"job", std::string(kJob)},
                                   {"day", day},
                                   {"holder", holder_},
                                   {"now", db::timestamp_utc(clock_.now())}}));
  return ScheduledRun::Ran;
}

}  // namespace cvl::service::api
