// The outward supplies of a tax period as the returns read them: one row per priced line of the
// posted invoices dated in the period, and one per line of the credit notes (sales returns) dated
// in it, each with its document's party, place of supply and value. Cancelled invoices carry no
// supply; they are only counted among the documents issued.
//
// Every return and file is a sum of these same rounded line figures, which is why GSTR-1's
// sections, its HSN summary and GSTR-3B's table 3.1 agree to the paise, and agree with the
// OUTPUT_* accounts that the same lines were posted to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "http/error.hpp"

namespace cvl::service::gst {

struct Period {
  std::string from;  // first and last day, YYYY-MM-DD
  std::string to;
};

// The period from the `from` and `to` query texts; a 400 naming the fault otherwise.
http::Result<Period> read_period(const std::optional<std::string>& from, const std::optional<std::string>& to);

enum class DocumentKind { Invoice, CreditNote };

// What a line supplies for the returns: taxed above 0 %, or at 0 % as nil-rated, exempt or
// outside GST (by its product's tax category; a 0 % line of a taxable profile counts as nil-rated).
enum class Supply { Taxable, NilRated, Exempt, NonGst };

struct TaxFigures {
  std::int64_t taxable = 0;  // paise
  std::int64_t igst = 0;
  std::int64_t cgst = 0;
  std::int64_t sgst = 0;
  std::int64_t cess = 0;

  void add(const TaxFigures& other, std::int64_t sign = 1);
  std::int64_t tax() const { return igst + cgst + sgst + cess; }
};

struct SupplyLine {
  DocumentKind kind = DocumentKind::Invoice;
  std::string document_id;
  std::string document_no;
  std::string document_date;
  std::optional<std::string> original_no;  // a credit note's invoice
  std::string original_date;               // the invoice's date (the document's own for an invoice)
  std::int64_t original_value = 0;         // the invoice's value, paise
  std::string party_name;
  std::optional<std::string> gstin;
  std::string state_code;
  std::string state;
  bool interstate = false;
  std::int64_t document_value = 0;  // paise
  std::string hsn;
  std::string uqc;
  std::int64_t quantity = 0;  // thousandths of the base unit, goods supplied including free goods
  std::int64_t rate = 0;      // GST % in thousandths (IGST, or CGST + SGST)
  std::int64_t cess_rate = 0;
  Supply supply = Supply::Taxable;
  TaxFigures figures;

  bool registered() const { return gstin.has_value(); }
  std::int64_t sign() const { return kind == DocumentKind::Invoice ? 1 : -1; }
};

// In document order: invoices by date and number, then credit notes by date and number.
http::Result<std::vector<SupplyLine>> outward_supplies(db::Executor& db, const Period& period);

// The sections of GSTR-1 a taxed supply belongs to (supplies at 0 % go to the nil table).
enum class Section { B2b, B2cl, B2cs, Cdnr, Cdnur };
Section section_of(const SupplyLine& line);

}  // namespace cvl::service::gst
