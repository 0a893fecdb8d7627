// UTF-16 (the Win32 wide-character API) to UTF-8 (everything else in the host), Windows only.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace cvl::platform {

namespace detail {
inline std::optional<std::string> to_utf8(std::wstring_view text, DWORD flags) {
  if (text.empty()) return std::string();
  const int length = static_cast<int>(text.size());
  const int size = ::WideCharToMultiByte(CP_UTF8, flags, text.data(), length, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string out(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, flags, text.data(), length, out.data(), size, nullptr, nullptr);
  return out;
}
}  // namespace detail

// nullopt when the text is not valid UTF-16 (a lone surrogate), so it has no UTF-8 form.
inline std::optional<std::string> strict_utf8(std::wstring_view text) {
  return detail::to_utf8(text, WC_ERR_INVALID_CHARS);
}

// Lone surrogates become U+FFFD; for texts that are only shown, such as system messages.
inline std::string lossy_utf8(std::wstring_view text) {
  return detail::to_utf8(text, 0).value_or(std::string());
}

inline bool is_valid_utf16(std::wstring_view text) { return strict_utf8(text).has_value(); }

}  // namespace cvl::platform
