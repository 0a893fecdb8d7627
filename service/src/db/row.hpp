// One result row, read by column name. The backends give the same kinds for the same schema:
// integer columns (and COUNT, integral SUM, boolean expressions) read as int64, text as text,
// BLOB/BYTEA as bytes.
//
// Asking for a column the statement does not return, or reading NULL or another kind through a
// non-optional getter, is a programmer error: it throws std::logic_error (a test finds it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/value.hpp"

namespace cvl::service::db {

class Row {
 public:
  Row(std::shared_ptr<const std::vector<std::string>> columns, std::vector<Value> values);

  bool is_null(std::string_view column) const { return value(column).is_null(); }
  std::int64_t int64(std::string_view column) const;
  const std::string& text(std::string_view column) const;
  const Blob& blob(std::string_view column) const;
  std::optional<std::int64_t> optional_int64(std::string_view column) const;
  std::optional<std::string> optional_text(std::string_view column) const;

  const Value& value(std::string_view column) const;
  const Value& at(std::size_t index) const { return values_.at(index); }
  std::size_t size() const { return values_.size(); }
  const std::vector<std::string>& columns() const { return *columns_; }

 private:
  const Value& non_null(std::string_view column, ValueType expected) const;

  std::shared_ptr<const std::vector<std::string>> columns_;
  std::vector<Value> values_;
};

using Rows = std::vector<Row>;

}  // namespace cvl::service::db
