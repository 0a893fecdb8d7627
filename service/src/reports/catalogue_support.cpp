/*
 * Helpers shared by the report computations: one runs a statement and types its rows, the others
 * do date arithmetic that falls back to a plain result on text that is not a date.
 */
#include <chrono>

#include "domain/calendar_date.hpp"
#include "reports/catalogue.hpp"

namespace cvl::service::reports {

domain::Result<std::vector<Cells>> rows_of(db::Executor& tx, const db::Sql& sql, const Parameters& parameters,
                                           const std::vector<Column>& columns, db::Params extra) {
  db::Params params = parameters.bound_for(sql);
  // Carries names that bound_for does not know.
  for (db::Param& param : extra) params.push_back(std::move(param));
  CVL_TRY(rows, tx.query(sql, params));
  std::vector<Cells> cells;
  cells.reserve(rows.size());
  for (const db::Row& row : rows) cells.push_back(cells_of(row, columns));
  return cells;
}

std::int64_t days_between(std::string_view from, std::string_view to) {
  const auto start = domain::parse_iso_date(from);
  const auto end = domain::parse_iso_date(to);
  if (!start || !end) return 0;
  // Signed: 2024-01-31 to 2024-03-01 is 30, and the result is negative when `to` comes first.
  return (*end - *start).count();
}

std::string add_days(std::string_view date, std::int64_t days) {
  const auto day = domain::parse_iso_date(date);
  if (!day) return std::string(date);
  return domain::format_iso_date(*day + std::chrono::days{days});
}

}  // namespace cvl::service::reports
