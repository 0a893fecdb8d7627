// One-shot wipe of the webview's storage files, requested by the page and carried out at the
// next start, before any webview exists, so no plain copy left by an earlier version survives.
#pragma once

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "cvl/result.hpp"
#include "platform/file_system.hpp"

namespace cvl::wipe {

inline constexpr std::string_view kPendingMarker = "webstore-wipe.pending";
inline constexpr std::string_view kDoneMarker = "webstore-wipe.done";
inline constexpr std::string_view kLogFile = "webstore-wipe.log";

inline constexpr int kMaxAttempts = 40;
inline constexpr std::chrono::milliseconds kAttemptPause{250};

// A target's name as logged, and its path under the data folder.
struct Target {
  std::string_view name;
  std::string_view relative_path;
};

// The storage files of the platform's webview, in wipe order.
std::span<const Target> webview_storage_targets();

// "none", "pending" or "done", from the markers in the vault folder.
std::string status(platform::FileSystem& files, const platform::Path& vault_folder);

// Writes the pending marker; wipes nothing and restarts nothing.
Status request(platform::FileSystem& files, const platform::Path& vault_folder);

using Sleep = std::function<void(std::chrono::milliseconds)>;

// Runs a pending wipe of the targets under data_folder. Never fails: the log is the record.
void run_startup_wipe(platform::FileSystem& files, const platform::Path& data_folder,
                      std::span<const Target> targets, const Sleep& sleep);

}  // namespace cvl::wipe
