// Posting and cancelling purchase invoices (supplier bills), inside the caller's transaction:
// all or nothing.
//
// Posting a DRAFT prices it again from what was saved (the masters of the moment decide, as
// they would for a new save) and then:
// - refuses with 422, writing nothing and using no number: a supplier bill total that differs
//   from the computed total by more than ₹1; the same supplier bill number already posted for
//   the supplier; an order that is no longer open; a batch number on record with another MRP or
//   expiry; a date in a closed year or on or before the books lock;
// - takes the PUR number (by the bill date) and the GRN number (by the received date, else the
//   bill date) of the warehouse's branch;
// - finds or makes each line's batch and receives base + free base units into the warehouse at
//   the line's taxable value (landed cost per base unit = taxable ÷ all units received), dated
//   the day the goods arrived;
// - adds each order line's received quantity and moves the order's status;
// - posts one PURCHASE voucher on the bill date: Dr STOCK (the values received), Dr INPUT_CGST,
//   INPUT_SGST, INPUT_IGST, INPUT_CESS, ROUND_OFF either side, Cr CREDITORS with the supplier as
//   party for the total.
//
// Cancelling: only a DRAFT, which becomes CANCELLED and stays readable. A posted bill is
// corrected by a purchase return.
#pragma once

#include <string>

#include "db/db.hpp"
#include "http/error.hpp"

namespace cvl::service::purchases {

inline constexpr std::int64_t kBillTotalTolerancePaise = 100;

http::Status post_purchase_invoice(db::Executor& tx, const std::string& id, const std::string& user_id);

http::Status cancel_purchase_draft(db::Executor& tx, const std::string& id, const std::string& user_id);

}  // namespace cvl::service::purchases
