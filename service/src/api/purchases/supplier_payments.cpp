/*
 * Records payments to suppliers and lists them, together with the bills a supplier is still owed
 * for. Creating runs in two layers: on_fresh_reads may repeat the whole attempt, and inside it
 * create_holding_key runs the write and builds the reply from the payment's id. Payments are
 * limited by branch, not by warehouse, through the same SQL condition in the list and in the check
 * before a single read.
 */
#include "api/purchases/supplier_payments.hpp"

#include <optional>
#include <string>

#include "api/document_keys.hpp"
#include "api/fresh_reads.hpp"
#include "api/inventory/inventory_common.hpp"
#include "api/tenant_routes.hpp"
#include "http/figures.hpp"
#include "purchases/request_fields.hpp"
#include "purchases/supplier_payments.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace {

namespace figures = http::figures;
using http::ApiError;
using http::Json;
using http::Result;

// Counts instead of fetching, as only the existence of a visible payment matters: 0 stands both
// for an unknown id and for a branch the user may not use.
constexpr db::Sql kVisible =
    "SELECT COUNT(*) FROM supplier_payments p WHERE p.id = :id AND " CVL_BRANCH_ALLOWED("p.branch_id");

// The account's name is joined at reading time, so a renamed account shows its new name on old
// payments, while the supplier's name is the one stored with the payment. There is no row limit.
constexpr db::Sql kList =
    "SELECT p.id, p.document_no, p.payment_date, p.supplier_id, p.supplier_name, p.mode, p.reference_no, "
    "p.account_id, a.name AS account_name, p.amount_paise, p.allocated_paise, p.notes FROM supplier_payments p "
    "JOIN ledger_accounts a ON a.id = p.account_id WHERE " CVL_BRANCH_ALLOWED("p.branch_id")
    " AND (:supplier_id IS NULL OR p.supplier_id = :supplier_id) "
    "ORDER BY p.payment_date DESC, p.created_at DESC, p.document_no DESC";

Result<http::Response> create(const http::Request& request, TenantContext& context) {
  // Parsed once, outside the repeated part: each attempt works from the same request, and a bad
  // body is refused without any attempt.
  CVL_TRY(body, purchases::read_supplier_payment_request(request.json));
  // Bills settled oldest first are chosen on reads a racing payment may overtake: such a
  // refusal runs the whole create again on fresh reads.
  return on_fresh_reads([&] {
    // The transaction is opened within the repeated part. Were it opened outside, a second attempt
    // would still work on the reads that made the first one fail.
    return create_holding_key(
        context.db, context, "SUPPLIER_PAYMENT",
        [&](db::Transaction& tx) {
          return purchases::create_supplier_payment(tx, body, context.today(), context.user());
        },
        [](db::Executor& tx, const std::string& id) { return purchases::supplier_payment_json(tx, id); });
  });
}

Result<http::Response> list(const http::Request& request, TenantContext& context) {
  CVL_TRY(rows, context.db.query(kList, {{"user_id", context.user().user_id},
                                         {"supplier_id", inventory::query_text(request, "supplierId")}}));
  Json out = Json::array();
  for (const db::Row& r : rows) {
    // Sends the whole amount and the part set against bills. Of a payment of 50000 paise with
    // 30000 allocated, 20000 is not yet set against a bill; that difference is left to the client
    // to work out.
    out.push_back({{"id", r.text("id")},
                   {"documentNo", r.text("document_no")},
                   {"paymentDate", r.text("payment_date")},
                   {"supplierId", r.text("supplier_id")},
                   {"supplierName", r.text("supplier_name")},
                   {"mode", r.text("mode")},
                   {"referenceNo", figures::column_or_null(r, "reference_no")},
                   {"accountId", r.text("account_id")},
                   {"accountName", r.text("account_name")},
                   {"amount", figures::paise_text(r.int64("amount_paise"))},
                   {"allocatedAmount", figures::paise_text(r.int64("allocated_paise"))},
                   {"notes", figures::column_or_null(r, "notes")}});
  }
  return http::Response::json(200, out);
}

Result<http::Response> get_one(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(visible, context.db.query_int64(kVisible, {{"id", id}, {"user_id", context.user().user_id}}));
  // Must come before the payment is read, since supplier_payment_json is given no user to check
  // against.
  if (visible == 0) return ApiError::not_found("No such supplier payment");
  CVL_TRY(out, purchases::supplier_payment_json(context.db, id));
  return http::Response::json(200, out);
}

// The id in this path is a supplier's, not a payment's, so the check used by get_one does not
// apply.
Result<http::Response> outstanding(const http::Request& request, TenantContext& context) {
  CVL_TRY(out, purchases::outstanding_invoices_json(context.db, std::string(request.param("id"))));
  return http::Response::json(200, out);
}

}  // namespace

void add_supplier_payment_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  // Either permission opens the payments, so accounting staff can read them without payment
  // rights; recording one takes PAYMENT_CREATE.
  const auto view = Access::any_of({"PAYMENT_VIEW", "ACCOUNTING_VIEW"});
  routes.add({.method = Method::Post,
              .path = "/supplier-payments",
              .access = Access::all_of({"PAYMENT_CREATE"}),
              .handler = create,
              .idempotency = http::IdempotencyKeys::HeldByDocument});
  routes.add({.method = Method::Get, .path = "/supplier-payments", .access = view, .handler = list});
  routes.add({.method = Method::Get, .path = "/supplier-payments/{id}", .access = view, .handler = get_one});
  // Adds PURCHASE_VIEW to the readers, so purchase staff can see what is owed on bills without
  // being able to open the payments.
  routes.add({.method = Method::Get,
              .path = "/suppliers/{id}/outstanding-invoices",
              .access = Access::any_of({"PAYMENT_VIEW", "ACCOUNTING_VIEW", "PURCHASE_VIEW"}),
              .handler = outstanding});
}

}  // namespace cvl::service::api
