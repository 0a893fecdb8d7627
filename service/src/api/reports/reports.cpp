/*
 * Lists the reports a user may run, and runs one as JSON, a spreadsheet or a PDF. A run finds the
 * report's definition, checks its permission, turns the query into parameters, checks the branch
 * and warehouse named, and computes one result that every format is rendered from. The definition
 * decides the filters, column types and totals, so the code here names no particular report. The
 * limit check and the report share one read-only transaction, which ends before rendering starts.
 */
#include "api/reports/reports.hpp"

#include <utility>

#include "api/tenant_routes.hpp"
#include "domain/calendar_date.hpp"
#include "http/figures.hpp"
#include "reports/report_engine.hpp"
#include "reports/report_pdf.hpp"
#include "reports/report_workbook.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using reports::Cell;
using reports::ColumnType;
using reports::Filter;

// Returns a row for any existing branch and carries the permission as a flag. Filtering on it
// would make a forbidden branch look like an unknown one, and check_limits answers the two
// differently.
constexpr db::Sql kBranch =
    "SELECT b.id, CASE WHEN " CVL_BRANCH_ALLOWED("b.id") " THEN 1 ELSE 0 END AS allowed FROM branches b WHERE b.id = :id";

// The switch has no default, so a compiler can warn when a new ColumnType is left out. The final
// return covers values outside the enumerators.
std::string_view type_name(ColumnType type) {
  switch (type) {
    case ColumnType::Money: return "money";
    case ColumnType::Quantity:
    case ColumnType::Percent:
    case ColumnType::Count: return "number";
    case ColumnType::Date: return "date";
    case ColumnType::Boolean: return "boolean";
    case ColumnType::Text: return "text";
  }
  return "text";
}

// The value held decides first; the column type matters only for integers. So 12500 becomes 125
// rupees under Money and 12.5 under Quantity or Percent, and stays 12500 under Count. A cell
// holding none of the three kinds becomes null, and that test must stay ahead of the dereferences.
Json cell_json(const Cell& cell, ColumnType type) {
  if (const auto* flag = std::get_if<bool>(&cell)) return *flag;
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  const auto* number = std::get_if<std::int64_t>(&cell);
  if (!number) return nullptr;
  if (type == ColumnType::Money) return http::figures::paise_text(*number);
  if (type == ColumnType::Quantity || type == ColumnType::Percent) return http::figures::at_scale(*number, 3);
  return *number;
}

// An empty permission means the route's own REPORT_VIEW is enough. Both the list and the run use
// this test, so a report hidden from the list cannot be run by typing its code.
bool may_run(const reports::Definition& report, const TenantContext& context) {
  return report.permission.empty() || context.caller.has_permission(report.permission);
}

Json catalogue_json(const TenantContext& context) {
  Json list = Json::array();
  for (const reports::Definition& report : reports::catalogue()) {
    if (!may_run(report, context)) continue;
    Json filters = Json::array();
    for (const Filter filter : report.filters) filters.push_back(reports::filter_name(filter));
    list.push_back({{"code", report.code}, {"title", report.title}, {"group", report.group}, {"filters", filters}});
  }
  return list;
}

// Cells are matched to columns by position, so each row and the totals need an entry for every
// column index.
Json result_json(const reports::Result& result) {
  const auto& columns = result.definition->columns;
  Json filters = Json::object();
  for (const auto& filter : result.filters) filters[filter.name] = filter.value;
  Json heads = Json::array();
  for (const auto& column : columns) {
    heads.push_back({{"key", column.key}, {"label", column.label}, {"type", type_name(column.type)}});
  }
  Json rows = Json::array();
  for (const reports::Cells& cells : result.rows) {
    Json row = Json::object();
    for (std::size_t i = 0; i < columns.size(); ++i) row[std::string(columns[i].key)] = cell_json(cells[i], columns[i].type);
    rows.push_back(std::move(row));
  }
  Json totals = Json::object();
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i].total) totals[std::string(columns[i].key)] = cell_json(result.totals[i], columns[i].type);
  }
  // Summary figures share the totals object and are written last, so one with the key of a
  // totalled column would replace that total.
  for (const auto& figure : result.summary) totals[std::string(figure.key)] = cell_json(figure.value, figure.type);
  return {{"code", result.definition->code}, {"title", result.definition->title}, {"filters", std::move(filters)},
          {"columns", std::move(heads)},     {"rows", std::move(rows)},          {"totals", std::move(totals)}};
}

// A date filter: blank is `fallback`; anything but a real YYYY-MM-DD date is a field error.
std::optional<std::string> date_filter(const http::Request& request, std::string_view name, std::string fallback,
                                       http::FieldErrors& errors) {
  const auto given = request.query_param(name);
  if (!given || given->empty()) return fallback;
  if (!domain::parse_iso_date(*given)) {
    // A null result comes with an entry in `errors`, which the caller must check before using the
    // dates.
    errors.emplace(std::string(name), "Enter a date as YYYY-MM-DD");
    return std::nullopt;
  }
  return *given;
}

// A filter the report does not take is ignored, not refused, and a blank one counts as absent.
std::optional<std::string> id_filter(const http::Request& request, const reports::Definition& report, Filter filter) {
  if (!report.takes(filter)) return std::nullopt;
  auto given = request.query_param(reports::filter_name(filter));
  if (!given || given->empty()) return std::nullopt;
  return given;
}

http::Result<reports::Parameters> parameters_of(const http::Request& request, const reports::Definition& report,
                                                TenantContext& context) {
  http::FieldErrors errors;
  reports::Parameters parameters;
  // `to` is settled before `from`, whose default is the first day of the month of `to`: 2024-05-17
  // keeps "2024-05-" and gives 2024-05-01. A report that does not take a date still gets these
  // defaults.
  const auto to = report.takes(Filter::To) ? date_filter(request, "to", context.today(), errors) : context.today();
  if (to) parameters.to = *to;
  const std::string month_start = parameters.to.size() == 10 ? parameters.to.substr(0, 8) + "01" : parameters.to;
  const auto from = report.takes(Filter::From) ? date_filter(request, "from", month_start, errors) : month_start;
  if (from) parameters.from = *from;
  // ISO dates are zero-padded with the year first, so comparing them as text gives date order. The
  // comparison waits until both dates are valid, and two bad dates are reported together.
  if (errors.empty() && parameters.from > parameters.to) errors.emplace("from", "From must not be after To");
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  parameters.branch_id = id_filter(request, report, Filter::BranchId);
  parameters.warehouse_id = id_filter(request, report, Filter::WarehouseId);
  parameters.customer_id = id_filter(request, report, Filter::CustomerId);
  parameters.supplier_id = id_filter(request, report, Filter::SupplierId);
  parameters.account_id = id_filter(request, report, Filter::AccountId);
  parameters.product_id = id_filter(request, report, Filter::ProductId);
  parameters.user_id = context.caller.user_id;
  return parameters;
}

// A branch or warehouse the caller names must be one they may see.
http::Status check_limits(db::Executor& tx, const reports::Parameters& parameters) {
  if (parameters.branch_id) {
    CVL_TRY(branch, tx.query_optional(kBranch, {{"id", *parameters.branch_id}, {"user_id", parameters.user_id}}));
    if (!branch) return ApiError::validation({{"branchId", "No such branch"}});
    if (branch->int64("allowed") == 0) {
      return ApiError::forbidden("You may not see this branch", {{"branchId", "You may not see this branch"}});
    }
  }
  if (parameters.warehouse_id) {
    CVL_CHECK(stock::allowed_warehouse(tx, parameters.user_id, *parameters.warehouse_id, "warehouseId"));
  }
  return http::ok_status();
}

// With code SALES, a range from 2024-05-01 to 2024-05-17 gives SALES-2024-05-01-2024-05-17.xlsx;
// without a start it is SALES-2024-05-17.xlsx.
std::string file_name(const reports::Result& result, std::string_view extension) {
  std::string name(result.definition->code);
  if (!result.from.empty()) name += "-" + result.from;
  return name + "-" + result.to + "." + std::string(extension);
}

// `name` goes between quotes as it is, so it must not contain a double quote. no-store keeps
// browsers and proxies from holding on to copies of business figures.
http::Response file_response(std::string bytes, std::string content_type, const std::string& name) {
  http::Response response;
  response.status = 200;
  response.content_type = std::move(content_type);
  response.body = std::move(bytes);
  response.set_header("Content-Disposition", "attachment; filename=\"" + name + "\"");
  response.set_header("Cache-Control", "no-store");
  return response;
}

http::Result<http::Response> list_reports(const http::Request&, TenantContext& context) {
  return http::Response::json(200, catalogue_json(context));
}

http::Result<http::Response> run(const http::Request& request, TenantContext& context) {
  const reports::Definition* report = reports::find_report(request.param("code"));
  if (!report) return ApiError::not_found("No such report");
  if (!may_run(*report, context)) return ApiError::forbidden();
  // A missing format means JSON. An unknown one is refused here, before any query runs.
  const std::string format = request.query_param("format").value_or("");
  if (!format.empty() && format != "json" && format != "xlsx" && format != "pdf") {
    return ApiError::validation({{"format", "Choose xlsx or pdf"}});
  }
  CVL_TRY(parameters, parameters_of(request, *report, context));
  CVL_TRY(tx, context.db.begin(db::Access::ReadOnly));  // every figure as of one moment
  // Must come before run_report, so that no figures are computed for a branch or warehouse the
  // caller may not see.
  CVL_CHECK(check_limits(tx, parameters));
  CVL_TRY(result, reports::run_report(*report, tx, parameters));
  // Nothing was written, so there is nothing to commit. Ending the transaction here keeps a slow
  // workbook or PDF from holding it open.
  tx.rollback();
  if (format == "xlsx") {
    CVL_TRY(bytes, reports::workbook_bytes(result));
    return file_response(std::move(bytes), "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
                         file_name(result, "xlsx"));
  }
  if (format == "pdf") {
    CVL_TRY(bytes, reports::pdf_bytes(result));
    return file_response(std::move(bytes), "application/pdf", file_name(result, "pdf"));
  }
  return http::Response::json(200, result_json(result));
}

}  // namespace

void add_report_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  routes.add({.method = http::Method::Get,
              .path = "/reports",
              .access = http::Access::all_of({"REPORT_VIEW"}),
              .handler = list_reports});
  // The router checks only the general permission; the one belonging to the chosen report is
  // checked in `run`, once the code is known.
  routes.add({.method = http::Method::Get,
              .path = "/reports/{code}",
              .access = http::Access::all_of({"REPORT_VIEW"}),
              .handler = run});
}

}  // namespace cvl::service::api
