#include "lib/csp.hpp"

#include <sodium.h>

#include "lib/config.hpp"

namespace cvl::csp {
namespace {

void append_sources(std::string& out, std::span<const std::string_view> sources) {
  for (const auto source : sources) {
    out += ' ';
    out += source;
  }
}

}  // namespace

std::string policy(const std::optional<HtmlLoad>& html) {
  std::string out;
  for (const auto& directive : config::kCsp) {
    if (!out.empty()) out += "; ";
    out += directive.name;
    out += ' ';
    out += directive.sources;
    if (!html || !directive.takes_nonce_and_hashes) continue;
    if (directive.name == "script-src") {
      if (!html->script_nonce.empty()) {
        out += " 'nonce-";
        out += html->script_nonce;
        out += '\'';
      }
      append_sources(out, html->hashes.scripts);
    } else {
      // No nonce here: the shell injects no style, and a nonce in style-src would switch off
      // 'unsafe-inline' for the page's own styles.
      append_sources(out, html->hashes.styles);
    }
  }
  return out;
}

std::string new_nonce() {
  unsigned char bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char text[sodium_base64_ENCODED_LEN(sizeof bytes, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(text, sizeof text, bytes, sizeof bytes, sodium_base64_VARIANT_ORIGINAL);
  return text;
}

}  // namespace cvl::csp
