/*
 * Compares a GSTR-2B statement with the posted purchase invoices and sorts the bills into matched,
 * differing in amounts, only in the statement and only in the books. The statement text is parsed
 * into Bill records and the database rows are read into the same type, so both sides share one
 * key: GSTIN, normalised invoice number and date. Each statement line claims at most one book
 * bill. What remains unclaimed in the period is reported as missing from the statement.
 */
#include "gst/gstr2b_matching.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "domain/calendar_date.hpp"
#include "domain/decimal.hpp"
#include "http/figures.hpp"

namespace cvl::service::gst {

namespace {

using http::ApiError;
using http::Json;
using http::figures::paise_text;

// Two arms: bills dated in the period from whichever supplier, and bills of one supplier whatever
// their date.
constexpr db::Sql kBooks =
    "SELECT id, document_no, supplier_name, supplier_gstin, supplier_invoice_no, supplier_invoice_date, taxable_paise, "
    "igst_paise, cgst_paise, sgst_paise, cess_paise, total_paise FROM purchase_invoices WHERE status = 'POSTED' AND "
    "((supplier_invoice_date >= :from AND supplier_invoice_date <= :to) OR upper(supplier_gstin) = :gstin) "
    "ORDER BY supplier_invoice_date, document_no";

// One shape for both sides. GSTIN in capitals and the date as YYYY-MM-DD must hold on each, or
// equal bills would get different keys.
struct Bill {
  std::string gstin;
  std::string supplier_name;
  std::string invoice_no;
  std::string invoice_date;  // YYYY-MM-DD
  std::optional<std::string> document_no;  // books only
  std::optional<std::string> id;
  TaxFigures figures;
  std::int64_t value = 0;
};

using Key = std::tuple<std::string, std::string, std::string>;
// Amounts are left out on purpose of the key, so a bill with other figures still finds its partner
// and is reported as differing.
Key key_of(const Bill& b) { return {b.gstin, normalised_invoice_no(b.invoice_no), b.invoice_date}; }

std::string upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Every number token outside strings written as a string, so that amounts keep their digits.
std::string quoted_numbers(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out.push_back(c);
      // The character after a backslash is copied unseen, so an escaped quote does not end the
      // string.
      if (c == '\\' && i + 1 < text.size()) out.push_back(text[++i]);
      else if (c == '"') in_string = false;
      continue;
    }
    if (c == '"') in_string = true;
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) {
      std::size_t end = i;
      // Takes signs, point and exponent along, so that a token such as -1.5e3 is quoted as a
      // whole.
      while (end < text.size() && (std::isdigit(static_cast<unsigned char>(text[end])) || text[end] == '-' ||
                                   text[end] == '+' || text[end] == '.' || text[end] == 'e' || text[end] == 'E')) {
        ++end;
      }
      out.push_back('"');
      out.append(text, i, end - i);
      out.push_back('"');
      // The loop's own increment then lands on the first character after the number.
      i = end - 1;
      continue;
    }
    out.push_back(c);
  }
  return out;
}

// Expects text, as quoted_numbers leaves it. Two decimals make the units paise: "1250.50" gives
// 125050.
std::optional<std::int64_t> paise_of(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  auto parsed = domain::parse_decimal(value.get<std::string>(),
                                      domain::DecimalRule{.scale = 2, .integer_digits = 13, .allow_negative = true});
  if (!parsed.value) return std::nullopt;
  return parsed.value->units();
}

// An amount that is absent or cannot be read as a decimal of at most two places counts as 0.
std::int64_t amount(const Json& object, const char* name) {
  auto found = object.find(name);
  if (found == object.end()) return 0;
  return paise_of(*found).value_or(0);
}

// "15-01-2027" → "2027-01-15".
std::optional<std::string> iso_of(const std::string& dashed) {
  // The length and both dashes are checked first, so the substr calls stay in range.
  if (dashed.size() != 10 || dashed[2] != '-' || dashed[5] != '-') return std::nullopt;
  std::string iso = dashed.substr(6, 4) + "-" + dashed.substr(3, 2) + "-" + dashed.substr(0, 2);
  // Rejects dates that have the right form but do not exist, such as 31-02-2027.
  if (!domain::parse_iso_date(iso)) return std::nullopt;
  return iso;
}

// Sums the items when there are any and otherwise takes the invoice's own totals. It uses one or
// the other, since adding both would count the tax twice. The values are positional: taxable,
// IGST, CGST, SGST, cess.
TaxFigures invoice_figures(const Json& inv) {
  TaxFigures f;
  auto items = inv.find("items");
  if (items != inv.end() && items->is_array() && !items->empty()) {
    for (const Json& item : *items) {
      f.add({amount(item, "txval"), amount(item, "igst"), amount(item, "cgst"), amount(item, "sgst"),
             amount(item, "cess")});
    }
    return f;
  }
  return {amount(inv, "txval"), amount(inv, "igst"), amount(inv, "cgst"), amount(inv, "sgst"), amount(inv, "cess")};
}

// The statement's B2B invoices: {"data": {"docdata": {"b2b": [...]}}}, the "data" level optional.
http::Result<std::vector<Bill>> statement_bills(const std::string& text) {
  // With exceptions switched off, a syntax error gives a discarded value, which the next line
  // turns into a bad request.
  const Json file = Json::parse(quoted_numbers(text), nullptr, false);
  if (file.is_discarded() || !file.is_object()) return ApiError::bad_request("The statement is not a JSON file");
  const Json& data = file.contains("data") && file["data"].is_object() ? file["data"] : file;
  if (!data.contains("docdata") || !data["docdata"].is_object()) {
    return ApiError::validation({{"file", "This is not a GSTR-2B statement (it has no docdata)"}});
  }
  std::vector<Bill> bills;
  const Json& b2b = data["docdata"].value("b2b", Json::array());
  for (const Json& supplier : b2b) {
    const std::string gstin = upper(supplier.value("ctin", ""));
    const std::string name = supplier.value("trdnm", "");
    for (const Json& inv : supplier.value("inv", Json::array())) {
      const auto date = iso_of(inv.value("dt", ""));
      // The date is part of the matching key, so one unreadable date rejects the whole statement.
      if (!date) return ApiError::validation({{"file", "An invoice of " + gstin + " has no date as dd-mm-yyyy"}});
      bills.push_back({.gstin = gstin,
                       .supplier_name = name,
                       .invoice_no = inv.value("inum", ""),
                       .invoice_date = *date,
                       .document_no = std::nullopt,
                       .id = std::nullopt,
                       .figures = invoice_figures(inv),
                       .value = amount(inv, "val")});
    }
  }
  return bills;
}

Json figures_json(const TaxFigures& f) {
  return {{"taxableValue", paise_text(f.taxable)},
          {"igst", paise_text(f.igst)},
          {"cgst", paise_text(f.cgst)},
          {"sgst", paise_text(f.sgst)},
          {"cess", paise_text(f.cess)}};
}

// Bills from the statement have no document number or id and show null for both.
Json bill_json(const Bill& b) {
  Json out = figures_json(b.figures);
  out["gstin"] = b.gstin;
  out["supplierName"] = b.supplier_name;
  out["invoiceNo"] = b.invoice_no;
  out["invoiceDate"] = b.invoice_date;
  out["value"] = paise_text(b.value);
  out["documentNo"] = b.document_no ? Json(*b.document_no) : Json(nullptr);
  out["purchaseInvoiceId"] = b.id ? Json(*b.id) : Json(nullptr);
  return out;
}

// A purchase without a GSTIN gets a blank one and cannot pair with a line that names its supplier.
Bill book_bill(const db::Row& r) {
  return {.gstin = upper(r.optional_text("supplier_gstin").value_or("")),
          .supplier_name = r.text("supplier_name"),
          .invoice_no = r.text("supplier_invoice_no"),
          .invoice_date = r.text("supplier_invoice_date"),
          .document_no = r.optional_text("document_no"),
          .id = r.text("id"),
          .figures = {r.int64("taxable_paise"), r.int64("igst_paise"), r.int64("cgst_paise"), r.int64("sgst_paise"),
                      r.int64("cess_paise")},
          .value = r.int64("total_paise")};
}

}  // namespace

// Reduces the ways of writing one number to a single form: separators and leading zeros go,
// letters become capitals. "inv/HO/26-27/000012" and "INV-HO-26-27-12" both give "INVHO262712".
std::string normalised_invoice_no(std::string_view number) {
  std::string out;
  bool in_digits = false;       // inside a run of digits that has shown a digit other than a leading 0
  bool skipped_zero = false;    // the current run began with zeros left out
  auto end_run = [&] {
    if (skipped_zero && !in_digits) out.push_back('0');  // a run of zeros only is the number 0
    in_digits = false;
    skipped_zero = false;
  };
  for (char raw : number) {
    const auto c = static_cast<unsigned char>(raw);
    if (std::isspace(c) || raw == '/' || raw == '-' || raw == '.' || raw == '_' || raw == '\\') {
      // The separator vanishes but still ends the run of digits, so zeros after it count as
      // leading: "26/05" gives "265".
      end_run();
      continue;
    }
    if (!std::isdigit(c)) {
      end_run();
      out.push_back(static_cast<char>(std::toupper(c)));
      continue;
    }
    // Only zeros before the first other digit are skipped; "100" keeps both of its zeros.
    if (raw == '0' && !in_digits) {
      skipped_zero = true;
      continue;
    }
    in_digits = true;
    out.push_back(raw);
  }
  // Closes a run that reaches the end of the text; without it "INV-000" would give "INV" and lose
  // its 0.
  end_run();
  return out;
}

http::Result<Json> match_gstr2b(db::Executor& db, const Period& period, const std::string& statement_text) {
  CVL_TRY(statement, statement_bills(statement_text));
  // The books of the period, and the bills of each supplier the statement names (a supplier may
  // report a bill of an earlier month).
  std::map<std::string, Bill> books;  // by purchase invoice id
  // The blank entry makes the query run at least once, so the books of the period are read even
  // when the statement lists no bills.
  std::vector<std::string> gstins = {""};
  for (const Bill& b : statement) gstins.push_back(b.gstin);
  // unique drops only neighbouring duplicates, hence the sort; each supplier is then queried once.
  std::sort(gstins.begin(), gstins.end());
  gstins.erase(std::unique(gstins.begin(), gstins.end()), gstins.end());
  for (const std::string& gstin : gstins) {
    // A blank GSTIN is sent as "-", so the supplier arm does not fetch bills of every date that
    // have a blank one.
    CVL_TRY(rows, db.query(kBooks, {{"from", period.from}, {"to", period.to}, {"gstin", gstin.empty() ? "-" : gstin}}));
    // Bills of the period come back from each query; keying by id keeps one copy of each.
    for (const db::Row& row : rows) books.try_emplace(row.text("id"), book_bill(row));
  }
  // A multimap, because two purchase invoices can share GSTIN, number and date.
  std::multimap<Key, std::string> book_keys;
  for (const auto& [id, bill] : books) book_keys.emplace(key_of(bill), id);

  Json matched = Json::array(), differ = Json::array(), only_statement = Json::array(), only_books = Json::array();
  std::map<std::string, bool> claimed;
  for (const Bill& line : statement) {
    auto found = book_keys.find(key_of(line));
    if (found == book_keys.end()) {
      only_statement.push_back(bill_json(line));
      continue;
    }
    const Bill& ours = books.at(found->second);
    claimed[found->second] = true;
    // Removes the claimed bill, so a second statement line with the same key takes another
    // purchase or ends up only in the statement. It comes after the last use of found, which it
    // invalidates.
    book_keys.erase(found);
    Json entry = bill_json(ours);
    entry["statementInvoiceNo"] = line.invoice_no;
    TaxFigures difference = line.figures;
    // Statement minus books: 1000.00 against 950.00 gives 50.00, and a negative result means that
    // the books hold more.
    difference.add(ours.figures, -1);
    // Only the five tax figures decide. The bill's total value is not compared, so totals that
    // differ by rounding alone still match.
    if (difference.taxable == 0 && difference.igst == 0 && difference.cgst == 0 && difference.sgst == 0 &&
        difference.cess == 0) {
      matched.push_back(std::move(entry));
      continue;
    }
    entry["statement"] = figures_json(line.figures);
    entry["difference"] = figures_json(difference);
    differ.push_back(std::move(entry));
  }
  for (const auto& [id, bill] : books) {
    // ISO dates compare correctly as text. Bills outside the period were fetched only as possible
    // partners and are not reported as missing when no line claims them.
    const bool in_period = bill.invoice_date >= period.from && bill.invoice_date <= period.to;
    if (in_period && !claimed.contains(id)) only_books.push_back(bill_json(bill));
  }
  return Json{{"matched", std::move(matched)},
              {"amountsDiffer", std::move(differ)},
              {"onlyInStatement", std::move(only_statement)},
              {"onlyInBooks", std::move(only_books)}};
}

}  // namespace cvl::service::gst
