/*
 * Records goods sent back to suppliers, singly against a bill or in bulk as claims, and reads them
 * back. Creating and claiming parse the body first and do their writing inside a transaction,
 * dated by the request's clock. The list filters by warehouse in its SQL, get_one checks the
 * warehouse by hand, and the remaining handlers pass the user's id to the purchases functions.
 */
#include "api/purchases/purchase_returns.hpp"

#include <string>

#include "api/document_keys.hpp"
#include "api/inventory/inventory_common.hpp"
#include "api/tenant_routes.hpp"
#include "http/figures.hpp"
#include "purchases/purchase_returns.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace {

using namespace http::figures;  // NOLINT(google-build-using-namespace)
using http::ApiError;
using http::Result;

// Fetches just the warehouse, so that get_one can decide on access before it builds the full
// return.
constexpr db::Sql kWarehouse = "SELECT warehouse_id FROM purchase_returns WHERE id = :id";

// Both filters are optional and combine with AND; a null parameter switches its filter off. The
// list is not paged: beyond 500 matching returns the oldest are left out. Creation time and id
// order the returns of one day.
constexpr db::Sql kList =
    "SELECT r.id, r.document_no, r.return_date, r.purchase_invoice_id, r.purchase_invoice_no, r.supplier_id, "
    "r.supplier_name, r.reason, r.total_paise FROM purchase_returns r WHERE " CVL_WAREHOUSE_ALLOWED("r.warehouse_id")
    " AND (:supplier_id IS NULL OR r.supplier_id = :supplier_id) AND (:invoice_id IS NULL OR "
    "r.purchase_invoice_id = :invoice_id) ORDER BY r.return_date DESC, r.created_at DESC, r.id DESC LIMIT 500";

Result<http::Response> create(const http::Request& request, TenantContext& context) {
  CVL_TRY(body, purchases::read_purchase_return_request(request.json));
  // A retried return must not take the stock out and debit the supplier twice.
  return create_holding_key(
      context.db, context, "PURCHASE_RETURN",
      [&](db::Transaction& tx) {
        // Returns the id of the new return, which the second callback turns into the reply.
        return purchases::create_purchase_return(tx, body, context.today(), context.user().user_id);
      },
      [](db::Executor& tx, const std::string& id) { return purchases::purchase_return_json(tx, id); });
}

Result<http::Response> get_one(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(row, context.db.query_optional(kWarehouse, {{"id", id}}));
  // An unknown id and a warehouse closed to the user give the same answer, so the reply does not
  // reveal that the return exists. The test for a missing row must stay first: `||` stops there,
  // and `row->` would otherwise read an empty optional.
  if (!row || !stock::allowed_warehouse(context.db, context.user().user_id, row->text("warehouse_id"))) {
    return ApiError::not_found("No such purchase return");
  }
  CVL_TRY(out, purchases::purchase_return_json(context.db, id));
  return http::Response::json(200, out);
}

Result<http::Response> list(const http::Request& request, TenantContext& context) {
  // query_text supplies the optional filters; an absent one has to arrive as null for the
  // conditions in kList to let all rows through.
  CVL_TRY(rows, context.db.query(kList, {{"user_id", context.user().user_id},
                                         {"supplier_id", inventory::query_text(request, "supplierId")},
                                         {"invoice_id", inventory::query_text(request, "purchaseInvoiceId")}}));
  Json items = Json::array();
  for (const db::Row& r : rows) {
    items.push_back({{"id", r.text("id")},
                     {"documentNo", r.text("document_no")},
                     {"returnDate", r.text("return_date")},
                     {"purchaseInvoiceId", r.text("purchase_invoice_id")},
                     {"purchaseInvoiceNo", r.text("purchase_invoice_no")},
                     {"supplierId", r.text("supplier_id")},
                     {"supplierName", r.text("supplier_name")},
                     {"reason", r.text("reason")},
                     {"totalAmount", paise_text(r.int64("total_paise"))}});
  }
  return http::Response::json(200, items);
}

Result<http::Response> claimable(const http::Request& request, TenantContext& context) {
  const auto supplier = inventory::query_text(request, "supplierId");
  // The supplier is required, unlike in the list, because claimable_lines works for one supplier;
  // the check also guards the dereference below.
  if (!supplier) return ApiError::bad_request("supplierId is required");
  CVL_TRY(out, purchases::claimable_lines(context.db, *supplier, context.today(), context.user().user_id));
  return http::Response::json(200, out);
}

Result<http::Response> claim(const http::Request& request, TenantContext& context) {
  CVL_TRY(body, purchases::read_claim_request(request.json));
  // One claim request can produce several returns. They share this transaction, so an error in one
  // of them undoes the others too.
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(out, purchases::create_claims(tx, body, context.today(), context.user().user_id));
    return http::Response::json(201, out);
  });
}

}  // namespace

void add_purchase_return_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  const auto view = Access::all_of({"PURCHASE_VIEW"});
  const auto record = Access::all_of({"PURCHASE_RETURN"});
  // This path also fits the pattern /purchase-returns/{id} with "claimable" as the id. It is
  // registered ahead of that route, an order that matters to any router taking the first match.
  routes.add({.method = Method::Get, .path = "/purchase-returns/claimable", .access = record, .handler = claimable});
  routes.add({.method = Method::Post, .path = "/purchase-returns/claims", .access = record, .handler = claim});
  routes.add({.method = Method::Get, .path = "/purchase-returns", .access = view, .handler = list});
  routes.add({.method = Method::Get, .path = "/purchase-returns/{id}", .access = view, .handler = get_one});
  // The HeldByDocument setting pairs with create_holding_key in `create`; neither should be
  // changed alone.
  routes.add({.method = Method::Post,
              .path = "/purchase-returns",
              .access = record,
              .handler = create,
              .idempotency = http::IdempotencyKeys::HeldByDocument});
}

}  // namespace cvl::service::api
