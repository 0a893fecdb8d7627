// The per-user data folder on Windows: %LOCALAPPDATA%\com.nostrafin.corvandel, with the known
// folder for local application data when the variable is missing.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h:
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <string>

#include "lib/config.hpp"
#include "platform/data_folder.hpp"
#include "platform/windows_text.hpp"

namespace cvl::platform {
namespace {

// The variable's value when it is set, not empty and valid text (no lone surrogate).
std::optional<std::wstring> local_app_data_variable() {
  constexpr const wchar_t* kVariable = L"LOCALAPPDATA";
  const DWORD size = ::GetEnvironmentVariableW(kVariable, nullptr, 0);
  if (size == 0) return std::nullopt;
  std::wstring value(size, L'\0');
  const DWORD length = ::GetEnvironmentVariableW(kVariable, value.data(), size);
  if (length == 0 || length >= size) return std::nullopt;  // gone or grown meanwhile
  value.resize(length);
  if (!is_valid_utf16(value)) return std::nullopt;
  return value;
}

std::optional<std::wstring> local_app_data_known_folder() {
  wchar_t* folder = nullptr;
  const HRESULT result = ::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder);
  std::optional<std::wstring> value;
  if (SUCCEEDED(result) && folder != nullptr && *folder != L'\0') value = std::wstring(folder);
  ::CoTaskMemFree(folder);  // also required after a failure; null is allowed
  return value;
}

Path with_identifier(const std::wstring& base) {
  return Path(base) / Path(std::wstring(config::kIdentifier.begin(), config::kIdentifier.end()));
}

}  // namespace

Result<Path> data_folder() {
  if (auto variable = local_app_data_variable()) return with_identifier(*variable);
  if (auto known = local_app_data_known_folder()) return with_identifier(*known);
  return Error{kNoDataFolderText};
}

std::optional<Path> startup_data_folder() {
  auto variable = local_app_data_variable();
  if (!variable) return std::nullopt;
  return with_identifier(*variable);
}

}  // namespace cvl::platform
