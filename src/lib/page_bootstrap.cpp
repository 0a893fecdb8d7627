/*
 * Builds a copy of the page with an inline script placed right after the opening head tag, or
 * before everything when no such tag is found.
 */
#include "lib/page_bootstrap.hpp"

#include <algorithm>
#include <cctype>

namespace cvl {
namespace {

// Position just after the opening <head …> tag, or 0 when the document has none.
std::size_t after_head_tag(std::string_view html) {
  // Lowercasing a copy byte by byte keeps every offset valid for the untouched original.
  std::string folded(html);
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::size_t at = 0;
  while ((at = folded.find("<head", at)) != std::string::npos) {
    const char next = at + 5 < folded.size() ? folded[at + 5] : '\0';
    // The next character rules out longer names: "<header>" has 'e' here and the search goes on.
    if (next == '>' || std::isspace(static_cast<unsigned char>(next))) {
      const auto end = folded.find('>', at);
      return end == std::string::npos ? 0 : end + 1;
    }
    at += 5;
  }
  return 0;
}

}  // namespace

std::string inject_bootstrap(std::string_view html, std::string_view nonce, std::string_view script) {
  const auto at = after_head_tag(html);
  std::string out;
  out.reserve(html.size() + script.size() + 64);
  out.append(html.substr(0, at));
  out.append("<script nonce=\"").append(nonce).append("\">").append(script).append("</script>");
  out.append(html.substr(at));
  return out;
}

}  // namespace cvl
