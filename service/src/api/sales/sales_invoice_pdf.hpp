// The official PDF of a sales invoice.
//
//   GET /sales-invoices/{id}/pdf   SALES_VIEW, within the caller's warehouse limits
//
// Built from the stored invoice, the seller as recorded when it was posted and the tenant's
// print settings. Answers application/pdf, inline, named after the invoice number with every
// character other than letters, digits, '_' and '-' replaced by '-' ("INV-HO-26-27-000042.pdf").
// A draft has no number and is no invoice yet: 409 CONFLICT. A cancelled invoice prints as
// "CANCELLED INVOICE".
#pragma once

#include <string>
#include <string_view>

#include "db/db.hpp"
#include "db/tenant_store.hpp"
#include "http/error.hpp"
#include "http/principal.hpp"
#include "http/router.hpp"
#include "messaging/whatsapp_sender.hpp"

namespace cvl::service::api {

struct InvoicePdf {
  std::string document_no;
  std::string bytes;
};

// Renders the stored invoice `id` as `user` may see it: 404 when missing, 403 outside the user's
// warehouses, 409 for a draft.
http::Result<InvoicePdf> render_stored_invoice(db::Executor& tenant, const std::string& id,
                                               const http::Principal& user);

// "INV/HO/26-27/000042" → "INV-HO-26-27-000042.pdf"; never empty, never a path.
std::string pdf_file_name(std::string_view document_no);

// The invoice as the WhatsApp sender attaches it (messaging::RenderInvoice), within the limits
// of the user who asked for the message. An invoice no longer posted is answered unrendered.
cvl::Result<messaging::InvoiceFile> whatsapp_invoice_file(db::Db& tenant, const std::string& invoice_id,
                                                          const std::string& user_id);

void add_sales_invoice_pdf_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
