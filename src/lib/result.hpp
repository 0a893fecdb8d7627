// Errors as values: every expected failure at a module seam is a Result, never an exception.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace cvl {

enum class ErrorKind { Other, NotFound };

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Other;

  bool not_found() const { return kind == ErrorKind::NotFound; }
};

struct Unit {};

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  // By value: a temporary's contents must outlive it (for a range-for over a call's result).
  T value() && { return std::get<T>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const& { return std::get<Error>(state_); }
  Error&& error() && { return std::get<Error>(std::move(state_)); }

 private:
  std::variant<T, Error> state_;
};

using Status = Result<Unit>;

inline Status ok_status() { return Unit{}; }

// Wraps an error's text with an operation prefix, keeping its kind ("vault read: " + text).
inline Error prefixed(std::string_view prefix, const Error& error) {
  return Error{std::string(prefix) + error.message, error.kind};
}

}  // namespace cvl
