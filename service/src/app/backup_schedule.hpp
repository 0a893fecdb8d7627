// The daily automatic backup of `serve --backup-dir DIR`: once a day every set-up workspace is
// written to DIR/<code>-<yyyy-mm-dd>.cvlbak, and only the newest `keep` of each are kept.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/serve.hpp"
#include "db/tenant_store.hpp"

namespace cvl::service::app {

struct BackupSchedule {
  std::filesystem::path folder;
  int keep = 7;  // backups kept per workspace, the newest
};

// One pass for `day` ("yyyy-mm-dd"): a workspace that has its backup of that day already is left
// alone, so a restart on the same day writes nothing again. Answers the problems met, one line
// each (the pass goes on past a workspace that failed).
std::vector<std::string> run_daily_backups(db::TenantStore& store, const StorageOptions& storage,
                                           const BackupSchedule& schedule, const std::string& day);

// Runs the pass on a thread of its own at start and whenever the UTC date changes.
class DailyBackups {
 public:
  DailyBackups(db::TenantStore& store, StorageOptions storage, BackupSchedule schedule);
  DailyBackups(const DailyBackups&) = delete;
  DailyBackups& operator=(const DailyBackups&) = delete;
  ~DailyBackups();

 private:
  void loop();

  db::TenantStore& store_;
  StorageOptions storage_;
  BackupSchedule schedule_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace cvl::service::app
