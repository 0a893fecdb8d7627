/*
 * Serves the receipt routes: recording a receipt, setting a stored one's advance against invoices,
 * reading one and listing them. The handlers turn the request into parameters, leave the writes
 * and the receipt's JSON to the sales functions, and wrap what comes back. One branch condition
 * limits what a caller can reach: the list's statements share it in their WHERE, while get_one and
 * allocate ask kVisible first. The count, the sums and the rows of a list run on the same filter
 * values, so they describe the same set of receipts.
 */
#include "api/sales/receipts.hpp"

#include <array>
#include <optional>
#include <string>

#include "api/document_keys.hpp"
#include "api/fresh_reads.hpp"
#include "api/inventory/inventory_common.hpp"
#include "api/tenant_routes.hpp"
#include "db/sql.hpp"
#include "domain/calendar_date.hpp"
#include "domain/decimal.hpp"
#include "http/paging.hpp"
#include "http/figures.hpp"
#include "sales/receipts.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
namespace figures = http::figures;
using http::Json;
using http::Result;

// Receipts belong to a branch: owners and users without branch limits see them all.
#define CVL_RECEIPT_BRANCH_ALLOWED CVL_BRANCH_ALLOWED("r.branch_id")

// Counts 0 both for an unknown id and for a receipt of a branch the user may not use, so the two
// cases get the same answer. Needs :user_id bound for the branch condition.
constexpr db::Sql kVisible = "SELECT COUNT(*) FROM receipts r WHERE r.id = :id AND " CVL_RECEIPT_BRANCH_ALLOWED;

// A filter bound as NULL is switched off, so one statement text serves every combination of
// filters. Both date bounds are inclusive. The columns are lower-cased before the match, so
// :pattern has to arrive in lower case.
#define CVL_RECEIPTS_WHERE                                                                                 \
  "FROM receipts r WHERE " CVL_RECEIPT_BRANCH_ALLOWED " AND (:customer_id IS NULL OR r.customer_id = "   \
  ":customer_id) AND (:mode IS NULL OR r.mode = :mode) AND (:pattern IS NULL OR lower(r.document_no) "   \
  "LIKE :pattern ESCAPE '\\' OR lower(coalesce(r.customer_name, '')) LIKE :pattern ESCAPE '\\' OR "      \
  "lower(coalesce(r.reference_no, '')) LIKE :pattern ESCAPE '\\') AND (:date_from IS NULL OR "         \
  "r.receipt_date >= :date_from) AND (:date_to IS NULL OR r.receipt_date <= :date_to) "

// Counts receipts of any status, while the sums below take in POSTED ones only.
constexpr db::Sql kCount = "SELECT COUNT(*) " CVL_RECEIPTS_WHERE;
// The filtered receipts' sums: money received and what of it is not yet set against invoices.
constexpr db::Sql kTotals =
    "SELECT CAST(COALESCE(SUM(CASE WHEN r.status = 'POSTED' THEN r.amount_paise ELSE 0 END), 0) AS BIGINT) AS "
    "amount_paise, CAST(COALESCE(SUM(CASE WHEN r.status = 'POSTED' THEN r.amount_paise - r.allocated_paise ELSE 0 "
    "END), 0) AS BIGINT) AS unallocated_paise " CVL_RECEIPTS_WHERE;
// Holds no ORDER BY or LIMIT: http::page_statement is given it together with the page and the
// sorts.
constexpr db::Sql kList =
    "SELECT r.id, r.document_no, r.receipt_date, r.customer_id, r.customer_name, r.mode, r.reference_no, "
    "r.amount_paise, r.allocated_paise, r.status " CVL_RECEIPTS_WHERE;

const http::SortWhitelist& sorts() {
  // Newest date first unless the request sorts otherwise. The last argument ends in the id, so
  // receipts sharing a date or an amount keep one order and do not move between pages.
  static const http::SortWhitelist whitelist(
      {{"documentNo", "r.document_no"}, {"date", "r.receipt_date"}, {"amount", "r.amount_paise"}}, "date",
      http::SortDirection::Descending, "r.created_at DESC, r.id DESC");
  return whitelist;
}

Result<http::Response> create(const http::Request& request, TenantContext& context) {
  // Read once, outside the retried block: a malformed request is refused before any attempt, and
  // each attempt uses the same body, which must therefore not be moved from inside the lambda.
  CVL_TRY(body, sales::read_receipt_request(request.json, context.today()));
  // Desks paying one customer at once race for the same oldest invoices: the loser runs again on
  // fresh reads rather than sending the clerk back.
  return on_fresh_reads([&] {
    // The first lambda writes the receipt, the second builds the answer from its id. Both use the
    // executor they are handed and not context.db, so that the answer is read where the receipt
    // was written.
    return create_holding_key(
        context.db, context, "RECEIPT",
        [&](db::Transaction& tx) { return sales::create_receipt(tx, body, context.user()); },
        [](db::Executor& tx, const std::string& id) { return sales::receipt_json(tx, id); });
  });
}

// Answers 404 and not 403 for another branch's receipt, so the reply does not reveal that the id
// exists.
http::Status check_visible(db::Executor& tx, const std::string& id, const TenantContext& context) {
  CVL_TRY(visible, tx.query_int64(kVisible, {{"id", id}, {"user_id", context.user().user_id}}));
  if (visible == 0) return ApiError::not_found("No such receipt");
  return http::ok_status();
}

Result<http::Response> allocate(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  // The check, the allocation and the read-back share one transaction: the branch is checked
  // before anything is written, and the JSON already shows the new allocations.
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(check_visible(tx, id, context));
    CVL_CHECK(sales::allocate_advance(tx, id, context.today(), context.user()));
    CVL_TRY(out, sales::receipt_json(tx, id));
    return http::Response::json(200, out);
  });
}

Result<http::Response> get_one(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  // receipt_json is not told who is asking, so this check is what applies the branch limits and
  // has to come first.
  CVL_CHECK(check_visible(context.db, id, context));
  CVL_TRY(out, sales::receipt_json(context.db, id));
  return http::Response::json(200, out);
}

Result<http::Response> list(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, sorts()));
  const auto mode = inventory::query_text(request, "mode");
  // An unknown mode is refused instead of giving an empty list; a mode left out stays empty and
  // matches all modes.
  if (mode && !sales::is_payment_mode(*mode)) return ApiError::bad_request("mode must be one of CASH, UPI, CARD, BANK, CHEQUE");
  const std::optional<std::string> pattern =
      page.q.empty() ? std::nullopt : std::optional<std::string>(db::like_contains(page.q));
  CVL_TRY(date_from, inventory::query_date(request, "from"));
  CVL_TRY(date_to, inventory::query_date(request, "to"));
  db::Params params = {{"user_id", context.user().user_id},
                       {"customer_id", inventory::query_text(request, "customerId")},
                       {"mode", mode},
                       {"pattern", pattern},
                       {"date_from", date_from},
                       {"date_to", date_to}};
  CVL_TRY(total, context.db.query_int64(kCount, params));
  CVL_TRY(sums, context.db.query_one(kTotals, params));
  // Added only after the count and the sums have run, since those statements cover the whole
  // filtered set and have no page to bind.
  inventory::add_page_params(params, page);
  CVL_TRY(rows, context.db.query(http::page_statement(kList, page, sorts()), params));
  Json items = Json::array();
  for (const db::Row& r : rows) {
    auto customer_id = r.optional_text("customer_id");
    auto customer_name = r.optional_text("customer_name");
    auto reference = r.optional_text("reference_no");
    items.push_back({{"id", r.text("id")},
                     {"documentNo", r.text("document_no")},
                     {"receiptDate", r.text("receipt_date")},
                     {"customerId", customer_id ? Json(*customer_id) : Json(nullptr)},
                     {"customerName", customer_name ? Json(*customer_name) : Json(nullptr)},
                     {"mode", r.text("mode")},
                     {"referenceNo", reference ? Json(*reference) : Json(nullptr)},
                     {"amount", figures::paise_text(r.int64("amount_paise"))},
                     {"allocatedAmount", figures::paise_text(r.int64("allocated_paise"))},
                     {"status", r.text("status")}});
  }
  Json envelope = http::page_envelope(std::move(items), page, total);
  // Covers all pages, not just this one. With one POSTED receipt of 100000 paise, 60000 of it
  // allocated, and one receipt in another status, count is 2, totalAmount is 1000 rupees and
  // unallocated is 400 rupees.
  envelope["totals"] = {{"count", total},
                        {"totalAmount", domain::Decimal::of_units(sums.int64("amount_paise"), 2).to_string()},
                        {"unallocated", domain::Decimal::of_units(sums.int64("unallocated_paise"), 2).to_string()}};
  return http::Response::json(200, envelope);
}

}  // namespace

void add_receipt_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  const auto record = Access::all_of({"RECEIPT_CREATE"});
  const auto view = Access::any_of({"PAYMENT_VIEW", "SALES_VIEW"});
  // HeldByDocument goes with create_holding_key in the handler; change the two together.
  routes.add({.method = Method::Post,
              .path = "/receipts",
              .access = record,
              .handler = create,
              .idempotency = http::IdempotencyKeys::HeldByDocument});
  // Body::None because allocate takes nothing but the id in the path; the invoices are chosen by
  // the sales function.
  routes.add({.method = Method::Post,
              .path = "/receipts/{id}/allocate",
              .access = record,
              .handler = allocate,
              .body = http::Body::None});
  routes.add({.method = Method::Get, .path = "/receipts", .access = view, .handler = list});
  routes.add({.method = Method::Get, .path = "/receipts/{id}", .access = view, .handler = get_one});
}

}  // namespace cvl::service::api
