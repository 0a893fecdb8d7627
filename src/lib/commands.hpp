// The command bridge's table: each command is a plain function from its JSON arguments to a
// JSON result or an error text. No state is kept between calls.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cvl/result.hpp"
#include "platform/file_system.hpp"
#include "vault/protector.hpp"

namespace cvl {

using Json = nlohmann::json;

class CommandTable {
 public:
  using Handler = std::function<Result<Json>(const Json& args)>;
  // A long-running command (a download): the shell runs it off the event loop, and it may send
  // events to the page's listener for that call while it runs.
  using EventSink = std::function<void(const Json& event)>;
  using TaskHandler = std::function<Result<Json>(const Json& args, const EventSink& emit)>;

  void add(std::string name, Handler handler);
  void add_task(std::string name, TaskHandler handler);
  bool contains(std::string_view name) const;
  bool is_task(std::string_view name) const;
  // Unknown names and arguments that are not an object reject without running anything.
  Result<Json> dispatch(std::string_view name, const Json& args) const;
  // The same for a task, on the caller's thread, with events going to emit.
  Result<Json> run_task(std::string_view name, const Json& args, const EventSink& emit) const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
  std::map<std::string, TaskHandler, std::less<>> tasks_;
};

// What the vault and wipe commands stand on, injectable for tests.
struct HostEnvironment {
  platform::FileSystem* files;
  std::function<Result<platform::Path>()> data_folder;
  std::function<std::unique_ptr<vault::Protector>(const platform::Path& data_folder)> protector;
};

HostEnvironment native_environment();

// Adds the five vault commands and the two web-storage wipe commands.
void add_host_commands(CommandTable& table, HostEnvironment environment);

// Reads a required text argument; the error names the command and the argument.
Result<std::string> text_argument(std::string_view command, const Json& args,
                                  std::string_view name);

}  // namespace cvl
