// Version numbers as major.minor.patch with an optional pre-release tag ("0.2.0-rc.1"),
// ordered the usual way: a pre-release comes before its release.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cvl::updater {

struct Version {
  long major = 0;
  long minor = 0;
  long patch = 0;
  std::string pre_release;
};

std::optional<Version> parse_version(std::string_view text);

// Negative, zero or positive as a sorts before, with or after b.
int compare(const Version& a, const Version& b);

}  // namespace cvl::updater
