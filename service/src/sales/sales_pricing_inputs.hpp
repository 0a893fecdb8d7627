// Prices a sales request against storage: loads what the one sales calculator needs (the
// warehouse and its branch, the customer's terms and balance, every requested product with its
// packs, schemes, dated tax rates, special and price-list prices, and the warehouse's batch
// stock) with a few set-based queries, the products' master data through the per-tenant copy
// that pricing_masters.hpp keeps, then runs the calculator. Preview, save and post all
// come through here, so the three can never disagree. Run it inside the posting transaction to
// price against the stock that the posting will take.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/db.hpp"
#include "domain/sales/sales_pricing.hpp"
#include "http/error.hpp"
#include "http/principal.hpp"
#include "sales/sales_request.hpp"

namespace cvl::service::sales {

struct BranchInfo {
  std::string id;
  std::string code;
  std::string name;
  std::string state_code;
  std::string state;
  std::optional<std::string> gstin;
};

struct CustomerInfo {
  std::string id;
  std::string name;
  std::string status;
  std::optional<std::string> gstin;
  std::optional<std::string> drug_licence_no;
  std::optional<std::string> drug_licence_valid_to;
  std::optional<std::string> phone;
  std::optional<std::string> address;
  // The billing address in parts, for the e-invoice's buyer details.
  std::optional<std::string> address_line1;
  std::optional<std::string> address_line2;
  std::optional<std::string> city;
  std::optional<std::string> pincode;
  std::string state;
  std::string state_code;
};

struct PricedBill {
  std::string warehouse_id;
  std::string warehouse_code;
  BranchInfo branch;
  std::optional<CustomerInfo> customer;  // none: a walk-in buyer
  domain::sales::PricedInvoice invoice;
};

// 404/403 for a warehouse the caller may not use, 422 for an inactive one; 422 with field errors
// for unknown customers
// and products and for the calculator's refusals (403 when the refusal is a missing right).
http::Result<PricedBill> price_bill(db::Executor& tx, const SalesRequest& request, const http::Principal& user);

// What the customer owes now by the books (debits less credits on the debtors control account).
http::Result<std::int64_t> customer_balance_paise(db::Executor& tx, const std::string& customer_id);

}  // namespace cvl::service::sales
