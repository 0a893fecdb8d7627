/*
 * Removes the webview's storage targets at start-up and keeps its progress as marker files in the
 * vault folder. A request only writes the pending marker; the next start reads the state from the
 * markers, repeats the removal until no target is left, then renames pending to done. A profile
 * with neither marker and no targets goes straight to done. Nothing is held in memory between
 * runs, so the markers carry the state from one start to the next.
 */
#include <string>

#include "lib/config.hpp"
#include "wipe/wipe.hpp"

namespace cvl::wipe {
namespace {

bool exists(platform::FileSystem& files, const platform::Path& entry) {
  return files.kind_of(entry).ok();
}

// One pass over the targets; true when every target is gone afterwards.
bool attempt(platform::FileSystem& files, const platform::Path& data_folder,
             std::span<const Target> targets, int number, std::string& log) {
  bool clean = true;
  for (const auto& target : targets) {
    const auto path = data_folder / platform::Path(std::string(target.relative_path));
    auto kind = files.kind_of(path);
    if (!kind) continue;
    auto removed = *kind == platform::EntryKind::Folder ? files.remove_tree(path)
                                                        : files.remove_file(path);
    if (!removed) {
      log += "attempt " + std::to_string(number) + ": " + std::string(target.name) + ": " +
             removed.error().message + "\n";
    }
    // What is on disk decides, not the removal's result: a target that gave an error but is gone
    // counts as wiped, and one still there fails the pass.
    if (exists(files, path)) clean = false;
  }
  return clean;
}

bool any_target_exists(platform::FileSystem& files, const platform::Path& data_folder,
                       std::span<const Target> targets) {
  for (const auto& target : targets) {
    if (exists(files, data_folder / platform::Path(std::string(target.relative_path)))) return true;
  }
  return false;
}

// Temporary file and rename, so a crash never leaves half a log; failures are ignored.
void write_log(platform::FileSystem& files, const platform::Path& vault_folder, const std::string& log) {
  auto temp = vault_folder / kLogFile;
  temp += ".tmp";
  // An empty log means no removal gave an error; a wipe that succeeds on a later pass keeps its
  // earlier error lines.
  if (files.write_file(temp, log.empty() ? "ok\n" : log)) {
    (void)files.rename(temp, vault_folder / kLogFile, platform::Replace::Existing);
  }
}

// A profile whose webview has never written storage holds no plain copy to remove, and its page
// has nothing to carry across: the wipe is complete as it stands, without a request or restart.
void settle_untouched_profile(platform::FileSystem& files, const platform::Path& data_folder,
                              const platform::Path& vault_folder, std::span<const Target> targets) {
  if (any_target_exists(files, data_folder, targets)) return;
  // Without the folder no marker is written, so the state stays "none" and the next start tries
  // again.
  if (!files.create_folders(vault_folder)) return;
  if (!files.write_file(vault_folder / kDoneMarker, "")) return;
  write_log(files, vault_folder, "");
}

}  // namespace

std::string status(platform::FileSystem& files, const platform::Path& vault_folder) {
  // Done is tested first, so it wins when both markers exist.
  if (exists(files, vault_folder / kDoneMarker)) return "done";
  if (exists(files, vault_folder / kPendingMarker)) return "pending";
  return "none";
}

Status request(platform::FileSystem& files, const platform::Path& vault_folder) {
  if (auto made = files.create_folders(vault_folder); !made) return made.error();
  if (auto written = files.write_file(vault_folder / kPendingMarker, ""); !written) {
    return prefixed("wipe request: ", written.error());
  }
  return ok_status();
}

void run_startup_wipe(platform::FileSystem& files, const platform::Path& data_folder,
                      std::span<const Target> targets, const Sleep& sleep) {
  const auto vault_folder = data_folder / std::string(config::kVaultFolder);
  const auto current = status(files, vault_folder);
  if (current == "none") settle_untouched_profile(files, data_folder, vault_folder, targets);
  if (current != "pending") return;

  std::string log;
  for (int number = 0; number < kMaxAttempts; ++number) {
    if (attempt(files, data_folder, targets, number, log)) {
      (void)files.rename(vault_folder / kPendingMarker, vault_folder / kDoneMarker,
                         platform::Replace::Existing);
      break;
    }
    // The pause follows each failed pass, the last included: 40 times 250 ms is 10 seconds of
    // waiting at most. If targets remain after that, the pending marker stays and the next start
    // wipes again.
    sleep(kAttemptPause);
  }
  write_log(files, vault_folder, log);
}

}  // namespace cvl::wipe
