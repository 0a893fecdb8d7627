// The figures of a supplier bill, computed by the service from the bill's inputs: per line the
// pack's base units, gross, trade discount, taxable value, input GST per head and the landed cost
// per base unit; for the bill the heads, the round-off and the total.
//
// Rules:
// - Quantity, free quantity and rate count in the chosen pack (none: the base unit);
//   gross = rate × quantity, taxable = gross less the discount %, each rounded to paise once.
// - Tax: the product's GST rate in force on the bill date, by the same steps as sales. The place
//   of supply is the receiving branch's state; a supplier in another state charges IGST, one in
//   the same state CGST + SGST. Cess on the taxable value.
// - Landed cost per base unit = taxable ÷ (base quantity + free base quantity), 4 dp: free goods
//   lower the cost of the lot. Stock comes in at the taxable value exactly.
// - Totals are sums of the rounded line figures; the total is rounded to the whole rupee.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/db.hpp"
#include "domain/decimal.hpp"
#include "domain/tax/document_totals.hpp"
#include "domain/tax/line_tax.hpp"
#include "http/error.hpp"
#include "purchases/purchase_invoice_request.hpp"
#include "purchases/supplier_party.hpp"

namespace cvl::service::purchases {

struct PricedPurchaseLine {
  std::string product_id{};
  std::string product_name{};
  std::string hsn_code{};
  std::optional<std::string> packing_id{};
  std::string packing_label{};
  std::int64_t units_per_pack = 1;
  // Kept only when it is a line of the bill's order for the same product.
  std::optional<std::string> purchase_order_item_id{};
  domain::Decimal base_quantity{};       // 3 dp
  domain::Decimal free_base_quantity{};  // 3 dp
  domain::Decimal gross{};               // paise
  domain::Decimal discount{};            // paise
  domain::tax::LineRates rates{};
  domain::tax::LineTax tax{};
  domain::Decimal unit_cost{};           // per base unit, 4 dp
};

struct PricedPurchase {
  std::string branch_id;
  SupplierParty supplier;
  bool is_interstate = false;
  std::vector<PricedPurchaseLine> lines;  // in the request's order
  domain::tax::DocumentTotals totals;
  domain::Decimal gross;     // paise
  domain::Decimal discount;  // paise
};

// Checks every reference the bill makes (a warehouse the user may use and that is ACTIVE, an
// ACTIVE supplier, an APPROVED or PARTIALLY_RECEIVED order of that supplier, ACTIVE products,
// packs of the product, a GST rate in force on the bill date) and computes the figures. 422 with
// field errors.
http::Result<PricedPurchase> price_purchase(db::Executor& tx, const PurchaseInvoiceRequest& request,
                                            const std::string& user_id);

}  // namespace cvl::service::purchases
