// GSTR-1 (outward supplies) of a tax period, built from the period's supply lines:
// - B2B: invoices to buyers with a GSTIN; B2CL: invoices to unregistered buyers in another state
//   above the B2CL limit of the invoice's date; B2CS: the rest of B2C, by place of supply, supply
//   type and rate, net of the credit notes that credit such invoices;
// - CDNR: credit notes to registered buyers; CDNUR: credit notes against B2CL invoices;
// - nil-rated, exempt and non-GST supplies, by inter- or intra-state and registered buyer or not,
//   net of credit notes (the lines at 0 %; they are in no other section);
// - the HSN summary of every supply but those outside GST, net of credit notes (two tables, B2B
//   and B2C, from May 2025);
// - documents issued: per number series, the first and last number, how many, how many cancelled.
// Documents and rows list one item per tax rate; a document's value is its whole value.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "db/db.hpp"
#include "gst/outward_supplies.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::gst {

struct SupplyDocument {
  DocumentKind kind = DocumentKind::Invoice;
  std::string document_no;
  std::string document_date;
  std::optional<std::string> original_no;
  std::optional<std::string> original_date;
  std::string party_name;
  std::optional<std::string> gstin;
  std::string state_code;
  std::string state;
  bool interstate = false;
  std::int64_t value = 0;
  std::map<std::int64_t, TaxFigures> items;  // by rate (thousandths of a percent)
};

struct B2csKey {
  std::string state_code;
  bool interstate;
  std::int64_t rate;
  auto operator<=>(const B2csKey&) const = default;
};
struct B2csRow {
  std::string state;
  TaxFigures figures;
};

struct HsnKey {
  std::string table;  // "B2B" or "B2C" once the summary is split, else empty
  std::string hsn;
  std::string uqc;
  std::int64_t rate;
  auto operator<=>(const HsnKey&) const = default;
};
struct HsnRow {
  std::int64_t quantity = 0;  // thousandths
  TaxFigures figures;
};

// The nil table's rows: "INTRB2B" (inter-state, registered), "INTRAB2B", "INTRB2C", "INTRAB2C".
struct NilRow {
  std::int64_t nil_rated = 0;  // paise of taxable value
  std::int64_t exempt = 0;
  std::int64_t non_gst = 0;
};

struct DocumentSeries {
  std::string nature;  // "Invoices for outward supply", "Credit notes"
  std::string series;
  std::string from_no;
  std::string to_no;
  std::int64_t total = 0;
  std::int64_t cancelled = 0;
};

struct Gstr1 {
  Period period;
  bool hsn_split = false;
  std::vector<SupplyDocument> b2b, b2cl, cdnr, cdnur;
  std::map<B2csKey, B2csRow> b2cs;
  std::map<std::string, NilRow> nil;
  std::map<HsnKey, HsnRow> hsn;
  std::vector<DocumentSeries> documents;
};

Gstr1 gstr1_of(const Period& period, const std::vector<SupplyLine>& lines);
http::Result<Gstr1> gstr1(db::Executor& db, const Period& period);

// The figures the returns screen shows and saves, as JSON text (amounts as decimal texts).
std::string gstr1_json(const Gstr1& figures);

}  // namespace cvl::service::gst
