#include "http/json_body.hpp"

#include <string>

namespace cvl::service::http {

namespace {

bool charset_is_utf8(std::string_view parameters) {
  while (!parameters.empty()) {
    const auto end = parameters.find(';');
    const auto parameter = trim_blanks(parameters.substr(0, end));
    if (starts_with_ignoring_case(parameter, "charset=")) {
      auto value = trim_blanks(parameter.substr(8));
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      if (!equals_ignoring_case(value, "utf-8")) return false;
    }
    if (end == std::string_view::npos) break;
    parameters.remove_prefix(end + 1);
  }
  return true;
}

}  // namespace

bool is_json_content_type(std::string_view content_type) {
  const auto end = content_type.find(';');
  if (!equals_ignoring_case(trim_blanks(content_type.substr(0, end)), "application/json")) return false;
  return end == std::string_view::npos || charset_is_utf8(content_type.substr(end + 1));
}

Result<Json> parse_json_object(const Request& request, BodyPresence presence) {
  if (request.body.size() > kMaxBodyBytes) {
    return ApiError::bad_request("The request body is larger than the service accepts (1 MiB).");
  }
  if (request.body.find_first_not_of(" \t\r\n") == std::string::npos) {
    if (presence == BodyPresence::Optional) return Json::object();
    return ApiError::bad_request("The request needs a JSON object as its body.");
  }
  if (!is_json_content_type(request.header("Content-Type"))) return ApiError::unsupported_media_type();

  bool too_deep = false;
  const Json::parser_callback_t depth_guard = [&too_deep](int depth, Json::parse_event_t, Json&) {
    if (depth > kMaxJsonDepth) too_deep = true;
    return !too_deep;
  };
  Json parsed = Json::parse(request.body, depth_guard, /*allow_exceptions=*/false);
  if (too_deep) return ApiError::bad_request("The request body is nested too deeply.");
  if (parsed.is_discarded()) return ApiError::bad_request("The request body is not valid JSON.");
  if (!parsed.is_object()) return ApiError::bad_request("The request body must be a JSON object.");
  return parsed;
}

}  // namespace cvl::service::http
