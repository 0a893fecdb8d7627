// Request bodies: JSON objects only, checked in one place before any handler sees them.
#pragma once

#include <cstddef>
#include <string_view>

#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::http {

// Largest request body the service reads. A larger declared Content-Length is refused before
// any of the body is read; a chunked body is cut off once it passes this size.
inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// Largest uploaded file: a body sent as an image (Content-Type image/...) or as plain bytes
// (application/octet-stream), such as a proof of delivery. Its route checks its own limit too.
inline constexpr std::size_t kMaxUploadBytes = 2 * 1024 * 1024;

// The body limit for a request of this Content-Type: kMaxUploadBytes for files, else kMaxBodyBytes.
std::size_t body_limit(std::string_view content_type);

// Deeper nesting than this is refused rather than parsed.
inline constexpr int kMaxJsonDepth = 64;

enum class BodyPresence { Required, Optional };

// The message of a text field holding a control character.
inline constexpr std::string_view kDisallowedCharacter = "Contains a character that is not allowed";

// The request's body as a JSON object:
// - a non-empty body whose Content-Type is not application/json → 415;
// - no body → 400 when required, {} when optional;
// - malformed JSON, a value that is not an object, or nesting past kMaxJsonDepth → 400;
// - a key given twice in one object → 400 "Duplicate field {name}": a proxy that keeps the first
//   and a service that keeps the last would otherwise act on different requests;
// - a text value holding a control character other than tab, line feed and carriage return →
//   422 with kDisallowedCharacter under the field's name (`items[3].batchNo` for lines); such a
//   character in a key → 400.
Result<Json> parse_json_object(const Request& request, BodyPresence presence);

// The same checks for a body that must be a JSON array.
Result<Json> parse_json_array(const Request& request);

// Whether text holds a control character (C0 or C1, DEL), tab, line feed and carriage return
// excepted when `allow_line_breaks`. The text is taken as UTF-8.
bool has_control_character(std::string_view text, bool allow_line_breaks);

// Whether a Content-Type names JSON (application/json, any parameters, charset UTF-8 if given).
bool is_json_content_type(std::string_view content_type);

}  // namespace cvl::service::http
