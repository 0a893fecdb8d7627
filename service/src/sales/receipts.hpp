// Customer receipts: recording money received, allocating it to posted invoices, and the
// receipt as the API answers it. Every function runs inside the caller's transaction.
//
// Rules:
// - A receipt names an account customer (walk-in money is taken with its bill). Its voucher is
//   Dr CASH (mode CASH) or the default bank BANK (UPI, card, bank, cheque), Cr DEBTORS for the
//   part allocated to invoices, Cr CUSTOMER_ADVANCES for the rest (both with the customer as
//   party), so the customer's balance is DEBTORS less CUSTOMER_ADVANCES.
// - Allocations given: each names a posted invoice of that customer and at most its outstanding
//   amount; together at most the amount received. None given: the oldest invoices (invoice date,
//   then number) are settled first until the money runs out.
// - Allocating an advance later takes the unallocated part to the oldest invoices and moves it
//   with a JOURNAL voucher dated that day: Dr CUSTOMER_ADVANCES, Cr DEBTORS.
// - An invoice's amountPaid grows by each allocation; its payment status follows what is paid
//   and credited against its total. Guarded updates keep two receipts racing for one invoice
//   from settling more than it owes.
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

struct RequestedAllocation {
  std::string invoice_id;
  std::int64_t amount_paise = 0;
};

struct ReceiptRequest {
  std::string customer_id;
  std::string receipt_date;  // YYYY-MM-DD; today when not given
  std::string mode;          // CASH, UPI, CARD, BANK, CHEQUE
  std::optional<std::string> reference_no;
  std::int64_t amount_paise = 0;
  std::optional<std::vector<RequestedAllocation>> allocations;  // nullopt: oldest invoices first
};

// `today` is the UTC calendar date; a receipt may not be dated after it.
http::Result<ReceiptRequest> read_receipt_request(const http::Json& body, const std::string& today);

// Posts a receipt with its allocations and voucher; answers its id.
http::Result<std::string> create_receipt(db::Executor& tx, const ReceiptRequest& request, const http::Principal& user);

// Allocates a receipt's unallocated part to the customer's oldest unpaid invoices on `date`.
http::Status allocate_advance(db::Executor& tx, const std::string& receipt_id, const std::string& date,
                              const http::Principal& user);

http::Result<http::Json> receipt_json(db::Executor& tx, const std::string& id);

// ---- Shared with sales returns.

// Adds to a posted invoice's paid and credited amounts and sets its payment status. A payment is
// refused (409) when it exceeds what is still outstanding at the moment of the update.
http::Status settle_invoice(db::Executor& tx, const std::string& invoice_id, std::int64_t paid_paise,
                            std::int64_t credited_paise);

bool is_payment_mode(std::string_view mode);

}  // namespace cvl::service::sales
