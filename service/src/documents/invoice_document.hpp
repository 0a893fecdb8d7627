// What the official invoice PDF prints, as plain data: the seller as recorded on the invoice,
// the buyer, the invoice's particulars, its priced lines and totals, and the tenant's print
// options. The sales module fills it from a stored invoice; nothing here reads storage.
// Empty texts are absent values and are left out of the document.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "domain/decimal.hpp"
#include "cvl/result.hpp"

namespace cvl::service::documents {

using domain::Decimal;

// The company fields as they stood when the invoice was posted.
struct SellerDetails {
  std::string trade_name{};
  std::string legal_name{};
  std::string address_line1{};
  std::string address_line2{};
  std::string city{};
  std::string pincode{};
  std::string state{};
  std::string phone{};
  std::string email{};
  std::string gstin{};
  std::string drug_licence_no{};
  std::string drug_licence_no2{};
  std::string bank_name{};
  std::string bank_account_no{};
  std::string bank_ifsc{};
  std::string invoice_terms{};
  std::string invoice_footer{};
};

struct BuyerDetails {
  std::string name{};
  std::string gstin{};
  std::string drug_licence_no{};
  std::string address{};
  std::string phone{};
  std::string state{};
  std::string state_code{};
  // The prescriber of a retail bill's Schedule H1 or X drugs; empty when none is named.
  std::string prescriber_name{};
  std::string prescriber_reg_no{};
};

struct InvoiceLine {
  std::string product_name{};
  std::string pack_label{};
  std::string hsn_code{};
  std::string batch_no{};
  std::string expiry_date{};  // YYYY-MM-DD, or empty
  std::optional<Decimal> mrp{};
  Decimal quantity{};
  Decimal free_quantity{};
  Decimal rate{};
  Decimal discount_pct{};
  Decimal taxable_amount{};
  Decimal cgst_rate{};
  Decimal sgst_rate{};
  Decimal igst_rate{};
  Decimal cgst_amount{};
  Decimal sgst_amount{};
  Decimal igst_amount{};
  Decimal cess_amount{};
  Decimal line_total{};
};

struct InvoiceTotals {
  Decimal taxable_amount{};
  Decimal cgst_amount{};
  Decimal sgst_amount{};
  Decimal igst_amount{};
  Decimal cess_amount{};
  Decimal round_off{};
  Decimal total_amount{};
  Decimal amount_paid{};
  Decimal outstanding{};
};

// The tenant's print settings as they apply to this document.
struct PrintOptions {
  std::string header_note{};
  bool show_batch_expiry = true;
  bool show_hsn = true;
  bool show_gst_summary = true;
  bool show_terms = true;
};

enum class InvoiceType { Wholesale, Retail };

struct InvoiceDocument {
  std::string document_no{};
  std::string invoice_date{};  // YYYY-MM-DD
  std::string due_date{};      // YYYY-MM-DD, or empty
  InvoiceType type = InvoiceType::Wholesale;
  bool cancelled = false;
  std::string cancel_reason{};
  bool is_interstate = false;
  SellerDetails seller{};
  BuyerDetails buyer{};
  std::vector<InvoiceLine> lines{};
  InvoiceTotals totals{};
  PrintOptions print{};
};

// "TAX INVOICE" for a seller with a GSTIN, else "BILL OF SUPPLY"; "CANCELLED INVOICE" for a
// cancelled invoice whatever the GSTIN.
std::string document_heading(const InvoiceDocument& invoice);

// The trade name, else the legal name.
std::string seller_name(const SellerDetails& seller);

// Address lines, "{city} - {pincode}" (either alone when the other is missing) and the state,
// the present parts joined with ", ".
std::string seller_address(const SellerDetails& seller);

// One row of the GST summary: the lines of one tax rate.
struct GstSummaryRow {
  Decimal rate{};  // percent, two decimals
  Decimal taxable{};
  Decimal cgst{};
  Decimal sgst{};
  Decimal igst{};
  Decimal cess{};
};

// Lines grouped by their rate — the IGST rate when it is not zero, else CGST + SGST — written
// with two decimals; each line figure rounded to paise before it is added, so the rows agree
// with the invoice's own rounded figures. Lowest rate first. An error when a sum overflows.
cvl::Result<std::vector<GstSummaryRow>> gst_summary(const std::vector<InvoiceLine>& lines);

}  // namespace cvl::service::documents
