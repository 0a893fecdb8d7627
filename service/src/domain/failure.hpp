// Errors as values for the business layers (books, stock, pricing, documents): why a rule
// refused, in the caller's words, with no knowledge of HTTP. The API maps each kind to its
// answer (http::ApiError converts from a DomainError); a storage error converts into one too, so
// CVL_TRY passes database failures straight up.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "cvl/result.hpp"

namespace cvl::service::domain {

enum class Refusal {
  Invalid,    // the request breaks a rule: the detail and/or field messages say which
  NotFound,   // a record it names does not exist
  Forbidden,  // the caller may not touch what it names
  Conflict,   // the records are in a state that does not allow it
  Internal,   // a fault of the program or the storage; `cause` is for the log only
};

// Form field name (`items[3].quantity` for lines) to the message shown beside the field.
using FieldMessages = std::map<std::string, std::string, std::less<>>;

struct DomainError {
  Refusal kind = Refusal::Internal;
  std::string detail;  // shown to the user unchanged; empty means the kind's standard text
  FieldMessages fields;
  std::string cause;  // never shown
  // The refusal rests on rows read earlier in the request (stock that was there a moment ago);
  // the whole request may be run again on fresh reads. Also set for the database's contention
  // failures (a deadlock, a serialization failure).
  bool may_pass_on_fresh_reads = false;

  DomainError() = default;
  DomainError(const cvl::Error& storage);  // NOLINT(google-explicit-constructor): storage errors pass up

  static DomainError invalid(FieldMessages fields, std::string detail = {});
  static DomainError not_found(std::string detail);
  static DomainError forbidden(std::string detail, FieldMessages fields = {});
  static DomainError conflict(std::string detail);
  static DomainError internal(std::string cause);
};

template <class T>
using Result = cvl::Result<T, DomainError>;
using Status = Result<cvl::Unit>;

inline Status ok_status() { return cvl::Unit{}; }

}  // namespace cvl::service::domain
