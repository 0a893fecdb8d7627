/*
 * Builds the e-invoice and e-way bill JSON for one posted sales invoice. Both builders load the
 * invoice, its lines and the seller's stored details through posted_source(), then fill the
 * payload while a Missing object gathers the paths of required fields found empty. A gap therefore
 * does not stop the build: answer() returns the payload together with the list of gaps. Amounts,
 * rates and quantities go in as marked figures, which portal_text() turns into bare numbers at the
 * end.
 */
#include "gst/portal_payloads.hpp"

#include <cctype>
#include <vector>

#include "gst/gst_rules.hpp"
#include "gst/portal_numbers.hpp"

namespace cvl::service::gst {

namespace {

using http::ApiError;
using http::Json;

constexpr db::Sql kInvoice = "SELECT * FROM sales_invoices WHERE id = :id";
constexpr db::Sql kLines = "SELECT * FROM sales_invoice_lines WHERE invoice_id = :id ORDER BY line_no";

// Owns everything a payload is built from. The seller is always a JSON object, possibly an empty
// one, so lookups in it need no further check.
struct Source {
  db::Row invoice;
  db::Rows lines;
  Json seller;
};

// Collects the payload's fields that the records leave empty.
class Missing {
 public:
  // The value, or an empty text with `path` noted as missing.
  Json text(const std::optional<std::string>& value, std::string path) {
    // An empty text counts as missing just as a null does.
    if (value && !value->empty()) return *value;
    paths_.push_back(std::move(path));
    return "";
  }
  // A PIN code as the schemas want it: a number.
  Json pin(const std::optional<std::string>& value, std::string path) {
    // The length and first character are tested before the conversion, because stoll throws on a
    // text that does not start with a number.
    if (value && value->size() == 6 && std::isdigit(static_cast<unsigned char>((*value)[0]))) {
      return portal_number(std::stoll(*value), 0);
    }
    paths_.push_back(std::move(path));
    // The field is a number in the schema, so a gap is null here and not the empty text that
    // text() gives.
    return nullptr;
  }
  // For gaps that depend on several fields together, where no single value can be tested.
  void note(std::string path) { paths_.push_back(std::move(path)); }
  Json list() const { return paths_; }

 private:
  std::vector<std::string> paths_;
};

// A key that is absent and one holding null or another non-text value both come back as no value,
// so get() is never asked for a string that is not there.
std::optional<std::string> seller_text(const Json& seller, const char* name) {
  auto found = seller.find(name);
  if (found == seller.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

http::Result<Source> posted_source(db::Executor& db, const std::string& id) {
  CVL_TRY(invoice, db.query_optional(kInvoice, {{"id", id}}));
  if (!invoice) return ApiError::not_found("No such sales invoice");
  // An invoice that exists but has another status is a conflict, kept apart from the not-found
  // answer for an unknown id.
  if (invoice->text("status") != "POSTED") return ApiError::conflict("Only a posted invoice can be uploaded.");
  CVL_TRY(lines, db.query(kLines, {{"id", id}}));
  // The last argument turns parse exceptions off, so malformed text gives a discarded value. That
  // is not an object and becomes an empty one below, after which the required seller fields show
  // up as missing instead of the request failing.
  Json seller = Json::parse(invoice->optional_text("seller_snapshot").value_or("{}"), nullptr, false);
  if (!seller.is_object()) seller = Json::object();
  return Source{.invoice = std::move(*invoice), .lines = std::move(lines), .seller = std::move(seller)};
}

// The payload must be complete before this call, since building it is what fills the list. The
// text must come from portal_text(), because a plain dump would leave the marks in the figures.
std::string answer(const Missing& missing, Json payload) {
  return portal_text(Json{{"missingFields", missing.list()}, {"payload", std::move(payload)}});
}

std::optional<std::string> optional_column(const db::Row& row, std::string_view column) {
  return row.optional_text(column);
}

// The entries of a braced list are evaluated in order, so gaps are listed in the order of the
// fields here.
Json seller_details(const Source& s, Missing& missing) {
  const Json& seller = s.seller;
  Json out = {{"Gstin", missing.text(seller_text(seller, "gstin"), "SellerDtls.Gstin")},
              {"LglNm", missing.text(seller_text(seller, "legalName"), "SellerDtls.LglNm")},
              {"Addr1", missing.text(seller_text(seller, "addressLine1"), "SellerDtls.Addr1")},
              {"Loc", missing.text(seller_text(seller, "city"), "SellerDtls.Loc")},
              {"Pin", missing.pin(seller_text(seller, "pincode"), "SellerDtls.Pin")},
              {"Stcd", missing.text(seller_text(seller, "stateCode"), "SellerDtls.Stcd")}};
  // Optional fields are left out altogether when the seller has none, and are not reported as
  // missing.
  if (auto trade = seller_text(seller, "tradeName")) out["TrdNm"] = *trade;
  if (auto line2 = seller_text(seller, "addressLine2")) out["Addr2"] = *line2;
  if (auto phone = seller_text(seller, "phone")) out["Ph"] = *phone;
  if (auto email = seller_text(seller, "email")) out["Em"] = *email;
  return out;
}

// The place of supply and the buyer's state are both the invoice's customer state code. A buyer
// without a GSTIN is reported as a gap here, whereas the e-way bill has a substitute for it.
Json buyer_details(const Source& s, Missing& missing) {
  const db::Row& i = s.invoice;
  Json out = {{"Gstin", missing.text(optional_column(i, "customer_gstin"), "BuyerDtls.Gstin")},
              {"LglNm", i.text("customer_name")},
              {"Pos", i.text("customer_state_code")},
              {"Addr1", missing.text(optional_column(i, "customer_address_line1"), "BuyerDtls.Addr1")},
              {"Loc", missing.text(optional_column(i, "customer_city"), "BuyerDtls.Loc")},
              {"Pin", missing.pin(optional_column(i, "customer_pincode"), "BuyerDtls.Pin")},
              {"Stcd", i.text("customer_state_code")}};
  if (auto line2 = optional_column(i, "customer_address_line2")) out["Addr2"] = *line2;
  if (auto phone = optional_column(i, "customer_phone")) out["Ph"] = *phone;
  return out;
}

// A state code as the e-way bill JSON wants it: a number.
Json state_number(std::string_view code) {
  // Both characters are checked because the conversion below works on them singly; anything but
  // two digits gives null.
  if (code.size() != 2 || !std::isdigit(static_cast<unsigned char>(code[0])) ||
      !std::isdigit(static_cast<unsigned char>(code[1]))) {
    return nullptr;
  }
  // The leading zero disappears: "07" gives 0 * 10 + 7 = 7.
  return portal_number((code[0] - '0') * 10 + (code[1] - '0'), 0);
}

// Adds the three heads into the full GST rate, so either way of charging gives the same figure:
// 9000 + 9000 for CGST and SGST, or 18000 for IGST, is 18 %.
std::int64_t line_rate(const db::Row& l) {
  return l.int64("igst_rate_thousandths") + l.int64("cgst_rate_thousandths") + l.int64("sgst_rate_thousandths");
}

// The index counts from 0 and is used so in the path of a gap, while the serial number counts from
// 1: the first line is ItemList[0] with SlNo "1".
Json item_of(const db::Row& l, std::size_t index, Missing& missing) {
  const std::string path = "ItemList[" + std::to_string(index) + "]";
  const std::int64_t gross = l.int64("gross_paise");
  // The scale passed to portal_number() must match how each column is stored: 3 for quantities and
  // rates in thousandths, 4 for the unit price, 2 for paise. A stored price of 1250000 is thus
  // 125.0000, and a quantity of 2500 is 2.500.
  return {{"SlNo", std::to_string(index + 1)},
          {"PrdDesc", l.text("product_name")},
          {"IsServc", "N"},
          {"HsnCd", missing.text(optional_column(l, "hsn_code"), path + ".HsnCd")},
          {"BchDtls", {{"Nm", l.text("batch_no")}, {"ExpDt", slashed_date(l.text("expiry_date"))}}},
          {"Qty", portal_number(l.int64("quantity_thousandths"), 3)},
          {"FreeQty", portal_number(l.int64("free_quantity_thousandths"), 3)},
          {"Unit", l.text("unit_code")},
          {"UnitPrice", portal_number(l.int64("rate"), 4)},
          {"TotAmt", portal_amount(gross)},
          {"Discount", portal_amount(l.int64("discount_paise"))},
          {"AssAmt", portal_amount(l.int64("taxable_paise"))},
          {"GstRt", portal_number(line_rate(l), 3)},
          {"IgstAmt", portal_amount(l.int64("igst_paise"))},
          {"CgstAmt", portal_amount(l.int64("cgst_paise"))},
          {"SgstAmt", portal_amount(l.int64("sgst_paise"))},
          {"CesRt", portal_number(l.int64("cess_rate_thousandths"), 3)},
          {"CesAmt", portal_amount(l.int64("cess_paise"))},
          {"TotItemVal", portal_amount(l.int64("line_total_paise"))}};
}

// The totals are those stored on the invoice, not sums of the items, so they include the invoice's
// own round-off.
Json value_details(const db::Row& i) {
  return {{"AssVal", portal_amount(i.int64("taxable_paise"))},
          {"CgstVal", portal_amount(i.int64("cgst_paise"))},
          {"SgstVal", portal_amount(i.int64("sgst_paise"))},
          {"IgstVal", portal_amount(i.int64("igst_paise"))},
          {"CesVal", portal_amount(i.int64("cess_paise"))},
          {"Discount", portal_amount(0)},  // line discounts are inside each item's assessable value
          {"RndOffAmt", portal_amount(i.int64("round_off_paise"))},
          {"TotInvVal", portal_amount(i.int64("total_paise"))}};
}

// An empty optional equals none of these texts, so no mode, ROAD and any unknown word all end as
// "1".
std::string portal_mode(const std::optional<std::string>& mode) {
  if (mode == "RAIL") return "2";
  if (mode == "AIR") return "3";
  if (mode == "SHIP") return "4";
  return "1";
}

}  // namespace

http::Result<std::string> einvoice_payload(db::Executor& db, const std::string& invoice_id) {
  CVL_TRY(source, posted_source(db, invoice_id));
  Missing missing;
  const db::Row& i = source.invoice;
  Json items = Json::array();
  // The items are built before the seller and buyer, so their gaps come first in the list.
  for (std::size_t n = 0; n < source.lines.size(); ++n) items.push_back(item_of(source.lines[n], n, missing));
  Json payload = {
      {"Version", "1.1"},
      {"TranDtls", {{"TaxSch", "GST"}, {"SupTyp", "B2B"}, {"RegRev", "N"}, {"IgstOnIntra", "N"}}},
      {"DocDtls", {{"Typ", "INV"}, {"No", i.text("document_no")}, {"Dt", slashed_date(i.text("invoice_date"))}}},
      {"SellerDtls", seller_details(source, missing)},
      {"BuyerDtls", buyer_details(source, missing)},
      {"ItemList", std::move(items)},
      {"ValDtls", value_details(i)}};
  return answer(missing, std::move(payload));
}

http::Result<std::string> eway_bill_payload(db::Executor& db, const std::string& invoice_id,
                                            const TransportDetails& transport) {
  CVL_TRY(source, posted_source(db, invoice_id));
  Missing missing;
  const db::Row& i = source.invoice;
  const Json& seller = source.seller;
  Json items = Json::array();
  for (std::size_t n = 0; n < source.lines.size(); ++n) {
    const db::Row& l = source.lines[n];
    // Unlike the e-invoice item, this one carries a separate rate for each head and a numeric item
    // number. Free goods are not part of its quantity.
    items.push_back({{"itemNo", static_cast<std::int64_t>(n + 1)},
                     {"productName", l.text("product_name")},
                     {"productDesc", l.text("product_name")},
                     {"hsnCode", missing.text(optional_column(l, "hsn_code"), "itemList[" + std::to_string(n) + "].hsnCode")},
                     {"quantity", portal_number(l.int64("quantity_thousandths"), 3)},
                     {"qtyUnit", l.text("unit_code")},
                     {"taxableAmount", portal_amount(l.int64("taxable_paise"))},
                     {"igstRate", portal_number(l.int64("igst_rate_thousandths"), 3)},
                     {"cgstRate", portal_number(l.int64("cgst_rate_thousandths"), 3)},
                     {"sgstRate", portal_number(l.int64("sgst_rate_thousandths"), 3)},
                     {"cessRate", portal_number(l.int64("cess_rate_thousandths"), 3)}});
  }
  const auto buyer_gstin = optional_column(i, "customer_gstin");
  // A seller without a state code ends up with null in both state fields, since state_number()
  // accepts two digits only.
  const std::string seller_state = seller_text(seller, "stateCode").value_or("");
  // The seller's GSTIN fills two fields but is checked only for userGstin, so a gap is listed
  // once. An unregistered buyer is no gap: "URP" stands in for a null or empty GSTIN. The
  // round-off goes into OthValue, which keeps it apart from the taxes in the total.
  Json bill = {
      {"userGstin", missing.text(seller_text(seller, "gstin"), "userGstin")},
      {"supplyType", "O"},
      {"subSupplyType", 1},
      {"docType", "INV"},
      {"docNo", i.text("document_no")},
      {"docDate", slashed_date(i.text("invoice_date"))},
      {"transType", 1},
      {"fromGstin", seller_text(seller, "gstin").value_or("")},
      {"fromTrdName", seller_text(seller, "tradeName").value_or(seller_text(seller, "legalName").value_or(""))},
      {"fromAddr1", missing.text(seller_text(seller, "addressLine1"), "fromAddr1")},
      {"fromAddr2", seller_text(seller, "addressLine2").value_or("")},
      {"fromPlace", missing.text(seller_text(seller, "city"), "fromPlace")},
      {"fromPincode", missing.pin(seller_text(seller, "pincode"), "fromPincode")},
      {"fromStateCode", state_number(seller_state)},
      {"actFromStateCode", state_number(seller_state)},
      {"toGstin", buyer_gstin && !buyer_gstin->empty() ? *buyer_gstin : "URP"},
      {"toTrdName", i.text("customer_name")},
      {"toAddr1", missing.text(optional_column(i, "customer_address_line1"), "toAddr1")},
      {"toAddr2", optional_column(i, "customer_address_line2").value_or("")},
      {"toPlace", missing.text(optional_column(i, "customer_city"), "toPlace")},
      {"toPincode", missing.pin(optional_column(i, "customer_pincode"), "toPincode")},
      {"toStateCode", state_number(i.text("customer_state_code"))},
      {"actToStateCode", state_number(i.text("customer_state_code"))},
      {"totalValue", portal_amount(i.int64("taxable_paise"))},
      {"cgstValue", portal_amount(i.int64("cgst_paise"))},
      {"sgstValue", portal_amount(i.int64("sgst_paise"))},
      {"igstValue", portal_amount(i.int64("igst_paise"))},
      {"cessValue", portal_amount(i.int64("cess_paise"))},
      {"OthValue", portal_amount(i.int64("round_off_paise"))},
      {"totInvValue", portal_amount(i.int64("total_paise"))},
      {"transMode", portal_mode(transport.mode)},
      {"transDistance", missing.text(transport.distance_km, "transDistance")},
      {"transporterId", transport.transporter_id.value_or("")},
      {"transporterName", transport.transporter_name.value_or("")},
      {"vehicleNo", transport.vehicle_no.value_or("")},
      {"vehicleType", "R"},
      {"itemList", std::move(items)}};
  // By road the portal needs the vehicle, or the transporter who will add it.
  if (transport.mode.value_or("ROAD") == "ROAD" && !transport.vehicle_no && !transport.transporter_id) {
    // No mode counts as road, in line with portal_mode(). The payload already holds an empty
    // vehicleNo by now; this only adds the path to the list, so it has to come before answer().
    missing.note("vehicleNo");
  }
  // The portal's format takes a list of bills, here always with a single one.
  return answer(missing, Json{{"version", "1.0.0621"}, {"billLists", Json::array({std::move(bill)})}});
}

}  // namespace cvl::service::gst
