// A purchase invoice (supplier bill) as the editor sends it, read and checked field by field.
// The figures are not part of it: the service computes every amount from these inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/decimal.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::purchases {

struct PurchaseLineRequest {
  std::string product_id;
  std::optional<std::string> packing_id;              // none: the product's base unit
  std::optional<std::string> purchase_order_item_id;
  std::string batch_no;                               // trimmed, case as typed
  std::optional<std::string> mfg_date;                // YYYY-MM-DD
  std::string expiry_date;                            // YYYY-MM-DD
  domain::Decimal mrp;                                // per price unit, 4 dp
  domain::Decimal quantity;                           // per pack, 3 dp
  std::optional<domain::Decimal> free_quantity;       // per pack, 3 dp
  domain::Decimal rate;                               // per pack, 4 dp
  std::optional<domain::Decimal> discount_pct;        // 3 dp
};

struct PurchaseInvoiceRequest {
  std::string warehouse_id;
  std::string supplier_id;
  std::optional<std::string> purchase_order_id;
  std::string supplier_invoice_no;
  std::string supplier_invoice_date;
  std::optional<std::string> received_date;
  std::optional<domain::Decimal> supplier_invoice_total;  // 2 dp
  std::optional<std::string> notes;
  std::optional<std::int64_t> version;
  std::vector<PurchaseLineRequest> items;
};

// 422 with every field error at once (`items[3].batchNo` for lines). Dates may not be after
// `today`; a batch's manufacture may not be after its expiry; a line carries something
// (quantity or free quantity above zero); a discount is at most 100 %.
http::Result<PurchaseInvoiceRequest> read_purchase_invoice_request(const http::Json& body, const std::string& today);

}  // namespace cvl::service::purchases
