/*
 * Serves a customer's special prices by binding this table's SQL and wording to the shared
 * product-rate code in dated_rates. Each handler passes its request on together with the one
 * constant set, so the queries here decide what is listed, refused or deleted, while reading the
 * body and shaping the answer happen in dated_rates. Parameter names in the SQL and in the route
 * paths must agree with what that shared code binds and reads.
 */
#include "api/pricing/special_prices.hpp"

#include <chrono>
#include <string>

#include "api/pricing/dated_rates.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using http::Result;

constexpr db::Sql kCustomerExists = "SELECT id FROM customers WHERE id = :id";
// Ordering by p.id after the name keeps two products with the same name from mixing their rows, so
// each product's prices stay together, newest first.
constexpr db::Sql kSelectPrices =
    "SELECT s.id, s.product_id, p.name AS product_name, p.code AS product_code, s.rate, s.discount_thousandths, "
    "s.effective_from FROM customer_special_prices s JOIN products p ON p.id = s.product_id "
    "WHERE s.customer_id = :owner_id ORDER BY lower(p.name), p.id, s.effective_from DESC";
constexpr db::Sql kSelectPrice =
    "SELECT s.id, s.product_id, p.name AS product_name, p.code AS product_code, s.rate, s.discount_thousandths, "
    "s.effective_from FROM customer_special_prices s JOIN products p ON p.id = s.product_id WHERE s.id = :id";
// Guarded by the product's latest start for the customer, so the check and the write are one
// statement.
constexpr db::Sql kInsertPrice =
    "INSERT INTO customer_special_prices (id, customer_id, product_id, rate, discount_thousandths, effective_from, "
    "created_at, updated_at, version) SELECT :id, c.id, :product_id, :rate, :discount, :effective_from, :now, :now, 1 "
    "FROM customers c WHERE c.id = :owner_id AND NOT EXISTS (SELECT 1 FROM customer_special_prices s "
    "WHERE s.customer_id = c.id AND s.product_id = :product_id AND s.effective_from >= :effective_from) "
    "ON CONFLICT DO NOTHING";
// Reads the same maximum that the insert's guard compares with. If the latest start is 2025-04-01,
// a new price from that day or earlier inserts no row, while one from 2025-04-02 does. With no
// prices yet, max gives one row holding null.
constexpr db::Sql kLatestStart =
    "SELECT max(effective_from) AS latest FROM customer_special_prices WHERE customer_id = :owner_id "
    "AND product_id = :product_id";
// Matching the customer as well as the id means a price id used under another customer's path
// deletes nothing.
constexpr db::Sql kDeletePrice = "DELETE FROM customer_special_prices WHERE id = :id AND customer_id = :owner_id";

// The member rate_param has to equal the placeholder in the DELETE path below, {priceId}; renaming
// one without the other breaks the lookup of the price to remove.
const dated_rates::ProductRateSet kSpecialPrices{.owner_exists = kCustomerExists,
                                                 .no_owner = "No such customer",
                                                 .select_all = kSelectPrices,
                                                 .select_one = kSelectPrice,
                                                 .insert = kInsertPrice,
                                                 .latest_start = kLatestStart,
                                                 .remove = kDeletePrice,
                                                 .rate_param = "priceId",
                                                 .what = "price for this product",
                                                 .no_rate = "No such special price"};

Result<http::Response> list_prices(const http::Request& request, TenantContext& context) {
  return dated_rates::list_product_rates(request, context, kSpecialPrices);
}

Result<http::Response> add_price(const http::Request& request, TenantContext& context) {
  return dated_rates::add_product_rate(request, context, kSpecialPrices);
}

Result<http::Response> remove_price(const http::Request& request, TenantContext& context) {
  return dated_rates::remove_product_rate(request, context, kSpecialPrices);
}

}  // namespace

void add_special_price_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Access;
  using http::Method;
  // Changing prices needs PRICING_MANAGE, whereas CUSTOMER_VIEW alone is enough to read them.
  const auto writes = Access::all_of({"PRICING_MANAGE"});
  routes.add({.method = Method::Get,
              .path = "/customers/{id}/prices",
              .access = Access::any_of({"CUSTOMER_VIEW", "PRICING_MANAGE"}),
              .handler = list_prices});
  routes.add(
      {.method = Method::Post, .path = "/customers/{id}/prices", .access = writes, .handler = add_price});
  routes.add({.method = Method::Delete,
              .path = "/customers/{id}/prices/{priceId}",
              .access = writes,
              .handler = remove_price});
}

}  // namespace cvl::service::api
