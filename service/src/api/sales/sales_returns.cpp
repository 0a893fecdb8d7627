/*
 * Serves the endpoints that record, show and list sales returns. Creating one hands the parsed
 * body to the sales functions, with the idempotency key held by the new document. Reading a single
 * return first looks up its warehouse and checks the caller's access, because the function that
 * builds the JSON is not told who is asking. The list applies the warehouse limit in SQL instead,
 * through one filter shared by its count, sum and page.
 */
#include "api/sales/sales_returns.hpp"

#include <optional>
#include <string>

#include "api/document_keys.hpp"
#include "api/inventory/inventory_common.hpp"
#include "api/tenant_routes.hpp"
#include "db/sql.hpp"
#include "domain/calendar_date.hpp"
#include "domain/decimal.hpp"
#include "http/paging.hpp"
#include "http/figures.hpp"
#include "sales/sales_returns.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
namespace figures = http::figures;
using http::Json;
using http::Result;

// Fetches just enough to decide whether the caller may see the return, before its contents are
// read.
constexpr db::Sql kWarehouseOf = "SELECT warehouse_id FROM sales_returns WHERE id = :id";

// Shared by the three statements below, so the count, the sum and the page always describe the
// same rows. A null parameter disables its condition. The search covers the return number, the
// credit note number, the invoice number and the customer name, bracketed together so that a match
// still has to meet the other conditions.
#define CVL_RETURNS_WHERE                                                                                     \
  "FROM sales_returns s WHERE " CVL_WAREHOUSE_ALLOWED("s.warehouse_id")                                      \
  " AND (:customer_id IS NULL OR s.customer_id = :customer_id) AND (:invoice_id IS NULL OR "                 \
  "s.sales_invoice_id = :invoice_id) AND (:pattern IS NULL OR lower(s.document_no) LIKE :pattern ESCAPE "    \
  "'\\' OR lower(s.credit_note_no) LIKE :pattern ESCAPE '\\' OR lower(s.invoice_no) LIKE :pattern ESCAPE "   \
  "'\\' OR lower(s.customer_name) LIKE :pattern ESCAPE '\\') AND (:date_from IS NULL OR s.return_date >= " \
  ":date_from) AND (:date_to IS NULL OR s.return_date <= :date_to) "

constexpr db::Sql kCount = "SELECT COUNT(*) " CVL_RETURNS_WHERE;
// SUM over no rows is null, which COALESCE turns into 0; the cast keeps the result a 64-bit
// integer for the int64 read in list.
constexpr db::Sql kTotals = "SELECT CAST(COALESCE(SUM(s.total_paise), 0) AS BIGINT) AS total_paise " CVL_RETURNS_WHERE;
constexpr db::Sql kList =
    "SELECT s.id, s.document_no, s.credit_note_no, s.return_date, s.sales_invoice_id, s.invoice_no, "
    "s.customer_id, s.customer_name, s.reason, s.total_paise, s.applied_paise, s.refund_paise, s.refund_mode "
    CVL_RETURNS_WHERE;

// Built once, on first use. The name a client sends only selects one of these fixed SQL
// expressions, and the id at the end keeps rows that tie on everything else in the same order from
// page to page.
const http::SortWhitelist& sorts() {
  static const http::SortWhitelist whitelist(
      {{"documentNo", "s.document_no"}, {"date", "s.return_date"}, {"total", "s.total_paise"}}, "date",
      http::SortDirection::Descending, "s.created_at DESC, s.id DESC");
  return whitelist;
}

// The return date is the clock's today and is passed separately from the body. The second callback
// needs only the id to build the answer.
Result<http::Response> create(const http::Request& request, TenantContext& context) {
  CVL_TRY(body, sales::read_sales_return_request(request.json));
  return create_holding_key(
      context.db, context, "SALES_RETURN",
      [&](db::Transaction& tx) { return sales::create_sales_return(tx, body, context.today(), context.user()); },
      [](db::Executor& tx, const std::string& id) { return sales::sales_return_json(tx, id); });
}

Result<http::Response> get_one(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(row, context.db.query_optional(kWarehouseOf, {{"id", id}}));
  // A missing return answers 404 before any warehouse check, since without a row there is no
  // warehouse to check.
  if (!row) return ApiError::not_found("No such sales return");
  // Must come before sales_return_json, which receives only the id and so cannot apply the
  // caller's limits itself.
  CVL_CHECK(stock::allowed_warehouse(context.db, context.user().user_id, row->text("warehouse_id")));
  CVL_TRY(out, sales::sales_return_json(context.db, id));
  return http::Response::json(200, out);
}

Result<http::Response> list(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, sorts()));
  // Null rather than an empty pattern, so that a request without a search skips the pattern
  // condition.
  const std::optional<std::string> pattern =
      page.q.empty() ? std::nullopt : std::optional<std::string>(db::like_contains(page.q));
  CVL_TRY(date_from, inventory::query_date(request, "from"));
  CVL_TRY(date_to, inventory::query_date(request, "to"));
  db::Params params = {{"user_id", context.user().user_id},
                       {"customer_id", inventory::query_text(request, "customerId")},
                       {"invoice_id", inventory::query_text(request, "salesInvoiceId")},
                       {"pattern", pattern},
                       {"date_from", date_from},
                       {"date_to", date_to}};
  // Both statements run on the filter alone; paging is added afterwards. With 45 matching returns
  // and a page of 20, the count is 45 and the sum covers all 45.
  CVL_TRY(total, context.db.query_int64(kCount, params));
  CVL_TRY(sums, context.db.query_one(kTotals, params));
  inventory::add_page_params(params, page);
  CVL_TRY(rows, context.db.query(http::page_statement(kList, page, sorts()), params));
  Json items = Json::array();
  for (const db::Row& r : rows) {
    items.push_back({{"id", r.text("id")},
                     {"documentNo", r.text("document_no")},
                     {"creditNoteNo", r.text("credit_note_no")},
                     {"returnDate", r.text("return_date")},
                     {"salesInvoiceId", r.text("sales_invoice_id")},
                     {"invoiceNo", r.text("invoice_no")},
                     {"customerId", figures::text_or_null(r.optional_text("customer_id"))},
                     {"customerName", r.text("customer_name")},
                     {"reason", r.text("reason")},
                     {"totalAmount", figures::paise_text(r.int64("total_paise"))},
                     {"appliedToInvoice", figures::paise_text(r.int64("applied_paise"))},
                     {"refundAmount", figures::paise_text(r.int64("refund_paise"))},
                     {"refundMode", figures::text_or_null(r.optional_text("refund_mode"))}});
  }
  Json envelope = http::page_envelope(std::move(items), page, total);
  // Totals describe the whole filtered set, so they stay the same as the user moves through the
  // pages.
  envelope["totals"] = {{"count", total},
                        {"totalAmount", domain::Decimal::of_units(sums.int64("total_paise"), 2).to_string()}};
  return http::Response::json(200, envelope);
}

}  // namespace

void add_sales_return_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  const auto view = Access::all_of({"SALES_VIEW"});
  // The key is held by the stored return, matching create_holding_key in the handler; the two have
  // to be changed together.
  routes.add({.method = Method::Post,
              .path = "/sales-returns",
              .access = Access::all_of({"SALES_RETURN"}),
              .handler = create,
              .idempotency = http::IdempotencyKeys::HeldByDocument});
  routes.add({.method = Method::Get, .path = "/sales-returns", .access = view, .handler = list});
  routes.add({.method = Method::Get, .path = "/sales-returns/{id}", .access = view, .handler = get_one});
}

}  // namespace cvl::service::api
