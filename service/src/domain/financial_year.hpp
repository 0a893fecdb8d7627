// The Indian financial year, April to March: the year every voucher, document number and
// return belongs to.
#pragma once

#include <chrono>
#include <string>

namespace cvl::service::domain {

struct FinancialYear {
  std::string code;        // FY2026-27
  std::string start_date;  // 2026-04-01
  std::string end_date;    // 2027-03-31
  std::string short_code;  // 26-27, as document numbers show it
};

// The April-to-March year holding `day`.
FinancialYear financial_year_of(std::chrono::year_month_day day);

}  // namespace cvl::service::domain
