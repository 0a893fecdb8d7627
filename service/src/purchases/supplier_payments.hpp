// Supplier payments: money paid to a supplier, allocated to their posted purchase invoices, and
// the payment as the API answers it. Every function runs inside the caller's transaction.
//
// Rules:
// - A payment is recorded in one step, dated the day it is made, numbered from the PAY series
//   of the user's branch. It is never edited; the supplier's status does not matter (what is owed
//   is paid to a blocked supplier too).
// - The account paid from is the one given, which must be an ACTIVE account of group CASH or
//   BANK, or, when none is given, the CASH account for mode CASH and the default bank otherwise.
// - Allocations given: each names a posted purchase invoice of that supplier and at most what it
//   still owes (total less paid less debited by returns); together at most the amount. None
//   given (an empty list): the supplier's oldest bills are settled first (supplier bill date,
//   then posting, then number) until the money runs out. What is not allocated is an advance.
// - Voucher PAYMENT: Dr CREDITORS for the allocated part and Dr SUPPLIER_ADVANCES for the rest
//   (both with the supplier as party), Cr the account paid from.
// - A bill's paid amount grows by a guarded update that never takes it past what is owed, so two
//   payments racing for one bill cannot both settle it: the later one is refused (409) and may
//   be run again on fresh reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "http/error.hpp"
#include "http/message.hpp"
#include "http/principal.hpp"

namespace cvl::service::purchases {

struct RequestedBillAllocation {
  std::string purchase_invoice_id;
  std::int64_t amount_paise = 0;
};

struct SupplierPaymentRequest {
  std::string supplier_id;
  std::string mode;                       // CASH, UPI, CARD, BANK, CHEQUE
  std::optional<std::string> account_id;  // nullopt: automatic
  std::int64_t amount_paise = 0;
  std::optional<std::string> reference_no;
  std::optional<std::string> notes;
  std::optional<std::vector<RequestedBillAllocation>> allocations;  // nullopt: oldest bills first
};

bool is_payment_mode(std::string_view mode);

// 422 with `allocations[i].amount` style keys for what the form would refuse.
http::Result<SupplierPaymentRequest> read_supplier_payment_request(const http::Json& body);

// Records the payment dated `today` with its allocations and voucher; answers its id.
http::Result<std::string> create_supplier_payment(db::Executor& tx, const SupplierPaymentRequest& request,
                                                  const std::string& today, const http::Principal& user);

// The payment with its allocations; 404 when there is none.
http::Result<http::Json> supplier_payment_json(db::Executor& tx, const std::string& id);

// The supplier's posted bills that still owe something, oldest first; 404 for no such supplier.
http::Result<http::Json> outstanding_invoices_json(db::Executor& tx, const std::string& supplier_id);

}  // namespace cvl::service::purchases
