// The body that previews, saves and posts a sales invoice, read and checked field by field.
// Field errors are keyed as the editor names its fields ("customerId", "items[2].quantity",
// "payments[0].amount"), so each message lands beside its input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "domain/decimal.hpp"
#include "domain/sales/sales_pricing.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::sales {

inline constexpr std::string_view kCashCustomer = "Cash customer";

struct RequestedItem {
  std::string product_id;
  std::optional<std::string> packing_id;
  std::optional<std::string> batch_id;
  domain::Decimal quantity;
  std::optional<domain::Decimal> free_quantity;
  std::optional<domain::Decimal> rate;
  std::optional<domain::Decimal> discount_pct;
};

struct RequestedPayment {
  std::string mode;         // CASH, UPI, CARD, BANK, CHEQUE
  domain::Decimal amount;   // 2 dp, above 0
  std::optional<std::string> reference_no;
};

struct SalesRequest {
  domain::sales::InvoiceType invoice_type = domain::sales::InvoiceType::Wholesale;
  std::string warehouse_id;
  std::optional<std::string> customer_id;     // wholesale only
  std::optional<std::string> customer_name;   // retail only
  std::optional<std::string> customer_phone;  // retail only
  std::string invoice_date;                   // YYYY-MM-DD; today when not given
  std::optional<std::string> notes;
  // The prescriber of a retail bill's Schedule H1 or X drugs, for the schedule register.
  std::optional<std::string> prescriber_name;    // retail only
  std::optional<std::string> prescriber_reg_no;  // retail only
  std::optional<std::int64_t> version;
  std::string whatsapp_preference = "DEFAULT";
  bool post = false;
  std::vector<RequestedItem> items;
  std::vector<RequestedPayment> payments;
  domain::Decimal payments_total = domain::Decimal::of_units(0, 2);
};

// `today` is the UTC calendar date; an invoice may not be dated after it.
http::Result<SalesRequest> read_sales_request(const http::Json& body, const std::string& today);

std::string_view invoice_type_name(domain::sales::InvoiceType type);

}  // namespace cvl::service::sales
