// Version numbers as major.minor.patch with an optional pre-release tag ("0.2.0-rc.1"),
// ordered the usual way: a pre-release comes before its release. Shared by the desktop
// updater and the service's update host.
#pragma once

#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cvl {

// Reads version text into numbers and puts two versions in order. parse_version cuts at the first
// dash, splits each side on dots and returns nullopt if a part is malformed. compare_versions
// weighs the three numbers first and splits the stored pre-release again only when they tie,
// without checking it, so a Version filled in by hand skips the parser's rules.
struct Version {
  long major = 0;
  long minor = 0;
  long patch = 0;
  std::string pre_release;
};

namespace version_detail {

// Refuses empty text, a leading zero ("0" passes, "01" does not), a value too large for long and
// trailing characters such as the "a" of "1a".
inline std::optional<long> number(std::string_view text) {
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Keeps empty parts, so "1..2" yields three and the callers' checks refuse the middle one. The
// parts point into the caller's text and must not outlive it.
inline std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

inline bool is_identifier(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part) {
    const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!allowed) return false;
  }
  return true;
}

// Numeric identifiers sort numerically and before alphanumeric ones.
inline int compare_identifier(std::string_view a, std::string_view b) {
  const auto na = number(a);
  const auto nb = number(b);
  // As numbers, rc.2 comes before rc.10; as text it would come after.
  if (na && nb) return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
  if (na) return -1;
  if (nb) return 1;
  return a.compare(b);
}

}  // namespace version_detail

inline std::optional<Version> parse_version(std::string_view text) {
  std::string_view pre;
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    for (auto part : version_detail::split(pre, '.')) {
      // "1.0.0-" yields one empty part and fails here, so an empty pre_release from the parser
      // means a release.
      if (!version_detail::is_identifier(part)) return std::nullopt;
    }
  }
  const auto parts = version_detail::split(text, '.');
  if (parts.size() != 3) return std::nullopt;
  const auto major = version_detail::number(parts[0]);
  const auto minor = version_detail::number(parts[1]);
  const auto patch = version_detail::number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  return Version{*major, *minor, *patch, std::string(pre)};
}

// Negative, zero or positive as a sorts before, with or after b.
inline int compare_versions(const Version& a, const Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
  }
  const auto pa = version_detail::split(a.pre_release, '.');
  const auto pb = version_detail::split(b.pre_release, '.');
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    if (const int order = version_detail::compare_identifier(pa[i], pb[i]); order != 0) return order < 0 ? -1 : 1;
  }
  // With all shared parts equal, the shorter list comes first: "rc" before "rc.1".
  return pa.size() == pb.size() ? 0 : (pa.size() < pb.size() ? -1 : 1);
}

}  // namespace cvl
