/*
 * Turns the JSON body of a product or scheme write into a typed form, or into one validation error
 * holding the messages of the fields that failed. The small readers share one error map: a reader
 * that finds a problem records it and returns an empty or default value, so reading goes on and
 * the user sees the faults of the whole form together. Order matters, because checks between
 * fields look in the map to see whether an earlier read failed. A form is returned only when the
 * map is still empty at the end.
 */
#include "api/masters/products_form.hpp"

#include <algorithm>
#include <set>
#include <string_view>

#include "domain/calendar_date.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api::products {

namespace {

using domain::Decimal;
using domain::DecimalError;
using domain::DecimalRule;
using http::FieldErrors;
using http::Json;

constexpr DecimalRule kPrice{.scale = 4, .integer_digits = 10};
constexpr DecimalRule kPercent{.scale = 3, .integer_digits = 3};
constexpr DecimalRule kQuantity{.scale = 3, .integer_digits = 12};
// Negatives are let through here so that a pack of -2 units is told "> 0" and not "Whole units".
constexpr DecimalRule kWholeNumber{.scale = 0, .integer_digits = 9, .allow_negative = true};

// Counted in characters, not bytes; the barcode message below spells out the same 100, so change
// both together.
constexpr std::size_t kMaxBarcodeLength = 100;

// Keeps an earlier message for the same field. A check whose message must win assigns to the map
// directly instead.
void add_error(FieldErrors& errors, const std::string& field, std::string message) {
  errors.emplace(field, std::move(message));  // the first problem of a field is the one shown
}

// A trimmed text field; missing and null read as empty. Longer than `max` characters, or not
// text, is a field error.
std::string read_text(const Json& body, const char* field, std::size_t max, FieldErrors& errors,
                      const std::string& key = {}) {
  // A field inside a list is looked up by its short name but reported under its path, such as
  // packings[0].unitCode.
  const std::string name = key.empty() ? field : key;
  const auto found = body.find(field);
  if (found == body.end() || found->is_null()) return {};
  if (!found->is_string()) {
    add_error(errors, name, "Must be text");
    return {};
  }
  // Trimmed before it is measured, so surrounding blanks don't count towards the limit. Text that
  // is too long is still returned; the recorded error is what stops the form.
  std::string text(http::trim_blanks(found->get_ref<const std::string&>()));
  if (tenancy::text_length(text) > max) add_error(errors, name, "Must be at most " + std::to_string(max) + " characters");
  return text;
}

// Only a JSON boolean counts: 1 or "true" is an error, while missing and null take the fallback.
bool read_flag(const Json& body, const char* field, bool fallback, FieldErrors& errors, const std::string& key) {
  const auto found = body.find(field);
  if (found == body.end() || found->is_null()) return fallback;
  if (!found->is_boolean()) {
    add_error(errors, key, "Must be true or false");
    return fallback;
  }
  return found->get<bool>();
}

// An optional decimal: missing, null and blank text read as none.
std::optional<Decimal> read_decimal(const Json& body, const char* field, const DecimalRule& rule,
                                    std::string_view message, FieldErrors& errors) {
  const auto found = body.find(field);
  if (found == body.end() || found->is_null()) return std::nullopt;
  if (found->is_string() && http::trim_blanks(found->get_ref<const std::string&>()).empty()) return std::nullopt;
  const domain::ParsedDecimal parsed = domain::decimal_from_json(*found, rule);
  if (!parsed) {
    // The caller gets none for a malformed value just as for a missing one, and must look in the
    // errors to tell them apart.
    add_error(errors, field, std::string(message));
    return std::nullopt;
  }
  return parsed.value;
}

// Empty text is not digits, so a missing HSN code fails this test as well.
bool is_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool code_shaped(std::string_view code) {
  return !code.empty() && code.size() <= 30 && std::all_of(code.begin(), code.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

bool date_shaped(std::string_view date) { return domain::parse_iso_date(date).has_value(); }

// A barcode is printable ASCII or UTF-8 text without blanks or commas (the form splits at those).
bool barcode_shaped(std::string_view barcode) {
  return !barcode.empty() && tenancy::text_length(barcode) <= kMaxBarcodeLength &&
         std::none_of(barcode.begin(), barcode.end(), [](char c) {
           // Where char is signed, the bytes of non-ASCII UTF-8 are negative and would pass as <=
           // 0x20; without the cast such barcodes would be refused.
           const auto byte = static_cast<unsigned char>(c);
           return byte <= 0x20 || byte == 0x7F || c == ',';
         });
}

// Returns a row even when parts of it failed, so that later rows keep their index in the error
// paths.
PackingForm read_packing(const Json& row, std::size_t index, FieldErrors& errors) {
  const std::string prefix = "packings[" + std::to_string(index) + "].";
  PackingForm packing;
  if (!row.is_object()) {
    add_error(errors, prefix + "label", "Label");
    return packing;
  }
  // A missing or null id is accepted and leaves the packing without one; an empty or non-text id
  // is an error. Whether the id belongs to the product is not checked here.
  if (const auto id = row.find("id"); id != row.end() && !id->is_null()) {
    if (id->is_string() && !id->get_ref<const std::string&>().empty()) {
      packing.id = id->get<std::string>();
    } else {
      add_error(errors, prefix + "id", "Unknown packing");
    }
  }
  packing.unit_code = read_text(row, "unitCode", 20, errors, prefix + "unitCode");
  if (packing.unit_code.empty()) add_error(errors, prefix + "unitCode", "Unit");
  packing.label = read_text(row, "label", 60, errors, prefix + "label");
  if (packing.label.empty()) add_error(errors, prefix + "label", "Label");
  if (errors.contains(prefix + "label")) errors[prefix + "label"] = "Label";  // the form's one message
  const auto units = row.find("unitsPerPack");
  // A missing value becomes an empty result, so it fails the same test as a malformed one.
  const domain::ParsedDecimal whole = units == row.end() ? domain::ParsedDecimal{}
                                                         : domain::decimal_from_json(*units, kWholeNumber);
  if (!whole) {
    add_error(errors, prefix + "unitsPerPack", "Whole units");
  } else if (whole.value->units() <= 0) {
    add_error(errors, prefix + "unitsPerPack", "> 0");
  } else {
    // With a scale of 0 the decimal's units are the number itself: 10 is stored as 10.
    packing.units_per_pack = whole.value->units();
  }
  packing.is_price_unit = read_flag(row, "isPriceUnit", false, errors, prefix + "isPriceUnit");
  packing.is_default_sale = read_flag(row, "isDefaultSale", false, errors, prefix + "isDefaultSale");
  packing.is_default_purchase = read_flag(row, "isDefaultPurchase", false, errors, prefix + "isDefaultPurchase");
  return packing;
}

void read_packings(const Json& body, ProductForm& form, FieldErrors& errors) {
  const auto found = body.find("packings");
  if (found == body.end() || found->is_null() || (found->is_array() && found->empty())) {
    add_error(errors, "packings", "Add at least one packing");
    return;
  }
  if (!found->is_array()) {
    add_error(errors, "packings", "Add at least one packing");
    return;
  }
  for (std::size_t i = 0; i < found->size(); ++i) form.packings.push_back(read_packing((*found)[i], i, errors));
  // Takes the flag as a member pointer so that the three "exactly one" rules share one loop.
  const auto count = [&](bool PackingForm::*flag) {
    return std::count_if(form.packings.begin(), form.packings.end(), [&](const PackingForm& p) { return p.*flag; });
  };
  const bool has_base = std::any_of(form.packings.begin(), form.packings.end(),
                                    [](const PackingForm& p) { return p.units_per_pack == 1; });
  // Units are stored only when above zero, so a row can match here only by still holding its
  // starting value. The base-unit message is then held back, since the faulty row may be the one
  // meant as the base.
  const bool bad_rows = std::any_of(form.packings.begin(), form.packings.end(),
                                    [](const PackingForm& p) { return p.units_per_pack <= 0; });
  // Reports one list problem at a time. Packings of 1 and 10 units both marked as price unit pass
  // the base check, count 2 and get "Choose one price pack".
  if (!has_base && !bad_rows) {
    add_error(errors, "packings", "Include a packing of 1 base unit");
  } else if (count(&PackingForm::is_price_unit) != 1) {
    add_error(errors, "packings", "Choose one price pack");
  } else if (count(&PackingForm::is_default_sale) != 1) {
    add_error(errors, "packings", "Choose one default sale pack");
  } else if (count(&PackingForm::is_default_purchase) != 1) {
    add_error(errors, "packings", "Choose one default purchase pack");
  }
}

void read_barcodes(const Json& body, ProductForm& form, FieldErrors& errors) {
  const auto found = body.find("barcodes");
  if (found == body.end() || found->is_null()) return;
  if (!found->is_array()) {
    add_error(errors, "barcodes", "Must be a list of barcodes");
    return;
  }
  // Holds lower-cased barcodes while the form keeps the first spelling: "Ab12" followed by "AB12"
  // leaves just "Ab12".
  std::set<std::string> seen;
  for (const Json& item : *found) {
    if (!item.is_string()) {
      add_error(errors, "barcodes", "Must be a list of barcodes");
      return;
    }
    const std::string barcode(http::trim_blanks(item.get_ref<const std::string&>()));
    if (barcode.empty()) continue;
    if (!barcode_shaped(barcode)) {
      add_error(errors, "barcodes", "Barcodes are 1-100 characters without spaces or commas");
      return;
    }
    if (seen.insert(ascii_lower(barcode)).second) form.barcodes.push_back(barcode);
  }
}

// Runs after the prices are read, and skips a comparison whose upper limit already has an error.
// Equal prices pass. With MRP 100, PTR 120 and PTS 125 only PTR is reported; once PTR is 80, a PTS
// of 85 is refused.
void check_prices(ProductForm& form, FieldErrors& errors) {
  if (form.ptr && !errors.contains("mrp") && *form.ptr > form.mrp) add_error(errors, "ptr", "PTR cannot exceed MRP");
  if (form.pts && form.ptr && !errors.contains("ptr") && *form.pts > *form.ptr) {
    add_error(errors, "pts", "PTS cannot exceed PTR");
  }
  if (form.selling_price && !errors.contains("mrp") && *form.selling_price > form.mrp) {
    add_error(errors, "sellingPrice", "Cannot exceed MRP");
  }
}

}  // namespace

// Changes A-Z only and ignores the locale, so multi-byte UTF-8 characters stay intact.
std::string ascii_lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; });
  return text;
}

// The newline keeps a match from running from the end of one field into the next. It also sorts
// below a space, so "abc" comes before "abc plus" whatever follows the name. A blank code must be
// numbered before this is called, or the text lacks it.
std::string search_text(const ProductForm& form) {
  return ascii_lower(form.name + "\n" + form.generic_name + "\n" + form.code);
}

// Checks only what the body itself can show: the manufacturer, category and tax profile ids are
// read as text and not looked up. The code may come back empty, which is not an error here.
http::Result<ProductForm> read_product_form(const Json& body) {
  FieldErrors errors;
  ProductForm form;
  form.code = read_text(body, "code", 30, errors);
  if (!form.code.empty() && !code_shaped(form.code)) add_error(errors, "code", "Up to 30 letters, digits or hyphens");
  // Replaces the type or length message from the read, so the field has one wording for every
  // fault.
  if (errors.contains("code")) errors["code"] = "Up to 30 letters, digits or hyphens";
  form.name = read_text(body, "name", 200, errors);
  if (form.name.empty()) add_error(errors, "name", "Required");
  form.generic_name = read_text(body, "genericName", 200, errors);
  form.brand_name = read_text(body, "brandName", 200, errors);
  form.manufacturer_id = read_text(body, "manufacturerId", 64, errors);
  form.composition = read_text(body, "composition", 500, errors);
  form.category_id = read_text(body, "categoryId", 64, errors);
  form.dosage_form = read_text(body, "dosageForm", 40, errors);
  if (form.dosage_form.empty()) add_error(errors, "dosageForm", "Required");
  form.strength = read_text(body, "strength", 60, errors);
  form.hsn_code = read_text(body, "hsnCode", 8, errors);
  // Assigned directly, to override what the read may have recorded; a missing code ends up here
  // too.
  if (!is_digits(form.hsn_code) || form.hsn_code.size() < 4 || form.hsn_code.size() > 8) {
    errors["hsnCode"] = "HSN must be 4-8 digits";
  }
  form.tax_profile_id = read_text(body, "taxProfileId", 64, errors);
  if (form.tax_profile_id.empty()) add_error(errors, "taxProfileId", "Required");
  form.schedule_code = read_text(body, "scheduleCode", 40, errors);
  if (form.schedule_code.empty()) form.schedule_code = "NONE";
  form.base_unit = read_text(body, "baseUnit", 20, errors);
  if (form.base_unit.empty()) add_error(errors, "baseUnit", "Required");

  constexpr std::string_view kPriceMessage = "Up to 4 decimals";
  if (auto mrp = read_decimal(body, "mrp", kPrice, kPriceMessage, errors)) {
    form.mrp = *mrp;
  } else if (!errors.contains("mrp")) {
    add_error(errors, "mrp", "Required");
  }
  form.ptr = read_decimal(body, "ptr", kPrice, kPriceMessage, errors);
  form.pts = read_decimal(body, "pts", kPrice, kPriceMessage, errors);
  form.purchase_price = read_decimal(body, "purchasePrice", kPrice, kPriceMessage, errors);
  form.selling_price = read_decimal(body, "sellingPrice", kPrice, kPriceMessage, errors);
  form.max_discount_pct = read_decimal(body, "maxDiscountPct", kPercent, "0-100", errors);
  // The percent rule allows three integer digits, so 250 parses; the upper limit needs its own
  // check. 100 passes, 100.001 does not.
  if (form.max_discount_pct && *form.max_discount_pct > Decimal::of_units(100, 0)) {
    add_error(errors, "maxDiscountPct", "0-100");
  }
  form.reorder_level = read_decimal(body, "reorderLevel", kQuantity, "≥ 0", errors);
  form.is_batch_tracked = read_flag(body, "isBatchTracked", true, errors, "isBatchTracked");
  // Needs the prices above and their errors in place, since an MRP that failed to parse must not
  // be compared with.
  check_prices(form, errors);
  read_packings(body, form, errors);
  read_barcodes(body, form, errors);
  if (!errors.empty()) return http::ApiError::validation(std::move(errors));
  return form;
}

// Without `whole`, an `active` in the body is ignored and the form keeps its initial value.
http::Result<SchemeForm> read_scheme_form(const Json& body, bool whole) {
  FieldErrors errors;
  SchemeForm form;
  form.name = read_text(body, "name", 100, errors);
  if (form.name.empty()) add_error(errors, "name", "Required");
  if (auto min = read_decimal(body, "minQty", kQuantity, "Up to 3 decimals", errors)) {
    form.min_qty = *min;
    // A scheme grants floor(qty / minQty) × freeQty, so a zero minimum would divide by zero.
    if (min->is_zero()) add_error(errors, "minQty", "Must be more than 0");
  } else if (!errors.contains("minQty")) {
    add_error(errors, "minQty", "Required");
  }
  // Missing and malformed both become zero here, but a malformed value has already recorded its
  // error.
  form.free_qty = read_decimal(body, "freeQty", kQuantity, "Up to 3 decimals", errors).value_or(Decimal::of_units(0, 3));
  form.discount_pct = read_decimal(body, "discountPct", kPercent, "0-100", errors).value_or(Decimal::of_units(0, 3));
  if (form.discount_pct > Decimal::of_units(100, 0)) add_error(errors, "discountPct", "0-100");
  form.customer_type = read_text(body, "customerType", 40, errors);
  form.valid_from = read_text(body, "validFrom", 10, errors);
  // The start date is required: a missing one reads as empty text and gets this same message.
  if (!date_shaped(form.valid_from)) errors["validFrom"] = "Enter a date as YYYY-MM-DD";
  form.valid_to = read_text(body, "validTo", 10, errors);
  // A blank end date is accepted. Dates of the form YYYY-MM-DD sort as text in calendar order, so
  // the strings are compared directly: "2024-12-31" is before "2025-01-01". The same first and
  // last day is allowed, and a bad start date skips the comparison.
  if (!form.valid_to.empty() && !date_shaped(form.valid_to)) {
    errors["validTo"] = "Enter a date as YYYY-MM-DD";
  } else if (!form.valid_to.empty() && !errors.contains("validFrom") && form.valid_to < form.valid_from) {
    add_error(errors, "validTo", "Cannot be before the first day");
  }
  if (whole) form.active = read_flag(body, "active", true, errors, "active");
  if (!errors.empty()) return http::ApiError::validation(std::move(errors));
  return form;
}

}  // namespace cvl::service::api::products
