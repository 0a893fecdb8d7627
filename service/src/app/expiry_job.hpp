// The nightly expiry-alert job: once per UTC day (and at start-up) it refreshes the expiry alerts
// of every active tenant on one background thread (api/inventory/expiry_alerts.hpp). The refresh
// is idempotent, so a restart, a second service process or a "Refresh now" in between raise no
// duplicate alert.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "cvl/result.hpp"
#include "db/tenant_store.hpp"

namespace cvl::service::app {

class ExpiryAlertJob {
 public:
  explicit ExpiryAlertJob(db::TenantStore& store, std::chrono::milliseconds poll = std::chrono::minutes(10))
      : store_(store), poll_(poll) {}
  ExpiryAlertJob(const ExpiryAlertJob&) = delete;
  ExpiryAlertJob& operator=(const ExpiryAlertJob&) = delete;
  ~ExpiryAlertJob() { stop(); }

  void start();
  void stop();

  // Refreshes every active tenant as of `today`, on the calling thread; answers how many alerts
  // were opened. A tenant that fails is logged and skipped.
  cvl::Result<int> run_once(const std::string& today);

 private:
  void loop();

  db::TenantStore& store_;
  std::chrono::milliseconds poll_;
  std::string last_day_;
  std::atomic<bool> stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace cvl::service::app
