// corvandel-service's command line: a table of subcommands, each with its options and the
// function that runs it.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cvl::service::app {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

struct OptionSpec {
  std::string_view name;        // without the leading "--"
  std::string_view value_name;  // "DIR", "N", …; empty for a switch, which takes no value
  std::string_view help;
  bool required = false;
  bool repeatable = false;

  bool switch_only() const { return value_name.empty(); }
};

// The options given to one subcommand, by name, in the order given.
class ParsedOptions {
 public:
  void add(std::string_view name, std::string value);
  std::optional<std::string> value(std::string_view name) const;
  std::vector<std::string> values(std::string_view name) const;

 private:
  std::map<std::string, std::vector<std::string>, std::less<>> values_;
};

struct CommandSpec {
  std::string_view name;
  std::string_view summary;
  std::vector<OptionSpec> options;
  // Runs the command with checked options and gives the exit code.
  std::function<int(const ParsedOptions&)> run;
};

// "--name VALUE" or "--name=VALUE"; unknown options, missing values, repeats of a single-valued
// option, stray words and missing required options are usage errors naming the problem.
struct ParseOutcome {
  std::optional<ParsedOptions> options;
  std::string error;
  bool help = false;  // --help was given
};
ParseOutcome parse_options(const CommandSpec& command, const std::vector<std::string>& arguments);

std::string program_usage(const std::vector<CommandSpec>& table);
std::string command_usage(const CommandSpec& command);

// Prints "corvandel-service COMMAND: MESSAGE" and the hint to --help on standard error; gives 2.
int usage_error(std::string_view command, std::string_view message);

// Chooses the subcommand from argv, checks its options, runs it, and gives the exit code.
int run_command_line(const std::vector<CommandSpec>& table, int argc, char** argv);

// The subcommands of corvandel-service.
std::vector<CommandSpec> command_table();

}  // namespace cvl::service::app
