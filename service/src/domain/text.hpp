// Small text rules shared by every layer that reads what a user typed.
#pragma once

#include <string_view>

namespace cvl::service::domain {

// The text without leading and trailing spaces and tabs.
constexpr std::string_view trim_blanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace cvl::service::domain
