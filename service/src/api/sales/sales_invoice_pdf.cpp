/*
 * Turns a stored sales invoice into a PDF, for the download route and for a file to send by
 * WhatsApp. Both paths go through stored_document, which reads the invoice's JSON and the print
 * settings, refuses drafts and maps the two onto the InvoiceDocument the renderer takes. Missing
 * texts become empty and missing figures zero, but a figure that cannot be read stops the whole
 * document. The paths part over invoices that are not posted: the download still renders a
 * cancelled one, flagged as such, while the WhatsApp path returns its details without any bytes.
 */
#include "api/sales/sales_invoice_pdf.hpp"

#include <utility>

#include "api/inventory/inventory_common.hpp"
#include "api/admin/print_settings.hpp"
#include "api/tenant_routes.hpp"
#include "documents/invoice_document.hpp"
#include "documents/invoice_pdf.hpp"
#include "documents/number_format.hpp"
#include "domain/decimal.hpp"
#include "sales/sales_invoice_store.hpp"

namespace cvl::service::api {

namespace {

using documents::Decimal;
using http::ApiError;
using http::Json;

// The stored invoice's texts; null and missing fields are empty.
std::string text_at(const Json& object, const char* name) {
  // A value of another type, such as a number, also gives empty text instead of throwing.
  const auto found = object.find(name);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Stored figures are decimal strings written by the service; one that does not read is a fault.
http::Result<Decimal> decimal_at(const Json& object, const char* name) {
  // Absent or null counts as zero, so an invoice without a cess amount still prints. Anything else
  // must fit 15 integer digits and 4 decimals; negatives are let through because a round-off may
  // lower the total, as "-0.35" does.
  const auto found = object.find(name);
  if (found == object.end() || found->is_null()) return Decimal::of_units(0, 2);
  auto parsed = domain::decimal_from_json(*found, {.scale = 4, .integer_digits = 15, .allow_negative = true});
  if (!parsed) return ApiError::internal(std::string("the stored invoice's ") + name + " is not a decimal");
  return *parsed.value;
}

// Works from the snapshot held in the invoice, not from the company's present details, so a later
// change of address does not alter an old invoice's PDF. A null snapshot gives empty details.
documents::SellerDetails seller_from(const Json& snapshot) {
  if (!snapshot.is_object()) return {};
  return {.trade_name = text_at(snapshot, "tradeName"),
          .legal_name = text_at(snapshot, "legalName"),
          .address_line1 = text_at(snapshot, "addressLine1"),
          .address_line2 = text_at(snapshot, "addressLine2"),
          .city = text_at(snapshot, "city"),
          .pincode = text_at(snapshot, "pincode"),
          .state = text_at(snapshot, "state"),
          .phone = text_at(snapshot, "phone"),
          .email = text_at(snapshot, "email"),
          .gstin = text_at(snapshot, "gstin"),
          .drug_licence_no = text_at(snapshot, "drugLicenceNo"),
          .drug_licence_no2 = text_at(snapshot, "drugLicenceNo2"),
          .bank_name = text_at(snapshot, "bankName"),
          .bank_account_no = text_at(snapshot, "bankAccountNo"),
          .bank_ifsc = text_at(snapshot, "bankIfsc"),
          .invoice_terms = text_at(snapshot, "invoiceTerms"),
          .invoice_footer = text_at(snapshot, "invoiceFooter")};
}

http::Result<documents::InvoiceLine> line_from(const Json& item) {
  documents::InvoiceLine line{.product_name = text_at(item, "productName"),
                              .pack_label = text_at(item, "packingLabel"),
                              .hsn_code = text_at(item, "hsnCode"),
                              .batch_no = text_at(item, "batchNo"),
                              .expiry_date = text_at(item, "expiryDate")};
  // Handled apart from the table below because decimal_at would turn a missing MRP into 0. Here a
  // missing one leaves the member untouched, so the renderer can tell "no MRP" from a price of
  // zero.
  if (const auto mrp = item.find("mrp"); mrp != item.end() && !mrp->is_null()) {
    CVL_TRY(value, decimal_at(item, "mrp"));
    line.mrp = value;
  }
  struct Field {
    const char* name;
    Decimal documents::InvoiceLine::*member;
  };
  // Pairs each JSON name with the member it fills, so a new figure needs one more row and gets the
  // same checks as the rest.
  static constexpr Field kFields[] = {
      {"quantity", &documents::InvoiceLine::quantity},       {"freeQuantity", &documents::InvoiceLine::free_quantity},
      {"rate", &documents::InvoiceLine::rate},               {"discountPct", &documents::InvoiceLine::discount_pct},
      {"taxableAmount", &documents::InvoiceLine::taxable_amount}, {"cgstRate", &documents::InvoiceLine::cgst_rate},
      {"sgstRate", &documents::InvoiceLine::sgst_rate},      {"igstRate", &documents::InvoiceLine::igst_rate},
      {"cgstAmount", &documents::InvoiceLine::cgst_amount},  {"sgstAmount", &documents::InvoiceLine::sgst_amount},
      {"igstAmount", &documents::InvoiceLine::igst_amount},  {"cessAmount", &documents::InvoiceLine::cess_amount},
      {"lineTotal", &documents::InvoiceLine::line_total},
  };
  for (const Field& field : kFields) {
    CVL_TRY(value, decimal_at(item, field.name));
    // Reads as line.*(field.member): the plain dot binds first, then the member pointer is applied
    // to the line.
    line.*field.member = value;
  }
  return line;
}

// Copies the invoice's own totals instead of adding up the lines, so the PDF shows the stored
// figures, round-off included.
http::Result<documents::InvoiceTotals> totals_from(const Json& invoice) {
  documents::InvoiceTotals totals;
  struct Field {
    const char* name;
    Decimal documents::InvoiceTotals::*member;
  };
  static constexpr Field kFields[] = {
      {"taxableAmount", &documents::InvoiceTotals::taxable_amount}, {"cgstAmount", &documents::InvoiceTotals::cgst_amount},
      {"sgstAmount", &documents::InvoiceTotals::sgst_amount},       {"igstAmount", &documents::InvoiceTotals::igst_amount},
      {"cessAmount", &documents::InvoiceTotals::cess_amount},       {"roundOff", &documents::InvoiceTotals::round_off},
      {"totalAmount", &documents::InvoiceTotals::total_amount},     {"amountPaid", &documents::InvoiceTotals::amount_paid},
      {"outstanding", &documents::InvoiceTotals::outstanding},
  };
  for (const Field& field : kFields) {
    CVL_TRY(value, decimal_at(invoice, field.name));
    totals.*field.member = value;
  }
  return totals;
}

// Any invoice type other than RETAIL, a missing one included, is laid out as Wholesale. The
// buyer's details come from the invoice's own customer fields, so no customer record is looked up
// here.
http::Result<documents::InvoiceDocument> document_from(const Json& invoice, const PrintSettings& settings) {
  documents::InvoiceDocument document{
      .document_no = text_at(invoice, "documentNo"),
      .invoice_date = text_at(invoice, "invoiceDate"),
      .due_date = text_at(invoice, "dueDate"),
      .type = text_at(invoice, "invoiceType") == "RETAIL" ? documents::InvoiceType::Retail
                                                          : documents::InvoiceType::Wholesale,
      .cancelled = text_at(invoice, "status") == "CANCELLED",
      .cancel_reason = text_at(invoice, "cancelReason"),
      .is_interstate = invoice.value("isInterstate", false),
      .seller = seller_from(invoice.value("sellerSnapshot", Json::object())),
      .buyer = {.name = text_at(invoice, "customerName"),
                .gstin = text_at(invoice, "customerGstin"),
                .drug_licence_no = text_at(invoice, "customerDlNo"),
                .address = text_at(invoice, "customerAddress"),
                .phone = text_at(invoice, "customerPhone"),
                .state = text_at(invoice, "customerState"),
                .state_code = text_at(invoice, "customerStateCode"),
                .prescriber_name = text_at(invoice, "prescriberName"),
                .prescriber_reg_no = text_at(invoice, "prescriberRegNo")},
      .print = {.header_note = settings.header_note.value_or(std::string()),
                .show_batch_expiry = settings.show_batch_expiry,
                .show_hsn = settings.show_hsn,
                .show_gst_summary = settings.show_gst_summary,
                .show_terms = settings.show_terms}};
  // Lines keep their stored order. One unreadable figure in any line fails the whole document, so
  // an invoice is never printed with a line left out.
  for (const Json& item : invoice.value("items", Json::array())) {
    CVL_TRY(line, line_from(item));
    document.lines.push_back(std::move(line));
  }
  CVL_TRY(totals, totals_from(invoice));
  document.totals = totals;
  return document;
}

http::Result<http::Response> get_pdf(const http::Request& request, TenantContext& context) {
  auto tx = context.db.begin(db::Access::ReadOnly);  // the invoice and the settings as of one moment
  if (!tx) return tx.error();
  // Both reads inside go through this transaction. Errors such as the refusal of a draft return
  // from here, before any PDF header is set.
  CVL_TRY(pdf, render_stored_invoice(*tx, std::string(request.param("id")), context.user()));
  http::Response response;
  response.status = 200;
  response.content_type = "application/pdf";
  response.body = std::move(pdf.bytes);
  // The document number passes through pdf_file_name, which keeps quotes and line breaks out of
  // the header value.
  response.set_header("Content-Disposition", "inline; filename=\"" + pdf_file_name(pdf.document_no) + "\"");
  // The same address can give a different PDF later, after a cancellation, a payment or a change
  // of print settings, so no copy may be kept.
  response.set_header("Cache-Control", "no-store");
  return response;
}

}  // namespace

// Replaces each byte outside ASCII letters, digits, '_' and '-' with '-': "INV/24-25/007" becomes
// "INV-24-25-007.pdf". Names are not unique, since "A/1" and "A-1" both give "A-1.pdf", and a
// letter that takes two bytes in UTF-8 becomes two dashes.
std::string pdf_file_name(std::string_view document_no) {
  std::string name;
  for (const char c : document_no) {
    // No '.' either: the name can then be neither hidden nor "..".
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                       c == '-';
    name.push_back(plain ? c : '-');
  }
  // Without this an empty number would give ".pdf", a hidden file on Unix-like systems.
  if (name.empty()) name = "invoice";
  return name + ".pdf";
}

namespace {

// Keeps the status next to the document, which itself records only whether the invoice is
// cancelled; whatsapp_invoice_file needs to know whether it is exactly POSTED.
struct StoredDocument {
  std::string status;
  documents::InvoiceDocument document;
};

http::Result<StoredDocument> stored_document(db::Executor& tenant, const std::string& id, const http::Principal& user) {
  CVL_TRY(invoice, sales::invoice_json(tenant, id, user));
  const std::string status = invoice.value("status", std::string());
  // An invoice without a document number is refused like a draft, whatever its status, because the
  // PDF's file name is made from that number.
  if (status == "DRAFT" || !invoice["documentNo"].is_string()) {
    return ApiError::conflict("A draft has no official PDF yet. Post the invoice first.");
  }
  // These are today's settings, not ones stored with the invoice: switching off the HSN column
  // also changes reprints of old invoices, whereas the seller's details stay as in the snapshot.
  CVL_TRY(settings, read_print_settings(tenant));
  CVL_TRY(document, document_from(invoice, settings));
  return StoredDocument{.status = status, .document = std::move(document)};
}

}  // namespace

// Makes two reads, the invoice and the settings, through the given executor; pass a transaction,
// as get_pdf does, when both must be of one moment. A rendering failure becomes an internal error
// that carries the invoice's id.
http::Result<InvoicePdf> render_stored_invoice(db::Executor& tenant, const std::string& id,
                                               const http::Principal& user) {
  CVL_TRY(stored, stored_document(tenant, id, user));
  auto bytes = documents::render_invoice_pdf(stored.document);
  if (!bytes) return ApiError::internal("rendering invoice " + id + ": " + bytes.error().message);
  return InvoicePdf{.document_no = stored.document.document_no, .bytes = std::move(bytes).value()};
}

cvl::Result<messaging::InvoiceFile> whatsapp_invoice_file(db::Db& tenant, const std::string& invoice_id,
                                                          const std::string& user_id) {
  // Only the user's id is known here, so the principal carries no tenant code and no permissions;
  // the invoice is read on the strength of the id alone.
  const http::Principal user{.user_id = user_id, .tenant_code = {}, .permissions = {}};
  auto stored = stored_document(tenant, invoice_id, user);
  // This caller takes a plain cvl::Error, so the API error is flattened to its detail, followed by
  // ": " and the cause when there is one.
  if (!stored) return cvl::Error{stored.error().detail + (stored.error().cause.empty() ? "" : ": " + stored.error().cause)};
  messaging::InvoiceFile file{.posted = stored->status == "POSTED",
                              .file_name = pdf_file_name(stored->document.document_no),
                              .bytes = {},
                              .document_no = stored->document.document_no,
                              .customer_name = stored->document.buyer.name,
                              .amount = documents::format_rupees(stored->document.totals.total_amount),
                              .company = documents::seller_name(stored->document.seller)};
  // A cancelled invoice comes back as a success with its details filled in, posted false and bytes
  // empty, so callers must look at posted before sending. A draft does not get this far:
  // stored_document has already returned an error for it.
  if (!file.posted) return file;
  CVL_TRY(bytes, documents::render_invoice_pdf(stored->document));
  file.bytes = std::move(bytes);
  return file;
}

void add_sales_invoice_pdf_routes(http::Router& router, db::TenantStore& store) {
  // No clock is passed, as get_pdf works from the invoice's stored dates and does not ask for
  // today's.
  TenantRoutes routes(router, store);
  routes.add({.method = http::Method::Get,
              .path = "/sales-invoices/{id}/pdf",
              .access = http::Access::all_of({"SALES_VIEW"}),
              .handler = get_pdf});
}

}  // namespace cvl::service::api
