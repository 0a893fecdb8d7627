/*
 * Runs a declared report and gathers what the PDF and workbook writers print. The catalogue is
 * assembled once from the lists of each area, and find_report hands out pointers into it.
 * run_report gets the rows from the definition's function or statement, puts the applied filters
 * into words, then sums the totals from the rows in memory. Its queries all go through the
 * executor the caller passes, and the first error ends the run.
 */
#include "reports/report_engine.hpp"

#include <utility>

#include "reports/catalogue.hpp"

namespace cvl::service::reports {

namespace {

// name_filter reads the column called name, so each of these statements must return one; the two
// that join code and name alias the result back to it.
constexpr db::Sql kBranchName = "SELECT name FROM branches WHERE id = :id";
constexpr db::Sql kWarehouseName = "SELECT code || ' - ' || name AS name FROM warehouses WHERE id = :id";
constexpr db::Sql kCustomerName = "SELECT name FROM customers WHERE id = :id";
constexpr db::Sql kSupplierName = "SELECT name FROM suppliers WHERE id = :id";
constexpr db::Sql kAccountName = "SELECT code || ' ' || name AS name FROM ledger_accounts WHERE id = :id";
constexpr db::Sql kProductName = "SELECT name FROM products WHERE id = :id";

// compute wins over sql, so sql is read only when compute is unset and must be present then. A
// table from a statement has no summary.
domain::Result<Table> table_of(const Definition& definition, db::Executor& tx, const Parameters& parameters) {
  if (definition.compute) return definition.compute(tx, parameters);
  CVL_TRY(rows, tx.query(*definition.sql, parameters.bound_for(*definition.sql)));
  Table table;
  table.rows.reserve(rows.size());
  for (const db::Row& row : rows) table.rows.push_back(cells_of(row, definition.columns));
  return table;
}

// Sums whole stored units, so nothing is rounded: 10050 and 250 paise give 10300. Cells that hold
// no integer are skipped, a total column without rows gives 0, and columns that declare no total
// keep a default cell.
Cells totals_of(const Definition& definition, const std::vector<Cells>& rows) {
  Cells totals(definition.columns.size());
  for (std::size_t i = 0; i < definition.columns.size(); ++i) {
    if (!definition.columns[i].total) continue;
    std::int64_t sum = 0;
    for (const Cells& row : rows) {
      if (const auto* value = std::get_if<std::int64_t>(&row[i])) sum += *value;
    }
    totals[i] = sum;
  }
  return totals;
}

// "Branch" and the record's name; the id itself when the record is gone.
domain::Status name_filter(db::Executor& tx, std::vector<AppliedFilter>& filters, std::string_view label,
                           const db::Sql& sql, const std::optional<std::string>& id) {
  if (!id) return domain::ok_status();
  CVL_TRY(row, tx.query_optional(sql, {{"id", *id}}));
  filters.push_back({std::string(label), row ? row->text("name") : *id});
  return domain::ok_status();
}

domain::Result<std::vector<AppliedFilter>> applied_filters(const Definition& definition, db::Executor& tx,
                                                           const Parameters& parameters) {
  std::vector<AppliedFilter> filters;
  const bool period = definition.takes(Filter::From);
  if (period) filters.push_back({"From", parameters.from});
  // Without a start date the report shows a position on one day, so the end date reads "As of".
  if (definition.takes(Filter::To)) filters.push_back({period ? "To" : "As of", parameters.to});
  CVL_CHECK(name_filter(tx, filters, "Branch", kBranchName, parameters.branch_id));
  CVL_CHECK(name_filter(tx, filters, "Warehouse", kWarehouseName, parameters.warehouse_id));
  CVL_CHECK(name_filter(tx, filters, "Customer", kCustomerName, parameters.customer_id));
  CVL_CHECK(name_filter(tx, filters, "Supplier", kSupplierName, parameters.supplier_id));
  CVL_CHECK(name_filter(tx, filters, "Account", kAccountName, parameters.account_id));
  CVL_CHECK(name_filter(tx, filters, "Product", kProductName, parameters.product_id));
  return filters;
}

}  // namespace

std::span<const Definition> catalogue() {
  // Built on the first call and never changed after, so pointers from find_report stay valid.
  static const std::vector<Definition> kCatalogue = [] {
    std::vector<Definition> all;
    for (auto* part : {&sales_reports, &purchase_reports, &stock_reports, &outstanding_reports, &books_reports}) {
      for (Definition& definition : part()) all.push_back(std::move(definition));
    }
    return all;
  }();
  return kCatalogue;
}

const Definition* find_report(std::string_view code) {
  for (const Definition& definition : catalogue()) {
    if (definition.code == code) return &definition;
  }
  return nullptr;
}

domain::Result<Result> run_report(const Definition& definition, db::Executor& tx, const Parameters& parameters) {
  CVL_TRY(table, table_of(definition, tx, parameters));
  CVL_TRY(filters, applied_filters(definition, tx, parameters));
  // The result only points at the definition, which must outlive it.
  Result result{.definition = &definition,
                .filters = std::move(filters),
                .rows = std::move(table.rows),
                .totals = {},
                .summary = std::move(table.summary),
                .from = definition.takes(Filter::From) ? parameters.from : std::string(),
                .to = parameters.to};
  // table.rows has been moved from by now, so the totals read result.rows.
  result.totals = totals_of(definition, result.rows);
  return result;
}

}  // namespace cvl::service::reports
