/*
 * Checks dated product rates and stores, lists and removes them for any kind of owner record, with
 * the SQL and the wording supplied by a ProductRateSet. A new rate passes through field checks,
 * then owner and product checks inside a transaction, then an INSERT that refuses a start that is
 * too early by changing no row. End dates are not stored: they are worked out from neighbouring
 * rows when rates are listed, so the order of the rows matters. Field errors go out through one
 * helper that also spells them out in the detail text.
 */
#include "api/pricing/dated_rates.hpp"

#include <chrono>
#include <utility>

#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "domain/calendar_date.hpp"

namespace cvl::service::api::dated_rates {

namespace {

using domain::Decimal;
using domain::DecimalError;
using domain::DecimalRule;
using http::ApiError;
using http::FieldErrors;
using http::Json;

// Negative numbers are let through the parser on purpose: -5 then reaches the range check and gets
// the message about the range instead of the one for unreadable input. For the discount, three
// integer digits still admit 999, and the range check narrows that to 100.
constexpr DecimalRule kPrice{.scale = 4, .integer_digits = 10, .allow_negative = true};
constexpr DecimalRule kDiscount{.scale = 2, .integer_digits = 3, .allow_negative = true};

constexpr db::Sql kProductMrp = "SELECT mrp FROM products WHERE id = :id";

// Numbers, booleans and other types are not blank; they go on to the parser or type check, which
// reports them.
bool blank(const Json& value) {
  return value.is_null() || (value.is_string() && http::trim_blanks(value.get_ref<const std::string&>()).empty());
}

// Returns nullopt only after adding an error; read_product_rate relies on this when it
// dereferences the result.
std::optional<Decimal> read_rate(const Json& body, FieldErrors& errors) {
  const auto found = body.find("rate");
  if (found == body.end() || blank(*found)) {
    errors.emplace("rate", "Required");
    return std::nullopt;
  }
  const domain::ParsedDecimal parsed = domain::decimal_from_json(*found, kPrice);
  if (!parsed) {
    errors.emplace("rate", parsed.error == DecimalError::TooManyDecimals ? "Up to 4 decimals"
                           : parsed.error == DecimalError::TooManyDigits ? "Too large"
                                                                         : "Enter a rate");
    return std::nullopt;
  }
  if (parsed.value->is_negative()) {
    errors.emplace("rate", "Must be 0 or more");
    return std::nullopt;
  }
  return parsed.value;
}

// Blank reads as 0, as the dialog sends it.
std::optional<Decimal> read_discount(const Json& body, FieldErrors& errors) {
  const auto found = body.find("discountPct");
  // Zero is built with 3 decimals to match the scale that a parsed discount is given at the end.
  if (found == body.end() || blank(*found)) return Decimal::of_units(0, 3);
  const domain::ParsedDecimal parsed = domain::decimal_from_json(*found, kDiscount);
  if (!parsed) {
    errors.emplace("discountPct", parsed.error == DecimalError::TooManyDecimals ? "Up to 2 decimals" : "0-100");
    return std::nullopt;
  }
  if (parsed.value->is_negative() || *parsed.value > Decimal::of_units(100, 0)) {
    errors.emplace("discountPct", "0-100");
    return std::nullopt;
  }
  // The input allows 2 decimals but the column holds thousandths: 12.5 becomes 12.500, whose units
  // are 12500. Without the rescale, units() would not be in thousandths.
  return parsed.value->rescaled(3);
}

Json text_json(const db::Row& row, const char* column) { return row.text(column); }

constexpr FieldLabel kProductRateLabels[] = {
    {"productId", "Product"}, {"rate", "Rate"}, {"discountPct", "Discount (%)"}, {"effectiveFrom", "Effective from"}};

}  // namespace

// Returns the trimmed text, not the parsed date, as the statements bind and compare starts as
// YYYY-MM-DD text. In that form the order of the text is the order of the dates.
std::optional<std::string> read_date(const Json& body, const char* field, FieldErrors& errors) {
  const auto found = body.find(field);
  if (found == body.end() || blank(*found)) {
    errors.emplace(field, "Required");
    return std::nullopt;
  }
  if (!found->is_string()) {
    errors.emplace(field, "Enter a date as YYYY-MM-DD");
    return std::nullopt;
  }
  const std::string text(http::trim_blanks(found->get_ref<const std::string&>()));
  if (!domain::parse_iso_date(text)) {
    errors.emplace(field, "Enter a date as YYYY-MM-DD");
    return std::nullopt;
  }
  return text;
}

// Builds the detail from the same errors that it returns per field. A field without a label
// appears under its own key, and a full stop is added unless the message already ends in one. Two
// errors give a text such as "Rate: Required. Product: Select a product.", in the order in which
// FieldErrors holds them. The errors are moved only after the loop has read them.
ApiError invalid(FieldErrors errors, std::span<const FieldLabel> labels) {
  std::string detail;
  for (const auto& [field, message] : errors) {
    std::string_view label = field;
    for (const FieldLabel& known : labels) {
      if (known.field == field) label = known.label;
    }
    if (!detail.empty()) detail += ' ';
    detail.append(label).append(": ").append(message);
    if (detail.back() != '.') detail += '.';
  }
  return ApiError::validation(std::move(errors), std::move(detail));
}

// `what` is put in the middle of the sentence, so it must read as a noun phrase without a capital
// or full stop.
std::string start_not_after(std::string_view latest_start, std::string_view what) {
  return "Must be after " + std::string(latest_start) + ", when the latest " + std::string(what) + " starts";
}

http::Result<ProductRateForm> read_product_rate(const Json& body) {
  FieldErrors errors;
  ProductRateForm form;
  const auto product = body.find("productId");
  if (product == body.end() || !product->is_string() ||
      http::trim_blanks(product->get_ref<const std::string&>()).empty()) {
    errors.emplace("productId", "Select a product");
  } else {
    form.product_id = std::string(http::trim_blanks(product->get_ref<const std::string&>()));
  }
  const auto rate = read_rate(body, errors);
  const auto discount = read_discount(body, errors);
  const auto from = read_date(body, "effectiveFrom", errors);
  // Each reader that returned nullopt has added an error, so past this line the three optionals
  // hold values and can be dereferenced.
  if (!errors.empty()) return invalid(std::move(errors), kProductRateLabels);
  form.rate = *rate;
  form.discount_pct = *discount;
  form.effective_from = *from;
  return form;
}

std::span<const FieldLabel> product_rate_labels() { return kProductRateLabels; }

// Expects a form that passed read_product_rate. The MRP is stored in ten-thousandths, so 1250000
// stands for 125.0000: a rate of 125 passes and 125.0001 is refused. Running in the caller's
// transaction keeps this check and the insert together.
http::Status check_product(db::Executor& tx, const ProductRateForm& form) {
  CVL_TRY(found, tx.query_optional(kProductMrp, {{"id", form.product_id}}));
  if (!found) return invalid({{"productId", "Select a product"}}, kProductRateLabels);
  if (form.rate > Decimal::of_units(found->int64("mrp"), 4)) {
    return invalid({{"rate", "Must not be above the product's MRP"}}, kProductRateLabels);
  }
  return http::ok_status();
}

// Needs each product's rows side by side, newest first, or the end dates come out wrong. If a
// product has starts on day 20 and day 10, the day 20 row comes first and gets a null end, and the
// day 10 row ends on day 19. The first row of the next product is open again. `previous` points
// into `rows`, which is not changed during the loop.
Json product_rates_json(const db::Rows& rows) {
  Json out = Json::array();
  const db::Row* previous = nullptr;
  for (const db::Row& row : rows) {
    const bool same_product = previous != nullptr && previous->text("product_id") == row.text("product_id");
    Json effective_to = nullptr;
    if (same_product) {
      if (auto to = domain::day_before(previous->text("effective_from"))) effective_to = *to;
    }
    out.push_back({{"id", text_json(row, "id")},
                   {"productId", text_json(row, "product_id")},
                   {"productName", text_json(row, "product_name")},
                   {"productCode", text_json(row, "product_code")},
                   {"rate", Decimal::of_units(row.int64("rate"), 4).to_string()},
                   {"discountPct", Decimal::of_units(row.int64("discount_thousandths"), 3).to_string()},
                   {"effectiveFrom", text_json(row, "effective_from")},
                   {"effectiveTo", std::move(effective_to)}});
    previous = &row;
  }
  return out;
}

// ---- Product rates under an owner record.

namespace {

// Takes an Executor, so it works both directly on the tenant database and inside a transaction.
http::Status owner_exists(db::Executor& db, const ProductRateSet& set, const std::string& id) {
  CVL_TRY(found, db.query_optional(set.owner_exists, {{"id", id}}));
  if (!found) return ApiError::not_found(std::string(set.no_owner));
  return http::ok_status();
}

}  // namespace

http::Result<http::Response> list_product_rates(const http::Request& request, TenantContext& context, const ProductRateSet& set) {
  const std::string owner_id(request.param("id"));
  // Without this check an unknown owner would look like one that has no rates: an empty list with
  // 200.
  CVL_CHECK(owner_exists(context.db, set, owner_id));
  CVL_TRY(rows, context.db.query(set.select_all, {{"owner_id", owner_id}}));
  return http::Response::json(200, product_rates_json(rows));
}

http::Result<http::Response> add_product_rate(const http::Request& request, TenantContext& context, const ProductRateSet& set) {
  const std::string owner_id(request.param("id"));
  // The body is checked before the transaction starts, so a malformed one costs no write
  // transaction and is reported even when the owner is unknown.
  CVL_TRY(form, read_product_rate(request.json));
  CVL_TRY(tx, context.db.begin(db::Access::ReadWrite));
  CVL_CHECK(owner_exists(tx, set, owner_id));
  CVL_CHECK(check_product(tx, form));
  const std::string id = db::new_id();
  CVL_TRY(inserted, tx.execute(set.insert, {{"id", id},
                                           {"owner_id", owner_id},
                                           {"product_id", form.product_id},
                                           {"rate", form.rate.units()},
                                           {"discount", form.discount_pct.units()},
                                           {"effective_from", form.effective_from},
                                           {"now", db::timestamp_utc(std::chrono::system_clock::now())}}));
  // No row inserted means that the guard refused the start. The latest start is looked up just for
  // the message; max() over no rows is NULL, and the requested start then fills the gap.
  if (inserted == 0) {
    CVL_TRY(latest, tx.query_one(set.latest_start, {{"owner_id", owner_id}, {"product_id", form.product_id}}));
    const std::string start = latest.optional_text("latest").value_or(form.effective_from);
    return invalid({{"effectiveFrom", start_not_after(start, set.what)}}, product_rate_labels());
  }
  // Read back by id because the answer needs the product's name and code, which the form lacks.
  // Being the only row, it gets a null effectiveTo, which is right for the latest rate.
  CVL_TRY(rows, tx.query(set.select_one, {{"id", id}}));
  CVL_CHECK(tx.commit());
  Json rates = product_rates_json(rows);
  if (rates.size() != 1) return ApiError::internal("a new product rate was not read back");
  return http::Response::json(201, rates[0]);
}

// Needs no update of neighbours, because ends are derived. With starts on days 1, 10 and 20,
// deleting the second makes the first run until day 19. The owner is bound too, so a rate id under
// another owner changes no row and gives 404.
http::Result<http::Response> remove_product_rate(const http::Request& request, TenantContext& context, const ProductRateSet& set) {
  CVL_TRY(removed, context.db.execute(
      set.remove, {{"id", std::string(request.param(set.rate_param))}, {"owner_id", std::string(request.param("id"))}}));
  if (removed == 0) return ApiError::not_found(std::string(set.no_rate));
  return http::Response::no_content();
}

}  // namespace cvl::service::api::dated_rates
