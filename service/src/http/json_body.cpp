/*
 * Turns a request body into checked JSON, or into the error that refuses it. Both public parsers
 * run one sequence: size, blank body, Content-Type, syntax and depth, top-level shape, key names,
 * then text values. A guard object watches the parser's events, because repeated keys are gone
 * once the tree is built; text values are checked afterwards by walking that tree. The first
 * failing stage decides the answer, and only the last one reports several fields at once.
 */
#include "http/json_body.hpp"

#include <optional>

#include <set>
#include <string>
#include <vector>

namespace cvl::service::http {

namespace {

// Takes what follows the first semicolon and tests each parameter in turn. Parameters other than
// charset are skipped, so none at all passes; charset="UTF-8" passes with its quotes removed,
// charset=latin1 does not.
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

// Every key of every object, checked as the parser meets them.
class KeyGuard {
 public:
  bool too_deep = false;
  // The first repeated name met; later ones do not replace it.
  std::optional<std::string> duplicate;
  bool bad_key = false;

  bool operator()(int depth, Json::parse_event_t event, Json& parsed) {
    // Once set, too_deep stays set, so every later event is refused too and the values are dropped
    // instead of stored.
    if (depth > kMaxJsonDepth) too_deep = true;
    if (too_deep) return false;
    switch (event) {
      case Json::parse_event_t::object_start: open_.emplace_back(); break;
      case Json::parse_event_t::object_end:
        if (!open_.empty()) open_.pop_back();
        break;
      case Json::parse_event_t::key: check_key(parsed); break;
      default: break;
    }
    return true;
  }

 private:
  void check_key(const Json& parsed) {
    // The innermost open object is at the back, so {"a":{"a":1}} passes while {"a":1,"a":2} is a
    // duplicate. Arrays push nothing; each object inside one gets its own set.
    if (!parsed.is_string() || open_.empty()) return;
    const auto& key = parsed.get_ref<const std::string&>();
    if (has_control_character(key, false)) bad_key = true;
    if (!open_.back().insert(key).second && !duplicate) duplicate = key;
  }

  std::vector<std::set<std::string, std::less<>>> open_;
};

// Bounds the error answer however many bad texts a body holds.
constexpr std::size_t kMaxReportedFields = 20;

// The fields whose text holds a control character, named as the forms name them.
void find_disallowed_text(const Json& value, const std::string& path, FieldErrors& errors) {
  // Tested on entry to each value, so the walk adds nothing past the cap. Recursion depth is
  // bounded because the parser has already refused deep nesting.
  if (errors.size() >= kMaxReportedFields) return;
  if (value.is_string()) {
    if (has_control_character(value.get_ref<const std::string&>(), true)) {
      errors.emplace(path, std::string(kDisallowedCharacter));
    }
    return;
  }
  if (value.is_object()) {
    for (const auto& [key, item] : value.items()) {
      find_disallowed_text(item, path.empty() ? key : path + "." + key, errors);
    }
    return;
  }
  if (value.is_array()) {
    for (std::size_t i = 0; i < value.size(); ++i) {
      find_disallowed_text(value[i], path + "[" + std::to_string(i) + "]", errors);
    }
  }
}

}  // namespace

bool has_control_character(std::string_view text, bool allow_line_breaks) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20) {
      if (allow_line_breaks && (c == '\t' || c == '\n' || c == '\r')) continue;
      return true;
    }
    // DEL is the one ASCII control character above 0x1F.
    if (c == 0x7f) return true;
    // C1 controls, U+0080 to U+009F, are C2 80 to C2 9F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

bool is_json_content_type(std::string_view content_type) {
  const auto end = content_type.find(';');
  if (!equals_ignoring_case(trim_blanks(content_type.substr(0, end)), "application/json")) return false;
  return end == std::string_view::npos || charset_is_utf8(content_type.substr(end + 1));
}

std::size_t body_limit(std::string_view content_type) {
  // Parameters are cut off first, so "image/png; name=x" still counts as a file.
  const std::string_view type = trim_blanks(content_type.substr(0, content_type.find(';')));
  const bool file = starts_with_ignoring_case(type, "image/") || equals_ignoring_case(type, "application/octet-stream");
  return file ? kMaxUploadBytes : kMaxBodyBytes;
}

namespace {

enum class Shape { Object, Array };

Result<Json> parse_json_body(const Request& request, BodyPresence presence, Shape shape) {
  // Applies whatever the Content-Type, since body_limit allows files twice as much. A body of
  // exactly 1 MiB passes.
  if (request.body.size() > kMaxBodyBytes) {
    return ApiError::bad_request("The request body is larger than the service accepts (1 MiB).");
  }
  // A body of JSON whitespace alone counts as absent. This precedes the Content-Type check, so a
  // request without a body needs no such header.
  if (request.body.find_first_not_of(" \t\r\n") == std::string::npos) {
    if (presence == BodyPresence::Optional) return Json::object();
    return ApiError::bad_request(shape == Shape::Array ? "The request needs a JSON array as its body."
                                                       : "The request needs a JSON object as its body.");
  }
  if (!is_json_content_type(request.header("Content-Type"))) return ApiError::unsupported_media_type();

  KeyGuard guard;
  // Captures by reference because the library takes the callback by value; the flags must land in
  // this guard to be read below.
  const Json::parser_callback_t callback = [&guard](int depth, Json::parse_event_t event, Json& parsed) {
    return guard(depth, event, parsed);
  };
  Json parsed = Json::parse(request.body, callback, /*allow_exceptions=*/false);
  // Must precede the discarded check: refused events discard values as well, and the caller would
  // be told the JSON is invalid.
  if (guard.too_deep) return ApiError::bad_request("The request body is nested too deeply.");
  if (parsed.is_discarded()) return ApiError::bad_request("The request body is not valid JSON.");
  if (shape == Shape::Object && !parsed.is_object()) {
    return ApiError::bad_request("The request body must be a JSON object.");
  }
  if (shape == Shape::Array && !parsed.is_array()) return ApiError::bad_request("The request body must be a JSON array.");
  // Tested before duplicates, so a name quoted in the duplicate message holds no control
  // character.
  if (guard.bad_key) return ApiError::bad_request("A field name holds a character that is not allowed.");
  if (guard.duplicate) return ApiError::bad_request("Duplicate field " + *guard.duplicate);
  FieldErrors disallowed;
  find_disallowed_text(parsed, {}, disallowed);
  if (!disallowed.empty()) return ApiError::validation(std::move(disallowed));
  return parsed;
}

}  // namespace

Result<Json> parse_json_object(const Request& request, BodyPresence presence) {
  return parse_json_body(request, presence, Shape::Object);
}

// A blank body is always refused here; there is no optional form.
Result<Json> parse_json_array(const Request& request) {
  return parse_json_body(request, BodyPresence::Required, Shape::Array);
}

}  // namespace cvl::service::http
