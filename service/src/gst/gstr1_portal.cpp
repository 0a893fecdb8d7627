/*
 * Turns the Gstr1 figures into the JSON text of the portal file. gstr1_portal_file builds one
 * tree, with a helper for each section: documents are grouped by buyer or by state or listed flat,
 * while netted rows are copied one to one. Nothing is recalculated apart from the net count of
 * issued documents. The tax heads and item lists of the document sections come from item_details
 * and items_of, so a change there reaches several sections.
 */
#include "gst/gstr1_portal.hpp"

#include <map>

#include "gst/gst_rules.hpp"
#include "gst/portal_numbers.hpp"

namespace cvl::service::gst {

namespace {

using http::Json;

// An item's tax: inter-state supplies carry IGST, the others CGST and SGST.
Json item_details(std::int64_t rate, const TaxFigures& f, bool interstate, bool igst_only) {
  // Only the tax heads that apply are written: an inter-state item of 1000.00 at 18 % has iamt
  // 180.00 and neither camt nor samt. igst_only forces that form whatever the document's own flag
  // says.
  Json out = {{"rt", portal_digits(rate_text(rate))}, {"txval", portal_amount(f.taxable)}};
  if (interstate || igst_only) {
    out["iamt"] = portal_amount(f.igst);
  } else {
    out["camt"] = portal_amount(f.cgst);
    out["samt"] = portal_amount(f.sgst);
  }
  out["csamt"] = portal_amount(f.cess);
  return out;
}

// Numbers the items from 1 in ascending order of rate, the order of the map.
Json items_of(const SupplyDocument& d, bool igst_only) {
  Json items = Json::array();
  std::int64_t num = 0;
  for (const auto& [rate, figures] : d.items) {
    items.push_back({{"num", ++num}, {"itm_det", item_details(rate, figures, d.interstate, igst_only)}});
  }
  return items;
}

Json invoice_entry(const SupplyDocument& d) {
  return {{"inum", d.document_no},
          {"idt", dashed_date(d.document_date)},
          {"val", portal_amount(d.value)},
          {"pos", d.state_code},
          {"rchrg", "N"},
          {"inv_typ", "R"},
          {"itms", items_of(d, false)}};
}

// Amounts are passed on as they are held, without a minus sign; ntty marks the entry as a credit
// note.
Json note_entry(const SupplyDocument& d) {
  return {{"ntty", "C"},
          {"nt_num", d.document_no},
          {"nt_dt", dashed_date(d.document_date)},
          {"val", portal_amount(d.value)},
          {"pos", d.state_code},
          {"rchrg", "N"},
          {"inv_typ", "R"},
          {"itms", items_of(d, false)}};
}

// Documents grouped under their buyer's GSTIN, in the order of the buyers' first documents.
Json by_buyer(const std::vector<SupplyDocument>& documents, const char* list, Json (*entry)(const SupplyDocument&)) {
  Json out = Json::array();
  // Holds each GSTIN's position in out. A position stays valid when push_back moves the array's
  // elements, which a pointer would not.
  std::map<std::string, std::size_t> index;
  for (const SupplyDocument& d : documents) {
    const std::string ctin = d.gstin.value_or("");
    // out.size() is taken before the push, so it is the place the new group will get. Documents of
    // buyers A, B, A give A position 0 with two entries and B position 1 with one.
    auto [at, added] = index.try_emplace(ctin, out.size());
    if (added) out.push_back({{"ctin", ctin}, {list, Json::array()}});
    out[at->second][list].push_back(entry(d));
  }
  return out;
}

// Grouped like by_buyer, but by state code. The place of supply therefore stands on the group and
// not on each invoice, and the tax is written as IGST.
Json b2cl_of(const std::vector<SupplyDocument>& documents) {
  Json out = Json::array();
  std::map<std::string, std::size_t> index;
  for (const SupplyDocument& d : documents) {
    auto [at, added] = index.try_emplace(d.state_code, out.size());
    if (added) out.push_back({{"pos", d.state_code}, {"inv", Json::array()}});
    out[at->second]["inv"].push_back(
        {{"inum", d.document_no}, {"idt", dashed_date(d.document_date)}, {"val", portal_amount(d.value)},
         {"itms", items_of(d, true)}});
  }
  return out;
}

// These notes have no GSTIN to group by, so the list is flat and each entry carries its own place
// of supply.
Json cdnur_of(const std::vector<SupplyDocument>& documents) {
  Json out = Json::array();
  for (const SupplyDocument& d : documents) {
    out.push_back({{"typ", "B2CL"},
                   {"ntty", "C"},
                   {"nt_num", d.document_no},
                   {"nt_dt", dashed_date(d.document_date)},
                   {"val", portal_amount(d.value)},
                   {"pos", d.state_code},
                   {"itms", items_of(d, true)}});
  }
  return out;
}

Json b2cs_of(const std::map<B2csKey, B2csRow>& rows) {
  Json out = Json::array();
  for (const auto& [key, row] : rows) {
    // Here the item's fields and the supply's fields share one flat object, unlike the nested
    // itm_det of the documents. Amounts can be negative where credit notes exceed the invoices of
    // a row.
    Json entry = item_details(key.rate, row.figures, key.interstate, false);
    entry["sply_ty"] = key.interstate ? "INTER" : "INTRA";
    entry["pos"] = key.state_code;
    entry["typ"] = "OE";
    out.push_back(std::move(entry));
  }
  return out;
}

// The kinds go out exactly as add_nil spelled them, so those map keys are part of the file format.
Json nil_of(const std::map<std::string, NilRow>& rows) {
  Json inv = Json::array();
  for (const auto& [kind, row] : rows) {
    inv.push_back({{"sply_ty", kind},
                   {"nil_amt", portal_amount(row.nil_rated)},
                   {"expt_amt", portal_amount(row.exempt)},
                   {"ngsup_amt", portal_amount(row.non_gst)}});
  }
  return {{"inv", std::move(inv)}};
}

// Sorts the rows into their tables by the name add_hsn put in the key.
Json hsn_of(const Gstr1& g) {
  std::map<std::string, Json> tables;
  for (const auto& [key, row] : g.hsn) {
    Json& table = tables[key.table];
    if (table.is_null()) table = Json::array();
    const TaxFigures& f = row.figures;
    // size() is read before the push, so numbering starts at 1 in each table separately.
    table.push_back({{"num", static_cast<std::int64_t>(table.size() + 1)},
                     {"hsn_sc", key.hsn},
                     {"uqc", key.uqc},
                     {"qty", portal_number(row.quantity, 3)},
                     {"rt", portal_digits(rate_text(key.rate))},
                     {"txval", portal_amount(f.taxable)},
                     {"iamt", portal_amount(f.igst)},
                     {"camt", portal_amount(f.cgst)},
                     {"samt", portal_amount(f.sgst)},
                     {"csamt", portal_amount(f.cess)}});
  }
  // A table without rows becomes an empty array, so both keys are present after the split even if
  // one kind of buyer had no supplies.
  auto table = [&tables](const std::string& name) { return tables.contains(name) ? tables[name] : Json::array(); };
  if (!g.hsn_split) return {{"data", table("")}};
  return {{"hsn_b2b", table("B2B")}, {"hsn_b2c", table("B2C")}};
}

Json doc_issue_of(const std::vector<DocumentSeries>& all) {
  // The portal's document kinds: 1 invoices for outward supply, 5 credit notes.
  Json details = Json::array();
  // The first text must equal the nature that gstr1 gives to add_series; a series with another
  // nature would be left out silently. The last is the wording for the file.
  for (const auto& [nature, doc_num, doc_typ] :
       {std::tuple{"Invoices for outward supply", 1, "Invoices for outward supply"},
        std::tuple{"Credit notes", 5, "Credit Note"}}) {
    Json docs = Json::array();
    for (const DocumentSeries& s : all) {
      if (s.nature != nature) continue;
      docs.push_back({{"num", static_cast<std::int64_t>(docs.size() + 1)},
                      {"from", s.from_no},
                      {"to", s.to_no},
                      {"totnum", s.total},
                      {"cancel", s.cancelled},
                      {"net_issue", s.total - s.cancelled}});
    }
    // A kind of document with no series in the period is omitted altogether.
    if (!docs.empty()) details.push_back({{"doc_num", doc_num}, {"doc_typ", doc_typ}, {"docs", std::move(docs)}});
  }
  return {{"doc_det", std::move(details)}};
}

}  // namespace

std::string gstr1_portal_file(const Gstr1& g, const std::string& gstin) {
  const std::string& from = g.period.from;
  const Json file = {{"gstin", gstin},
                     {"fp", from.substr(5, 2) + from.substr(0, 4)},
                     {"b2b", by_buyer(g.b2b, "inv", invoice_entry)},
                     {"b2cl", b2cl_of(g.b2cl)},
                     {"b2cs", b2cs_of(g.b2cs)},
                     {"cdnr", by_buyer(g.cdnr, "nt", note_entry)},
                     {"cdnur", cdnur_of(g.cdnur)},
                     {"nil", nil_of(g.nil)},
                     {"hsn", hsn_of(g)},
                     {"doc_issue", doc_issue_of(g.documents)}};
  return portal_text(file);
}

}  // namespace cvl::service::gst
