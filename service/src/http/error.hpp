// Errors as values for the Service API. Every expected failure is an ApiError carrying one of the
// codes below; `error_response` (error.cpp) is the only place that turns one into an HTTP status
// and the error body {detail, code, errors, reference}.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "http/message.hpp"
#include "cvl/result.hpp"
#include "domain/failure.hpp"

namespace cvl::service::http {

enum class ErrorCode {
  BadRequest,            // 400 BAD_REQUEST
  Unauthenticated,       // 401 UNAUTHENTICATED
  Forbidden,             // 403 FORBIDDEN
  NotFound,              // 404 NOT_FOUND
  MethodNotAllowed,      // 405 METHOD_NOT_ALLOWED
  StaleVersion,          // 409 STALE_VERSION
  Conflict,              // 409 CONFLICT
  UnsupportedMediaType,  // 415 UNSUPPORTED_MEDIA_TYPE
  Validation,            // 422 VALIDATION
  IdempotencyKeyReused,  // 422 IDEMPOTENCY_KEY_REUSED
  TooManyRequests,       // 429 TOO_MANY_REQUESTS
  Unavailable,           // 503 UNAVAILABLE
  Internal,              // 500 INTERNAL_ERROR
};

// Form field name (`items[3].quantity` for lines) to the message shown beside the field.
using FieldErrors = domain::FieldMessages;

struct ApiError {
  ErrorCode code = ErrorCode::Internal;
  std::string detail;    // shown to the user unchanged; empty means the code's standard text
  FieldErrors errors;
  std::string cause;  // for the service's log only; never sent to the client
  // Set by a guarded write that found its rows changed since they were read: on PostgreSQL (READ
  // COMMITTED) another transaction may commit between a read and the write that relies on it. A
  // request that decided on those reads may be run again, whole, on fresh ones. Also set for a
  // storage error the database gave for contention alone (a deadlock, a serialization failure).
  bool may_pass_on_fresh_reads = false;
  // Sent as Retry-After (whole seconds) when set: how long the caller should wait.
  std::optional<std::chrono::seconds> retry_after;

  ApiError() = default;
  // A storage error: NotFound becomes 404, Unavailable a 503 with Retry-After, anything else a 500
  // whose text goes to the log only.
  ApiError(const cvl::Error& storage);  // NOLINT(google-explicit-constructor)
  // A business rule's refusal, as the answer its kind calls for.
  ApiError(const domain::DomainError& refusal);  // NOLINT(google-explicit-constructor)

  static ApiError bad_request(std::string detail);
  static ApiError unauthenticated(std::string detail = {});
  static ApiError forbidden(std::string detail = {}, FieldErrors errors = {});
  static ApiError not_found(std::string detail = {});
  static ApiError method_not_allowed();
  static ApiError stale_version();
  static ApiError conflict(std::string detail);
  static ApiError unsupported_media_type();
  static ApiError validation(FieldErrors errors, std::string detail = {});
  static ApiError idempotency_key_reused();
  static ApiError too_many_requests(std::chrono::seconds retry_after, std::string detail = {});
  static ApiError internal(std::string what);
  // A storage error: NotFound becomes 404, anything else a 500 whose text goes to the log only.
  static ApiError from_storage(const cvl::Error& error);
};

int http_status(ErrorCode code);
std::string_view code_name(ErrorCode code);
// The text used when an error carries no detail of its own (always, for Internal).
std::string_view standard_detail(ErrorCode code);

// The one place an error becomes a response: its status and the body
// {"detail", "code", "errors", "reference"}, with Retry-After when the error carries one. An
// Internal error's own text never leaves the service.
Response error_response(const ApiError& error, std::string_view reference);

template <class T>
using Result = cvl::Result<T, ApiError>;
using Status = Result<Unit>;

inline Status ok_status() { return Unit{}; }

}  // namespace cvl::service::http
