// Values that travel between the service and its databases: bound parameters and result cells.
// Four kinds only (NULL, 64-bit integer, UTF-8 text, bytes) because they mean the same on
// SQLite and PostgreSQL. Money, quantities and flags are integers; dates and moments are text.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace cvl::service::db {

struct Blob {
  std::vector<std::uint8_t> bytes;

  friend bool operator==(const Blob&, const Blob&) = default;
};

enum class ValueType { Null, Int64, Text, Blob };

template <class T>
concept BindableInteger = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char> &&
                          !std::same_as<T, char8_t> && !std::same_as<T, char16_t> &&
                          !std::same_as<T, char32_t> && !std::same_as<T, wchar_t>;

class Value {
 public:
  Value() = default;  // NULL
  Value(std::nullptr_t) {}  // NOLINT(google-explicit-constructor)
  Value(std::nullopt_t) {}  // NOLINT(google-explicit-constructor)
  Value(bool flag) : data_(std::int64_t{flag ? 1 : 0}) {}  // NOLINT(google-explicit-constructor)
  template <BindableInteger Integer>
  Value(Integer number) : data_(checked_int64(number)) {}  // NOLINT(google-explicit-constructor)
  Value(std::string text) : data_(std::move(text)) {}  // NOLINT(google-explicit-constructor)
  Value(std::string_view text) : data_(std::string(text)) {}  // NOLINT(google-explicit-constructor)
  Value(const char* text) : data_(std::string(text)) {}  // NOLINT(google-explicit-constructor)
  Value(Blob blob) : data_(std::move(blob)) {}  // NOLINT(google-explicit-constructor)
  // An empty optional is a NULL that remembers its kind: PostgreSQL needs a type for a NULL
  // parameter used only in `:x IS NULL`. nullptr and std::nullopt give a NULL of no kind.
  template <class T>
  Value(const std::optional<T>& maybe)  // NOLINT(google-explicit-constructor)
      : Value(maybe ? Value(*maybe) : typed_null(Value(T{}).type())) {}

  ValueType type() const { return static_cast<ValueType>(data_.index()); }
  bool is_null() const { return type() == ValueType::Null; }
  // For a NULL made from an empty optional, the kind the optional holds; otherwise Null.
  ValueType null_kind() const { return null_kind_; }

  // Reading a value as another kind is a programmer error and throws std::logic_error.
  std::int64_t as_int64() const;
  const std::string& as_text() const;
  const Blob& as_blob() const;

  friend bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

 private:
  static Value typed_null(ValueType kind) {
    Value null;
    null.null_kind_ = kind;
    return null;
  }

  template <class Integer>
  static std::int64_t checked_int64(Integer number) {
    if constexpr (std::is_unsigned_v<Integer> && sizeof(Integer) >= sizeof(std::int64_t)) {
      if (number > static_cast<Integer>(std::numeric_limits<std::int64_t>::max())) {
        throw std::logic_error("an unsigned value above the 64-bit signed range was bound");
      }
    }
    return static_cast<std::int64_t>(number);
  }

  std::variant<std::monostate, std::int64_t, std::string, Blob> data_;
  ValueType null_kind_ = ValueType::Null;
};

std::string_view value_type_name(ValueType type);

// A named parameter, written `:name` in the SQL text. Names are literals at the call site.
struct Param {
  std::string_view name;
  Value value;
};

using Params = std::vector<Param>;

}  // namespace cvl::service::db
