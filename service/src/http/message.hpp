// The service's own request and response, free of the HTTP library: handlers, the router and the
// tests see only these. The server (server.cpp) converts to and from the wire.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "domain/text.hpp"

namespace cvl::service::http {

using Json = nlohmann::json;

struct CaseInsensitiveLess {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const;
};

using Headers = std::multimap<std::string, std::string, CaseInsensitiveLess>;

bool equals_ignoring_case(std::string_view a, std::string_view b);
bool starts_with_ignoring_case(std::string_view text, std::string_view prefix);
using domain::trim_blanks;

struct Request {
  std::string method;  // upper case as sent: GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS
  std::string path;    // percent-decoded, without the query
  Headers headers;
  std::multimap<std::string, std::string, std::less<>> query;  // decoded names and values
  std::string body;
  std::string remote_address;

  // Filled by the router for the matched route.
  std::map<std::string, std::string, std::less<>> path_params;
  Json json;  // the parsed body, for routes that take one (an object; {} when optional and absent)

  // The first value of a header, or empty.
  std::string header(std::string_view name) const;
  // The first value of a query parameter, if given.
  std::optional<std::string> query_param(std::string_view name) const;
  // A `{name}` segment of the route's path; empty when the route has none of that name.
  std::string_view param(std::string_view name) const;
};

struct Response {
  int status = 200;
  std::string content_type;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;

  // A JSON body; text that is not valid UTF-8 is replaced, never an error.
  static Response json(int status, const Json& body);
  // A JSON body already written as text (JsonWriter).
  static Response json_text(int status, std::string body);
  static Response no_content();

  // Replaces any value the header already has.
  void set_header(std::string_view name, std::string value);
  std::optional<std::string> header(std::string_view name) const;
};

}  // namespace cvl::service::http
