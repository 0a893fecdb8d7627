/*
 * Turns failures into ApiError values and those into JSON responses. The named factories and the
 * two converting constructors choose a code, and the kCodes table gives each code its status,
 * public name and standard text. Internal causes travel in `cause`, which error_response() never
 * writes to the body, while `detail` and `errors` are meant for the caller.
 */
#include "http/error.hpp"

#include <algorithm>

namespace cvl::service::http {

namespace {

struct CodeInfo {
  ErrorCode code;
  int status;
  std::string_view name;
  std::string_view detail;
};

// Some statuses are shared, such as 409 by STALE_VERSION and CONFLICT, so a client has to tell
// them apart by name. Internal must stay last, because info() falls back to the last entry.
constexpr CodeInfo kCodes[] = {
    {ErrorCode::BadRequest, 400, "BAD_REQUEST", "The request could not be understood."},
    {ErrorCode::Unauthenticated, 401, "UNAUTHENTICATED", "Sign in to continue."},
    {ErrorCode::Forbidden, 403, "FORBIDDEN", "You do not have permission to do this."},
    {ErrorCode::NotFound, 404, "NOT_FOUND", "Not found."},
    {ErrorCode::MethodNotAllowed, 405, "METHOD_NOT_ALLOWED", "This action is not available here."},
    {ErrorCode::StaleVersion, 409, "STALE_VERSION",
     "This record was changed by someone else. Reload it and try again."},
    {ErrorCode::Conflict, 409, "CONFLICT", "This conflicts with the current data."},
    {ErrorCode::UnsupportedMediaType, 415, "UNSUPPORTED_MEDIA_TYPE",
     "Send the request body as JSON (Content-Type: application/json)."},
    {ErrorCode::Validation, 422, "VALIDATION", "Some fields need correcting."},
    {ErrorCode::IdempotencyKeyReused, 422, "IDEMPOTENCY_KEY_REUSED",
     "This Idempotency-Key was already used for a different request."},
    {ErrorCode::TooManyRequests, 429, "TOO_MANY_REQUESTS", "Too many attempts. Wait a little and try again."},
    {ErrorCode::Unavailable, 503, "UNAVAILABLE", "The workspace is being upgraded. Try again in a few seconds."},
    {ErrorCode::Internal, 500, "INTERNAL_ERROR",
     "Something went wrong on the server. Quote the reference when you contact support."},
};

const CodeInfo& info(ErrorCode code) {
  for (const auto& entry : kCodes) {
    if (entry.code == code) return entry;
  }
  // A code with no entry in the table is answered as a 500 with the generic text.
  return kCodes[std::size(kCodes) - 1];
}

// How long a caller told "unavailable" waits before trying again.
constexpr std::chrono::seconds kUnavailableRetry{5};

ApiError make(ErrorCode code, std::string detail, FieldErrors errors = {}) {
  ApiError error;
  error.code = code;
  error.detail = std::move(detail);
  error.errors = std::move(errors);
  return error;
}

}  // namespace

ApiError ApiError::bad_request(std::string detail) { return make(ErrorCode::BadRequest, std::move(detail)); }

ApiError ApiError::unauthenticated(std::string detail) {
  return make(ErrorCode::Unauthenticated, std::move(detail));
}

ApiError ApiError::forbidden(std::string detail, FieldErrors errors) {
  return make(ErrorCode::Forbidden, std::move(detail), std::move(errors));
}

ApiError ApiError::not_found(std::string detail) { return make(ErrorCode::NotFound, std::move(detail)); }

// An empty detail makes error_response() use the standard text of the code.
ApiError ApiError::method_not_allowed() { return make(ErrorCode::MethodNotAllowed, {}); }

ApiError ApiError::stale_version() { return make(ErrorCode::StaleVersion, {}); }

ApiError ApiError::conflict(std::string detail) { return make(ErrorCode::Conflict, std::move(detail)); }

ApiError ApiError::unsupported_media_type() { return make(ErrorCode::UnsupportedMediaType, {}); }

ApiError ApiError::validation(FieldErrors errors, std::string detail) {
  return make(ErrorCode::Validation, std::move(detail), std::move(errors));
}

ApiError ApiError::idempotency_key_reused() { return make(ErrorCode::IdempotencyKeyReused, {}); }

ApiError ApiError::too_many_requests(std::chrono::seconds retry_after, std::string detail) {
  ApiError error = make(ErrorCode::TooManyRequests, std::move(detail));
  // Zero or negative waits become 1, so the client is never told to retry at once.
  error.retry_after = std::max(retry_after, std::chrono::seconds(1));
  return error;
}

// The text goes to `cause` and not to `detail`, so it can reach the log but not the caller.
ApiError ApiError::internal(std::string what) {
  ApiError error = make(ErrorCode::Internal, {});
  error.cause = std::move(what);
  return error;
}

ApiError ApiError::from_storage(const cvl::Error& error) { return ApiError(error); }

// Not found is tested before unavailable, and whatever is neither becomes Internal. The storage
// message is kept only as the cause, so the caller sees the standard text. Contention doesn't
// change the code; it only sets the flag that fresh reads may succeed.
ApiError::ApiError(const cvl::Error& storage)
    : code(storage.not_found()     ? ErrorCode::NotFound
           : storage.unavailable() ? ErrorCode::Unavailable
                                   : ErrorCode::Internal),
      cause(storage.message),
      may_pass_on_fresh_reads(storage.contention()) {
  // Sent by error_response() as "Retry-After: 5".
  if (storage.unavailable()) retry_after = kUnavailableRetry;
}

// Detail and field errors are copied as they stand, since the domain words them for the user;
// Internal is the exception.
ApiError::ApiError(const domain::DomainError& refusal)
    : detail(refusal.detail),
      errors(refusal.fields),
      cause(refusal.cause),
      may_pass_on_fresh_reads(refusal.may_pass_on_fresh_reads) {
  // There is no default branch, so a new kind of refusal needs its own case here to get a code.
  switch (refusal.kind) {
    case domain::Refusal::Invalid: code = ErrorCode::Validation; break;
    case domain::Refusal::NotFound: code = ErrorCode::NotFound; break;
    case domain::Refusal::Forbidden: code = ErrorCode::Forbidden; break;
    case domain::Refusal::Conflict: code = ErrorCode::Conflict; break;
    // The detail is dropped, while the cause stays for the log.
    case domain::Refusal::Internal: code = ErrorCode::Internal; detail.clear(); break;
  }
}

int http_status(ErrorCode code) { return info(code).status; }

std::string_view code_name(ErrorCode code) { return info(code).name; }

std::string_view standard_detail(ErrorCode code) { return info(code).detail; }

Response error_response(const ApiError& error, std::string_view reference) {
  // Internal is excluded here as well, so a detail set on such an error by other means still
  // doesn't reach the caller.
  const bool own_detail = !error.detail.empty() && error.code != ErrorCode::Internal;
  // Starts as an object, so without field errors the client gets {} and not null. A field named
  // twice keeps its last message.
  Json errors = Json::object();
  for (const auto& [field, message] : error.errors) errors[field] = message;
  Response response =
      Response::json(http_status(error.code),
                     {{"detail", own_detail ? std::string_view(error.detail) : standard_detail(error.code)},
                      {"code", code_name(error.code)},
                      {"errors", std::move(errors)},
                      {"reference", reference}});
  if (error.retry_after) response.set_header("Retry-After", std::to_string(error.retry_after->count()));
  return response;
}

}  // namespace cvl::service::http
