// GSTR-3B (the summary return) of a tax period:
// - 3.1(a) outward taxable supplies: the supply lines taxed above 0 %, net of credit notes;
// - 3.1(c) nil-rated and exempt supplies: the lines at 0 % (supplies outside GST are apart,
//   as 3.1(e));
// - 3.2 inter-state supplies to unregistered persons, by place of supply;
// - 4 eligible input tax credit: the input tax of the purchase invoices dated in the period
//   (as their vouchers are) less the purchase returns (debit notes) dated in it;
// - output tax less input tax credit per head, and the set-off of that credit in the order
//   the law prescribes, explained in a note.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "gst/outward_supplies.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::gst {

struct TaxHeads {
  std::int64_t igst = 0;
  std::int64_t cgst = 0;
  std::int64_t sgst = 0;
  std::int64_t cess = 0;
};

struct SetOff {
  TaxHeads paid_in_cash;       // output tax left after the credit is used
  TaxHeads credit_carried;     // credit left over
};

// Credit used as the law orders it: IGST credit first against IGST, then CGST and SGST; CGST
// credit against CGST, then IGST; SGST credit against SGST, then IGST; CGST is never set off
// against SGST nor the other way round; cess only against cess.
SetOff set_off(const TaxHeads& output, const TaxHeads& credit);

struct Gstr3b {
  Period period;
  TaxFigures outward_taxable;
  std::int64_t outward_nil_rated = 0;
  std::int64_t outward_non_gst = 0;
  TaxHeads eligible_itc;
  std::map<std::pair<std::string, std::string>, std::int64_t> inter_state_unregistered;  // (code, state) → taxable
};

Gstr3b gstr3b_of(const Period& period, const std::vector<SupplyLine>& lines);
http::Result<Gstr3b> gstr3b(db::Executor& db, const Period& period);
http::Json gstr3b_json(const Gstr3b& figures);

}  // namespace cvl::service::gst
