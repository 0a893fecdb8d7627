// The report declarations, one file per group; report_engine.cpp joins them into the catalogue.
// Every statement keeps to the caller's branches and warehouses (stock/warehouse_access.hpp), counts
// posted documents only, and sums money in paise with CVL_SUM so both backends answer integers.
#pragma once

#include <vector>

#include "reports/report.hpp"

#define CVL_SUM(expression) "CAST(coalesce(SUM(" expression "), 0) AS BIGINT)"
// An optional filter: `column` equals the parameter when it is set.
#define CVL_WHEN_SET(column, parameter) " AND (:" parameter " IS NULL OR " column " = :" parameter ")"

namespace cvl::service::reports {

std::vector<Definition> sales_reports();
std::vector<Definition> purchase_reports();
std::vector<Definition> stock_reports();
std::vector<Definition> outstanding_reports();
std::vector<Definition> books_reports();

// The rows of `sql` (bound from `parameters` and `extra`) read as `columns`.
domain::Result<std::vector<Cells>> rows_of(db::Executor& tx, const db::Sql& sql, const Parameters& parameters,
                                           const std::vector<Column>& columns, db::Params extra = {});

// Whole days from `from` to `to` (both YYYY-MM-DD); 0 when either is not a date.
std::int64_t days_between(std::string_view from, std::string_view to);

// `date` plus `days`, YYYY-MM-DD; `date` itself when it is not a date.
std::string add_days(std::string_view date, std::int64_t days);

}  // namespace cvl::service::reports
