/*
 * Turns report declarations into what the database and the exports need. On the way in, bound_for
 * picks the parameters a statement really names; on the way out, cells_of finds each column's
 * value by its key in snake_case and converts it by the column's type. The functions share no
 * state, but the tables of names and parameters here must keep pace with the Filter enum and the
 * Parameters struct.
 */
#include "reports/report.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace cvl::service::reports {

namespace {

// The statement names `:name` (and not a longer name that begins with it).
bool names_parameter(std::string_view sql, std::string_view name) {
  // Looking for "to", this accepts ":to" but not ":to_date", where the name goes on, nor "::to",
  // where the double colon is a cast. A rejected match moves the search on by one character.
  for (std::size_t at = sql.find(name); at != std::string_view::npos; at = sql.find(name, at + 1)) {
    const std::size_t end = at + name.size();
    const bool whole = end == sql.size() || !(std::isalnum(static_cast<unsigned char>(sql[end])) || sql[end] == '_');
    if (at > 0 && sql[at - 1] == ':' && (at < 2 || sql[at - 2] != ':') && whole) return true;
  }
  return false;
}

// "invoiceNo" → "invoice" + separator + "no".
std::string split_words(std::string_view key, char separator) {
  // Only capitals start a new word, so "days31To60" becomes "days31_to60"; SQL aliases must follow
  // that.
  std::string words;
  for (const char c : key) {
    if (c >= 'A' && c <= 'Z') {
      words.push_back(separator);
      words.push_back(static_cast<char>(c - 'A' + 'a'));
    } else {
      words.push_back(c);
    }
  }
  return words;
}

std::string snake_case(std::string_view key) { return split_words(key, '_'); }

// An integer in a text column becomes its digits, and a text in a numeric column stays text, so
// code that reads cells with std::get depends on the statement returning integers.
Cell cell_of(const db::Value& value, ColumnType type) {
  if (value.is_null()) return std::monostate{};
  if (type == ColumnType::Boolean) return value.type() == db::ValueType::Int64 ? value.as_int64() != 0 : false;
  if (is_numeric(type) && value.type() == db::ValueType::Int64) return value.as_int64();
  if (value.type() == db::ValueType::Int64) return std::to_string(value.as_int64());
  if (value.type() == db::ValueType::Text) return value.as_text();
  return std::monostate{};
}

}  // namespace

std::string_view filter_name(Filter filter) {
  // Indexed by the enum's value, so the names must stay in the order of Filter.
  static constexpr std::array<std::string_view, 8> kNames = {"from",       "to",         "branchId",  "warehouseId",
                                                             "customerId", "supplierId", "accountId", "productId"};
  return kNames[static_cast<std::size_t>(filter)];
}

db::Params Parameters::bound_for(const db::Sql& sql) const {
  const std::array<std::pair<std::string_view, db::Value>, 9> all = {{
      {"from", from},
      {"to", to},
      {"branch_id", branch_id},
      {"warehouse_id", warehouse_id},
      {"customer_id", customer_id},
      {"supplier_id", supplier_id},
      {"account_id", account_id},
      {"product_id", product_id},
      {"user_id", user_id},
  }};
  db::Params params;
  for (const auto& [name, value] : all) {
    // A name is bound once however often the statement repeats it, as CVL_WHEN_SET does.
    if (names_parameter(sql.text(), name)) params.push_back({name, value});
  }
  return params;
}

bool is_numeric(ColumnType type) {
  return type == ColumnType::Money || type == ColumnType::Quantity || type == ColumnType::Percent ||
         type == ColumnType::Count;
}

std::string summary_label(std::string_view key) {
  std::string text = split_words(key, ' ');
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

bool Definition::takes(Filter filter) const { return std::ranges::find(filters, filter) != filters.end(); }

bool Result::has_totals() const {
  // Columns without a total hold an empty cell, so a single filled one is enough.
  return std::ranges::any_of(totals, [](const Cell& cell) { return !std::holds_alternative<std::monostate>(cell); });
}

Cells cells_of(const db::Row& row, const std::vector<Column>& columns) {
  Cells cells;
  cells.reserve(columns.size());
  // Cells follow the order of the columns, not of the SELECT list, which lets callers read them by
  // position.
  for (const Column& column : columns) cells.push_back(cell_of(row.value(snake_case(column.key)), column.type));
  return cells;
}

}  // namespace cvl::service::reports
