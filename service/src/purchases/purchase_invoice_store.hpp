// Purchase invoices on storage: drafts written from their request and figures, the stored
// request read back for posting, and the invoice as the API answers it. Inside the caller's
// transaction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/db.hpp"
#include "http/error.hpp"
#include "http/message.hpp"
#include "purchases/purchase_figures.hpp"
#include "purchases/purchase_invoice_request.hpp"

namespace cvl::service::purchases {

// A new draft; answers its id.
http::Result<std::string> insert_draft(db::Executor& tx, const PurchaseInvoiceRequest& request,
                                       const PricedPurchase& priced, const std::string& user_id);

// Rewrites a DRAFT with its lines: 409 STALE_VERSION when `version` is not the stored one, 409
// when the invoice is posted or cancelled, 404 when there is none.
http::Status update_draft(db::Executor& tx, const std::string& id, const PurchaseInvoiceRequest& request,
                          const PricedPurchase& priced, std::int64_t version);

// The draft's inputs as they were saved, to be priced again when it is posted, with the header
// and lines as stored. 404 when there is no such invoice.
struct StoredDraft {
  std::string status;
  std::int64_t version = 0;
  PurchaseInvoiceRequest request;
  std::optional<db::Row> header;
  db::Rows lines;
};
http::Result<StoredDraft> stored_draft(db::Executor& tx, const std::string& id);

// Whether pricing the draft again gave exactly the figures it was saved with (the masters did
// not change meanwhile): then posting need not write its lines again.
bool same_figures(const StoredDraft& draft, const PricedPurchase& priced);

// {"invoice": {...}, "items": [...]}.
http::Result<http::Json> purchase_invoice_json(db::Executor& tx, const std::string& id);

// The warehouse of an invoice, for the caller's access check; 404 when there is none.
http::Result<std::string> invoice_warehouse(db::Executor& tx, const std::string& id);

}  // namespace cvl::service::purchases
