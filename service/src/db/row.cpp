/*
 * Finds a value by column name in the shared name list, takes the value at the same position and
 * checks its kind. The plain typed getters go through non_null, so a mismatch is reported with the
 * column's name before the accessors of Value make their own check. The optional getters test for
 * NULL first and then take the same path. Kinds are never converted: an integer asked for as text
 * throws std::logic_error.
 */
#include "db/row.hpp"

#include <stdexcept>

namespace cvl::service::db {
namespace {

[[noreturn]] void wrong_kind(std::string_view wanted, ValueType held) {
  throw std::logic_error("value read as " + std::string(wanted) + " but it holds " +
                         std::string(value_type_name(held)));
}

}  // namespace

std::string_view value_type_name(ValueType type) {
  switch (type) {
    case ValueType::Null: return "NULL";
    case ValueType::Int64: return "an integer";
    case ValueType::Text: return "text";
    case ValueType::Blob: return "bytes";
  }
  return "an unknown kind";
}

std::int64_t Value::as_int64() const {
  if (type() != ValueType::Int64) wrong_kind("an integer", type());
  return std::get<std::int64_t>(data_);
}

const std::string& Value::as_text() const {
  if (type() != ValueType::Text) wrong_kind("text", type());
  return std::get<std::string>(data_);
}

const Blob& Value::as_blob() const {
  if (type() != ValueType::Blob) wrong_kind("bytes", type());
  return std::get<Blob>(data_);
}

// value() uses a position found in the names as an index into the values, so both must have the
// same length and order.
Row::Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values)
    : columns_(std::move(columns)), values_(std::move(values)) {}

const Value& Row::value(std::string_view column) const {
  // Names compare exactly, case included, and the first match wins when a result repeats a name.
  for (std::size_t i = 0; i < columns_->size(); ++i) {
    if ((*columns_)[i] == column) return values_[i];
  }
  throw std::logic_error("column '" + std::string(column) + "' is not in the result");
}

const Value& Row::non_null(std::string_view column, ValueType expected) const {
  const Value& cell = value(column);
  if (cell.type() != expected) {
    throw std::logic_error("column '" + std::string(column) + "' holds " +
                           std::string(value_type_name(cell.type())) + ", not " +
                           std::string(value_type_name(expected)));
  }
  return cell;
}

std::int64_t Row::int64(std::string_view column) const {
  return non_null(column, ValueType::Int64).as_int64();
}

const std::string& Row::text(std::string_view column) const {
  return non_null(column, ValueType::Text).as_text();
}

const Blob& Row::blob(std::string_view column) const {
  return non_null(column, ValueType::Blob).as_blob();
}

std::optional<std::int64_t> Row::optional_int64(std::string_view column) const {
  // Only NULL gives nullopt; a missing column or another kind still throws.
  if (is_null(column)) return std::nullopt;
  return int64(column);
}

std::optional<std::string> Row::optional_text(std::string_view column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

}  // namespace cvl::service::db
