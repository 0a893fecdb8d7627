#include "documents/invoice_document.hpp"

#include <map>

#include "domain/money.hpp"

namespace cvl::service::documents {

namespace {

void join(std::string& text, const std::string& part, std::string_view separator) {
  if (part.empty()) return;
  if (!text.empty()) text += separator;
  text += part;
}

}  // namespace

std::string document_heading(const InvoiceDocument& invoice) {
  if (invoice.cancelled) return "CANCELLED INVOICE";
  return invoice.seller.gstin.empty() ? "BILL OF SUPPLY" : "TAX INVOICE";
}

std::string seller_name(const SellerDetails& seller) {
  return seller.trade_name.empty() ? seller.legal_name : seller.trade_name;
}

std::string seller_address(const SellerDetails& seller) {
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
  struct Sums {
    domain::AmountSum taxable, cgst, sgst, igst, cess;
  };
  // Keyed by the rate in hundredths of a percent, so 12, 12.00 and 6 + 6 meet.
  std::map<std::int64_t, Sums> groups;
  for (const InvoiceLine& line : lines) {
    std::optional<Decimal> rate = line.igst_rate.is_zero() ? add(line.cgst_rate, line.sgst_rate) : line.igst_rate;
    if (rate) rate = rate->rescaled(domain::kAmountScale);
    if (!rate) return cvl::Error{"a line's tax rate is out of range"};
    Sums& sums = groups[rate->units()];
    sums.taxable.add(domain::to_amount(line.taxable_amount));
    sums.cgst.add(domain::to_amount(line.cgst_amount));
    sums.sgst.add(domain::to_amount(line.sgst_amount));
    sums.igst.add(domain::to_amount(line.igst_amount));
    sums.cess.add(domain::to_amount(line.cess_amount));
  }
  std::vector<GstSummaryRow> rows;
  for (const auto& [rate, sums] : groups) {
    for (const domain::AmountSum* sum : {&sums.taxable, &sums.cgst, &sums.sgst, &sums.igst, &sums.cess}) {
      if (!sum->ok()) return cvl::Error{"a GST summary amount is out of range"};
    }
    rows.push_back({.rate = domain::paise(rate),
                    .taxable = sums.taxable.value(),
                    .cgst = sums.cgst.value(),
                    .sgst = sums.sgst.value(),
                    .igst = sums.igst.value(),
                    .cess = sums.cess.value()});
  }
  return rows;
}

}  // namespace cvl::service::documents
