// A report as an Excel workbook (libxlsxwriter): one sheet with the title, the applied filters
// above the table, a bold header row frozen in place with an autofilter, typed cells (numbers,
// dates, text), money in rupees with two decimals and Indian digit grouping, the declared column
// widths, and a totals row of SUM formulas that carry their computed values.
#pragma once

#include <string>

#include "reports/report.hpp"

namespace cvl::service::reports {

domain::Result<std::string> workbook_bytes(const Result& result);

}  // namespace cvl::service::reports
