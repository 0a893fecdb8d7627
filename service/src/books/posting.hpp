// The one way into the books: every document and every manual entry builds a VoucherDraft and
// posts it here, inside the document's own transaction. post_voucher checks that debits equal
// credits to the paise, that the date lies in an open financial year and that every account
// exists and is active, then numbers the voucher (JV series of the branch) and writes it with
// its lines. Nothing is written when a check fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "domain/decimal.hpp"
#include "domain/failure.hpp"

namespace cvl::service::books {

struct VoucherLine {
  // Exactly one of the two: a system code of the chart ("DEBTORS", "OUTPUT_CGST", "CASH", the
  // default bank "BANK") for automatic postings, or an account id for manual vouchers.
  std::string account_system_code;
  std::string account_id;
  // Amounts at 2 dp. A negative amount is posted on the other side (a round-off that goes
  // either way can be given as a signed debit); a line whose amounts are both zero is dropped.
  domain::Decimal debit = domain::Decimal::of_units(0, 2);
  domain::Decimal credit = domain::Decimal::of_units(0, 2);
  std::optional<std::string> party_type;  // CUSTOMER or SUPPLIER (ledgers and statements)
  std::optional<std::string> party_id;
  std::optional<std::string> narration;
};

// Party types: the customer or supplier whose ledger a line on a control account also moves.
inline constexpr std::string_view kCustomerParty = "CUSTOMER";
inline constexpr std::string_view kSupplierParty = "SUPPLIER";

// A line on the system account `code`; amounts in paise (2 dp), a negative one posted on the
// other side.
VoucherLine system_line(std::string code, const domain::Decimal& debit, const domain::Decimal& credit);
VoucherLine system_line(std::string code, std::int64_t debit_paise, std::int64_t credit_paise);
// The same, moving the party's ledger too.
VoucherLine party_line(std::string code, const domain::Decimal& debit, const domain::Decimal& credit,
                       std::string_view party_type, std::string party_id);
VoucherLine party_line(std::string code, std::int64_t debit_paise, std::int64_t credit_paise,
                       std::string_view party_type, std::string party_id);
// A line on an account chosen by id (the cash or bank account a payment is made from).
VoucherLine account_line(std::string account_id, std::int64_t debit_paise, std::int64_t credit_paise);

struct VoucherDraft {
  // SALES, PURCHASE, RECEIPT, PAYMENT, CREDIT_NOTE, DEBIT_NOTE, JOURNAL, CONTRA, STOCK, REVERSAL
  std::string voucher_type;
  std::string voucher_date;  // YYYY-MM-DD
  std::string branch_id;
  // The document that posts it (SALES_INVOICE, SALES_RETURN, RECEIPT, STOCK_ADJUSTMENT, ...);
  // absent for a manual voucher.
  std::optional<std::string> source_type;
  std::optional<std::string> source_id;
  std::optional<std::string> source_no;  // the document's number, for the day book
  std::string narration;
  std::string created_by;  // user id
  std::vector<VoucherLine> lines;
};

struct PostedVoucher {
  std::string id;
  std::string voucher_no;
};

domain::Result<PostedVoucher> post_voucher(db::Executor& tx, const VoucherDraft& draft);

// Posts a REVERSAL voucher that mirrors `voucher_id` (debits and credits swapped) on `date` and
// marks the original REVERSED. A document cancelled after posting reverses its voucher this way.
// 409 when the voucher is already reversed or is itself a reversal.
domain::Result<PostedVoucher> post_reversal(db::Executor& tx, std::string_view voucher_id,
                                          std::string_view date, std::string_view reason,
                                          std::string_view created_by);

// The first voucher a document posted (source type and id), reversals aside, if any: used to
// reverse it on cancel.
domain::Result<std::optional<std::string>> voucher_of_source(db::Executor& tx,
                                                           std::string_view source_type,
                                                           std::string_view source_id);

// Every voucher a document posted (reversals aside), oldest first: for documents that post two.
domain::Result<std::vector<std::string>> vouchers_of_source(db::Executor& tx, std::string_view source_type,
                                                          std::string_view source_id);

// The voucher types, in the day book's order.
inline constexpr std::string_view kVoucherTypes[] = {"SALES",   "PURCHASE", "RECEIPT", "PAYMENT", "CREDIT_NOTE",
                                                     "DEBIT_NOTE", "JOURNAL", "CONTRA", "STOCK", "REVERSAL"};

}  // namespace cvl::service::books
