/*
 * Finds a command by name, checks the shape of its arguments and runs the function registered for
 * it, passing failures back as error values. Registration fills two maps, one for plain commands
 * and one for tasks that can emit events, and dispatch serves both. The vault and wipe commands
 * carry their own copy of the host environment and ask it for the data folder on each call. Vault
 * commands also build a new protector and vault each time, so nothing stays open between calls.
 */
#include "lib/commands.hpp"

#include "lib/config.hpp"
#include "platform/data_folder.hpp"
#include "vault/vault.hpp"
#include "wipe/wipe.hpp"

namespace cvl {
namespace {

using platform::Path;

// Vault and wipe commands both take the folder from here, so they work on the same place.
Path vault_folder_of(const Path& data_folder) {
  return data_folder / std::string(config::kVaultFolder);
}

// Runs a vault operation with a vault opened on the current data folder.
template <class Operation>
Result<Json> with_vault(const HostEnvironment& env, Operation operation) {
  // The folder comes first because the protector is made for it. The protector is declared before
  // the vault and so outlives it, and the operation must not keep the vault reference after it
  // returns. Both env.files and the protector are dereferenced, so neither may be null.
  auto folder = env.data_folder();
  if (!folder) return std::move(folder).error();
  auto protector = env.protector(*folder);
  vault::Vault vault(*env.files, *protector, vault_folder_of(*folder));
  return operation(vault);
}

// Success without a value becomes JSON null, which is what write, delete and a wipe request
// answer.
Result<Json> to_json(Status status) {
  if (!status) return std::move(status).error();
  return Json(nullptr);
}

// The handlers copy env because they stay in the table after this call has returned. The inner
// lambdas can capture by reference, since with_vault runs them before it returns.
void add_vault_commands(CommandTable& table, const HostEnvironment& env) {
  table.add("vault_read", [env](const Json& args) -> Result<Json> {
    auto name = text_argument("vault_read", args, "name");
    if (!name) return std::move(name).error();
    return with_vault(env, [&](vault::Vault& vault) -> Result<Json> {
      auto value = vault.read(*name);
      if (!value) return std::move(value).error();
      // A name with no value answers null, while a stored empty text answers "", so a caller can
      // tell them apart.
      return value->has_value() ? Json(**value) : Json(nullptr);
    });
  });
  table.add("vault_write", [env](const Json& args) -> Result<Json> {
    auto name = text_argument("vault_write", args, "name");
    if (!name) return std::move(name).error();
    auto value = text_argument("vault_write", args, "value");
    if (!value) return std::move(value).error();
    // Both arguments have been checked by now, so a bad call fails before the data folder is even
    // looked up.
    return with_vault(env, [&](vault::Vault& vault) { return to_json(vault.write(*name, *value)); });
  });
  table.add("vault_delete", [env](const Json& args) -> Result<Json> {
    auto name = text_argument("vault_delete", args, "name");
    if (!name) return std::move(name).error();
    return with_vault(env, [&](vault::Vault& vault) { return to_json(vault.remove(*name)); });
  });
  table.add("vault_set_aside", [env](const Json& args) -> Result<Json> {
    auto name = text_argument("vault_set_aside", args, "name");
    if (!name) return std::move(name).error();
    auto suffix = text_argument("vault_set_aside", args, "suffix");
    if (!suffix) return std::move(suffix).error();
    return with_vault(env, [&](vault::Vault& vault) -> Result<Json> {
      auto new_name = vault.set_aside(*name, *suffix);
      if (!new_name) return std::move(new_name).error();
      return Json(*new_name);
    });
  });
  table.add("vault_list", [env](const Json&) -> Result<Json> {
    return with_vault(env, [&](vault::Vault& vault) -> Result<Json> {
      auto names = vault.list();
      if (!names) return std::move(names).error();
      return Json(*names);
    });
  });
}

void add_wipe_commands(CommandTable& table, const HostEnvironment& env) {
  table.add("web_storage_wipe_status", [env](const Json&) -> Result<Json> {
    auto folder = env.data_folder();
    if (!folder) return std::move(folder).error();
    // No protector or vault is made here: the wipe functions need only the file system and the
    // folder.
    return Json(wipe::status(*env.files, vault_folder_of(*folder)));
  });
  table.add("web_storage_wipe_request", [env](const Json&) -> Result<Json> {
    auto folder = env.data_folder();
    if (!folder) return std::move(folder).error();
    return to_json(wipe::request(*env.files, vault_folder_of(*folder)));
  });
}

}  // namespace

// Adding a name again replaces the earlier handler.
void CommandTable::add(std::string name, Handler handler) {
  handlers_.insert_or_assign(std::move(name), std::move(handler));
}

void CommandTable::add_task(std::string name, TaskHandler handler) {
  tasks_.insert_or_assign(std::move(name), std::move(handler));
}

bool CommandTable::contains(std::string_view name) const {
  return handlers_.contains(name) || tasks_.contains(name);
}

bool CommandTable::is_task(std::string_view name) const { return tasks_.contains(name); }

namespace {

// Null counts as no arguments; an array or a bare text is refused.
Status check_arguments(std::string_view name, const Json& args) {
  if (args.is_object() || args.is_null()) return ok_status();
  return Error{std::string(name) + ": arguments must be an object of named values"};
}

}  // namespace

Result<Json> CommandTable::dispatch(std::string_view name, const Json& args) const {
  // A task called this way runs to its end with its events dropped, and only the result comes
  // back. A name present in both maps runs as a task.
  if (is_task(name)) return run_task(name, args, [](const Json&) {});
  const auto found = handlers_.find(name);
  if (found == handlers_.end()) return Error{"unknown command: " + std::string(name)};
  CVL_CHECK(check_arguments(name, args));
  // Handlers receive an object even when the caller sent null.
  return found->second(args.is_null() ? Json::object() : args);
}

Result<Json> CommandTable::run_task(std::string_view name, const Json& args,
                                    const EventSink& emit) const {
  // Only tasks are searched, so the name of a plain command is answered as unknown here.
  const auto found = tasks_.find(name);
  if (found == tasks_.end()) return Error{"unknown command: " + std::string(name)};
  CVL_CHECK(check_arguments(name, args));
  return found->second(args.is_null() ? Json::object() : args, emit);
}

// Nothing is converted: for vault_read, {} gives "vault_read: missing argument name" and {"name":
// 5} gives "vault_read: argument name must be text". An empty text passes.
Result<std::string> text_argument(std::string_view command, const Json& args,
                                  std::string_view name) {
  const auto found = args.find(name);
  if (found == args.end()) {
    return Error{std::string(command) + ": missing argument " + std::string(name)};
  }
  if (!found->is_string()) {
    return Error{std::string(command) + ": argument " + std::string(name) + " must be text"};
  }
  return found->get<std::string>();
}

HostEnvironment native_environment() {
  // The folder and protector entries are functions, not results, so a failure to find the folder
  // surfaces in the command that needs it and not here.
  return HostEnvironment{&platform::native_file_system(), platform::data_folder,
                         vault::make_user_protector};
}

void add_host_commands(CommandTable& table, HostEnvironment environment) {
  add_vault_commands(table, environment);
  add_wipe_commands(table, environment);
}

}  // namespace cvl
