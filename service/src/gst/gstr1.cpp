#include "gst/gstr1.hpp"

#include <algorithm>

#include "gst/gst_rules.hpp"
#include "http/figures.hpp"

namespace cvl::service::gst {

namespace {

using http::Json;
using http::figures::at_scale;
using http::figures::paise_text;

constexpr db::Sql kIssuedInvoices =
    "SELECT document_no, status FROM sales_invoices WHERE status IN ('POSTED', 'CANCELLED') "
    "AND invoice_date >= :from AND invoice_date <= :to AND document_no IS NOT NULL ORDER BY document_no";

constexpr db::Sql kIssuedCreditNotes =
    "SELECT credit_note_no AS document_no, 'POSTED' AS status FROM sales_returns "
    "WHERE return_date >= :from AND return_date <= :to ORDER BY credit_note_no";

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

void add_line(Gstr1& out, const SupplyLine& line, std::string& last_document_id) {
  const Section section = section_of(line);
  if (auto* list = document_list(out, section)) {
    if (list->empty() || line.document_id != last_document_id) list->push_back(document_of(line));
    list->back().items[line.rate].add(line.figures);
  } else {
    B2csRow& row = out.b2cs[B2csKey{line.state_code, line.interstate, line.rate}];
    row.state = line.state;
    row.figures.add(line.figures, line.sign());
  }
  last_document_id = line.document_id;
  const std::string table = !out.hsn_split ? "" : line.registered() ? "B2B" : "B2C";
  HsnRow& hsn = out.hsn[HsnKey{table, line.hsn, line.uqc, line.rate}];
  hsn.quantity += line.sign() * line.quantity;
  hsn.figures.add(line.figures, line.sign());
}

// "INV/HO/26-27/000012" belongs to the series "INV/HO/26-27".
std::string series_of(const std::string& document_no) {
  const auto slash = document_no.rfind('/');
  return slash == std::string::npos ? std::string() : document_no.substr(0, slash);
}

void add_series(std::vector<DocumentSeries>& out, const std::string& nature, const db::Rows& rows) {
  std::map<std::string, DocumentSeries> by_series;
  for (const db::Row& row : rows) {
    const std::string no = row.text("document_no");
    DocumentSeries& series = by_series[series_of(no)];
    if (series.total == 0) {
      series = {.nature = nature, .series = series_of(no), .from_no = no, .to_no = no, .total = 0, .cancelled = 0};
    }
    series.from_no = std::min(series.from_no, no);
    series.to_no = std::max(series.to_no, no);
    ++series.total;
    if (row.text("status") == "CANCELLED") ++series.cancelled;
  }
  for (auto& [name, series] : by_series) out.push_back(std::move(series));
}

Json figures_json(const TaxFigures& f) {
  return {{"taxableValue", paise_text(f.taxable)},
          {"igst", paise_text(f.igst)},
          {"cgst", paise_text(f.cgst)},
          {"sgst", paise_text(f.sgst)},
          {"cess", paise_text(f.cess)}};
}

Json rate_json(std::int64_t rate) { return at_scale(rate, 3); }

Json documents_json(const std::vector<SupplyDocument>& documents) {
  Json out = Json::array();
  for (const SupplyDocument& d : documents) {
    Json items = Json::array();
    for (const auto& [rate, figures] : d.items) {
      Json item = figures_json(figures);
      item["rate"] = rate_json(rate);
      items.push_back(std::move(item));
    }
    out.push_back({{"documentNo", d.document_no},
                   {"documentDate", d.document_date},
                   {"originalInvoiceNo", d.original_no ? Json(*d.original_no) : Json(nullptr)},
                   {"partyName", d.party_name},
                   {"gstin", d.gstin ? Json(*d.gstin) : Json(nullptr)},
                   {"placeOfSupply", place_of_supply(d.state_code, d.state)},
                   {"value", paise_text(d.value)},
                   {"items", std::move(items)}});
  }
  return out;
}

}  // namespace

Gstr1 gstr1_of(const Period& period, const std::vector<SupplyLine>& lines) {
  Gstr1 out;
  out.period = period;
  out.hsn_split = hsn_split_by_buyer(period.from);
  std::string last_document_id;
  for (const SupplyLine& line : lines) {
    if (line.non_gst) continue;
    add_line(out, line, last_document_id);
  }
  return out;
}

http::Result<Gstr1> gstr1(db::Executor& db, const Period& period) {
  CVL_TRY(lines, outward_supplies(db, period));
  Gstr1 out = gstr1_of(period, lines);
  const db::Params params = {{"from", period.from}, {"to", period.to}};
  CVL_TRY(invoices, db.query(kIssuedInvoices, params));
  CVL_TRY(notes, db.query(kIssuedCreditNotes, params));
  add_series(out.documents, "Invoices for outward supply", invoices);
  add_series(out.documents, "Credit notes", notes);
  return out;
}

Json gstr1_json(const Gstr1& g) {
  Json b2cs = Json::array();
  for (const auto& [key, row] : g.b2cs) {
    Json entry = figures_json(row.figures);
    entry["placeOfSupply"] = place_of_supply(key.state_code, row.state);
    entry["supplyType"] = key.interstate ? "INTER" : "INTRA";
    entry["rate"] = rate_json(key.rate);
    b2cs.push_back(std::move(entry));
  }
  Json hsn = Json::array();
  for (const auto& [key, row] : g.hsn) {
    Json entry = figures_json(row.figures);
    entry["hsn"] = key.hsn;
    entry["uqc"] = key.uqc;
    entry["quantity"] = at_scale(row.quantity, 3);
    entry["rate"] = rate_json(key.rate);
    entry["totalValue"] = paise_text(row.figures.taxable + row.figures.tax());
    if (g.hsn_split) entry["table"] = key.table;
    hsn.push_back(std::move(entry));
  }
  Json documents = Json::array();
  for (const DocumentSeries& s : g.documents) {
    documents.push_back({{"nature", s.nature},
                         {"series", s.series},
                         {"fromNo", s.from_no},
                         {"toNo", s.to_no},
                         {"total", s.total},
                         {"cancelled", s.cancelled}});
  }
  return {{"from", g.period.from},
          {"to", g.period.to},
          {"b2b", documents_json(g.b2b)},
          {"b2cl", documents_json(g.b2cl)},
          {"b2cs", std::move(b2cs)},
          {"cdnr", documents_json(g.cdnr)},
          {"cdnur", documents_json(g.cdnur)},
          {"hsn", std::move(hsn)},
          {"hsnSplitByBuyer", g.hsn_split},
          {"documents", std::move(documents)}};
}

}  // namespace cvl::service::gst
