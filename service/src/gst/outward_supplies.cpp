/*
 * Loads a period's sales lines and credit-note lines and gives them one common shape for the
 * returns. outward_supplies() runs two line queries plus a short list of untaxed products, then
 * passes each row through common_line() and adds what differs between an invoice and a credit
 * note. Amounts of a credit note stay as stored; its kind gives the sign that callers apply when
 * they add up. section_of() later sorts a finished line by its kind, buyer and original invoice
 * value.
 */
#include "gst/outward_supplies.hpp"

#include <map>
#include <string_view>

#include "domain/calendar_date.hpp"
#include "gst/gst_rules.hpp"

namespace cvl::service::gst {

namespace {

using http::ApiError;

// Both queries join the invoice line as l, so a credit-note line takes its HSN code, unit, rates
// and product from the invoice line it returns.
#define CVL_LINE_FIGURES                                                                                         \
  "l.hsn_code, l.unit_code, l.igst_rate_thousandths + l.cgst_rate_thousandths + l.sgst_rate_thousandths AS rate, " \
  "l.cess_rate_thousandths, l.product_id"

// The quantity includes free goods, while the taxable value and taxes are the line's stored
// amounts.
constexpr db::Sql kInvoiceLines =
    "SELECT i.id, i.document_no, i.invoice_date, i.customer_name, i.customer_gstin, i.customer_state_code, "
    "i.customer_state, i.is_interstate, i.total_paise, " CVL_LINE_FIGURES
    ", l.base_quantity_thousandths + l.free_base_quantity_thousandths AS quantity, l.taxable_paise, l.igst_paise, "
    "l.cgst_paise, l.sgst_paise, l.cess_paise FROM sales_invoices i JOIN sales_invoice_lines l ON l.invoice_id = i.id "
    "WHERE i.status = 'POSTED' AND i.invoice_date >= :from AND i.invoice_date <= :to "
    "ORDER BY i.invoice_date, i.document_no, l.line_no";

// The party and total_paise come from the credited invoice, and the note's own total is named
// note_total to keep the two apart. The period is tested on the return date, so the invoice may
// belong to an earlier month.
constexpr db::Sql kCreditNoteLines =
    "SELECT r.id, r.credit_note_no, r.return_date, r.total_paise AS note_total, i.document_no, i.invoice_date, "
    "i.customer_name, i.customer_gstin, i.customer_state_code, i.customer_state, i.is_interstate, i.total_paise, "
    CVL_LINE_FIGURES
    ", rl.base_quantity_thousandths AS quantity, rl.taxable_paise, rl.igst_paise, rl.cgst_paise, rl.sgst_paise, "
    "rl.cess_paise FROM sales_returns r JOIN sales_invoices i ON i.id = r.sales_invoice_id "
    "JOIN sales_return_lines rl ON rl.sales_return_id = r.id JOIN sales_invoice_lines l ON l.id = "
    "rl.sales_invoice_line_id WHERE r.return_date >= :from AND r.return_date <= :to ORDER BY r.return_date, r.credit_note_no, rl.line_no";

// Products whose profile is exempt or outside GST: few, so the month's lines need no join for them.
constexpr db::Sql kUntaxedProducts =
    "SELECT p.id, t.tax_category FROM products p JOIN tax_profiles t ON t.id = p.tax_profile_id "
    "WHERE t.tax_category IN ('EXEMPT', 'NON_GST')";

using Untaxed = std::map<std::string, Supply, std::less<>>;

// A charged rate decides before the product's category does: a line taxed at 5 % is Taxable even
// if its product is now listed as exempt, and so is a line bearing only cess. The map is asked
// only for lines at 0 %.
Supply supply_of(std::int64_t rate, std::int64_t cess_rate, const std::string& product, const Untaxed& untaxed) {
  if (rate != 0 || cess_rate != 0) return Supply::Taxable;
  auto found = untaxed.find(product);
  return found == untaxed.end() ? Supply::NilRated : found->second;
}

// A month holds hundreds of thousands of lines: their fields are read by position, each
// column's position found once per result.
class Columns {
 public:
  // Keeps a pointer into the first row, so the rows must outlive this object. An empty result has
  // no first row to ask, hence the null.
  explicit Columns(const db::Rows& rows) : names_(rows.empty() ? nullptr : &rows.front().columns()) {}
  std::size_t operator[](std::string_view name) const {
    for (std::size_t i = 0; names_ != nullptr && i < names_->size(); ++i) {
      if ((*names_)[i] == name) return i;
    }
    // With no rows the 0 is never used to read anything. A name that is not among the columns
    // gives 0 too, so the names in LineColumns must match the columns and aliases of both queries.
    return 0;
  }

 private:
  const std::vector<std::string>* names_;
};

// Holds column positions, not values, and must be built separately for each result because the two
// queries order their columns differently: document_no is at position 1 for invoices and at 4 for
// credit notes.
struct LineColumns {
  explicit LineColumns(const db::Rows& rows)
      : name(Columns(rows)["customer_name"]),
        gstin(Columns(rows)["customer_gstin"]),
        state_code(Columns(rows)["customer_state_code"]),
        state(Columns(rows)["customer_state"]),
        interstate(Columns(rows)["is_interstate"]),
        total(Columns(rows)["total_paise"]),
        hsn(Columns(rows)["hsn_code"]),
        uqc(Columns(rows)["unit_code"]),
        quantity(Columns(rows)["quantity"]),
        rate(Columns(rows)["rate"]),
        cess_rate(Columns(rows)["cess_rate_thousandths"]),
        product(Columns(rows)["product_id"]),
        taxable(Columns(rows)["taxable_paise"]),
        igst(Columns(rows)["igst_paise"]),
        cgst(Columns(rows)["cgst_paise"]),
        sgst(Columns(rows)["sgst_paise"]),
        cess(Columns(rows)["cess_paise"]),
        id(Columns(rows)["id"]),
        document_no(Columns(rows)["document_no"]),
        invoice_date(Columns(rows)["invoice_date"]) {}
  std::size_t name, gstin, state_code, state, interstate, total, hsn, uqc, quantity, rate, cess_rate, product, taxable,
      igst, cgst, sgst, cess, id, document_no, invoice_date;
};

// Fills what both kinds of document share. The kind, the document's id, number, date and value,
// and the original number and date are left for the caller to set.
SupplyLine common_line(const db::Row& row, const LineColumns& c, const Untaxed& untaxed) {
  auto integer = [&row](std::size_t at) { return row.at(at).as_int64(); };
  auto text = [&row](std::size_t at) -> const std::string& { return row.at(at).as_text(); };
  SupplyLine line;
  line.party_name = text(c.name);
  // A null and an empty GSTIN both leave the field unset, since registered() asks only whether it
  // has a value.
  if (!row.at(c.gstin).is_null() && !text(c.gstin).empty()) line.gstin = text(c.gstin);
  line.state_code = text(c.state_code);
  line.state = text(c.state);
  line.interstate = integer(c.interstate) == 1;
  // For a credit note this is the total of the invoice it credits, which section_of() needs.
  line.original_value = integer(c.total);
  line.hsn = text(c.hsn);
  line.uqc = text(c.uqc);
  line.quantity = integer(c.quantity);
  line.rate = integer(c.rate);
  line.cess_rate = integer(c.cess_rate);
  // Must follow the two rates, which it reads from the line.
  line.supply = supply_of(line.rate, line.cess_rate, text(c.product), untaxed);
  line.figures = {.taxable = integer(c.taxable),
                  .igst = integer(c.igst),
                  .cgst = integer(c.cgst),
                  .sgst = integer(c.sgst),
                  .cess = integer(c.cess)};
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
  // Dates written YYYY-MM-DD sort as text in calendar order, so comparing the strings is enough
  // once both have parsed.
  if (*to < *from) return ApiError::bad_request("to must not be before from");
  // The first seven characters are the year and month. A part of a month is accepted, but
  // 2027-01-31 to 2027-02-01 is refused.
  if (from->substr(0, 7) != to->substr(0, 7)) return ApiError::bad_request("A tax period is one calendar month");
  return Period{.from = *from, .to = *to};
}

http::Result<std::vector<SupplyLine>> outward_supplies(db::Executor& db, const Period& period) {
  const db::Params params = {{"from", period.from}, {"to", period.to}};
  CVL_TRY(invoice_rows, db.query(kInvoiceLines, params));
  CVL_TRY(note_rows, db.query(kCreditNoteLines, params));
  CVL_TRY(untaxed_rows, db.query(kUntaxedProducts));
  Untaxed untaxed;
  for (const db::Row& row : untaxed_rows) {
    // The query returns just two categories, so whatever is not EXEMPT is NON_GST.
    untaxed.emplace(row.text("id"), row.text("tax_category") == "EXEMPT" ? Supply::Exempt : Supply::NonGst);
  }
  std::vector<SupplyLine> lines;
  lines.reserve(invoice_rows.size() + note_rows.size());
  const LineColumns columns(invoice_rows);
  for (const db::Row& row : invoice_rows) {
    SupplyLine line = common_line(row, columns, untaxed);
    line.kind = DocumentKind::Invoice;
    line.document_id = row.at(columns.id).as_text();
    line.document_no = row.at(columns.document_no).as_text();
    line.document_date = row.at(columns.invoice_date).as_text();
    // An invoice is its own original, so its date and value fill both pairs of fields and
    // section_of() can treat the two kinds alike.
    line.original_date = line.document_date;
    line.document_value = line.original_value;
    lines.push_back(std::move(line));
  }
  const LineColumns note_columns(note_rows);
  for (const db::Row& row : note_rows) {
    SupplyLine line = common_line(row, note_columns, untaxed);
    line.kind = DocumentKind::CreditNote;
    line.document_id = row.text("id");
    line.document_no = row.text("credit_note_no");
    line.document_date = row.text("return_date");
    // In this result document_no and invoice_date belong to the credited invoice; the note's own
    // are credit_note_no and return_date.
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
  // A small credit note against a large inter-state invoice still goes to Cdnur, since size is
  // judged by the invoice. Notes to other unregistered buyers have no section of their own and
  // reduce B2cs.
  if (line.kind == DocumentKind::CreditNote) {
    if (line.registered()) return Section::Cdnr;
    return large ? Section::Cdnur : Section::B2cs;
  }
  if (line.registered()) return Section::B2b;
  return large ? Section::B2cl : Section::B2cs;
}

}  // namespace cvl::service::gst
