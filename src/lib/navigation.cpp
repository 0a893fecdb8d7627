#include "lib/navigation.hpp"

#include <algorithm>

#include "lib/config.hpp"

namespace cvl::navigation {
namespace {

bool starts_with_no_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(a) == lower(b);
         });
}

bool is_own_origin(std::string_view uri) {
  if (!uri.starts_with(config::kOrigin)) return false;
  const auto rest = uri.substr(config::kOrigin.size());
  return rest.empty() || rest.front() == '/';
}

// A well-formed absolute http(s) address with a host; never one carrying spaces or control
// characters, which a browser's command line could take for something else.
bool is_web_address(std::string_view uri) {
  std::string_view rest;
  if (starts_with_no_case(uri, "https://")) {
    rest = uri.substr(8);
  } else if (starts_with_no_case(uri, "http://")) {
    rest = uri.substr(7);
  } else {
    return false;
  }
  const bool clean = std::none_of(uri.begin(), uri.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7F;
  });
  auto host = rest.substr(0, rest.find_first_of("/?#"));
  if (const auto at = host.rfind('@'); at != std::string_view::npos) host.remove_prefix(at + 1);
  return clean && !host.empty() && host.front() != ':';
}

}  // namespace

Destination classify(std::string_view uri) {
  if (is_own_origin(uri)) return Destination::Client;
  // An empty address is the blank window of window.open('').
  if (uri.empty() || uri == "about:blank" || uri == "about:srcdoc") return Destination::Document;
  if (uri.starts_with("blob:") && is_own_origin(uri.substr(5))) return Destination::Document;
  if (is_web_address(uri)) return Destination::Browser;
  return Destination::Refused;
}

}  // namespace cvl::navigation
