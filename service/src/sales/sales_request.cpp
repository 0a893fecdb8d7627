/*
 * Reads the JSON body into a SalesRequest in one pass, gathering field errors as it goes instead
 * of stopping at the first. The helpers for items and payments append to the same request and
 * error set, and the payments total is built up as payments are read. Values that failed a check
 * may sit in the request meanwhile, which is harmless because it is handed out only when there are
 * no errors. Nothing is looked up in storage: whether ids exist is left to pricing.
 */
#include "sales/sales_request.hpp"

#include <array>

#include "domain/calendar_date.hpp"
#include "tenancy/body_fields.hpp"

namespace cvl::service::sales {

namespace {

using domain::Decimal;
using http::ApiError;
using http::FieldErrors;
using http::Json;
using tenancy::blank;
using tenancy::line_key;
using tenancy::member;
using tenancy::optional_decimal;
using tenancy::optional_text;
using tenancy::required_text;

constexpr std::size_t kMaxItems = 500;
constexpr std::size_t kMaxPayments = 20;
// The message in read_payment spells out the same modes, so change both together.
constexpr std::array<std::string_view, 5> kModes = {"CASH", "UPI", "CARD", "BANK", "CHEQUE"};
constexpr std::array<std::string_view, 3> kWhatsapp = {"DEFAULT", "AUTO", "NEVER"};

// Three decimals for quantities match stock kept in thousandths, and two for amounts match paise.
// Three integer digits for a percentage still admit values above 100, so read_item checks that
// limit itself.
constexpr domain::DecimalRule kQuantity{.scale = 3, .integer_digits = 9};
constexpr domain::DecimalRule kPrice{.scale = 4, .integer_digits = 10};
constexpr domain::DecimalRule kPercent{.scale = 3, .integer_digits = 3};
constexpr domain::DecimalRule kAmount{.scale = 2, .integer_digits = 12};

// Compares exactly, including case: "cash" is not CASH and is refused.
template <std::size_t N>
bool one_of(std::string_view value, const std::array<std::string_view, N>& allowed) {
  for (std::string_view candidate : allowed) {
    if (candidate == value) return true;
  }
  return false;
}

// A line with errors is still appended, while an entry that is not an object is skipped after one
// error. Error keys use the index in the body, so they point at the right row either way.
void read_item(const Json& item, std::size_t i, SalesRequest& out, FieldErrors& errors) {
  RequestedItem line;
  if (!item.is_object()) {
    errors.emplace(line_key("items", i, "productId"), "Required");
    return;
  }
  line.product_id = required_text(member(item, "productId"), line_key("items", i, "productId"), 64, errors);
  line.packing_id = optional_text(member(item, "packingId"), line_key("items", i, "packingId"), 64, errors);
  line.batch_id = optional_text(member(item, "batchId"), line_key("items", i, "batchId"), 64, errors);
  const std::string quantity_key = line_key("items", i, "quantity");
  if (auto quantity = optional_decimal(member(item, "quantity"), kQuantity, quantity_key, errors)) {
    if (quantity->is_zero()) errors.emplace(quantity_key, "Must be above 0");
    // No value and no error so far means the quantity was missing. If an error is already there,
    // the value was given but could not be read, and "Required" would mislead.
    line.quantity = *quantity;
  } else if (!errors.contains(quantity_key)) {
    errors.emplace(quantity_key, "Required");
  }
  line.free_quantity =
      optional_decimal(member(item, "freeQuantity"), kQuantity, line_key("items", i, "freeQuantity"), errors);
  line.rate = optional_decimal(member(item, "rate"), kPrice, line_key("items", i, "rate"), errors);
  const std::string discount_key = line_key("items", i, "discountPct");
  line.discount_pct = optional_decimal(member(item, "discountPct"), kPercent, discount_key, errors);
  // Exactly 100 passes; 100.5 fits kPercent and is stopped here.
  if (line.discount_pct && *line.discount_pct > Decimal::of_units(100, 0)) {
    errors.emplace(discount_key, "Must be between 0 and 100");
  }
  out.items.push_back(std::move(line));
}

// Expects an object; the caller has already turned away anything else. Besides adding the payment
// it keeps the running total: 500.00 and then 250.50 make payments_total 750.50.
void read_payment(const Json& payment, std::size_t i, SalesRequest& out, FieldErrors& errors) {
  RequestedPayment row;
  const std::string mode_key = line_key("payments", i, "mode");
  row.mode = required_text(member(payment, "mode"), mode_key, 20, errors);
  // An empty mode is left to required_text, so the list of choices is offered only for a mode that
  // was given but not known.
  if (!row.mode.empty() && !one_of(row.mode, kModes)) errors.emplace(mode_key, "Choose CASH, UPI, CARD, BANK or CHEQUE");
  const std::string amount_key = line_key("payments", i, "amount");
  if (auto amount = optional_decimal(member(payment, "amount"), kAmount, amount_key, errors)) {
    if (amount->is_zero()) errors.emplace(amount_key, "Must be above 0");
    row.amount = *amount;
    if (auto sum = add(out.payments_total, *amount)) out.payments_total = *sum;
  } else if (!errors.contains(amount_key)) {
    errors.emplace(amount_key, "Required");
  }
  row.reference_no = optional_text(member(payment, "referenceNo"), line_key("payments", i, "referenceNo"), 50, errors);
  out.payments.push_back(std::move(row));
}

}  // namespace

// The words match those read_sales_request accepts for invoiceType, so a type written out can be
// read back.
std::string_view invoice_type_name(domain::sales::InvoiceType type) {
  return type == domain::sales::InvoiceType::Retail ? "RETAIL" : "WHOLESALE";
}

// `today` serves twice: as the invoice date when none is given and as the latest date accepted.
http::Result<SalesRequest> read_sales_request(const Json& body, const std::string& today) {
  FieldErrors errors;
  SalesRequest out;

  const std::string type = required_text(member(body, "invoiceType"), "invoiceType", 20, errors);
  if (type == "RETAIL") {
    out.invoice_type = domain::sales::InvoiceType::Retail;
  } else if (type != "WHOLESALE" && !errors.contains("invoiceType")) {
    errors.emplace("invoiceType", "Choose WHOLESALE or RETAIL");
  }
  // A missing or unknown type leaves the Wholesale default in place. The customer branch below
  // therefore tests the text for WHOLESALE, so that a bad type does not also draw an error about a
  // missing customer.
  const bool retail = out.invoice_type == domain::sales::InvoiceType::Retail;
  out.warehouse_id = required_text(member(body, "warehouseId"), "warehouseId", 64, errors);
  if (retail) {
    // A counter bill names its buyer only as text; any customer id sent with it is not used.
    out.customer_name = optional_text(member(body, "customerName"), "customerName", 200, errors);
    out.customer_phone = optional_text(member(body, "customerPhone"), "customerPhone", 20, errors);
    if (out.customer_phone) {
      for (char c : *out.customer_phone) {
        if (!(c >= '0' && c <= '9') && c != '+' && c != ' ' && c != '-') {
          errors.emplace("customerPhone", "Enter a phone number");
          // One bad character is enough; stopping here avoids repeating the same error.
          break;
        }
      }
    }
  } else if (type == "WHOLESALE") {
    out.customer_id = required_text(member(body, "customerId"), "customerId", 64, errors);
  }
  if (auto date = optional_text(member(body, "invoiceDate"), "invoiceDate", 10, errors)) {
    // The format is checked first because the next test compares text. Dates written as YYYY-MM-DD
    // sort as text in calendar order: "2025-03-09" comes before "2025-03-10".
    if (!domain::parse_iso_date(*date)) {
      errors.emplace("invoiceDate", "Enter a date as YYYY-MM-DD");
    } else if (*date > today) {
      errors.emplace("invoiceDate", "The invoice date cannot be in the future");
    }
    out.invoice_date = *date;
  } else {
    out.invoice_date = today;
  }
  out.notes = optional_text(member(body, "notes"), "notes", 1000, errors);
  // Prescriber fields sent with a wholesale bill are neither read nor checked.
  if (out.invoice_type == domain::sales::InvoiceType::Retail) {
    out.prescriber_name = optional_text(member(body, "prescriberName"), "prescriberName", 120, errors);
    out.prescriber_reg_no = optional_text(member(body, "prescriberRegNo"), "prescriberRegNo", 40, errors);
  }
  if (auto preference = optional_text(member(body, "whatsappPreference"), "whatsappPreference", 20, errors)) {
    if (!one_of(*preference, kWhatsapp)) errors.emplace("whatsappPreference", "Choose DEFAULT, AUTO or NEVER");
    out.whatsapp_preference = *preference;
  }
  // Null counts as not given. A number with a fraction or a number sent as text is refused rather
  // than converted.
  if (const Json* version = member(body, "version"); version != nullptr && !version->is_null()) {
    if (version->is_number_integer() && version->get<std::int64_t>() >= 0) {
      out.version = version->get<std::int64_t>();
    } else {
      errors.emplace("version", "Must be a whole number");
    }
  }
  // Takes a real JSON boolean only, so 1 or "true" cannot post an invoice by accident. Left out or
  // null, the bill is not posted.
  if (const Json* post = member(body, "post"); post != nullptr && !post->is_null()) {
    if (!post->is_boolean()) {
      errors.emplace("post", "Must be true or false");
    } else {
      out.post = post->get<bool>();
    }
  }

  const Json* items = member(body, "items");
  // Missing, not a list and empty get the same message, since the user has to do the same thing
  // about each.
  if (items == nullptr || !items->is_array() || items->empty()) {
    errors.emplace("items", "Add at least one product");
  } else if (items->size() > kMaxItems) {
    // An oversized list is refused without reading its lines, so it brings one error rather than
    // hundreds.
    errors.emplace("items", "At most 500 lines");
  } else {
    for (std::size_t i = 0; i < items->size(); ++i) read_item((*items)[i], i, out, errors);
  }

  const Json* payments = member(body, "payments");
  // Payments may be left out or null, which leaves the list empty and the total at 0.00.
  if (payments != nullptr && !payments->is_null()) {
    if (!payments->is_array()) {
      errors.emplace("payments", "Must be a list");
    } else if (payments->size() > kMaxPayments) {
      errors.emplace("payments", "At most 20 payments");
    } else {
      for (std::size_t i = 0; i < payments->size(); ++i) {
        if (!(*payments)[i].is_object()) {
          errors.emplace(line_key("payments", i, "amount"), "Required");
          continue;
        }
        read_payment((*payments)[i], i, out, errors);
      }
    }
  }

  // The one place where errors end the reading, so the caller gets them together.
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return out;
}

}  // namespace cvl::service::sales
