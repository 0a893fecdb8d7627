// Price lists and their per-product overrides.
//
//   GET    /price-lists                          PRICING_MANAGE; a plain array of lists
//                                                {id, code, name, basis, adjustmentPct, active,
//                                                itemCount, version}, by code
//   GET    /price-lists/{id}                     PRICING_MANAGE; one list
//   POST   /price-lists                          PRICING_MANAGE; {code, name, basis,
//                                                adjustmentPct, active} (201)
//   PUT    /price-lists/{id}                     PRICING_MANAGE; the same with `version`
//   GET    /price-lists/{id}/items               PRICING_MANAGE; a plain array of product rates
//   POST   /price-lists/{id}/items               PRICING_MANAGE; a product rate (201)
//   DELETE /price-lists/{id}/items/{itemId}      PRICING_MANAGE (204)
//
// A list's code is 1-20 characters and unique in any case; its name 1-120 characters; basis one
// of MRP, PTR, PTS, SELLING, PURCHASE (PTR when left out); adjustmentPct -100 to 100 with up to
// 3 decimals (blank = 0); active true or false (true when left out). itemCount counts every
// override of the list, as its items answer lists them. Overrides: product rates as in
// dated_rates.hpp, grouped by product name, each product's rates newest first. Removing an
// override reopens the one before it, if any, until the next one starts.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_price_list_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
