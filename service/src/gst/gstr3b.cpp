/*
 * Adds up a period's supply lines and its purchase tax, and writes the result as JSON. gstr3b()
 * reads the lines, lets gstr3b_of() total them without touching the database, then fills in the
 * input credit from two sums. gstr3b_json() works from that finished struct and derives the net
 * tax and the set-off note. Amounts stay whole paise until paise_text() writes them.
 */
#include "gst/gstr3b.hpp"

#include <algorithm>

#include "gst/gst_rules.hpp"
#include "http/figures.hpp"

namespace cvl::service::gst {

namespace {

using http::Json;
using http::figures::paise_text;

// A period without purchases still yields one row of zeros, because COALESCE replaces the NULL
// that SUM gives over no rows. Both end dates are included.
constexpr db::Sql kPurchaseTax =
    "SELECT CAST(COALESCE(SUM(igst_paise), 0) AS BIGINT) AS igst, CAST(COALESCE(SUM(cgst_paise), 0) AS BIGINT) AS "
    "cgst, CAST(COALESCE(SUM(sgst_paise), 0) AS BIGINT) AS sgst, CAST(COALESCE(SUM(cess_paise), 0) AS BIGINT) AS cess "
    "FROM purchase_invoices WHERE status = 'POSTED' AND supplier_invoice_date >= :from AND supplier_invoice_date <= :to";

// A return counts in the period of its own date, whenever the goods were bought, so the credit
// left after subtracting it can be negative.
constexpr db::Sql kPurchaseReturnTax =
    "SELECT CAST(COALESCE(SUM(igst_paise), 0) AS BIGINT) AS igst, CAST(COALESCE(SUM(cgst_paise), 0) AS BIGINT) AS "
    "cgst, CAST(COALESCE(SUM(sgst_paise), 0) AS BIGINT) AS sgst, CAST(COALESCE(SUM(cess_paise), 0) AS BIGINT) AS cess "
    "FROM purchase_returns WHERE return_date >= :from AND return_date <= :to";

// Uses as much of `credit` as `due` takes.
void use(std::int64_t& credit, std::int64_t& due) {
  // The floor of zero keeps a negative side from moving anything. With credit -500 and due 300 the
  // smaller is -500; subtracting that would turn them into 0 and 800, so nothing is used.
  const std::int64_t used = std::max<std::int64_t>(0, std::min(credit, due));
  credit -= used;
  due -= used;
}

Json heads_json(const TaxHeads& h) {
  return {{"igst", paise_text(h.igst)}, {"cgst", paise_text(h.cgst)}, {"sgst", paise_text(h.sgst)},
          {"cess", paise_text(h.cess)}};
}

std::string rupees(std::int64_t paise) { return "₹" + paise_text(paise); }

std::string set_off_note(const SetOff& s) {
  const TaxHeads& cash = s.paid_in_cash;
  const TaxHeads& carried = s.credit_carried;
  return "Input tax credit set off as the law orders it: IGST credit first against IGST, then CGST and SGST; "
         "CGST and SGST credit against their own head, then IGST; cess credit against cess only. Payable in cash: "
         "IGST " + rupees(cash.igst) + ", CGST " + rupees(cash.cgst) + ", SGST " + rupees(cash.sgst) + ", cess " +
         rupees(cash.cess) + ". Credit carried forward: IGST " + rupees(carried.igst) + ", CGST " +
         rupees(carried.cgst) + ", SGST " + rupees(carried.sgst) + ", cess " + rupees(carried.cess) + ".";
}

}  // namespace

// The order of the calls is the rule itself, since each one sees what the earlier ones left.
// Output IGST 100, CGST 50, SGST 50 against credit IGST 120, CGST 40, SGST 60: IGST credit clears
// IGST and 20 of CGST, CGST credit pays the other 30, SGST credit pays 50. Nothing is due in cash;
// CGST 10 and SGST 10 are carried.
SetOff set_off(const TaxHeads& output, const TaxHeads& credit) {
  TaxHeads due = output;
  TaxHeads left = credit;
  use(left.igst, due.igst);
  use(left.igst, due.cgst);
  use(left.igst, due.sgst);
  use(left.cgst, due.cgst);
  use(left.cgst, due.igst);
  use(left.sgst, due.sgst);
  use(left.sgst, due.igst);
  use(left.cess, due.cess);
  // A head that began negative passes through use() unchanged and is reported here as 0.
  auto positive = [](std::int64_t v) { return std::max<std::int64_t>(v, 0); };
  return {.paid_in_cash = {positive(due.igst), positive(due.cgst), positive(due.sgst), positive(due.cess)},
          .credit_carried = {positive(left.igst), positive(left.cgst), positive(left.sgst), positive(left.cess)}};
}

Gstr3b gstr3b_of(const Period& period, const std::vector<SupplyLine>& lines) {
  Gstr3b out;
  out.period = period;
  for (const SupplyLine& line : lines) {
    if (line.supply == Supply::NonGst) {
      out.outward_non_gst += line.sign() * line.figures.taxable;
      continue;
    }
    // Nil-rated and exempt lines share one total; lines outside GST were taken out just above.
    if (line.supply != Supply::Taxable) {
      out.outward_nil_rated += line.sign() * line.figures.taxable;
      continue;
    }
    out.outward_taxable.add(line.figures, line.sign());
    if (!line.registered() && line.interstate) {
      out.inter_state_unregistered[{line.state_code, line.state}] += line.sign() * line.figures.taxable;
    }
  }
  return out;
}

http::Result<Gstr3b> gstr3b(db::Executor& db, const Period& period) {
  CVL_TRY(lines, outward_supplies(db, period));
  Gstr3b out = gstr3b_of(period, lines);
  const db::Params params = {{"from", period.from}, {"to", period.to}};
  CVL_TRY(bought, db.query_one(kPurchaseTax, params));
  CVL_TRY(returned, db.query_one(kPurchaseReturnTax, params));
  out.eligible_itc = {.igst = bought.int64("igst") - returned.int64("igst"),
                      .cgst = bought.int64("cgst") - returned.int64("cgst"),
                      .sgst = bought.int64("sgst") - returned.int64("sgst"),
                      .cess = bought.int64("cess") - returned.int64("cess")};
  return out;
}

Json gstr3b_json(const Gstr3b& g) {
  const TaxFigures& o = g.outward_taxable;
  const TaxHeads output{o.igst, o.cgst, o.sgst, o.cess};
  const TaxHeads& itc = g.eligible_itc;
  // A plain difference per head, which may be negative and is not the cash payable: credit of one
  // head has not yet been used against another.
  const TaxHeads net{output.igst - itc.igst, output.cgst - itc.cgst, output.sgst - itc.sgst, output.cess - itc.cess};
  Json inter_state = Json::array();
  for (const auto& [state, taxable] : g.inter_state_unregistered) {
    // A state whose credit notes cancel its invoices exactly is left out; a negative balance is
    // still listed.
    if (taxable == 0) continue;
    inter_state.push_back({{"placeOfSupply", place_of_supply(state.first, state.second)},
                           {"taxableValue", paise_text(taxable)}});
  }
  Json outward = heads_json(output);
  outward["taxableValue"] = paise_text(o.taxable);
  return {{"from", g.period.from},
          {"to", g.period.to},
          {"outwardTaxable", std::move(outward)},
          {"outwardNilRated", {{"taxableValue", paise_text(g.outward_nil_rated)}}},
          {"outwardNonGst", {{"taxableValue", paise_text(g.outward_non_gst)}}},
          {"eligibleItc", heads_json(itc)},
          {"netBeforeSetOff", heads_json(net)},
          {"setOffNote", set_off_note(set_off(output, itc))},
          {"interStateUnregistered", std::move(inter_state)}};
}

}  // namespace cvl::service::gst
