// The operator's commands beside `serve`, each on the storage `serve` uses (SQLite files in the
// data folder, or PostgreSQL with --postgres):
//
//   provision --resume JOB   runs a FAILED provisioning job's remaining steps in this process
//   outbox                   lists the queued mail: when, to whom, and the subject, never a body
//   unlock --tenant --user   lifts a user's lock and forgets their failed sign-ins (the owner's
//                            way back in when no one else may change the owner)
//
// Each may run while `serve` runs on the same data.
#pragma once

#include <filesystem>

#include "app/command_line.hpp"
#include "app/serve.hpp"
#include "cvl/result.hpp"

namespace cvl::service::app {

// The storage of a command that works on existing data: the data folder must be there already
// (a mistyped path would otherwise become a new, empty service).
cvl::Result<StorageOptions> existing_storage(const ParsedOptions& parsed);

// The options of the commands that work on existing data.
inline constexpr OptionSpec kDataOption{"data", "DIR", "the service's data folder", true, false};
inline constexpr OptionSpec kPostgresOption{"postgres", "URL", "the PostgreSQL server the service keeps its data in",
                                            false, false};
inline constexpr OptionSpec kTenantOption{"tenant", "CODE", "the workspace's organisation code", true, false};

// Prints "corvandel-service COMMAND: MESSAGE" (on one line: a stored line break must not start a
// line that looks like another record) on standard error; gives kExitFailure.
int command_failure(std::string_view command, const std::string& message);

CommandSpec provision_command();
CommandSpec outbox_command();
CommandSpec unlock_command();

}  // namespace cvl::service::app
