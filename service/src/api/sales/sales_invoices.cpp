/*
 * Serves the sales invoice endpoints: each handler turns a request into typed input, lets the
 * sales functions price, store, read or cancel, and answers with JSON. A write reads its body
 * first and opens the transaction afterwards, so a malformed body ends the request before the
 * database is touched. Create and update run inside on_fresh_reads, which can repeat their work,
 * so that work has to start from an unchanged body each time. The register takes a separate path,
 * where one shared filter feeds a count, the sums and the page.
 */
#include "api/sales/sales_invoices.hpp"

#include <algorithm>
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
#include "http/records.hpp"
#include "sales/sales_invoice_store.hpp"
#include "sales/sales_posting.hpp"
#include "sales/sales_pricing_inputs.hpp"
#include "sales/sales_request.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using http::Result;

// Shared by create and update. Their routes ask only for SALES_CREATE, because whether the caller
// also needs SALES_POST is not known until the body has been read; a request that leaves the
// invoice a draft passes without it.
Result<sales::SalesRequest> read_request(const http::Request& request, const TenantContext& context) {
  CVL_TRY(body, sales::read_sales_request(request.json, context.today()));
  if (body.post && !context.user().has_permission("SALES_POST")) {
    return ApiError::forbidden("Posting an invoice needs SALES_POST.");
  }
  return std::move(body);
}

// Prices the bill in a read-only transaction, so nothing is stored. The body is read directly and
// not through read_request: a clerk without SALES_POST may preview a bill even when the body asks
// to post it.
Result<http::Response> preview(const http::Request& request, TenantContext& context) {
  CVL_TRY(body, sales::read_sales_request(request.json, context.today()));
  CVL_TRY(tx, context.db.begin(db::Access::ReadOnly));
  CVL_TRY(bill, sales::price_bill(tx, body, context.user()));
  return http::Response::json_text(200, sales::preview_json(body, bill));
}

Result<http::Response> create(const http::Request& request, TenantContext& context) {
  CVL_TRY(body, read_request(request, context));
  // Priced inside the writing transaction: the stock it reads is the stock the posting takes. A
  // batch emptied by another bill between that read and the posting is priced again.
  return on_fresh_reads([&] {
    // The first callback prices and stores, and yields the new id; the second builds the answer
    // from an id alone, so it depends on neither the body nor the priced bill.
    return create_holding_key(
        context.db, context, "SALES_INVOICE",
        [&](db::Transaction& tx) -> Result<std::string> {
          CVL_TRY(bill, sales::price_bill(tx, body, context.user()));
          return sales::create_invoice(tx, body, bill, context.user());
        },
        [&](db::Executor& tx, const std::string& id) { return sales::invoice_json(tx, id, context.user()); });
  });
}

Result<http::Response> update(const http::Request& request, TenantContext& context) {
  CVL_TRY(body, read_request(request, context));
  // The request reader is shared with create, which has no version to send, so the field is
  // optional there and has to be demanded here.
  if (!body.version) return ApiError::validation({{"version", "Required"}});
  const std::string id(request.param("id"));
  return on_fresh_reads([&]() -> Result<http::Response> {
    CVL_TRY(tx, context.db.begin(db::Access::ReadWrite));
    // Read inside the write transaction, so the status and version tested below belong to the same
    // transaction as the update that relies on them.
    CVL_TRY(header, sales::stored_header(tx, id, context.user()));
    // Tested before the version: a caller with an old copy of an invoice posted since then learns
    // that it is POSTED, not merely that the version differs.
    if (header.status != "DRAFT") {
      return ApiError::conflict("Only a draft can be changed; this invoice is " + header.status + ".");
    }
    // Keeps one clerk from overwriting another's edit: a request sent with version 3 stops here
    // when the draft has meanwhile reached version 4.
    CVL_CHECK(http::check_version(*body.version, header.version));
    CVL_TRY(bill, sales::price_bill(tx, body, context.user()));
    CVL_CHECK(sales::update_draft(tx, id, body, bill, context.user()));
    // The answer is read before the commit, so it shows the invoice as this transaction leaves it,
    // and a failed read returns without committing the change.
    CVL_TRY(out, sales::invoice_json(tx, id, context.user()));
    CVL_CHECK(tx.commit());
    return http::Response::json(200, out);
  });
}

Result<http::Response> get_one(const http::Request& request, TenantContext& context) {
  CVL_TRY(out, sales::invoice_json(context.db, std::string(request.param("id")), context.user()));
  return http::Response::json(200, out);
}

// Discards a draft or cancels a posted invoice, and answers with what is left of it, all in one
// write transaction.
Result<http::Response> cancel(const http::Request& request, TenantContext& context) {
  std::optional<std::string> reason;
  // A reason that is left out, null or only blanks stays absent, and cancel_invoice receives it
  // that way. Any other type, such as a number, is refused.
  if (auto found = request.json.find("reason"); found != request.json.end() && !found->is_null()) {
    if (!found->is_string()) return ApiError::validation({{"reason", "Must be text"}});
    const std::string_view trimmed = http::trim_blanks(found->get_ref<const std::string&>());
    if (!trimmed.empty()) reason = std::string(trimmed);
  }
  const std::string id(request.param("id"));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(sales::cancel_invoice(tx, id, reason, context.today(), context.user()));
    Json out = Json::object();
    // Read through the same transaction, so it already sees the effect of the cancellation.
    // NotFound is the one expected error; others are passed on as the result.
    auto answer = sales::invoice_json(tx, id, context.user());
    if (answer) {
      out = std::move(*answer);
    } else if (answer.error().code != http::ErrorCode::NotFound) {
      return std::move(answer).error();
    }  // a discarded draft is gone: the answer is empty
    return http::Response::json(200, out);
  });
}

// ---- The register.

const http::SortWhitelist& register_sorts() {
  // Clients send the names on the left; the SQL on the right is fixed here, so request text never
  // becomes part of ORDER BY. The closing id gives rows with equal dates and creation times a
  // fixed order, without which a row could repeat or go missing between pages.
  static const http::SortWhitelist whitelist({{"documentNo", "coalesce(i.document_no, '')"},
                                              {"date", "i.invoice_date"},
                                              {"customer", "lower(i.customer_name)"},
                                              {"total", "i.total_paise"},
                                              {"status", "i.status"}},
                                             "date", http::SortDirection::Descending,
                                             "i.created_at DESC, i.id DESC");
  return whitelist;
}

// A macro, so that the filter joins the neighbouring string literals at compile time and the
// count, the sums and the list cannot drift apart. A null parameter switches its condition off.
// Both date bounds are inclusive: the same day in date_from and date_to selects that day. The
// pattern conditions share one pair of brackets, so their ORs cannot bypass the warehouse limit.
#define CVL_REGISTER_WHERE                                                                                   \
  "FROM sales_invoices i WHERE " CVL_WAREHOUSE_ALLOWED("i.warehouse_id")                                    \
  " AND (:status IS NULL OR i.status = :status) AND (:type IS NULL OR i.invoice_type = :type) AND "         \
  "(:payment_status IS NULL OR i.payment_status = :payment_status) AND (:pattern IS NULL OR "               \
  "lower(coalesce(i.document_no, '')) LIKE :pattern ESCAPE '\\' OR lower(i.customer_name) LIKE :pattern "   \
  "ESCAPE '\\' OR lower(coalesce(i.customer_phone, '')) LIKE :pattern ESCAPE '\\') "                  \
  "AND (:date_from IS NULL OR i.invoice_date >= :date_from) AND (:date_to IS NULL OR i.invoice_date <= :date_to) "

constexpr db::Sql kCountRegister = "SELECT COUNT(*) " CVL_REGISTER_WHERE;

// The filtered rows' sums: what was billed (cancelled bills aside) and what posted bills still owe.
constexpr db::Sql kRegisterTotals =
    "SELECT CAST(coalesce(SUM(CASE WHEN i.status <> 'CANCELLED' THEN i.total_paise ELSE 0 END), 0) AS BIGINT) "
    "AS total_paise, CAST(coalesce(SUM(CASE WHEN i.status = 'POSTED' AND i.total_paise > i.amount_paid_paise + "
    "i.amount_credited_paise THEN i.total_paise - i.amount_paid_paise - i.amount_credited_paise ELSE 0 END), 0) "
    "AS BIGINT) AS due_paise " CVL_REGISTER_WHERE;

// Drafts have no number: they sort as an empty number. Equal keys fall back to the newest first.
constexpr db::Sql kListRegister =
    "SELECT i.id, i.document_no, i.invoice_date, i.customer_name, i.invoice_type, i.total_paise, "
    "i.amount_paid_paise, i.amount_credited_paise, i.status, i.payment_status " CVL_REGISTER_WHERE;

// Accepted values for the query filters. Each array's size must match its list: a size too large
// would add an empty string as a choice.
constexpr std::array<std::string_view, 3> kInvoiceStatuses = {"DRAFT", "POSTED", "CANCELLED"};
constexpr std::array<std::string_view, 2> kInvoiceTypes = {"WHOLESALE", "RETAIL"};
constexpr std::array<std::string_view, 3> kPaymentStatuses = {"UNPAID", "PARTIAL", "PAID"};

Result<http::Response> list(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, register_sorts()));
  CVL_TRY(status, inventory::query_choice(request, "status", kInvoiceStatuses));
  CVL_TRY(type, inventory::query_choice(request, "type", kInvoiceTypes));
  CVL_TRY(payment, inventory::query_choice(request, "paymentStatus", kPaymentStatuses));
  CVL_TRY(date_from, inventory::query_date(request, "from"));
  CVL_TRY(date_to, inventory::query_date(request, "to"));
  // An empty search has to become null, which turns the pattern condition off.
  const std::optional<std::string> pattern =
      page.q.empty() ? std::nullopt : std::optional<std::string>(db::like_contains(page.q));
  db::Params params = {{"user_id", context.user().user_id},
                       {"status", status},
                       {"type", type},
                       {"payment_status", payment},
                       {"pattern", pattern},
                       {"date_from", date_from},
                       {"date_to", date_to}};
  // Count and sums run before the paging parameters are added, and cover every row that passes the
  // filter, not just the requested page.
  CVL_TRY(total, context.db.query_int64(kCountRegister, params));
  CVL_TRY(sums, context.db.query_one(kRegisterTotals, params));
  inventory::add_page_params(params, page);
  CVL_TRY(rows, context.db.query(http::page_statement(kListRegister, page, register_sorts()), params));
  Json items = Json::array();
  for (const db::Row& row : rows) {
    const std::int64_t total_paise = row.int64("total_paise");
    const bool posted = row.text("status") == "POSTED";
    // Follows the same rule as kRegisterTotals, so the rows add up to the total. A posted bill of
    // 100000 paise with 40000 paid and 10000 credited owes 50000; with 80000 paid and 30000
    // credited the result would be -10000 and is held at 0. Drafts and cancelled bills owe
    // nothing.
    const std::int64_t due = posted ? std::max<std::int64_t>(0, total_paise - row.int64("amount_paid_paise") -
                                                                    row.int64("amount_credited_paise"))
                                    : 0;
    auto number = row.optional_text("document_no");
    items.push_back({{"id", row.text("id")},
                     {"documentNo", number ? Json(*number) : Json(nullptr)},
                     {"invoiceDate", row.text("invoice_date")},
                     {"customerName", row.text("customer_name")},
                     {"invoiceType", row.text("invoice_type")},
                     {"totalAmount", domain::Decimal::of_units(total_paise, 2).to_string()},
                     {"outstanding", domain::Decimal::of_units(due, 2).to_string()},
                     {"status", row.text("status")},
                     {"paymentStatus", row.text("payment_status")}});
  }
  Json envelope = http::page_envelope(std::move(items), page, total);
  // The count includes cancelled bills while totalAmount leaves them out: bills of 500 and 300
  // with a cancelled one of 200 give a count of 3 and a total of 800.
  envelope["totals"] = {{"count", total},
                        {"totalAmount", domain::Decimal::of_units(sums.int64("total_paise"), 2).to_string()},
                        {"outstanding", domain::Decimal::of_units(sums.int64("due_paise"), 2).to_string()}};
  return http::Response::json(200, envelope);
}

}  // namespace

void add_sales_invoice_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  const auto create_access = Access::all_of({"SALES_CREATE"});
  const auto view = Access::all_of({"SALES_VIEW"});
  // A preview stores nothing, so an idempotency key has nothing to protect and is ignored.
  routes.add({.method = Method::Post,
              .path = "/sales-invoices/preview",
              .access = create_access,
              .handler = preview,
              .body = http::Body::JsonObject,
              .idempotency = http::IdempotencyKeys::Ignored});
  routes.add({.method = Method::Post,
              .path = "/sales-invoices",
              .access = create_access,
              .handler = create,
              .idempotency = http::IdempotencyKeys::HeldByDocument});
  routes.add({.method = Method::Put, .path = "/sales-invoices/{id}", .access = create_access, .handler = update});
  routes.add({.method = Method::Get, .path = "/sales-invoices", .access = view, .handler = list});
  routes.add({.method = Method::Get, .path = "/sales-invoices/{id}", .access = view, .handler = get_one});
  // Either permission opens the route, since drafts and posted invoices need different ones and
  // the stored status is unknown at this point. The handler passes the caller to cancel_invoice
  // for that reason.
  routes.add({.method = Method::Post,
              .path = "/sales-invoices/{id}/cancel",
              .access = Access::any_of({"SALES_CREATE", "SALES_CANCEL"}),
              .handler = cancel,
              .body = http::Body::OptionalJsonObject});
}

}  // namespace cvl::service::api
