/*
 * Derives the printed parts of an invoice that are not stored as such: its heading, the seller's
 * name and address, and the GST summary by rate. The text helpers cope with empty fields and
 * cannot fail. The summary reports an error as soon as a line or a sum does not fit.
 */
#include "documents/invoice_document.hpp"

#include "domain/money.hpp"
#include "domain/tax/document_totals.hpp"

namespace cvl::service::documents {

namespace {

// An empty part adds no separator either, so gaps in an address leave no stray commas.
void join(std::string& text, const std::string& part, std::string_view separator) {
  if (part.empty()) return;
  if (!text.empty()) text += separator;
  text += part;
}

}  // namespace

std::string document_heading(const InvoiceDocument& invoice) {
  // Cancellation is tested first, so it hides the other two headings whether or not the seller has
  // a GSTIN.
  if (invoice.cancelled) return "CANCELLED INVOICE";
  return invoice.seller.gstin.empty() ? "BILL OF SUPPLY" : "TAX INVOICE";
}

std::string seller_name(const SellerDetails& seller) {
  return seller.trade_name.empty() ? seller.legal_name : seller.trade_name;
}

std::string seller_address(const SellerDetails& seller) {
  // City and pincode are joined first so that they count as one part of the address: "Pune" and
  // "411001" give "Pune - 411001", and either one alone stands without the dash.
  std::string place = seller.city;
  join(place, seller.pincode, " - ");
  std::string address;
  join(address, seller.address_line1, ", ");
  join(address, seller.address_line2, ", ");
  join(address, place, ", ");
  join(address, seller.state, ", ");
  return address;
}

cvl::Result<std::vector<GstSummaryRow>> gst_summary(const std::vector<InvoiceLine>& lines) {
  domain::tax::DocumentSums sums;
  for (const InvoiceLine& line : lines) {
    const auto taxable = domain::to_amount(line.taxable_amount);
    const auto igst = domain::to_amount(line.igst_amount);
    const auto cgst = domain::to_amount(line.cgst_amount);
    const auto sgst = domain::to_amount(line.sgst_amount);
    const auto cess = domain::to_amount(line.cess_amount);
    // One bad line fails the whole summary, since leaving it out would print totals that disagree
    // with the invoice.
    if (!taxable || !igst || !cgst || !sgst || !cess) return cvl::Error{"a line's amount is out of range"};
    // The cess rate is passed as zero, while the cess amount is still added to its row.
    const domain::tax::LineRates rates{.igst_pct = line.igst_rate,
                                       .cgst_pct = line.cgst_rate,
                                       .sgst_pct = line.sgst_rate,
                                       .cess_pct = domain::paise(0)};
    // The rate is checked before the line is added, so only lines with a usable summary rate reach
    // the sums.
    if (!domain::tax::summary_rate(rates)) return cvl::Error{"a line's tax rate is out of range"};
    // The summary adds the heads; the line's own tax and total play no part in it.
    sums.add(rates, {.taxable = *taxable, .igst = *igst, .cgst = *cgst, .sgst = *sgst, .cess = *cess,
                     .tax = domain::paise(0), .total = domain::paise(0)});
  }
  // Adding can overflow even when each line's amount was in range, so the totals need their own
  // check.
  const auto totals = sums.totals();
  if (!totals) return cvl::Error{"a GST summary amount is out of range"};
  std::vector<GstSummaryRow> rows;
  rows.reserve(totals->by_rate.size());
  for (const domain::tax::RateSummaryRow& row : totals->by_rate) {
    rows.push_back({.rate = row.rate_pct,
                    .taxable = row.heads.taxable,
                    .cgst = row.heads.cgst,
                    .sgst = row.heads.sgst,
                    .igst = row.heads.igst,
                    .cess = row.heads.cess});
  }
  return rows;
}

}  // namespace cvl::service::documents
