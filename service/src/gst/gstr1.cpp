/*
 * Folds the period's supply lines into the sections of GSTR-1 and writes the result as JSON text.
 * gstr1 loads the lines, gstr1_of passes them one by one to add_line, and the number series are
 * then added from two queries of their own. The fold relies on the lines of one document standing
 * next to each other, since only the last document's id is remembered. Amounts stay whole paise,
 * rates thousandths of a percent, until they are written.
 */
#include "gst/gstr1.hpp"

#include <algorithm>

#include "gst/gst_rules.hpp"
#include "http/figures.hpp"

namespace cvl::service::gst {

namespace {

using http::Json;
using http::figures::at_scale;
using http::figures::paise_text;

// Cancelled invoices are read too, because the table of issued documents counts every number used
// and states how many were cancelled.
constexpr db::Sql kIssuedInvoices =
    "SELECT document_no, status FROM sales_invoices WHERE status IN ('POSTED', 'CANCELLED') "
    "AND invoice_date >= :from AND invoice_date <= :to AND document_no IS NOT NULL ORDER BY document_no";

// The renamed number and the constant status give these rows the same columns as the invoices, so
// add_series can read both.
constexpr db::Sql kIssuedCreditNotes =
    "SELECT credit_note_no AS document_no, 'POSTED' AS status FROM sales_returns "
    "WHERE return_date >= :from AND return_date <= :to ORDER BY credit_note_no";

// Null means that the section keeps netted rows instead of documents. A Section value missing from
// the switch would also give null, and add_line would then net its lines into B2CS.
std::vector<SupplyDocument>* document_list(Gstr1& out, Section section) {
  switch (section) {
    case Section::B2b: return &out.b2b;
    case Section::B2cl: return &out.b2cl;
    case Section::Cdnr: return &out.cdnr;
    case Section::Cdnur: return &out.cdnur;
    case Section::B2cs: return nullptr;
  }
  return nullptr;
}

// Copies what is common to the whole document from one of its lines; items stays empty for
// add_line to fill rate by rate.
SupplyDocument document_of(const SupplyLine& line) {
  const bool note = line.kind == DocumentKind::CreditNote;
  return {.kind = line.kind,
          .document_no = line.document_no,
          .document_date = line.document_date,
          .original_no = line.original_no,
          .original_date = note ? std::optional<std::string>(line.original_date) : std::nullopt,
          .party_name = line.party_name,
          .gstin = line.gstin,
          .state_code = line.state_code,
          .state = line.state,
          .interstate = line.interstate,
          .value = line.document_value,
          .items = {}};
}

// Adds the line's signed taxable value to the row of its supply and buyer kind. An exempt invoice
// of 500.00 and a credit note of 200.00 within one kind leave 30000 paise in exempt.
void add_nil(Gstr1& out, const SupplyLine& line) {
  const std::string kind = std::string(line.interstate ? "INTR" : "INTRA") + (line.registered() ? "B2B" : "B2C");
  NilRow& row = out.nil[kind];
  const std::int64_t taxable = line.sign() * line.figures.taxable;
  if (line.supply == Supply::NilRated) row.nil_rated += taxable;
  if (line.supply == Supply::Exempt) row.exempt += taxable;
  if (line.supply == Supply::NonGst) row.non_gst += taxable;
}

// Quantity and figures take the same sign, so a credit note lowers both in the row its goods were
// sold under. The rate is part of the key: one HSN code sold at two rates gives two rows.
void add_hsn(Gstr1& out, const SupplyLine& line) {
  const std::string table = !out.hsn_split ? "" : line.registered() ? "B2B" : "B2C";
  HsnRow& hsn = out.hsn[HsnKey{table, line.hsn, line.uqc, line.rate}];
  hsn.quantity += line.sign() * line.quantity;
  hsn.figures.add(line.figures, line.sign());
}

// Sends one line to its section and to the HSN summary. last_document_id belongs to the caller and
// carries over from line to line.
void add_line(Gstr1& out, const SupplyLine& line, std::string& last_document_id) {
  if (line.supply != Supply::Taxable) {
    add_nil(out, line);
    if (line.supply != Supply::NonGst) add_hsn(out, line);
    // Returns without touching last_document_id. If an invoice opened with a nil-rated line that
    // set it, the taxable line after it would look like a continuation and be added to the
    // previous document in the list.
    return;
  }
  const Section section = section_of(line);
  if (auto* list = document_list(out, section)) {
    // A new id opens a new document; further lines of the same id join it. An invoice with lines
    // at 18 % and 5 % thus becomes one document with items 18000 and 5000.
    if (list->empty() || line.document_id != last_document_id) list->push_back(document_of(line));
    // No sign here: a credit note is listed as a document of its own with its figures as they
    // stand, whereas B2CS below nets it against the invoices.
    list->back().items[line.rate].add(line.figures);
  } else {
    B2csRow& row = out.b2cs[B2csKey{line.state_code, line.interstate, line.rate}];
    row.state = line.state;
    row.figures.add(line.figures, line.sign());
  }
  last_document_id = line.document_id;
  add_hsn(out, line);
}

// "INV/HO/26-27/000012" belongs to the series "INV/HO/26-27".
std::string series_of(const std::string& document_no) {
  // Numbers without a slash share one unnamed series.
  const auto slash = document_no.rfind('/');
  return slash == std::string::npos ? std::string() : document_no.substr(0, slash);
}

// Groups the rows by series and appends the groups to out, ordered by series name. Calling it for
// invoices and then for credit notes keeps the two natures apart even where series names coincide.
void add_series(std::vector<DocumentSeries>& out, const std::string& nature, const db::Rows& rows) {
  std::map<std::string, DocumentSeries> by_series;
  for (const db::Row& row : rows) {
    const std::string no = row.text("document_no");
    DocumentSeries& series = by_series[series_of(no)];
    // A total of 0 marks an entry the map has just created, since each row counted raises it.
    if (series.total == 0) {
      series = {.nature = nature, .series = series_of(no), .from_no = no, .to_no = no, .total = 0, .cancelled = 0};
    }
    // Numbers are compared as text, which agrees with their numeric order while the last part is
    // zero-padded to one width.
    series.from_no = std::min(series.from_no, no);
    series.to_no = std::max(series.to_no, no);
    ++series.total;
    if (row.text("status") == "CANCELLED") ++series.cancelled;
  }
  for (auto& [name, series] : by_series) out.push_back(std::move(series));
}

// The figures go out as text written here rather than through JSON objects: a busy month holds
// a hundred thousand documents, and building a tree of them first costs more than the query.
class Writer {
 public:
  // The name is written unescaped, so it must be a plain literal. Setting fresh_ keeps the comma
  // away from the value that follows.
  Writer& key(std::string_view name) {
    comma();
    out_.push_back('"');
    out_.append(name);
    out_.append("\":");
    fresh_ = true;
    return *this;
  }
  // Json's dump adds the quotes and escapes the content, which party names and document numbers
  // may need.
  Writer& text(std::string_view value) {
    comma();
    out_.append(Json(std::string(value)).dump());
    return *this;
  }
  Writer& null() { return bare("null"); }
  // Writes the value as it stands, so it must already be valid JSON: a number, true, false or
  // null.
  Writer& bare(std::string_view value) {
    comma();
    out_.append(value);
    return *this;
  }
  Writer& open(char bracket) {
    comma();
    out_.push_back(bracket);
    fresh_ = true;
    return *this;
  }
  // The closed object or array counts as a value of its parent, so the next sibling gets a comma,
  // even when nothing was written inside.
  Writer& close(char bracket) {
    out_.push_back(bracket);
    fresh_ = false;
    return *this;
  }
  // Moves the text out; the writer is finished after this.
  std::string take() { return std::move(out_); }

 private:
  // A comma before every value or key but the first in its object or array, and none after a key.
  void comma() {
    if (!fresh_) out_.push_back(',');
    fresh_ = false;
  }
  std::string out_;
  bool fresh_ = true;
};

// Writes five members without brackets, so the caller must have an object open.
void write_figures(Writer& w, const TaxFigures& f) {
  w.key("taxableValue").text(paise_text(f.taxable));
  w.key("igst").text(paise_text(f.igst));
  w.key("cgst").text(paise_text(f.cgst));
  w.key("sgst").text(paise_text(f.sgst));
  w.key("cess").text(paise_text(f.cess));
}

void write_documents(Writer& w, const std::vector<SupplyDocument>& documents) {
  w.open('[');
  for (const SupplyDocument& d : documents) {
    w.open('{');
    w.key("documentNo").text(d.document_no);
    w.key("documentDate").text(d.document_date);
    if (d.original_no) {
      w.key("originalInvoiceNo").text(*d.original_no);
    } else {
      w.key("originalInvoiceNo").null();
    }
    w.key("partyName").text(d.party_name);
    if (d.gstin) {
      w.key("gstin").text(*d.gstin);
    } else {
      w.key("gstin").null();
    }
    w.key("placeOfSupply").text(place_of_supply(d.state_code, d.state));
    w.key("value").text(paise_text(d.value));
    w.key("items").open('[');
    for (const auto& [rate, figures] : d.items) {
      w.open('{');
      w.key("rate").text(at_scale(rate, 3));
      write_figures(w, figures);
      w.close('}');
    }
    w.close(']').close('}');
  }
  w.close(']');
}

}  // namespace

// Needs no database, so the same lines give the same figures.
Gstr1 gstr1_of(const Period& period, const std::vector<SupplyLine>& lines) {
  Gstr1 out;
  out.period = period;
  // Must be set before the first line is added: add_hsn reads it to choose the table in each key.
  out.hsn_split = hsn_split_by_buyer(period.from);
  std::string last_document_id;
  for (const SupplyLine& line : lines) add_line(out, line, last_document_id);
  return out;
}

http::Result<Gstr1> gstr1(db::Executor& db, const Period& period) {
  CVL_TRY(lines, outward_supplies(db, period));
  Gstr1 out = gstr1_of(period, lines);
  const db::Params params = {{"from", period.from}, {"to", period.to}};
  CVL_TRY(invoices, db.query(kIssuedInvoices, params));
  CVL_TRY(notes, db.query(kIssuedCreditNotes, params));
  // doc_issue_of in the portal file selects series by these exact nature texts; change them in
  // both places.
  add_series(out.documents, "Invoices for outward supply", invoices);
  add_series(out.documents, "Credit notes", notes);
  return out;
}

std::string gstr1_json(const Gstr1& g) {
  Writer w;
  w.open('{');
  w.key("from").text(g.period.from);
  w.key("to").text(g.period.to);
  w.key("b2b");
  write_documents(w, g.b2b);
  w.key("b2cl");
  write_documents(w, g.b2cl);
  w.key("b2cs").open('[');
  for (const auto& [key, row] : g.b2cs) {
    w.open('{');
    w.key("placeOfSupply").text(place_of_supply(key.state_code, row.state));
    w.key("supplyType").text(key.interstate ? "INTER" : "INTRA");
    w.key("rate").text(at_scale(key.rate, 3));
    write_figures(w, row.figures);
    w.close('}');
  }
  w.close(']');
  w.key("cdnr");
  write_documents(w, g.cdnr);
  w.key("cdnur");
  write_documents(w, g.cdnur);
  w.key("nilExempt").open('[');
  for (const auto& [kind, row] : g.nil) {
    w.open('{');
    w.key("supplyType").text(kind);
    w.key("nilRated").text(paise_text(row.nil_rated));
    w.key("exempt").text(paise_text(row.exempt));
    w.key("nonGst").text(paise_text(row.non_gst));
    w.close('}');
  }
  w.close(']');
  w.key("hsn").open('[');
  for (const auto& [key, row] : g.hsn) {
    w.open('{');
    // Left out before the split, when the rows belong to one common table.
    if (g.hsn_split) w.key("table").text(key.table);
    w.key("hsn").text(key.hsn);
    w.key("uqc").text(key.uqc);
    w.key("quantity").text(at_scale(row.quantity, 3));
    w.key("rate").text(at_scale(key.rate, 3));
    write_figures(w, row.figures);
    w.key("totalValue").text(paise_text(row.figures.taxable + row.figures.tax()));
    w.close('}');
  }
  w.close(']');
  w.key("hsnSplitByBuyer").bare(g.hsn_split ? "true" : "false");
  w.key("documents").open('[');
  for (const DocumentSeries& s : g.documents) {
    w.open('{');
    w.key("nature").text(s.nature);
    w.key("series").text(s.series);
    w.key("fromNo").text(s.from_no);
    w.key("toNo").text(s.to_no);
    w.key("total").bare(std::to_string(s.total));
    w.key("cancelled").bare(std::to_string(s.cancelled));
    w.close('}');
  }
  w.close(']').close('}');
  return w.take();
}

}  // namespace cvl::service::gst
