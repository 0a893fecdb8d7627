/*
 * Passes file operations on to the native file system unless a test has planned a failure for that
 * operation and file name. Each override except kind_of first asks fault(), which counts the call
 * and looks up the plan; a returned error ends the call before the disk is touched.
 */
#include "support/faulty_file_system.hpp"

namespace cvl::testing {
namespace {
platform::FileSystem& real() { return platform::native_file_system(); }
}  // namespace

// The defaults give "Permission denied (os error 13)".
Error injected_error(std::string_view message, int code) {
  return Error{std::string(message) + " (os error " + std::to_string(code) + ")"};
}

// Counts attempts, including those that were made to fail. An operation never called gives 0.
int FaultyFileSystem::calls(Operation operation) const {
  const auto found = calls_.find(operation);
  return found == calls_.end() ? 0 : found->second;
}

// Only the last path component is compared, so a fault applies in every folder. A positive count
// is used up call by call: with times = 2 the first two matching calls fail and the third goes
// through. Zero means spent, and a negative count is never reduced, so it fails forever. The
// pointer leads into the fault table, and callers copy the error at once.
const Error* FaultyFileSystem::fault(Operation operation, const platform::Path& path) {
  ++calls_[operation];
  const auto found = faults_.find({operation, path.filename().string()});
  if (found == faults_.end() || found->second.remaining == 0) return nullptr;
  if (found->second.remaining > 0) --found->second.remaining;
  return &found->second.error;
}

Status FaultyFileSystem::create_folders(const platform::Path& folder) {
  if (const auto* error = fault(Operation::CreateFolders, folder)) return *error;
  return real().create_folders(folder);
}

Result<std::string> FaultyFileSystem::read_file(const platform::Path& file) {
  if (const auto* error = fault(Operation::ReadFile, file)) return *error;
  return real().read_file(file);
}

Status FaultyFileSystem::write_file(const platform::Path& file, std::string_view bytes) {
  if (const auto* error = fault(Operation::WriteFile, file)) return *error;
  return real().write_file(file, bytes);
}

Status FaultyFileSystem::rename(const platform::Path& from, const platform::Path& to,
                                platform::Replace replace) {
  // The source name selects the fault. To make the vault's commit of "notes" fail, plan it for
  // "notes.tmp", not "notes.bin".
  if (const auto* error = fault(Operation::Rename, from)) return *error;
  return real().rename(from, to, replace);
}

Status FaultyFileSystem::remove_file(const platform::Path& file) {
  if (const auto* error = fault(Operation::RemoveFile, file)) return *error;
  return real().remove_file(file);
}

Status FaultyFileSystem::remove_tree(const platform::Path& folder) {
  if (const auto* error = fault(Operation::RemoveTree, folder)) return *error;
  return real().remove_tree(folder);
}

// Cannot be made to fail and is not counted. It shows the real disk, so a target whose removal was
// made to fail is still seen as present.
Result<platform::EntryKind> FaultyFileSystem::kind_of(const platform::Path& entry) {
  return real().kind_of(entry);
}

Result<std::vector<std::string>> FaultyFileSystem::list_folder(const platform::Path& folder) {
  if (const auto* error = fault(Operation::ListFolder, folder)) return *error;
  return real().list_folder(folder);
}

}  // namespace cvl::testing
