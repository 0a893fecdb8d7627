/*
 * Reads the command line, runs the shell through startup and turns the outcome into an exit code:
 * 0 for a normal end, 1 for a failure, 2 for an unknown argument. If the outcome asks for a
 * restart, the program is started again with its original arguments.
 */
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "lib/config.hpp"
#include "lib/startup.hpp"
#include "platform/process.hpp"
#include "shell/shell.hpp"
#include "updater/native.hpp"

namespace {

constexpr const char* kUsage =
    "usage: corvandel [--version] [--automation]\n"
    "  --version     print the product name and version\n"
    "  --automation  let a WebDriver drive the window (end-to-end tests)\n";

int fail(const std::string& cause) {
  std::fprintf(stderr, "error while running Corvandel Desktop: %s\n", cause.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  cvl::startup::Options options;
  // Arguments act in order, so "--version --bogus" prints the version and returns 0 without
  // reaching the second.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      // %s needs terminated text, which data() gives here because both views cover whole string
      // literals.
      std::printf("%s %s\n", cvl::config::kProductName.data(), cvl::config::kVersion.data());
      return 0;
    }
    if (arg == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (arg == "--automation") {
      options.automation = true;
      continue;
    }
    std::fputs(kUsage, stderr);
    return 2;
  }

  // GTK may take its own options out of argv; a restart must see the arguments as given.
  std::vector<std::string> original(argv, argv + argc);
  auto shell = cvl::shell::make_platform_shell(argc, argv);
  auto outcome = cvl::startup::run(*shell, options);
  if (!outcome) return fail(outcome.error().message);
  if (*outcome == cvl::shell::Exit::RestartRequested) {
    shell.reset();  // the webview and its processes end before the new start
    std::vector<char*> restart_argv;
    for (auto& arg : original) restart_argv.push_back(arg.data());
    restart_argv.push_back(nullptr);
    // restart_argv points into the strings of original, which must outlive either start call. A
    // call that returns is reported as a failure.
    if (auto program = cvl::updater::restart_program()) {
      return fail(cvl::platform::start_instead(program->c_str(), restart_argv.data()).message);
    }
    return fail(cvl::platform::restart_process(restart_argv.data()).message);
  }
  return 0;
}
