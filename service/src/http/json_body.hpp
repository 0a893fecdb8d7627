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

// Deeper nesting than this is refused rather than parsed.
inline constexpr int kMaxJsonDepth = 64;

enum class BodyPresence { Required, Optional };

// The request's body as a JSON object:
// - a non-empty body whose Content-Type is not application/json → 415;
// - no body → 400 when required, {} when optional;
// - malformed JSON, a value that is not an object, or nesting past kMaxJsonDepth → 400.
Result<Json> parse_json_object(const Request& request, BodyPresence presence);

// Whether a Content-Type names JSON (application/json, any parameters, charset UTF-8 if given).
bool is_json_content_type(std::string_view content_type);

}  // namespace cvl::service::http
