// Posting and cancelling sales invoices, inside the caller's transaction (all or nothing).
//
// Posting:
// - Refused with 422 (nothing written): a BLOCKED or INACTIVE customer; a drug licence whose
//   validity ended before the invoice date; a bill whose unpaid part would take the customer's
//   balance above a non-zero credit limit; payments above the bill total (there is nobody to
//   hold the change of a walk-in, and an account customer's advance is a receipt of its own);
//   a retail bill not paid in full; a date in a closed financial year; short stock (the
//   guarded stock update refuses it even when another posting took the stock meanwhile).
// - The INV number, stock issues (one SALES_ISSUE per batch line at the batch's landed cost)
//   and one SALES voucher: Dr DEBTORS (party: the customer) for the total, or, for a walk-in,
//   Dr CASH for the cash payments and Dr BANK for the others (a walk-in pays in full at the
//   counter, so the money is debited where it went and the debtors control never carries a
//   party-less balance); Cr SALES (taxable), Cr OUTPUT_CGST/SGST/IGST/CESS, ROUND_OFF either
//   side; Dr COGS, Cr STOCK at cost. A bill of nothing at no cost posts no voucher.
// - Each payment of an account customer becomes a receipt (RCT number) allocated to this
//   invoice, with its RECEIPT voucher Dr CASH (cash) or BANK (UPI, card, bank, cheque), Cr
//   DEBTORS. A walk-in's payments become receipts without a voucher of their own: the sale's
//   voucher already holds the money.
// - The seller snapshot (company profile, with the issuing branch's GSTIN, address, phone and
//   e-mail where the branch has them) is fixed on the invoice.
//
// Cancel: a DRAFT is discarded (SALES_CREATE). A POSTED invoice without payments or returns
// (SALES_CANCEL, reason required) becomes CANCELLED with its reason and keeps its number; the
// same batches get their stock back, dated the day of the cancel, and the sale voucher is
// reversed on that day.
#pragma once

#include <optional>
#include <string>

#include "db/db.hpp"
#include "http/error.hpp"
#include "http/principal.hpp"
#include "sales/sales_pricing_inputs.hpp"
#include "sales/sales_request.hpp"

namespace cvl::service::sales {

// On PostgreSQL, locks the batches of the priced bill's products in its warehouse (in one order,
// so concurrent postings queue rather than deadlock, and a bill priced again under the locks
// takes no batch outside them) and answers whether each batch still holds what the bill takes:
// false when another posting took that stock after the bill was priced. Always true on SQLite.
http::Result<bool> hold_bill_batches(db::Transaction& tx, const PricedBill& bill);

// Posts the stored draft `id`, whose header and lines were just written from `bill`. Answers
// false, having written nothing, when hold_bill_batches finds that another posting took stock the
// bill was priced on: the batches are then this transaction's, and the bill priced again reads
// the stock it will take.
http::Result<bool> post_draft(db::Transaction& tx, const std::string& id, const SalesRequest& request,
                              const PricedBill& bill, const http::Principal& user);

// `today` dates the stock and books entries that undo a posted invoice.
http::Status cancel_invoice(db::Executor& tx, const std::string& id, const std::optional<std::string>& reason,
                            const std::string& today, const http::Principal& user);

}  // namespace cvl::service::sales
