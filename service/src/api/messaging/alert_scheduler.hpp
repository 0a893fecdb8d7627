// The daily alerts' scheduler, inside the service process: once a poll interval it runs today's
// alerts (run_daily_alerts) in every active tenant that has not had them yet.
//
// One run per tenant per day, however many service processes share the database: a process
// first takes the day's lease row of the job (scheduled_runs). Inserting the row takes it; a row
// that is already there belongs to whoever inserted it until its lease ends. A process that stops
// mid-run leaves its row RUNNING; once the lease has ended the next process takes it over and runs
// the job again, which raises only what the first run had not (each subject once a day). A run
// that completes marks the row DONE, and a DONE day is never run again.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "db/db.hpp"
#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "cvl/result.hpp"

namespace cvl::service::api {

struct AlertSchedulePolicy {
  std::chrono::seconds lease{900};  // longer than a tenant's run may take
  std::chrono::milliseconds poll_interval{60'000};
};

enum class ScheduledRun { Ran, AlreadyDone, HeldElsewhere };

class AlertScheduler {
 public:
  AlertScheduler(db::TenantStore& store, const domain::Clock& clock, AlertSchedulePolicy policy = {});
  AlertScheduler(const AlertScheduler&) = delete;
  AlertScheduler& operator=(const AlertScheduler&) = delete;
  ~AlertScheduler();

  void start();
  void stop();

  // Today's run in every active tenant, on the calling thread; answers how many ran here.
  cvl::Result<int> run_due();
  // Today's run in one tenant's database.
  cvl::Result<ScheduledRun> run_due(db::Db& tenant);

  // This process's name in the lease rows.
  const std::string& holder() const { return holder_; }

 private:
  void loop();
  cvl::Result<bool> claim(db::Db& tenant, const std::string& day);

  db::TenantStore& store_;
  const domain::Clock& clock_;
  AlertSchedulePolicy policy_;
  std::string holder_;
  std::atomic<bool> stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace cvl::service::api
