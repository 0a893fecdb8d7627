/*
 * Writes a dated backup for the store's active workspaces and prunes older files. DailyBackups
 * runs this pass on a thread of its own: its loop compares the UTC date with the day last handled,
 * calls run_daily_backups when they differ, and prints the problems it gets back. The mutex guards
 * the stop flag, which the destructor sets before it wakes and joins the thread.
 */
#include "app/backup_schedule.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "app/tenant_backup.hpp"
#include "domain/calendar_date.hpp"

namespace cvl::service::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSuffix = ".cvlbak";

// <code>-yyyy-mm-dd.cvlbak files of one workspace, newest first (the date sorts as text).
std::vector<fs::path> backups_of(const fs::path& folder, const std::string& code) {
  std::vector<fs::path> found;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    // The length check keeps out a workspace whose code merely begins the same: for "ab" a name
    // has 2 + 1 + 10 + 7 = 20 characters, so "ab-c-yyyy-mm-dd.cvlbak" with 22 is passed over.
    if (name.size() == code.size() + 1 + 10 + kSuffix.size() && name.starts_with(code + "-") &&
        name.ends_with(kSuffix)) {
      found.push_back(entry.path());
    }
  }
  std::sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return a.filename() > b.filename(); });
  return found;
}

}  // namespace

std::vector<std::string> run_daily_backups(db::TenantStore& store, const StorageOptions& storage,
                                           const BackupSchedule& schedule, const std::string& day) {
  std::vector<std::string> problems;
  std::error_code error;
  fs::create_directories(schedule.folder, error);
  if (error) return {"cannot create " + schedule.folder.string() + ": " + error.message()};
  fs::permissions(schedule.folder, fs::perms::owner_all, error);
  auto tenants = store.active_tenants();
  if (!tenants) return {tenants.error().message};
  for (const db::TenantCode& code : *tenants) {
    const std::string& code_text = code.str();
    const fs::path file = schedule.folder / (code_text + "-" + day + std::string(kSuffix));
    if (!fs::exists(file, error)) {
      // A failed backup skips the pruning too, so that workspace keeps its older files.
      if (auto written = backup_tenant(store, storage, code, file); !written) {
        problems.push_back(code_text + ": " + written.error().message);
        continue;
      }
    }
    const auto kept = backups_of(schedule.folder, code_text);
    // A keep below 1 counts as 1, so the newest file stays. With keep 7 and 9 files, indexes 7 and
    // 8 are removed.
    for (std::size_t i = static_cast<std::size_t>(std::max(schedule.keep, 1)); i < kept.size(); ++i) {
      fs::remove(kept[i], error);
    }
  }
  return problems;
}

DailyBackups::DailyBackups(db::TenantStore& store, StorageOptions storage, BackupSchedule schedule)
    : store_(store), storage_(std::move(storage)), schedule_(std::move(schedule)), thread_([this] { loop(); }) {}

DailyBackups::~DailyBackups() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void DailyBackups::loop() {
  std::string done_day;
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    const std::string today = domain::today_utc();
    if (today != done_day) {
      // Released during the pass so the destructor can set the flag meanwhile; its join still
      // waits for the pass to end.
      lock.unlock();
      for (const auto& problem : run_daily_backups(store_, storage_, schedule_, today)) {
        std::fprintf(stderr, "corvandel-service: daily backup: %s\n", problem.c_str());
      }
      lock.lock();
      done_day = today;
    }
    wake_.wait_for(lock, std::chrono::minutes(1), [this] { return stopping_; });
  }
}

}  // namespace cvl::service::app
