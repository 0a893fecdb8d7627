// The entry-name rule: 1 to 120 bytes of A-Z a-z 0-9 - . _ and not starting with '.'.
// It keeps every name a plain file name: no separator, drive letter or non-ASCII byte.
#pragma once

#include <string_view>

namespace cvl::vault {

inline constexpr std::size_t kMaxEntryNameBytes = 120;

constexpr bool is_entry_name_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

constexpr bool is_valid_entry_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxEntryNameBytes || name.front() == '.') return false;
  for (char c : name) {
    if (!is_entry_name_byte(c)) return false;
  }
  return true;
}

}  // namespace cvl::vault
