/*
 * Adds up line figures that are already rounded, once for the whole document and once per printed
 * GST rate, then rounds the document's sum to the rupee. A line passes through DocumentSums::add
 * into both sets of sums and totals() reads them out; a sum that overflowed makes the whole result
 * empty rather than partial. A last function limits a take-back note to what its document still
 * holds.
 */
#include "domain/tax/document_totals.hpp"

#include <algorithm>

namespace cvl::service::domain::tax {

namespace {

// Decimal's add is a hidden friend, found by argument lookup only; DocumentSums::add would hide it.
std::optional<Decimal> sum_of(const Decimal& a, const Decimal& b) { return add(a, b); }

}  // namespace

std::optional<Decimal> summary_rate(const LineRates& rates) {
  // rates_for never sets IGST beside CGST or SGST, so testing IGST alone is enough. A line with
  // every head at zero falls through to the split and lands in a 0.00 row.
  if (!rates.igst_pct.is_zero()) return to_amount(rates.igst_pct);
  const std::optional<Decimal> split = sum_of(rates.cgst_pct, rates.sgst_pct);
  return split ? to_amount(*split) : std::nullopt;
}

void DocumentSums::Sums::add(const LineTax& line) {
  taxable.add(line.taxable);
  igst.add(line.igst);
  cgst.add(line.cgst);
  sgst.add(line.sgst);
  cess.add(line.cess);
}

std::optional<HeadTotals> DocumentSums::Sums::value() const {
  AmountSum tax;
  for (const AmountSum* head : {&igst, &cgst, &sgst, &cess}) {
    if (!head->ok()) return std::nullopt;
    tax.add(head->value());
  }
  if (!taxable.ok() || !tax.ok()) return std::nullopt;
  return HeadTotals{.taxable = taxable.value(),
                    .igst = igst.value(),
                    .cgst = cgst.value(),
                    .sgst = sgst.value(),
                    .cess = cess.value(),
                    .tax = tax.value()};
}

void DocumentSums::add(const LineRates& rates, const LineTax& line) {
  const std::optional<Decimal> rate = summary_rate(rates);
  // The line goes into neither set of sums, so the flag stays down for good; otherwise totals()
  // would return figures that silently leave it out.
  if (!rate) {
    ok_ = false;
    return;
  }
  all_.add(line);
  by_rate_[rate->units()].add(line);
}

std::optional<DocumentTotals> DocumentSums::totals() const {
  if (!ok_) return std::nullopt;
  const std::optional<HeadTotals> heads = all_.value();
  if (!heads) return std::nullopt;
  const std::optional<Decimal> lines_total = sum_of(heads->taxable, heads->tax);
  const std::optional<RupeeRounding> rounded = lines_total ? round_to_rupee(*lines_total) : std::nullopt;
  if (!rounded) return std::nullopt;
  DocumentTotals out{.heads = *heads,
                     .lines_total = *lines_total,
                     .round_off = rounded->round_off,
                     .grand_total = rounded->total,
                     .by_rate = {}};
  out.by_rate.reserve(by_rate_.size());
  for (const auto& [rate_hundredths, sums] : by_rate_) {
    const std::optional<HeadTotals> row = sums.value();
    if (!row) return std::nullopt;
    out.by_rate.push_back({.rate_pct = Decimal::of_units(rate_hundredths, 2), .heads = *row});
  }
  return out;
}

std::optional<DocumentTotals> document_totals(const std::vector<TaxedLine>& lines) {
  DocumentSums sums;
  for (const TaxedLine& line : lines) sums.add(line.rates, line.tax);
  return sums.totals();
}

std::int64_t take_back_total_paise(const DocumentTotals& note, bool takes_the_rest, std::int64_t document_total_paise,
                                   std::int64_t earlier_notes_paise) {
  // Earlier notes above the document total leave zero, not a negative amount. With 100000 paise
  // billed and 70000 taken back, 30000 are left, so a note of 301.00 is cut from 30100 to 30000.
  const std::int64_t left = std::max<std::int64_t>(0, document_total_paise - earlier_notes_paise);
  if (takes_the_rest) return left;
  const auto rounded = note.grand_total.rescaled(2);
  return rounded ? std::min(rounded->units(), left) : left;
}

}  // namespace cvl::service::domain::tax
