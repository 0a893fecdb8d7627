// The Content-Security-Policy header for the web client.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lib/assets.hpp"

namespace cvl::csp {

// An HTML load extends script-src and style-src with the build-time hashes, and script-src
// with the nonce of the bootstrap script the shell injects. Other responses get the base policy.
struct HtmlLoad {
  std::string_view script_nonce;
  assets::SourceHashes hashes;
};

std::string policy(const std::optional<HtmlLoad>& html);

// A fresh random nonce (Base64 of 16 bytes) for one HTML load.
std::string new_nonce();

}  // namespace cvl::csp
