// Storage of sales invoices: drafts written from a priced bill (and posted when asked), and the
// invoice as the API answers it. Every function runs inside the caller's transaction.
//
// Posting and cancelling are in sales/sales_posting.hpp.
#pragma once

#include <optional>
#include <string>

#include "db/db.hpp"
#include "http/error.hpp"
#include "http/message.hpp"
#include "http/principal.hpp"
#include "sales/sales_pricing_inputs.hpp"
#include "sales/sales_request.hpp"

namespace cvl::service::sales {

// The preview answer: the priced bill with the customer's credit position when it has a limit.
std::string preview_json(const SalesRequest& request, const PricedBill& bill);

// Writes a new invoice as a draft (and posts it when the request says so); answers its id.
http::Result<std::string> create_invoice(db::Transaction& tx, const SalesRequest& request, const PricedBill& bill,
                                         const http::Principal& user);

// Replaces a draft's header and lines (version checked), and posts it when the request says so.
http::Status update_draft(db::Transaction& tx, const std::string& id, const SalesRequest& request,
                          const PricedBill& bill, const http::Principal& user);

// The stored invoice's status, version and warehouse: 404 when missing, 403 when its warehouse
// lies outside the caller's limits.
struct StoredHeader {
  std::string status;
  std::int64_t version = 0;
  std::string warehouse_id;
};
http::Result<StoredHeader> stored_header(db::Executor& tx, const std::string& id, const http::Principal& user);

http::Result<http::Json> invoice_json(db::Executor& tx, const std::string& id, const http::Principal& user);

}  // namespace cvl::service::sales
