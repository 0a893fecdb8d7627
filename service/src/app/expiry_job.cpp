/*
 * A background thread wakes every poll_ and refreshes the alerts when the UTC date differs from
 * last_day_. That date advances only when run_once returns a value: a failed tenant listing is
 * retried at the next wake, while a tenant that fails alone waits for the next day or a restart.
 */
#include "app/expiry_job.hpp"

#include <cstdio>

#include "api/inventory/expiry_alerts.hpp"
#include "db/tenant_code.hpp"
#include "domain/calendar_date.hpp"

namespace cvl::service::app {

namespace {

void log_line(const std::string& text) { std::fprintf(stderr, "corvandel-service: expiry alerts: %s\n", text.c_str()); }

}  // namespace

void ExpiryAlertJob::start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { loop(); });
}

void ExpiryAlertJob::stop() {
  {
    // Setting the flag under the mutex keeps the notification from falling between the loop's test
    // of it and its sleep, which would delay the join by up to poll_.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ExpiryAlertJob::loop() {
  while (!stopping_) {
    const std::string today = domain::today_utc();
    if (today != last_day_) {
      if (auto ran = run_once(today); ran) {
        last_day_ = today;
      } else {
        log_line(ran.error().message);
      }
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, poll_, [this] { return stopping_.load(); });
  }
}

cvl::Result<int> ExpiryAlertJob::run_once(const std::string& today) {
  CVL_TRY(tenants, store_.active_tenants());
  int opened = 0;
  for (const db::TenantCode& code : tenants) {
    if (stopping_) break;
    auto tenant = store_.open(code);
    if (!tenant) {
      log_line("tenant " + code.str() + ": " + tenant.error().message);
      continue;
    }
    auto done = api::refresh_expiry_alerts(**tenant, today);
    if (!done) {
      log_line("tenant " + code.str() + ": " + done.error().detail);
      continue;
    }
    opened += done->opened;
  }
  return opened;
}

}  // namespace cvl::service::app
