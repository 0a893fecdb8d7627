// The product master: products with their packings and barcodes, and each product's quantity
// schemes.
//
//   GET   /products                       PRODUCT_VIEW; paged (sort code, name, manufacturer, mrp,
//                                         status; default name,asc), filters status,
//                                         manufacturerId, categoryId; list rows also carry
//                                         manufacturerName and taxProfileCode
//   GET   /products/{id}                  PRODUCT_VIEW; {product, packings, barcodes}
//   POST  /products                       PRODUCT_CREATE; 201 with the same envelope
//   PUT   /products/{id}                  PRODUCT_UPDATE; with `version`
//   PATCH /products/{id}/status           PRODUCT_UPDATE or PRODUCT_DELETE
//   GET   /products/{id}/schemes          PRODUCT_VIEW; a plain array
//   POST  /products/{id}/schemes          PRICING_MANAGE
//   PUT   /products/{id}/schemes/{sid}    PRICING_MANAGE; the whole scheme; `version` checked
//                                         when sent (the scheme switch sends the listed scheme)
//
// Search (`q`): when the text is, in any case, exactly a product code or one of a product's
// barcodes, the answer is those products only (index look-ups), so that a scan or a typed code
// finds one product even when the text also occurs inside other codes or names. Otherwise `q`
// finds the text anywhere in the name, generic name or code (ASCII case-insensitive, % and _
// literal). Each product keeps that lower-cased text, name first, in `search_text`; an index of
// (search_text, the filter columns, id) lets SQLite scan the narrow index rather than the wide
// rows, and a page sorted by name (name, then generic name, then code) is read in that index's
// order, stopping after the page. The total still needs one scan of that index per search. The
// same SQL runs on both backends: no FTS or trigram index, which PostgreSQL and SQLite do not
// share.

// Rules of the form the service holds to: prices are 4-dp decimals with up to 10 integer digits;
// PTR ≤ MRP, PTS ≤ PTR (PTS is free when PTR is blank), selling price ≤ MRP; at least one
// packing, one of them of 1 base unit, and exactly one price pack, one default sale pack and one
// default purchase pack (a body without one of them is refused, not repaired); barcodes are
// unique within the tenant in any case (a repeated barcode in one body is kept once); a blank
// code is numbered P00001, P00002, … skipping codes already taken; codes are unique in any case.
// A packing sent with its `id` keeps it; packings left out of an update are removed.
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_product_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
