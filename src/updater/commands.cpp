/*
 * Registers the two update tasks, which build a new HTTP client for each run and return failures
 * as the task's result.
 */
#include "updater/commands.hpp"

namespace cvl::updater {

// The environment is copied into both handlers, since they run long after this call.
void add_updater_commands(CommandTable& table, Environment env) {
  // Both run as tasks: a slow update host must not freeze the window.
  table.add_task("updater_check", [env](const Json&, const CommandTable::EventSink&) -> Result<Json> {
    auto http = env.http();
    auto offered = check(*http, env.settings);
    if (!offered) return std::move(offered).error();
    // An empty inner optional means no offer and becomes JSON null.
    return *offered ? to_json(**offered) : Json(nullptr);
  });
  table.add_task("updater_download_and_install",
                 [env](const Json&, const CommandTable::EventSink& emit) -> Result<Json> {
                   auto http = env.http();
                   auto installer = env.installer();
                   CVL_CHECK(download_and_install(*http, env.settings, *installer, emit));
                   return Json(nullptr);
                 });
}

}  // namespace cvl::updater
