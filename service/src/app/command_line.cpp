/*
 * Turns argv into the run of one subcommand and an exit code. run_command_line looks up the first
 * word in the table, hands the words after it to parse_options, and calls the command's function
 * with the options that passed the checks. The same option specifications drive the parsing and
 * the usage texts, so a changed option shows in both. Requested help goes to standard output with
 * exit code 0, usage errors go to standard error with 2.
 */
#include "app/command_line.hpp"

#include <cstdio>

#include "app/admin_commands.hpp"
#include "app/demo.hpp"
#include "app/serve.hpp"
#include "app/tenant_backup.hpp"

namespace cvl::service::app {

namespace {

constexpr std::string_view kProgram = "corvandel-service";

const OptionSpec* find_option(const CommandSpec& command, std::string_view name) {
  for (const auto& option : command.options) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// "--name VALUE", or "--name" alone for a switch.
std::string option_usage(const OptionSpec& option) {
  std::string usage = "--" + std::string(option.name);
  if (!option.switch_only()) usage += " " + std::string(option.value_name);
  return usage;
}

// Required options stand bare and optional ones in brackets; an optional one that may repeat reads
// "[--name VALUE]...".
std::string synopsis(const CommandSpec& command) {
  std::string text = std::string(kProgram) + " " + std::string(command.name);
  for (const auto& option : command.options) {
    const std::string usage = option_usage(option);
    text += option.required ? " " + usage : " [" + usage + "]" + (option.repeatable ? "..." : "");
  }
  return text;
}

const CommandSpec* find_command(const std::vector<CommandSpec>& table, std::string_view name) {
  for (const auto& command : table) {
    if (command.name == name) return &command;
  }
  return nullptr;
}

}  // namespace

void ParsedOptions::add(std::string_view name, std::string value) {
  values_[std::string(name)].push_back(std::move(value));
}

// nullopt means the option was not given. For a repeatable option this is the first value;
// values() gives the whole list.
std::optional<std::string> ParsedOptions::value(std::string_view name) const {
  auto found = values_.find(name);
  if (found == values_.end() || found->second.empty()) return std::nullopt;
  return found->second.front();
}

std::vector<std::string> ParsedOptions::values(std::string_view name) const {
  auto found = values_.find(name);
  return found == values_.end() ? std::vector<std::string>() : found->second;
}

ParseOutcome parse_options(const CommandSpec& command, const std::vector<std::string>& arguments) {
  ParsedOptions parsed;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Words are handled left to right, so help wins over mistakes after it, but a mistake before
    // it is reported instead.
    if (argument == "--help" || argument == "-h") return {std::nullopt, {}, true};
    if (!argument.starts_with("--")) return {std::nullopt, "unexpected argument \"" + std::string(argument) + "\""};

    const auto equals = argument.find('=');
    // In "--data=DIR" the equals sign is at index 6, so the name is the 6 - 2 = 4 characters after
    // the dashes. Without an equals sign the name runs to the end of the word.
    const std::string_view name = argument.substr(2, equals == std::string_view::npos ? argument.npos : equals - 2);
    const OptionSpec* option = find_option(command, name);
    if (option == nullptr) return {std::nullopt, "unknown option --" + std::string(name)};
    // A switch is caught here as well, because it is stored with the value "yes".
    if (!option->repeatable && parsed.value(name)) {
      return {std::nullopt, "--" + std::string(name) + " is given more than once"};
    }
    std::string value;
    if (option->switch_only()) {
      if (equals != std::string_view::npos) return {std::nullopt, "--" + std::string(name) + " takes no value"};
      parsed.add(name, "yes");
      continue;
    }
    if (equals != std::string_view::npos) {
      // The next word is taken unless it begins with two dashes, so "-5" is accepted as a value. A
      // value that does begin with two dashes has to be written as --name=VALUE.
      value = std::string(argument.substr(equals + 1));
    } else if (i + 1 < arguments.size() && !arguments[i + 1].starts_with("--")) {
      value = arguments[++i];
    } else {
      return {std::nullopt, "--" + std::string(name) + " needs a value (" + std::string(option->value_name) + ")"};
    }
    // Catches "--name=" and an empty quoted word.
    if (value.empty()) return {std::nullopt, "--" + std::string(name) + " needs a value (" + std::string(option->value_name) + ")"};
    parsed.add(name, std::move(value));
  }
  // Once this loop has passed, a command may dereference value() of a required option without
  // testing it, as seed_demo does with "data".
  for (const auto& option : command.options) {
    if (option.required && !parsed.value(option.name)) {
      return {std::nullopt, "--" + std::string(option.name) + " " + std::string(option.value_name) + " is required"};
    }
  }
  return {std::move(parsed), {}, false};
}

std::string program_usage(const std::vector<CommandSpec>& table) {
  std::string text = "usage: " + std::string(kProgram) + " COMMAND [OPTIONS]\n\ncommands:\n";
  for (const auto& command : table) {
    char line[160];
    // The views are copied into strings because %s needs a terminating null, which a string_view
    // does not promise.
    std::snprintf(line, sizeof line, "  %-10s %s\n", std::string(command.name).c_str(),
                  std::string(command.summary).c_str());
    text += line;
  }
  text += "\n'" + std::string(kProgram) + " COMMAND --help' describes a command's options.\n";
  return text;
}

std::string command_usage(const CommandSpec& command) {
  std::string text = "usage: " + synopsis(command) + "\n  " + std::string(command.summary) + "\n";
  for (const auto& option : command.options) {
    char line[256];
    const std::string usage = option_usage(option);
    std::snprintf(line, sizeof line, "  %-22s %s\n", usage.c_str(), std::string(option.help).c_str());
    text += line;
  }
  return text;
}

// An empty command stands for the program itself, so the hint then points to the general help.
int usage_error(std::string_view command, std::string_view message) {
  const std::string name = command.empty() ? std::string(kProgram) : std::string(kProgram) + " " + std::string(command);
  std::fprintf(stderr, "%s: %.*s\nRun '%s --help' for usage.\n", name.c_str(), static_cast<int>(message.size()),
               message.data(), name.c_str());
  return kExitUsage;
}

int run_command_line(const std::vector<CommandSpec>& table, int argc, char** argv) {
  if (argc < 2) {
    std::fputs(program_usage(table).c_str(), stderr);
    return kExitUsage;
  }
  const std::string_view name = argv[1];
  if (name == "--help" || name == "-h" || name == "help") {
    std::fputs(program_usage(table).c_str(), stdout);
    return kExitOk;
  }
  const CommandSpec* command = find_command(table, name);
  if (command == nullptr) return usage_error({}, "unknown command \"" + std::string(name) + "\"");

  // argv[0] is the program and argv[1] the command. argc is at least 2 here, so the range is
  // valid, and empty when no options follow.
  auto parsed = parse_options(*command, std::vector<std::string>(argv + 2, argv + argc));
  // Tested before the options, since an outcome with help set carries no options either.
  if (parsed.help) {
    std::fputs(command_usage(*command).c_str(), stdout);
    return kExitOk;
  }
  if (!parsed.options) return usage_error(command->name, parsed.error);
  return command->run(*parsed.options);
}

// program_usage lists the commands in this order.
std::vector<CommandSpec> command_table() {
  return {serve_command(),   seed_demo_command(), provision_command(), outbox_command(),
          unlock_command(),  backup_command(),    restore_command()};
}

}  // namespace cvl::service::app
