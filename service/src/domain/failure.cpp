/*
 * Builds the business layer's error values, one factory for each kind of refusal, plus a
 * conversion that carries storage errors upwards.
 */
#include "domain/failure.hpp"

#include <utility>

namespace cvl::service::domain {

DomainError::DomainError(const cvl::Error& storage)
    : kind(storage.not_found() ? Refusal::NotFound : Refusal::Internal),
      cause(storage.message),
      may_pass_on_fresh_reads(storage.contention()) {}

DomainError DomainError::invalid(FieldMessages fields, std::string detail) {
  DomainError error;
  error.kind = Refusal::Invalid;
  error.fields = std::move(fields);
  error.detail = std::move(detail);
  return error;
}

DomainError DomainError::not_found(std::string detail) {
  DomainError error;
  error.kind = Refusal::NotFound;
  error.detail = std::move(detail);
  return error;
}

DomainError DomainError::forbidden(std::string detail, FieldMessages fields) {
  DomainError error;
  error.kind = Refusal::Forbidden;
  error.detail = std::move(detail);
  error.fields = std::move(fields);
  return error;
}

DomainError DomainError::conflict(std::string detail) {
  DomainError error;
  error.kind = Refusal::Conflict;
  error.detail = std::move(detail);
  return error;
}

// Takes only a cause, so the technical text cannot end up in the detail shown to users.
DomainError DomainError::internal(std::string cause) {
  DomainError error;
  error.kind = Refusal::Internal;
  error.cause = std::move(cause);
  return error;
}

}  // namespace cvl::service::domain
