// The totals of a taxed document (sales invoice, credit note, purchase, debit note) from its
// lines' rounded figures: sums per head, the GST summary by rate that the invoice prints, and
// the grand total rounded to the whole rupee with the difference as the round-off. Nothing is
// re-rounded here: every total is a sum of the line figures, so the summary rows, the heads and
// the returns built from the same lines agree to the paisa.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

#include "domain/decimal.hpp"
#include "domain/money.hpp"
#include "domain/tax/line_tax.hpp"

namespace cvl::service::domain::tax {

// The rate a line is summarised under: its IGST rate when it charges IGST, else CGST + SGST,
// to two decimals as the invoice prints it (so 12, 12.000 and 6 + 6 meet). Cess is summed
// within the row, not part of the rate.
std::optional<Decimal> summary_rate(const LineRates& rates);

// Amounts in paise.
struct HeadTotals {
  Decimal taxable;
  Decimal igst;
  Decimal cgst;
  Decimal sgst;
  Decimal cess;
  Decimal tax;  // igst + cgst + sgst + cess
};

struct RateSummaryRow {
  Decimal rate_pct;  // 2 dp
  HeadTotals heads;
};

struct DocumentTotals {
  HeadTotals heads;
  Decimal lines_total;  // heads.taxable + heads.tax: the sum of the line totals
  Decimal round_off;    // grand_total − lines_total, signed
  Decimal grand_total;  // whole rupees, half away from zero
  std::vector<RateSummaryRow> by_rate;  // lowest rate first
};

// Adds lines one at a time; totals() is empty once a sum has overflowed.
class DocumentSums {
 public:
  void add(const LineRates& rates, const LineTax& line);
  std::optional<DocumentTotals> totals() const;

 private:
  struct Sums {
    AmountSum taxable, igst, cgst, sgst, cess;
    void add(const LineTax& line);
    std::optional<HeadTotals> value() const;
  };
  Sums all_;
  std::map<std::int64_t, Sums> by_rate_;  // keyed by the summary rate in hundredths of a percent
  bool ok_ = true;
};

struct TaxedLine {
  LineRates rates;
  LineTax tax;
};

std::optional<DocumentTotals> document_totals(const std::vector<TaxedLine>& lines);

// The total of a note that takes goods back from a document (a sales credit note, a purchase
// debit note), in paise. The note that takes back the last of the document carries what the
// document total still holds beyond the earlier notes, so that together they carry its round-off
// and the document ends with nothing due; any other note is rounded to the rupee like a bill of
// its own, never past what the document total has left.
std::int64_t take_back_total_paise(const DocumentTotals& note, bool takes_the_rest, std::int64_t document_total_paise,
                                   std::int64_t earlier_notes_paise);

}  // namespace cvl::service::domain::tax
