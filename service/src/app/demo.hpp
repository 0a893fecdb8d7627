// `corvandel-service seed-demo`: the demo workspace (organisation code `demo`), set up through
// the same registration and provisioning steps as any workspace, plus one user in each system
// role beside the owner. Every password is generated here, printed once and stored only as its
// argon2id hash. Then the demo catalogue (demo_catalogue.hpp) is loaded into it. Running the
// command again when the workspace exists only completes a catalogue an earlier run left
// unfinished; otherwise it changes nothing.
#pragma once

#include <string>

#include "app/command_line.hpp"

namespace cvl::service::app {

inline constexpr std::string_view kDemoTenantCode = "demo";

// A fresh sign-in password: 14 characters in three groups ("k7Pm-x3Qa-9tZr"), from an alphabet
// without look-alike characters, always with a letter and a digit (~69 bits).
std::string generate_password();

CommandSpec seed_demo_command();

}  // namespace cvl::service::app
