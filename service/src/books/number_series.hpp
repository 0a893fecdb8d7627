// Document numbers and financial years.
//
// Numbers are gap-free per branch, document kind and financial year: one is taken inside the
// posting transaction of the document that carries it, so a rolled-back posting gives its
// number back and two postings never share one. Format: "{kind}/{branch code}/{yy-yy}/{000001}"
// (INV/MAIN/26-27/000001).
//
// Financial years run April to March ("FY2026-27"). A year is made OPEN the first time a date
// in it is used; a CLOSED year refuses every posting dated in it, and so does a year before a
// closed one (it would change the closed year's opening balances).
#pragma once

#include <string>
#include <string_view>

#include "db/db.hpp"
#include "domain/failure.hpp"

namespace cvl::service::books {

struct FinancialYear {
  std::string id;
  std::string code;        // FY2026-27
  std::string start_date;  // 2026-04-01
  std::string end_date;    // 2027-03-31
  std::string short_code;  // 26-27, as document numbers carry it
};

// The OPEN financial year holding `date` (YYYY-MM-DD), made when missing. Every posting comes
// through here, so this is where dates are refused: 422 naming the year when it is CLOSED, and
// 422 when the date is on or before the company's books lock.
domain::Result<FinancialYear> open_financial_year(db::Executor& tx, std::string_view date);

// The next number of a series (kinds: INV, RCT, CRN, SRN, PUR, GRN, PRN, PO, PAY, TRF, ADJ,
// CNT, DLV, JV) for the branch and the financial year of `date`. Call it inside the posting
// transaction, after the document's own checks, so that a refused posting uses no number.
domain::Result<std::string> next_document_number(db::Executor& tx, std::string_view branch_id,
                                               std::string_view kind, std::string_view date);

// The same, for a caller that has opened the year already (a voucher keeps its year's id).
domain::Result<std::string> next_number_in_year(db::Executor& tx, std::string_view branch_id,
                                              std::string_view kind, const FinancialYear& year);

}  // namespace cvl::service::books
