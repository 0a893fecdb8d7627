/*
 * Shows, records and cancels the e-invoice and e-way bills of a sales invoice, with all state kept
 * in database rows. Each write first reads its body fields into one error map and returns if that
 * holds anything, so the user sees the faults together. It then requires a posted invoice, checks
 * the existing records, and only then writes. The SELECTs for the records serve both sides: what
 * fills the compliance reply also finds the row that blocks a new record or gets cancelled. The
 * caller supplies the executor and the current moment, so the checks and stamps of one call use
 * the same time.
 */
#include "gst/compliance_records.hpp"

#include <cctype>
#include <optional>

#include "db/ids.hpp"
#include "gst/instant.hpp"
#include "http/figures.hpp"
#include "tenancy/body_fields.hpp"

namespace cvl::service::gst {

namespace {

using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::figures::column_or_null;
using http::figures::paise_text;
using tenancy::member;

constexpr std::size_t kMaxText = 100;
constexpr std::size_t kMaxReason = 250;
constexpr std::size_t kMaxQrCode = 4000;
// The window for both kinds of record; only the moment it is counted from differs.
constexpr auto kCancelWindow = std::chrono::hours(24);

// The cross join puts the company settings on the invoice's row, which gives one row per invoice
// only while company holds exactly one row. With company empty, every invoice would be reported as
// not found.
constexpr db::Sql kInvoice =
    "SELECT i.status, i.customer_gstin, i.total_paise, c.einvoice_enabled, c.eway_bill_threshold_paise "
    "FROM sales_invoices i CROSS JOIN company c WHERE i.id = :id";

// There is no filter on status, so a cancelled record is found too. Recording relies on that to
// refuse a second IRN.
constexpr db::Sql kEinvoice =
    "SELECT id, irn, ack_no, ack_date, signed_qr_code, status, cancel_reason, cancelled_at FROM e_invoices "
    "WHERE sales_invoice_id = :id";

// A live bill sorts first whatever its age, then the cancelled ones from newest to oldest.
// Recording and cancelling look only at the first row to learn whether a live bill exists, so this
// order must stay.
constexpr db::Sql kEwayBills =
    "SELECT id, ewb_no, ewb_date, transport_mode, distance_km, vehicle_no, transporter_id, transporter_name, "
    "valid_until, status, cancel_reason, cancelled_at FROM eway_bills WHERE sales_invoice_id = :id "
    "ORDER BY CASE WHEN status = 'GENERATED' THEN 0 ELSE 1 END, created_at DESC";

constexpr db::Sql kIrnTaken = "SELECT COUNT(*) FROM e_invoices WHERE irn = :irn";
constexpr db::Sql kEwbTaken = "SELECT COUNT(*) FROM eway_bills WHERE ewb_no = :ewb_no";

constexpr db::Sql kInsertEinvoice =
    "INSERT INTO e_invoices (id, sales_invoice_id, irn, ack_no, ack_date, signed_qr_code, status, created_by, "
    "created_at, updated_at, version) VALUES (:id, :invoice_id, :irn, :ack_no, :ack_date, :qr, 'GENERATED', :user_id, "
    ":now, :now, 1)";

// The status test repeats what the caller has already read. If another request cancels the record
// in between, no row changes and the caller reports a conflict instead of overwriting the first
// reason and time.
constexpr db::Sql kCancelEinvoice =
    "UPDATE e_invoices SET status = 'CANCELLED', cancel_reason = :reason, cancelled_at = :now, updated_at = :now, "
    "version = version + 1 WHERE id = :id AND status = 'GENERATED'";

constexpr db::Sql kInsertEwayBill =
    "INSERT INTO eway_bills (id, sales_invoice_id, ewb_no, ewb_date, transport_mode, distance_km, vehicle_no, "
    "transporter_id, transporter_name, valid_until, status, created_by, created_at, updated_at, version) VALUES (:id, "
    ":invoice_id, :ewb_no, :ewb_date, :mode, :distance, :vehicle_no, :transporter_id, :transporter_name, "
    ":valid_until, 'GENERATED', :user_id, :now, :now, 1)";

constexpr db::Sql kCancelEwayBill =
    "UPDATE eway_bills SET status = 'CANCELLED', cancel_reason = :reason, cancelled_at = :now, updated_at = :now, "
    "version = version + 1 WHERE id = :id AND status = 'GENERATED'";

// The cast matters because the ctype functions are undefined for negative values, which a plain
// char can hold for non-ASCII bytes. An empty text passes, so callers check the length themselves.
bool all_of(const std::string& text, int (*test)(int)) {
  for (char c : text) {
    if (!test(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// The gate before every write. An unknown invoice and one in another status give different errors;
// the row is returned for callers that also need the buyer's GSTIN.
http::Result<db::Row> posted_invoice(db::Executor& db, const std::string& id) {
  CVL_TRY(row, db.query_optional(kInvoice, {{"id", id}}));
  if (!row) return ApiError::not_found("No such sales invoice");
  if (row->text("status") != "POSTED") {
    return ApiError::conflict("Only a posted invoice has e-invoice and e-way bill records.");
  }
  return *row;
}

// A null GSTIN and an empty one both mean an unregistered buyer.
bool has_gstin(const db::Row& invoice) {
  auto gstin = invoice.optional_text("customer_gstin");
  return gstin && !gstin->empty();
}

// An instant field: its UTC text, nullopt when blank; "Enter a date and time" when unreadable.
std::optional<std::string> optional_instant(const Json& body, const std::string& key, FieldErrors& errors) {
  auto text = tenancy::optional_text(member(body, key), key, 40, errors);
  if (!text) return std::nullopt;
  auto moment = parse_instant(*text);
  // Nullopt stands for a blank field and for an unreadable one; only the entry in errors tells
  // them apart, so callers must check errors before using the value.
  if (!moment) {
    errors[key] = "Enter a date and time";
    return std::nullopt;
  }
  return db::timestamp_utc(*moment);
}

std::string required_reason(const Json& body, FieldErrors& errors) {
  return tenancy::required_text(member(body, "reason"), "reason", kMaxReason, errors);
}

// The cancellation window of the portals: 24 hours from `since` (a stored UTC moment).
bool within_cancel_window(const std::string& since, std::chrono::system_clock::time_point now) {
  auto moment = parse_instant(since);
  // The limit itself is inside: acknowledged at 10:00 on the 5th, a record can be cancelled up to
  // exactly 10:00 on the 6th. A stored moment that cannot be parsed does not block the
  // cancellation.
  return !moment || now - *moment <= kCancelWindow;
}

// The QR code is optional when recording, and the insert leaves the cancellation columns unset, so
// these three may be null in the reply.
Json einvoice_json(const db::Row& row) {
  return {{"status", row.text("status")},
          {"irn", row.text("irn")},
          {"ackNo", row.text("ack_no")},
          {"ackDate", row.text("ack_date")},
          {"signedQrCode", column_or_null(row, "signed_qr_code")},
          {"cancelReason", column_or_null(row, "cancel_reason")},
          {"cancelledAt", column_or_null(row, "cancelled_at")}};
}

Json eway_bill_json(const db::Row& row) {
  return {{"status", row.text("status")},
          {"ewbNo", row.text("ewb_no")},
          {"ewbDate", column_or_null(row, "ewb_date")},
          {"transportMode", row.text("transport_mode")},
          {"distanceKm", row.int64("distance_km")},
          {"vehicleNo", column_or_null(row, "vehicle_no")},
          {"transporterId", column_or_null(row, "transporter_id")},
          {"transporterName", column_or_null(row, "transporter_name")},
          {"validUntil", column_or_null(row, "valid_until")},
          {"cancelReason", column_or_null(row, "cancel_reason")},
          {"cancelledAt", column_or_null(row, "cancelled_at")}};
}

}  // namespace

// Reading does not ask for a posted invoice, unlike the writes, so an invoice in any status gets
// an answer.
http::Result<Json> compliance_state(db::Executor& db, const std::string& invoice_id) {
  CVL_TRY(row, db.query_optional(kInvoice, {{"id", invoice_id}}));
  if (!row) return ApiError::not_found("No such sales invoice");
  CVL_TRY(einvoice, db.query_optional(kEinvoice, {{"id", invoice_id}}));
  CVL_TRY(eway_rows, db.query(kEwayBills, {{"id", invoice_id}}));
  Json eway_bills = Json::array();
  for (const db::Row& bill : eway_rows) eway_bills.push_back(eway_bill_json(bill));
  const std::int64_t threshold = row->int64("eway_bill_threshold_paise");
  // Applicability looks only at the buyer's GSTIN and is reported apart from the company's switch.
  // The threshold is exclusive: with 5,000,000 paise (₹50,000), a total of 5,000,000 needs no
  // e-way bill and 5,000,001 does.
  return Json{{"einvoiceApplicable", has_gstin(*row)},
              {"einvoiceEnabled", row->int64("einvoice_enabled") == 1},
              {"eInvoice", einvoice ? einvoice_json(*einvoice) : Json(nullptr)},
              {"ewayBills", std::move(eway_bills)},
              {"ewayBillRequired", row->int64("total_paise") > threshold},
              {"ewayBillThreshold", paise_text(threshold)}};
}

http::Status record_einvoice(db::Executor& tx, const std::string& invoice_id, const Json& body,
                             std::chrono::system_clock::time_point now, const std::string& user_id) {
  FieldErrors errors;
  const std::string irn = tenancy::required_text(member(body, "irn"), "irn", 64, errors);
  // An empty value is skipped so that the message for a missing field is not replaced by the one
  // about the format.
  if (!irn.empty() && (irn.size() != 64 || !all_of(irn, &isxdigit))) {
    errors["irn"] = "An IRN is 64 hexadecimal characters";
  }
  const std::string ack_no = tenancy::required_text(member(body, "ackNo"), "ackNo", kMaxText, errors);
  const auto ack_date = optional_instant(body, "ackDate", errors);
  const auto qr = tenancy::optional_text(member(body, "signedQrCode"), "signedQrCode", kMaxQrCode, errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));

  CVL_TRY(invoice, posted_invoice(tx, invoice_id));
  if (!has_gstin(invoice)) return ApiError::conflict("No e-invoice applies: the buyer has no GSTIN.");
  CVL_TRY(existing, tx.query_optional(kEinvoice, {{"id", invoice_id}}));
  // A cancelled record blocks here as well, since its status is not looked at.
  if (existing) return ApiError::conflict("This invoice already has an IRN recorded.");
  // The count covers all invoices and includes cancelled records. A match is returned as an error
  // on the irn field, so the form can show it where the number was typed.
  CVL_TRY(taken, tx.query_int64(kIrnTaken, {{"irn", irn}}));
  if (taken > 0) return ApiError::validation({{"irn", "This IRN is recorded for another invoice"}});
  // Also stands in for a blank acknowledgement date, in which case the 24 hours for cancelling run
  // from the moment of recording.
  const std::string stamp = db::timestamp_utc(now);
  CVL_CHECK(tx.execute(kInsertEinvoice, {{"id", db::new_id()},
                                         {"invoice_id", invoice_id},
                                         {"irn", irn},
                                         {"ack_no", ack_no},
                                         {"ack_date", ack_date.value_or(stamp)},
                                         {"qr", qr},
                                         {"user_id", user_id},
                                         {"now", stamp}}));
  return http::ok_status();
}

http::Status cancel_einvoice(db::Executor& tx, const std::string& invoice_id, const Json& body,
                             std::chrono::system_clock::time_point now) {
  FieldErrors errors;
  const std::string reason = required_reason(body, errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  // Only the check is needed here; the row is dropped.
  CVL_CHECK(posted_invoice(tx, invoice_id));
  CVL_TRY(einvoice, tx.query_optional(kEinvoice, {{"id", invoice_id}}));
  if (!einvoice || einvoice->text("status") != "GENERATED") {
    return ApiError::conflict("This invoice has no live IRN to cancel.");
  }
  if (!within_cancel_window(einvoice->text("ack_date"), now)) {
    return ApiError::conflict(
        "An IRN can be cancelled only within 24 hours of its acknowledgement; correct this invoice with a credit "
        "note instead.");
  }
  CVL_TRY(changed, tx.execute(kCancelEinvoice,
                              {{"id", einvoice->text("id")}, {"reason", reason}, {"now", db::timestamp_utc(now)}}));
  // The row was live when read above, so zero changed rows means that another request got there
  // first.
  if (changed == 0) return ApiError::conflict("This IRN was cancelled meanwhile.");
  return http::ok_status();
}

http::Status record_eway_bill(db::Executor& tx, const std::string& invoice_id, const Json& body,
                              std::chrono::system_clock::time_point now, const std::string& user_id) {
  FieldErrors errors;
  const std::string ewb_no = tenancy::required_text(member(body, "ewbNo"), "ewbNo", 12, errors);
  if (!ewb_no.empty() && (ewb_no.size() != 12 || !all_of(ewb_no, &isdigit))) {
    errors["ewbNo"] = "An e-way bill number is 12 digits";
  }
  // A missing mode counts as ROAD; the comparison below is exact, so lower-case names are refused.
  const std::string mode = tenancy::optional_text(member(body, "transportMode"), "transportMode", 10, errors)
                               .value_or("ROAD");
  if (mode != "ROAD" && mode != "RAIL" && mode != "AIR" && mode != "SHIP") {
    errors["transportMode"] = "Choose ROAD, RAIL, AIR or SHIP";
  }
  // Whole kilometres of at most four digits, so 9999 is the largest distance and 12.5 does not
  // fit.
  const auto distance = tenancy::optional_decimal(member(body, "distanceKm"),
                                                  domain::DecimalRule{.scale = 0, .integer_digits = 4},
                                                  "distanceKm", errors);
  // Reports a missing distance only when the reader has not already put its own message on the
  // field. Zero is accepted.
  if (!distance && !errors.contains("distanceKm")) errors["distanceKm"] = "Required";
  if (distance && distance->is_negative()) errors["distanceKm"] = "Cannot be negative";
  const auto vehicle = tenancy::optional_text(member(body, "vehicleNo"), "vehicleNo", 20, errors);
  const auto transporter_id = tenancy::optional_text(member(body, "transporterId"), "transporterId", 20, errors);
  const auto transporter = tenancy::optional_text(member(body, "transporterName"), "transporterName", kMaxText,
                                                  errors);
  // Unlike the acknowledgement date of an e-invoice, a blank date is stored as null and not
  // replaced by the current time; cancelling then has no window to enforce.
  const auto ewb_date = optional_instant(body, "ewbDate", errors);
  const auto valid_until = optional_instant(body, "validUntil", errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));

  // No GSTIN is asked for: an e-way bill can be recorded for an unregistered buyer too.
  CVL_CHECK(posted_invoice(tx, invoice_id));
  CVL_TRY(bills, tx.query(kEwayBills, {{"id", invoice_id}}));
  if (!bills.empty() && bills.front().text("status") == "GENERATED") {
    return ApiError::conflict("This invoice already has a live e-way bill; record its cancellation first.");
  }
  // Cancelled bills count as well, so a replacement bill needs a number of its own.
  CVL_TRY(taken, tx.query_int64(kEwbTaken, {{"ewb_no", ewb_no}}));
  if (taken > 0) return ApiError::validation({{"ewbNo", "This e-way bill number is already recorded"}});
  // The distance is certain to be present here, because a missing one has already returned through
  // errors. At scale 0 its units are whole kilometres.
  CVL_CHECK(tx.execute(kInsertEwayBill, {{"id", db::new_id()},
                                         {"invoice_id", invoice_id},
                                         {"ewb_no", ewb_no},
                                         {"ewb_date", ewb_date},
                                         {"mode", mode},
                                         {"distance", distance->units()},
                                         {"vehicle_no", vehicle},
                                         {"transporter_id", transporter_id},
                                         {"transporter_name", transporter},
                                         {"valid_until", valid_until},
                                         {"user_id", user_id},
                                         {"now", db::timestamp_utc(now)}}));
  return http::ok_status();
}

http::Status cancel_eway_bill(db::Executor& tx, const std::string& invoice_id, const Json& body,
                              std::chrono::system_clock::time_point now) {
  FieldErrors errors;
  const std::string reason = required_reason(body, errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  CVL_CHECK(posted_invoice(tx, invoice_id));
  CVL_TRY(bills, tx.query(kEwayBills, {{"id", invoice_id}}));
  if (bills.empty() || bills.front().text("status") != "GENERATED") {
    return ApiError::conflict("This invoice has no live e-way bill to cancel.");
  }
  // A reference into bills, which must stay unchanged while it is in use.
  const db::Row& live = bills.front();
  // The window is checked only when the generation moment was recorded; without it the bill can be
  // cancelled at any time.
  if (auto generated = live.optional_text("ewb_date"); generated && !within_cancel_window(*generated, now)) {
    return ApiError::conflict("An e-way bill can be cancelled only within 24 hours of its generation.");
  }
  CVL_TRY(changed,
          tx.execute(kCancelEwayBill, {{"id", live.text("id")}, {"reason", reason}, {"now", db::timestamp_utc(now)}}));
  if (changed == 0) return ApiError::conflict("This e-way bill was cancelled meanwhile.");
  return http::ok_status();
}

}  // namespace cvl::service::gst
