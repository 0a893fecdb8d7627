// Writes JSON straight into one string, for answers where building a Json tree first costs more
// than the work behind them (a priced bill of many lines). Text is escaped exactly as
// Response::json escapes it; keys are plain literals the caller writes in the order it wants.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cvl::service::http {

class JsonWriter {
 public:
  explicit JsonWriter(std::size_t capacity = 0) { out_.reserve(capacity); }

  JsonWriter& begin_object() { return open('{'); }
  JsonWriter& end_object() { return close('}'); }
  JsonWriter& begin_array() { return open('['); }
  JsonWriter& end_array() { return close(']'); }

  // The next member's name: an identifier-like literal, written as it stands.
  JsonWriter& key(std::string_view name);

  JsonWriter& text(std::string_view value);
  JsonWriter& text_or_null(const std::optional<std::string>& value) { return value ? text(*value) : null(); }
  JsonWriter& boolean(bool value);
  JsonWriter& null();

  // A member at once: key(name) then its value.
  template <class Value>
  JsonWriter& field(std::string_view name, const Value& value) {
    key(name);
    return write(value);
  }
  JsonWriter& null_field(std::string_view name) { return key(name).null(); }

  std::string take() && { return std::move(out_); }

 private:
  JsonWriter& open(char bracket);
  JsonWriter& close(char bracket);
  void separate();

  JsonWriter& write(std::string_view value) { return text(value); }
  JsonWriter& write(const std::string& value) { return text(value); }
  JsonWriter& write(const char* value) { return text(value); }
  JsonWriter& write(const std::optional<std::string>& value) { return text_or_null(value); }
  JsonWriter& write(bool value) { return boolean(value); }

  std::string out_;
  bool after_value_ = false;  // a comma goes before the next value or key
};

}  // namespace cvl::service::http
