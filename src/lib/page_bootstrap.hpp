// Puts the shell's bootstrap script at the very start of an HTML document, so the bridge
// object exists before any page script runs. The nonce lets it pass the page's CSP.
#pragma once

#include <string>
#include <string_view>

namespace cvl {

std::string inject_bootstrap(std::string_view html, std::string_view nonce, std::string_view script);

}  // namespace cvl
