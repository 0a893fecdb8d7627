/*
 * Builds the updater's settings and factories for Linux. The settings are fixed when
 * native_environment runs, while the HTTP client and the installer are made later, when their
 * functions are called. The choice of installer and restart_program both rest on own_layout, which
 * derives the install folders from the running executable's path.
 */
#include <cstdlib>

#include "lib/config.hpp"
#include "updater/native.hpp"
#include "updater/versioned_install.hpp"

namespace cvl::updater {
namespace {

namespace fs = std::filesystem;

// The environment is consulted only in a build that allows test settings; an unset or empty
// variable gives the fallback.
std::string test_setting(const char* name, std::string_view fallback) {
  if (!config::kUpdaterTestSettings) return std::string(fallback);
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::string(value) : std::string(fallback);
}

constexpr std::string_view kArch =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "aarch64";
#else
    "unknown";
#endif

std::optional<InstalledLayout> own_layout() {
  std::error_code error;
  // The kernel's link names the real file with `current` already resolved, so the path contains
  // the version folder that installed_layout looks for.
  const auto executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return std::nullopt;
  return installed_layout(executable);
}

}  // namespace

Environment native_environment(std::string_view current_version) {
  Environment env;
  env.settings.endpoint = test_setting("CVL_UPDATER_ENDPOINT", config::kUpdaterEndpoint);
  env.settings.public_key = test_setting("CVL_UPDATER_PUBLIC_KEY", config::kUpdaterPublicKey);
  env.settings.ca_file = test_setting("CVL_UPDATER_CA_FILE", "");
  env.settings.current_version = std::string(current_version);
  env.settings.target = "linux";
  env.settings.arch = std::string(kArch);
  // Captured by value below, so the factory stays valid after this function returns.
  const std::string ca_file = env.settings.ca_file;
  env.http = [ca_file] { return make_curl_client(ca_file); };
  env.installer = []() -> std::unique_ptr<Installer> {
    if (auto layout = own_layout()) {
      return make_versioned_installer(*layout, std::string(config::kProductName));
    }
    return make_refusing_installer(
        "this copy is not installed in versioned folders; update it the way it was installed");
  };
  return env;
}

std::optional<fs::path> restart_program() {
  if (auto layout = own_layout()) return launcher(*layout);
  return std::nullopt;
}

}  // namespace cvl::updater
