// Sales returns against posted invoices, each with its credit note. Every function runs inside
// the caller's transaction (all or nothing).
//
// Rules:
// - Only a POSTED invoice takes a return, and a line never more than it still has out: base
//   quantity + free base quantity − what earlier returns took back. Two returns racing for the
//   same units cannot both pass (the line's update is guarded by the quantity it read).
// - Credit per line: the line's taxable value and each tax spread evenly over every unit issued
//   (free units included), so returning everything credits exactly the line. Each return takes
//   the difference between the cumulative shares before and after it, so rounding never drifts.
//   The credit note is not rounded to the rupee.
// - Goods inspected as resaleable and not expired on the return date go back into the same batch
//   and warehouse (SALES_RETURN movement at the line's unit cost); the rest are credited only.
// - Numbers: SRN for the return and CRN for its credit note, in the invoice's branch.
// - Books: a CREDIT_NOTE voucher Dr SALES_RETURNS (taxable), Dr OUTPUT_* (taxes), Cr DEBTORS with
//   the customer as party, and Dr STOCK / Cr COGS at cost for restocked goods. The credit first
//   settles what is still due on the invoice; a remainder is refunded when a refund mode is given
//   (a PAYMENT voucher Dr DEBTORS, Cr CASH or BANK), else it stays on the customer's account as
//   credit. A walk-in invoice has no account: its credit is refunded in full and the credit note
//   voucher credits CASH or BANK directly.
// - The invoice's amountCredited grows by the credit note's value; its outstanding amount and
//   payment status follow.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "http/error.hpp"
#include "http/message.hpp"
#include "http/principal.hpp"

namespace cvl::service::sales {

struct ReturnedItem {
  std::string invoice_line_id;
  std::int64_t base_thousandths = 0;
  bool resaleable = false;
  std::optional<std::string> inspection_note;
};

struct SalesReturnRequest {
  std::string invoice_id;
  std::string reason;
  std::optional<std::string> refund_mode;  // nullopt: keep the remainder as customer credit
  std::vector<ReturnedItem> items;
};

http::Result<SalesReturnRequest> read_sales_return_request(const http::Json& body);

// Posts the return with its credit note, stock and vouchers on `date`; answers its id.
http::Result<std::string> create_sales_return(db::Executor& tx, const SalesReturnRequest& request,
                                              const std::string& date, const http::Principal& user);

http::Result<http::Json> sales_return_json(db::Executor& tx, const std::string& id);

// The returns of one invoice, oldest first, as the invoice view lists them.
http::Result<http::Json> invoice_returns_json(db::Executor& tx, const std::string& invoice_id);

}  // namespace cvl::service::sales
