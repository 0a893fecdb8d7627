// Runs a report declaration: its statement or function over one read snapshot, the totals of
// the columns that declare them, and the applied filters in words for the heading.
#pragma once

#include <span>
#include <string_view>

#include "reports/report.hpp"

namespace cvl::service::reports {

// Every report, in the catalogue's order (grouped as the screen offers them).
std::span<const Definition> catalogue();

// The report with this code, or nullptr.
const Definition* find_report(std::string_view code);

// The report's rows, totals and summary for `parameters`, which the caller has checked (dates
// real, branch and warehouse within the user's limits).
domain::Result<Result> run_report(const Definition& definition, db::Executor& tx, const Parameters& parameters);

}  // namespace cvl::service::reports
