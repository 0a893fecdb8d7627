// What the effective-dated pricing records share: tax rates (tax_profiles.cpp), price-list
// overrides (price_lists.cpp) and customer special prices (special_prices.cpp).
//
// Each kind of rate is stored with its start only. A rate runs until the day before the next
// rate of its group starts (the next tax rate of the profile; the next override or special price
// of the same product), and the latest stays open, so scheduling a rate closes the one before it
// on the day before. A new rate must start after the latest start in its group: a rate on or
// before it is a field error on `effectiveFrom`, checked by the guarded INSERT itself.
//
// Product rates (overrides and special prices) share one body, {productId, rate, discountPct,
// effectiveFrom}, and one answer, {id, productId, productName, productCode, rate, discountPct,
// effectiveFrom, effectiveTo}. The rules the service holds to: the product exists; rate is a
// price per price pack (0 or more, up to 4 decimals) and not above the product's MRP, as no
// price the product form accepts may be; discountPct is 0 to 100 with up to 2 decimals (blank
// reads as 0); effectiveFrom is a real date.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "api/tenant_routes.hpp"
#include "db/db.hpp"
#include "db/tenant_store.hpp"
#include "domain/decimal.hpp"
#include "http/error.hpp"
#include "http/message.hpp"
#include "http/router.hpp"

namespace cvl::service::api::dated_rates {

// The caller's tenant database: every query of a request runs there, so no statement needs a
// tenant column and another tenant's ids are simply not found.
// ---- Fields.

// The dialogs show a failure's `detail` in their alert box rather than beside the fields, so a
// refused body names each field by its label there too: "Rate: Up to 4 decimals.".
struct FieldLabel {
  std::string_view field;
  std::string_view label;
};

http::ApiError invalid(http::FieldErrors errors, std::span<const FieldLabel> labels);

// A date field: missing or blank → "Required", not a real YYYY-MM-DD date → a field error.
std::optional<std::string> read_date(const http::Json& body, const char* field, http::FieldErrors& errors);

// The message for a start that is not after the latest start of its group.
std::string start_not_after(std::string_view latest_start, std::string_view what);

// ---- Product rates.

struct ProductRateForm {
  std::string product_id;
  domain::Decimal rate;          // 4 dp
  domain::Decimal discount_pct;  // held at 3 dp like every percentage
  std::string effective_from;
};

http::Result<ProductRateForm> read_product_rate(const http::Json& body);

// The rate dialog's labels, for errors found later (a start that is not after the latest).
std::span<const FieldLabel> product_rate_labels();

// Inside the write's transaction: the product is one of the tenant's and the rate is not above
// its MRP.
http::Status check_product(db::Executor& tx, const ProductRateForm& form);

// Rows with the columns id, product_id, product_name, product_code, rate,
// discount_thousandths and effective_from, ordered so that each product's rates are together,
// newest first. Each row's effectiveTo is the day before the start of the one listed before it.
http::Json product_rates_json(const db::Rows& rows);

// ---- Product rates under an owner record: a price list's overrides, a customer's special prices.
// The statements bind the owner as :owner_id; `insert` is guarded by the latest start of the
// product's rates under the owner (it changes no row when the new start is not after it).
struct ProductRateSet {
  db::Sql owner_exists;         // :id
  std::string_view no_owner;    // "No such price list"
  db::Sql select_all;           // :owner_id, with the columns product_rates_json reads
  db::Sql select_one;           // :id
  db::Sql insert;               // :id, :owner_id, :product_id, :rate, :discount, :effective_from, :now
  db::Sql latest_start;         // :owner_id, :product_id → latest
  db::Sql remove;               // :id, :owner_id
  std::string_view rate_param;  // the route's parameter naming one rate ("itemId")
  std::string_view what;        // "rate for this product": in the start error
  std::string_view no_rate;     // "No such price-list override"
};

// GET …/{id}/<rates>: the owner's rates; 404 for an unknown owner.
http::Result<http::Response> list_product_rates(const http::Request& request, TenantContext& context, const ProductRateSet& set);
// POST …/{id}/<rates>: 201 with the new rate.
http::Result<http::Response> add_product_rate(const http::Request& request, TenantContext& context, const ProductRateSet& set);
// DELETE …/{id}/<rates>/{rate}: 204.
http::Result<http::Response> remove_product_rate(const http::Request& request, TenantContext& context, const ProductRateSet& set);

}  // namespace cvl::service::api::dated_rates
