#include "purchases/purchase_invoice_request.hpp"

#include "domain/calendar_date.hpp"
#include "tenancy/body_fields.hpp"

namespace cvl::service::purchases {

namespace {

using domain::Decimal;
using http::FieldErrors;
using http::Json;
using tenancy::line_key;
using tenancy::member;
using tenancy::optional_decimal;
using tenancy::optional_text;
using tenancy::required_text;

constexpr std::size_t kMaxItems = 500;
constexpr domain::DecimalRule kQuantity{.scale = 3, .integer_digits = 9};
constexpr domain::DecimalRule kPrice{.scale = 4, .integer_digits = 10};
// Three integer digits are needed to admit 100, but they also admit 999.999, so read_line tests
// the upper bound itself.
constexpr domain::DecimalRule kPercent{.scale = 3, .integer_digits = 3};
constexpr domain::DecimalRule kAmount{.scale = 2, .integer_digits = 12};

// A date field: YYYY-MM-DD, not after today.
std::optional<std::string> date_field(const Json* value, const std::string& key, const std::string& today,
                                      FieldErrors& errors, bool future_allowed = false) {
  auto text = optional_text(value, key, 10, errors);
  if (!text) return std::nullopt;
  if (!domain::parse_iso_date(*text)) {
    errors.emplace(key, "Enter a date as YYYY-MM-DD");
  } else if (!future_allowed && *text > today) {
    errors.emplace(key, "Cannot be in the future");
  }
  // The text is returned even when an error was recorded for it, so a caller must look at `errors`
  // before comparing the date.
  return text;
}

// Returns zero at the rule's scale when there is no number, so the caller can go on reading.
// "Required" is added only if optional_decimal has not already reported the key.
Decimal required_decimal(const Json* value, const domain::DecimalRule& rule, const std::string& key,
                         FieldErrors& errors) {
  auto number = optional_decimal(value, rule, key, errors);
  if (!number && !errors.contains(key)) errors.emplace(key, "Required");
  if (number && number->is_negative()) errors.emplace(key, "Cannot be negative");
  return number.value_or(Decimal::of_units(0, rule.scale));
}

void read_line(const Json& item, std::size_t i, const std::string& today, PurchaseInvoiceRequest& out,
               FieldErrors& errors) {
  auto key = [i](std::string_view field) { return line_key("items", i, field); };
  // Such an entry adds no line, so `out.items` can be shorter than the array; the recorded error
  // keeps that result from being returned.
  if (!item.is_object()) {
    errors.emplace(key("productId"), "Required");
    return;
  }
  PurchaseLineRequest line;
  line.product_id = required_text(member(item, "productId"), key("productId"), 64, errors);
  line.packing_id = optional_text(member(item, "packingId"), key("packingId"), 64, errors);
  line.purchase_order_item_id =
      optional_text(member(item, "purchaseOrderItemId"), key("purchaseOrderItemId"), 64, errors);
  line.batch_no = required_text(member(item, "batchNo"), key("batchNo"), 30, errors);
  line.mfg_date = date_field(member(item, "mfgDate"), key("mfgDate"), today, errors);
  auto expiry = date_field(member(item, "expiryDate"), key("expiryDate"), today, errors, true);
  if (!expiry && !errors.contains(key("expiryDate"))) errors.emplace(key("expiryDate"), "Required");
  line.expiry_date = expiry.value_or("");
  // Both dates must have passed their own checks before the text comparison means anything. Equal
  // dates are refused too: made and expiring on 2024-05-01 is an error.
  if (line.mfg_date && expiry && !errors.contains(key("mfgDate")) && !errors.contains(key("expiryDate")) &&
      *line.mfg_date >= *expiry) {
    errors.emplace(key("expiryDate"), "Must be after the manufacture date");
  }
  line.mrp = required_decimal(member(item, "mrp"), kPrice, key("mrp"), errors);
  // A missing mrp also arrives here as zero; the key check leaves its "Required" in place.
  if (line.mrp.is_zero() && !errors.contains(key("mrp"))) errors.emplace(key("mrp"), "Must be above 0");
  line.quantity = required_decimal(member(item, "quantity"), kQuantity, key("quantity"), errors);
  line.free_quantity = optional_decimal(member(item, "freeQuantity"), kQuantity, key("freeQuantity"), errors);
  if (line.free_quantity && line.free_quantity->is_negative()) errors.emplace(key("freeQuantity"), "Cannot be negative");
  // A quantity must be sent, but it may be 0 when goods come free: 0 with 5 free passes, 0 with
  // none or 0 free does not.
  if (line.quantity.is_zero() && (!line.free_quantity || line.free_quantity->is_zero()) &&
      !errors.contains(key("quantity"))) {
    errors.emplace(key("quantity"), "Enter a quantity or a free quantity above 0");
  }
  line.rate = required_decimal(member(item, "rate"), kPrice, key("rate"), errors);
  line.discount_pct = optional_decimal(member(item, "discountPct"), kPercent, key("discountPct"), errors);
  if (line.discount_pct && (line.discount_pct->is_negative() || *line.discount_pct > Decimal::of_units(100, 0))) {
    errors.emplace(key("discountPct"), "Between 0 and 100");
  }
  out.items.push_back(std::move(line));
}

}  // namespace

http::Result<PurchaseInvoiceRequest> read_purchase_invoice_request(const Json& body, const std::string& today) {
  FieldErrors errors;
  PurchaseInvoiceRequest out;
  out.warehouse_id = required_text(member(body, "warehouseId"), "warehouseId", 64, errors);
  out.supplier_id = required_text(member(body, "supplierId"), "supplierId", 64, errors);
  out.purchase_order_id = optional_text(member(body, "purchaseOrderId"), "purchaseOrderId", 64, errors);
  out.supplier_invoice_no = required_text(member(body, "supplierInvoiceNo"), "supplierInvoiceNo", 50, errors);
  auto bill_date = date_field(member(body, "supplierInvoiceDate"), "supplierInvoiceDate", today, errors);
  if (!bill_date && !errors.contains("supplierInvoiceDate")) errors.emplace("supplierInvoiceDate", "Required");
  out.supplier_invoice_date = bill_date.value_or("");
  out.received_date = date_field(member(body, "receivedDate"), "receivedDate", today, errors);
  out.supplier_invoice_total = optional_decimal(member(body, "supplierInvoiceTotal"), kAmount, "supplierInvoiceTotal", errors);
  if (out.supplier_invoice_total && out.supplier_invoice_total->is_negative()) {
    errors.emplace("supplierInvoiceTotal", "Cannot be negative");
  }
  out.notes = optional_text(member(body, "notes"), "notes", 1000, errors);
  // An absent or null version leaves the field empty. 0 and 7 are accepted; -1, 2.5 and the text
  // "7" are refused.
  if (const Json* version = member(body, "version"); version != nullptr && !version->is_null()) {
    if (version->is_number_integer() && version->get<std::int64_t>() >= 0) {
      out.version = version->get<std::int64_t>();
    } else {
      errors.emplace("version", "Must be a whole number");
    }
  }
  const Json* items = member(body, "items");
  if (items == nullptr || !items->is_array() || items->empty()) {
    errors.emplace("items", "Add at least one product");
  } else if (items->size() > kMaxItems) {
    errors.emplace("items", "At most 500 lines");
  } else {
    for (std::size_t i = 0; i < items->size(); ++i) read_line((*items)[i], i, today, out, errors);
  }
  if (!errors.empty()) return http::ApiError::validation(std::move(errors));
  return out;
}

}  // namespace cvl::service::purchases
