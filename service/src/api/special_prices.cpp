/*
 * Keeps a customer's special rates per product, each valid from a start date. A new rate has to
 * start after the latest one already stored for that customer and product, so the history grows
 * forwards only; the insert statement enforces this itself, and a refused insert is then explained
 * by looking up the start that blocked it. Adding runs its checks, insert and read-back in one
 * transaction, while listing and deleting work directly on the tenant's database. Storage failures
 * are turned into API errors through storage_error at each call.
 */
#include "api/special_prices.hpp"

#include <chrono>
#include <string>

#include "api/dated_rates.hpp"
#include "db/ids.hpp"

namespace cvl::service::api {

namespace {

using dated_rates::storage_error;
using dated_rates::tenant_db;
using http::ApiError;
using http::Json;
using http::Result;

constexpr db::Sql kCustomerExists = "SELECT id FROM customers WHERE id = :id";
// Sorted by name without regard to case. The product id keeps two products with the same name from
// mixing their rows, and within a product the latest start comes first.
constexpr db::Sql kSelectPrices =
    "SELECT s.id, s.product_id, p.name AS product_name, p.code AS product_code, s.rate, s.discount_thousandths, "
    "s.effective_from FROM customer_special_prices s JOIN products p ON p.id = s.product_id "
    "WHERE s.customer_id = :customer_id ORDER BY lower(p.name), p.id, s.effective_from DESC";
// Selects the same columns as the list, because product_rates_json reads the rows of both.
constexpr db::Sql kSelectPrice =
    "SELECT s.id, s.product_id, p.name AS product_name, p.code AS product_code, s.rate, s.discount_thousandths, "
    "s.effective_from FROM customer_special_prices s JOIN products p ON p.id = s.product_id WHERE s.id = :id";
// Guarded by the product's latest start for the customer, so the check and the write are one
// statement.
constexpr db::Sql kInsertPrice =
    "INSERT INTO customer_special_prices (id, customer_id, product_id, rate, discount_thousandths, effective_from, "
    "created_at, updated_at, version) SELECT :id, c.id, :product_id, :rate, :discount, :effective_from, :now, :now, 1 "
    "FROM customers c WHERE c.id = :customer_id AND NOT EXISTS (SELECT 1 FROM customer_special_prices s "
    "WHERE s.customer_id = c.id AND s.product_id = :product_id AND s.effective_from >= :effective_from) "
    "ON CONFLICT DO NOTHING";
// An aggregate without GROUP BY gives exactly one row, with NULL when no price matches. That is
// why the caller can use query_one and still has to allow for a missing value.
constexpr db::Sql kLatestStart =
    "SELECT max(effective_from) AS latest FROM customer_special_prices WHERE customer_id = :customer_id "
    "AND product_id = :product_id";
// Both ids must match, so a price cannot be deleted through another customer's path.
constexpr db::Sql kDeletePrice = "DELETE FROM customer_special_prices WHERE id = :id AND customer_id = :customer_id";

// Separates a failed query, a missing customer and a customer found. It takes an Executor, so it
// runs on the plain database for the list and inside the transaction when a price is added.
http::Status customer_exists(db::Executor& db, const std::string& id) {
  auto found = db.query_optional(kCustomerExists, {{"id", id}});
  if (!found) return storage_error(found.error());
  if (!*found) return ApiError::not_found("No such customer");
  return http::ok_status();
}

Result<http::Response> list_prices(db::TenantStore& store, const http::Request& request,
                                   const http::Context& context) {
  const std::string customer_id(request.param("id"));
  CVL_TRY(tenant, tenant_db(store, context));
  // Without this check an unknown customer would be answered with an empty list, like a customer
  // who has no special prices.
  CVL_CHECK(customer_exists(*tenant, customer_id));
  auto rows = tenant->query(kSelectPrices, {{"customer_id", customer_id}});
  if (!rows) return storage_error(rows.error());
  return http::Response::json(200, dated_rates::product_rates_json(*rows));
}

Result<http::Response> add_price(db::TenantStore& store, const http::Request& request, const http::Context& context) {
  const std::string customer_id(request.param("id"));
  CVL_TRY(form, dated_rates::read_product_rate(request.json));
  CVL_TRY(tenant, tenant_db(store, context));
  auto tx = tenant->begin(db::Access::ReadWrite);
  if (!tx) return storage_error(tx.error());
  // Checked ahead of the insert, which selects from customers and would also write nothing for a
  // missing one. A count of zero below can therefore be put down to the start date.
  CVL_CHECK(customer_exists(*tx, customer_id));
  CVL_CHECK(dated_rates::check_product(*tx, form));
  const std::string id = db::new_id();
  // Rate and discount are stored as whole units of their decimals, so their scale must agree with
  // the columns. Suppose the latest start is the 10th: a price from the 10th or the 5th inserts no
  // row, and one from the 11th inserts one.
  auto inserted = tx->execute(kInsertPrice, {{"id", id},
                                             {"customer_id", customer_id},
                                             {"product_id", form.product_id},
                                             {"rate", form.rate.units()},
                                             {"discount", form.discount_pct.units()},
                                             {"effective_from", form.effective_from},
                                             {"now", db::timestamp_utc(std::chrono::system_clock::now())}});
  if (!inserted) return storage_error(inserted.error());
  // Nothing was written, so the transaction is left uncommitted and the client is told which start
  // the new one has to follow.
  if (*inserted == 0) {
    auto latest = tx->query_one(kLatestStart, {{"customer_id", customer_id}, {"product_id", form.product_id}});
    if (!latest) return storage_error(latest.error());
    // If the lookup finds no start, the submitted date stands in, so the message still names one.
    const std::string start = latest->optional_text("latest").value_or(form.effective_from);
    return dated_rates::invalid({{"effectiveFrom", dated_rates::start_not_after(start, "price for this product")}},
                                dated_rates::product_rate_labels());
  }
  // Read back before the commit, within the same transaction, to pick up the product's name and
  // code for the answer.
  auto rows = tx->query(kSelectPrice, {{"id", id}});
  if (!rows) return storage_error(rows.error());
  if (auto committed = tx->commit(); !committed) return storage_error(committed.error());
  Json prices = dated_rates::product_rates_json(*rows);
  if (prices.size() != 1) return ApiError::internal("the new special price was not read back");
  return http::Response::json(201, prices[0]);
}

Result<http::Response> remove_price(db::TenantStore& store, const http::Request& request,
                                    const http::Context& context) {
  CVL_TRY(tenant, tenant_db(store, context));
  // A single statement, so no transaction is opened and no customer check comes first. An unknown
  // customer, an unknown price and a price of another customer all delete zero rows and get the
  // same 404.
  auto removed = tenant->execute(
      kDeletePrice, {{"id", std::string(request.param("priceId"))}, {"customer_id", std::string(request.param("id"))}});
  if (!removed) return storage_error(removed.error());
  if (*removed == 0) return ApiError::not_found("No such special price");
  return http::Response::no_content();
}

using TenantHandler = Result<http::Response> (*)(db::TenantStore&, const http::Request&, const http::Context&);

// Adapts a plain function to the router's handler type. The store is captured by reference and
// must outlive the router's handlers; the function pointer is copied. Each call runs inside
// http::guarded, so new handlers should be registered through here as well.
http::Handler bind(db::TenantStore& store, TenantHandler handler) {
  return [&store, handler](const http::Request& request, http::Context& context) -> Result<http::Response> {
    return http::guarded([&] { return handler(store, request, context); });
  };
}

}  // namespace

void add_special_price_routes(http::Router& router, db::TenantStore& store) {
  using http::Access;
  using http::Method;
  const auto writes = Access::all_of({"PRICING_MANAGE"});
  // Reading is open to either permission, so staff who manage prices need no customer permission
  // to see them. Adding and deleting both require PRICING_MANAGE.
  router.add({.method = Method::Get,
              .path = "/customers/{id}/prices",
              .access = Access::any_of({"CUSTOMER_VIEW", "PRICING_MANAGE"}),
              .handler = bind(store, list_prices)});
  router.add(
      {.method = Method::Post, .path = "/customers/{id}/prices", .access = writes, .handler = bind(store, add_price)});
  router.add({.method = Method::Delete,
              .path = "/customers/{id}/prices/{priceId}",
              .access = writes,
              .handler = bind(store, remove_price)});
}

}  // namespace cvl::service::api
