// A report is a declaration: its code, title and group in the catalogue, the filters it takes,
// its columns (with their types and which of them are totalled) and either one parameterised SQL
// statement or a function over the ledgers. The engine (report_engine.hpp) runs any of them the
// same way, and the exports lay out any result, so a new report is one declaration.
//
// An SQL report's statement answers one column per declared column, named as the key in
// snake_case (`invoiceNo` reads `invoice_no`); money comes in paise, quantities and rates in
// thousandths, counts as integers, dates as YYYY-MM-DD text. The statement may use these
// parameters, each bound only when the statement names it: :from, :to (YYYY-MM-DD, always set),
// :branch_id, :warehouse_id, :customer_id, :supplier_id, :account_id, :product_id (NULL when the
// filter is not set) and :user_id (the caller, for the branch and warehouse limits).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "db/db.hpp"
#include "domain/failure.hpp"

namespace cvl::service::reports {

enum class Filter { From, To, BranchId, WarehouseId, CustomerId, SupplierId, AccountId, ProductId };

// The filter's name in requests and in the catalogue ("branchId").
std::string_view filter_name(Filter filter);

enum class ColumnType {
  Text,
  Date,
  Money,     // paise
  Quantity,  // thousandths, shown with up to three decimals
  Percent,   // thousandths of a percent
  Count,     // a whole number
  Boolean,
};

// Money, quantities, percents and counts: right-aligned, summable.
bool is_numeric(ColumnType type);

struct Column {
  std::string_view key;
  std::string_view label;
  ColumnType type = ColumnType::Text;
  bool total = false;  // summed into the totals row
  double width = 12;   // in characters, for the exports
};

// One cell: nothing, an integer in the column's units, a text, or a flag.
using Cell = std::variant<std::monostate, std::int64_t, std::string, bool>;
using Cells = std::vector<Cell>;

// A summary figure below the table (openingBalance, netProfit, balanced …): money or a flag.
struct Summary {
  std::string_view key;
  Cell value;
  ColumnType type = ColumnType::Money;
};

// The summary's key as words: "openingBalance" → "Opening balance".
std::string summary_label(std::string_view key);

// The filter values of one run, as the engine binds them.
struct Parameters {
  std::string from;  // start of the period; the start of `to`'s month when not given
  std::string to;    // end of the period, or the "as of" date
  std::optional<std::string> branch_id, warehouse_id, customer_id, supplier_id, account_id, product_id;
  std::string user_id;

  // The named values `sql` uses, in the form db::Executor takes.
  db::Params bound_for(const db::Sql& sql) const;
};

struct Table {
  std::vector<Cells> rows;
  std::vector<Summary> summary;
};

using Computation = std::function<domain::Result<Table>(db::Executor&, const Parameters&)>;

struct Definition {
  std::string_view code;
  std::string_view title;
  std::string_view group;
  std::vector<Filter> filters;
  std::vector<Column> columns;
  std::optional<db::Sql> sql = std::nullopt;  // either the statement …
  Computation compute = nullptr;              // … or the function
  // A permission the caller needs beyond REPORT_VIEW (the books' reports), else empty.
  std::string_view permission = {};

  bool takes(Filter filter) const;
};

// An applied filter as shown above a result: "Branch" and the branch's name.
struct AppliedFilter {
  std::string name;
  std::string value;
};

struct Result {
  const Definition* definition = nullptr;
  std::vector<AppliedFilter> filters;
  std::vector<Cells> rows;
  Cells totals;  // one per column; empty cells where a column has no total
  std::vector<Summary> summary;
  // The dates of the file names: "{code}-{from}-{to}", or "{code}-{to}" for an "as of" report.
  std::string from, to;

  bool has_totals() const;
};

// Reads a statement's row into cells by the columns' keys and types.
Cells cells_of(const db::Row& row, const std::vector<Column>& columns);

}  // namespace cvl::service::reports
