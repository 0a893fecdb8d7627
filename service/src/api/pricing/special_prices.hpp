// Customer special prices: a customer's own rate for a product from a date, the first choice
// when a document for that customer is priced.
//
//   GET    /customers/{id}/prices              CUSTOMER_VIEW or PRICING_MANAGE; a plain array of
//                                              product rates
//   POST   /customers/{id}/prices              PRICING_MANAGE; a product rate (201)
//   DELETE /customers/{id}/prices/{priceId}    PRICING_MANAGE (204)
//
// Product rates, their rules and how one closes the one before: dated_rates.hpp. The rows come
// grouped by product name, each product's rates newest first. A special price may be set for a
// customer of any status: blocking a customer stops invoices, not the price agreed with them.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_special_price_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
