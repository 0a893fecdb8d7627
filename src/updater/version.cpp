/*
 * Parses version texts and orders the results. parse_version checks the parts but keeps the
 * pre-release tag as one string, which compare splits again; the first difference from the left
 * decides.
 */
#include "updater/version.hpp"

#include <charconv>
#include <vector>

namespace cvl::updater {
namespace {

std::optional<long> number(std::string_view text) {
  // A lone "0" passes, while "01" and an empty text do not.
  if (text.empty() || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so end must reach the end of the text:
  // "3x" is refused, and so is a number too large for long.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Empty parts are kept: "1..2" gives "1", "" and "2", and number then refuses the empty one.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const auto at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

bool is_identifier(std::string_view part) {
  if (part.empty()) return false;
  for (char c : part) {
    const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
    if (!allowed) return false;
  }
  return true;
}

// Numeric identifiers sort numerically and before alphanumeric ones.
int compare_identifier(std::string_view a, std::string_view b) {
  const auto na = number(a);
  const auto nb = number(b);
  if (na && nb) return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
  if (na) return -1;
  if (nb) return 1;
  return a.compare(b);
}

}  // namespace

std::optional<Version> parse_version(std::string_view text) {
  std::string_view pre;
  // Only the first dash separates the tag, so "1.2.3-rc-1" has the tag "rc-1". "1.2.3-" leaves one
  // empty identifier and is refused.
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    pre = text.substr(dash + 1);
    text = text.substr(0, dash);
    for (auto part : split(pre, '.')) {
      if (!is_identifier(part)) return std::nullopt;
    }
  }
  const auto parts = split(text, '.');
  if (parts.size() != 3) return std::nullopt;
  const auto major = number(parts[0]);
  const auto minor = number(parts[1]);
  const auto patch = number(parts[2]);
  if (!major || !minor || !patch) return std::nullopt;
  return Version{*major, *minor, *patch, std::string(pre)};
}

int compare(const Version& a, const Version& b) {
  for (auto [x, y] : {std::pair{a.major, b.major}, {a.minor, b.minor}, {a.patch, b.patch}}) {
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // The side without a tag is the release and sorts later; two releases are equal.
    return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
  }
  const auto pa = split(a.pre_release, '.');
  const auto pb = split(b.pre_release, '.');
  for (std::size_t i = 0; i < pa.size() && i < pb.size(); ++i) {
    // Numbers make rc.2 sort before rc.10. A text comparison may return any magnitude, so the
    // result is reduced to -1 or 1.
    if (const int order = compare_identifier(pa[i], pb[i]); order != 0) return order < 0 ? -1 : 1;
  }
  // The shared identifiers are equal here, so the shorter tag comes first: "rc" before "rc.1".
  return pa.size() == pb.size() ? 0 : (pa.size() < pb.size() ? -1 : 1);
}

}  // namespace cvl::updater
