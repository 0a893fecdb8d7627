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

  void add(std::string name, Handler handler);
  bool contains(std::string_view name) const;
  // Unknown names and arguments that are not an object reject without running anything.
  Result<Json> dispatch(std::string_view name, const Json& args) const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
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
