// A report as a PDF: A4, turned to landscape when its columns do not fit upright; the title and
// applied filters and the table's header row on every page, rows never split across pages, the
// totals row and the summary figures on the last page, and "Page n of m" at the foot of each.
#pragma once

#include <string>

#include "reports/report.hpp"

namespace cvl::service::reports {

domain::Result<std::string> pdf_bytes(const Result& result);

// A cell as the files print it: money with Indian grouping and two decimals, quantities with up
// to three decimals, dates as "15 Jan 2027", flags as Yes or No, nothing as empty text.
std::string cell_text(const Cell& cell, ColumnType type);

}  // namespace cvl::service::reports
