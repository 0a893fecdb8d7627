#include "gst/outward_supplies.hpp"

#include "domain/calendar_date.hpp"
#include "gst/gst_rules.hpp"

namespace cvl::service::gst {

namespace {

using http::ApiError;

#define CVL_LINE_FIGURES                                                                                         \
  "l.hsn_code, l.unit_code, l.igst_rate_thousandths + l.cgst_rate_thousandths + l.sgst_rate_thousandths AS rate, " \
  "l.cess_rate_thousandths, t.tax_category"

constexpr db::Sql kInvoiceLines =
    "SELECT i.id, i.document_no, i.invoice_date, i.customer_name, i.customer_gstin, i.customer_state_code, "
    "i.customer_state, i.is_interstate, i.total_paise, " CVL_LINE_FIGURES
    ", l.base_quantity_thousandths + l.free_base_quantity_thousandths AS quantity, l.taxable_paise, l.igst_paise, "
    "l.cgst_paise, l.sgst_paise, l.cess_paise FROM sales_invoices i JOIN sales_invoice_lines l ON l.invoice_id = i.id "
    "JOIN products p ON p.id = l.product_id JOIN tax_profiles t ON t.id = p.tax_profile_id "
    "WHERE i.status = 'POSTED' AND i.invoice_date >= :from AND i.invoice_date <= :to "
    "ORDER BY i.invoice_date, i.document_no, l.line_no";

constexpr db::Sql kCreditNoteLines =
    "SELECT r.id, r.credit_note_no, r.return_date, r.total_paise AS note_total, i.document_no, i.invoice_date, "
    "i.customer_name, i.customer_gstin, i.customer_state_code, i.customer_state, i.is_interstate, i.total_paise, "
    CVL_LINE_FIGURES
    ", rl.base_quantity_thousandths AS quantity, rl.taxable_paise, rl.igst_paise, rl.cgst_paise, rl.sgst_paise, "
    "rl.cess_paise FROM sales_returns r JOIN sales_invoices i ON i.id = r.sales_invoice_id "
    "JOIN sales_return_lines rl ON rl.sales_return_id = r.id JOIN sales_invoice_lines l ON l.id = "
    "rl.sales_invoice_line_id JOIN products p ON p.id = l.product_id JOIN tax_profiles t ON t.id = p.tax_profile_id "
    "WHERE r.return_date >= :from AND r.return_date <= :to ORDER BY r.return_date, r.credit_note_no, rl.line_no";

std::optional<std::string> gstin_of(const db::Row& row) {
  auto gstin = row.optional_text("customer_gstin");
  if (gstin && gstin->empty()) return std::nullopt;
  return gstin;
}

SupplyLine common_line(const db::Row& row) {
  SupplyLine line;
  line.party_name = row.text("customer_name");
  line.gstin = gstin_of(row);
  line.state_code = row.text("customer_state_code");
  line.state = row.text("customer_state");
  line.interstate = row.int64("is_interstate") == 1;
  line.original_value = row.int64("total_paise");
  line.hsn = row.text("hsn_code");
  line.uqc = row.text("unit_code");
  line.quantity = row.int64("quantity");
  line.rate = row.int64("rate");
  line.cess_rate = row.int64("cess_rate_thousandths");
  line.non_gst = row.text("tax_category") == "NON_GST" && line.rate == 0 && line.cess_rate == 0;
  line.figures = {.taxable = row.int64("taxable_paise"),
                  .igst = row.int64("igst_paise"),
                  .cgst = row.int64("cgst_paise"),
                  .sgst = row.int64("sgst_paise"),
                  .cess = row.int64("cess_paise")};
  return line;
}

bool is_date(const std::string& text) { return domain::parse_iso_date(text).has_value(); }

}  // namespace

void TaxFigures::add(const TaxFigures& other, std::int64_t sign) {
  taxable += sign * other.taxable;
  igst += sign * other.igst;
  cgst += sign * other.cgst;
  sgst += sign * other.sgst;
  cess += sign * other.cess;
}

http::Result<Period> read_period(const std::optional<std::string>& from, const std::optional<std::string>& to) {
  if (!from || !to) return ApiError::bad_request("from and to are required (the first and last day of the period)");
  if (!is_date(*from) || !is_date(*to)) return ApiError::bad_request("from and to must be dates as YYYY-MM-DD");
  if (*to < *from) return ApiError::bad_request("to must not be before from");
  if (from->substr(0, 7) != to->substr(0, 7)) return ApiError::bad_request("A tax period is one calendar month");
  return Period{.from = *from, .to = *to};
}

http::Result<std::vector<SupplyLine>> outward_supplies(db::Executor& db, const Period& period) {
  const db::Params params = {{"from", period.from}, {"to", period.to}};
  CVL_TRY(invoice_rows, db.query(kInvoiceLines, params));
  CVL_TRY(note_rows, db.query(kCreditNoteLines, params));
  std::vector<SupplyLine> lines;
  lines.reserve(invoice_rows.size() + note_rows.size());
  for (const db::Row& row : invoice_rows) {
    SupplyLine line = common_line(row);
    line.kind = DocumentKind::Invoice;
    line.document_id = row.text("id");
    line.document_no = row.text("document_no");
    line.document_date = row.text("invoice_date");
    line.original_date = line.document_date;
    line.document_value = line.original_value;
    lines.push_back(std::move(line));
  }
  for (const db::Row& row : note_rows) {
    SupplyLine line = common_line(row);
    line.kind = DocumentKind::CreditNote;
    line.document_id = row.text("id");
    line.document_no = row.text("credit_note_no");
    line.document_date = row.text("return_date");
    line.original_no = row.text("document_no");
    line.original_date = row.text("invoice_date");
    line.document_value = row.int64("note_total");
    lines.push_back(std::move(line));
  }
  return lines;
}

Section section_of(const SupplyLine& line) {
  // An unregistered buyer's supply is "large" by the invoice's own value and date: a credit note
  // follows the invoice it credits.
  const bool large = !line.registered() && line.interstate && line.original_value > b2cl_limit_paise(line.original_date);
  if (line.kind == DocumentKind::CreditNote) {
    if (line.registered()) return Section::Cdnr;
    return large ? Section::Cdnur : Section::B2cs;
  }
  if (line.registered()) return Section::B2b;
  return large ? Section::B2cl : Section::B2cs;
}

}  // namespace cvl::service::gst
