// Errors as values: every expected failure at a module seam is a Result, never an exception.
// Shared by the desktop host and the service. A layer picks its own error type (the host and
// storage use Error; the service's business layers a domain error; its API an ApiError), and an
// error of a lower layer converts into a higher one wherever the higher one can be made from it,
// so CVL_TRY passes a storage error straight up through a business rule into an API answer.
#pragma once

#include <concepts>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace cvl {

// Unavailable: for a while only (a workspace being upgraded); the caller may try again shortly.
// Contention: the database gave the transaction up for a deadlock or a serialization failure;
// the same work, run again in a new transaction, may pass.
enum class ErrorKind { Other, NotFound, Unavailable, Contention };

struct Error {
  std::string message;
  ErrorKind kind = ErrorKind::Other;

  bool not_found() const { return kind == ErrorKind::NotFound; }
  bool unavailable() const { return kind == ErrorKind::Unavailable; }
  bool contention() const { return kind == ErrorKind::Contention; }
};

struct Unit {};

template <class T, class E = Error>
class [[nodiscard]] Result {
 public:
  using value_type = T;
  using error_type = E;

  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}  // NOLINT(google-explicit-constructor)
  Result(E error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)
  // An error of a lower layer, converted by E's own constructor.
  template <class F>
    requires(!std::same_as<std::remove_cvref_t<F>, E> && !std::same_as<std::remove_cvref_t<F>, T> &&
             !std::is_convertible_v<F, T> && std::is_constructible_v<E, F>)
  Result(F&& error) : state_(std::in_place_index<1>, E(std::forward<F>(error))) {}  // NOLINT

  // The same outcome with a lower layer's error converted.
  template <class F>
    requires(!std::same_as<F, E> && std::is_constructible_v<E, F>)
  Result(Result<T, F> other)  // NOLINT(google-explicit-constructor)
      : state_(other.ok() ? std::variant<T, E>(std::in_place_index<0>, std::move(other).value())
                          : std::variant<T, E>(std::in_place_index<1>, E(std::move(other).error()))) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(state_); }
  const T& value() const& { return std::get<0>(state_); }
  // By value: a temporary's contents must outlive it (for a range-for over a call's result).
  T value() && { return std::get<0>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const E& error() const& { return std::get<1>(state_); }
  E&& error() && { return std::get<1>(std::move(state_)); }

 private:
  std::variant<T, E> state_;
};

using Status = Result<Unit>;

inline Status ok_status() { return Unit{}; }

// Wraps an error's text with an operation prefix, keeping its kind ("vault read: " + text).
inline Error prefixed(std::string_view prefix, const Error& error) {
  return Error{std::string(prefix) + error.message, error.kind};
}

}  // namespace cvl

// Passes an error up, or binds the value: CVL_TRY(version, required_version(body));
// The enclosing function's Result converts the error to its own error type.
#define CVL_TRY(name, expression)                                     \
  auto name##_result_ = (expression);                                 \
  if (!name##_result_.ok()) return std::move(name##_result_).error(); \
  auto& name = *name##_result_

// Passes an error up and drops the value: CVL_CHECK(check_version(sent, current));
#define CVL_CHECK(expression)                                        \
  do {                                                               \
    auto cvl_status_ = (expression);                                 \
    if (!cvl_status_.ok()) return std::move(cvl_status_).error();    \
  } while (false)
