// Goods sent back to a supplier against a posted purchase invoice (a debit note), and claims of
// expired and damaged stock, inside the caller's transaction.
//
// Rules:
// - A line returns base units of the batch its bill received, from the bill's warehouse: never
//   more than the line received less what earlier returns took, and never more than the batch
//   has available there (the stock ledger refuses it, naming the shortfall).
// - The return carries a slice of each line's figures in proportion to the base units (free
//   goods counted), taken after the earlier returns, so all the returns of a line add up to it
//   exactly. Its total is rounded to the rupee; the return that takes back the last of the bill
//   carries what the bill total still holds beyond the earlier debit notes.
// - PRN number of the bill's branch, dated today. Stock out at the batch's average cost.
// - DEBIT_NOTE voucher: Dr CREDITORS (supplier as party) for what the bill still owes, Dr
//   SUPPLIER_ADVANCES for any rest (a bill already paid), Cr STOCK at cost, Cr INPUT_CGST/SGST/
//   IGST/CESS, Cr ROUND_OFF either side, and the difference between the bill's value of the
//   goods and their average cost to PURCHASE_RETURNS.
// - Claims: the supplier's received batches that are expired or within the company's
//   near-expiry window ("Expiry claim"), or held back QUARANTINED or BLOCKED ("Breakage"), with
//   stock in the bill's warehouse; a claim makes one return per bill and reason.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::purchases {

struct ReturnedLine {
  std::string invoice_item_id;
  std::int64_t base_thousandths = 0;
};

struct PurchaseReturnRequest {
  std::string purchase_invoice_id;
  std::string reason;
  std::vector<ReturnedLine> items;
};

http::Result<PurchaseReturnRequest> read_purchase_return_request(const http::Json& body);

// Posts the return; answers its id. `today` dates it.
http::Result<std::string> create_purchase_return(db::Executor& tx, const PurchaseReturnRequest& request,
                                                 const std::string& today, const std::string& user_id);

http::Result<http::Json> purchase_return_json(db::Executor& tx, const std::string& id);

inline constexpr std::string_view kExpiryClaim = "Expiry claim";
inline constexpr std::string_view kBreakage = "Breakage";

// The lines of the supplier's posted bills whose batches may be claimed back today, for the
// warehouses the user may use.
http::Result<http::Json> claimable_lines(db::Executor& tx, const std::string& supplier_id, const std::string& today,
                                         const std::string& user_id);

struct ClaimRequest {
  std::string supplier_id;
  std::vector<ReturnedLine> items;
};

http::Result<ClaimRequest> read_claim_request(const http::Json& body);

// One return per bill and reason; answers the returns made, oldest bill first.
http::Result<http::Json> create_claims(db::Executor& tx, const ClaimRequest& request, const std::string& today,
                                       const std::string& user_id);

}  // namespace cvl::service::purchases
