// Inline <script> and <style> blocks of an HTML document and their CSP source hashes. The build
// step that embeds the desktop assets and the service's web root both name them in their policy,
// so both read them here, the same way.
#pragma once

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace cvl::inline_sources {

// "'sha256-<Base64>'" of the block's bytes, as a policy names it. libsodium must be initialised.
inline std::string sha256_source(std::string_view text) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(text.data()), text.size());
  char b64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

// Contents of every <tag …>…</tag> whose opening tag has no src attribute.
inline std::vector<std::string> blocks(const std::string& html, const std::string& tag) {
  std::string folded = html;
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const std::string open = "<" + tag;
  const std::string close = "</" + tag;
  std::vector<std::string> out;
  std::size_t at = 0;
  while ((at = folded.find(open, at)) != std::string::npos) {
    const char after = at + open.size() < folded.size() ? folded[at + open.size()] : '>';
    const auto tag_end = folded.find('>', at);
    if (tag_end == std::string::npos) break;
    if (after != '>' && !std::isspace(static_cast<unsigned char>(after))) {
      at = tag_end;
      continue;
    }
    const auto end = folded.find(close, tag_end);
    if (end == std::string::npos) break;
    if (folded.substr(at, tag_end - at).find(" src=") == std::string::npos) {
      out.push_back(html.substr(tag_end + 1, end - tag_end - 1));
    }
    at = end;
  }
  return out;
}

// The source hashes of a document's inline blocks of one tag.
inline std::vector<std::string> hashes(const std::string& html, const std::string& tag) {
  std::vector<std::string> out;
  for (const std::string& block : blocks(html, tag)) out.push_back(sha256_source(block));
  return out;
}

}  // namespace cvl::inline_sources
