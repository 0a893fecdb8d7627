/*
 * Implements the lookups and builders of the service's request and response. Header names compare
 * without regard to case on both sides, through one shared lowering function, while query and path
 * parameter names match exactly. The JSON builders meet in json_text, which sets the content type.
 */
#include "http/message.hpp"

#include <algorithm>
#include <cctype>

namespace cvl::service::http {

namespace {

// The cast matters: std::tolower is undefined for a negative char other than EOF.
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

bool CaseInsensitiveLess::operator()(std::string_view a, std::string_view b) const {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return lower(x) < lower(y); });
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equals_ignoring_case(text.substr(0, prefix.size()), prefix);
}

// An absent header and one with an empty value look the same to the caller.
std::string Request::header(std::string_view name) const {
  auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

// Unlike header(), keeps an absent parameter (nullopt) apart from an empty one, as in "?q=".
std::optional<std::string> Request::query_param(std::string_view name) const {
  auto found = query.find(name);
  if (found == query.end()) return std::nullopt;
  return found->second;
}

// The view points into path_params, so it must not outlive the request or a change to that entry.
std::string_view Request::param(std::string_view name) const {
  auto found = path_params.find(name);
  return found == path_params.end() ? std::string_view() : std::string_view(found->second);
}

Response Response::json(int status, const Json& body) {
  // The replace handler is needed because dump by default throws on invalid UTF-8.
  return json_text(status, body.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Response Response::json_text(int status, std::string body) {
  Response response;
  response.status = status;
  response.content_type = "application/json";
  response.body = std::move(body);
  return response;
}

Response Response::no_content() {
  Response response;
  response.status = 204;
  return response;
}

void Response::set_header(std::string_view name, std::string value) {
  for (auto& [key, existing] : headers) {
    if (equals_ignoring_case(key, name)) {
      // The name keeps its first spelling: setting "retry-after" over "Retry-After" changes only
      // the value.
      existing = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::string(name), std::move(value));
}

std::optional<std::string> Response::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (equals_ignoring_case(key, name)) return value;
  }
  return std::nullopt;
}

}  // namespace cvl::service::http
