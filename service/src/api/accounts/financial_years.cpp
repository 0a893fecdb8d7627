/*
 * Lists the financial years, opens the one that follows the last, and closes one that has ended.
 * Both writes take the same course in one read-write transaction: read the current state, refuse
 * with a message if a rule is not met, write with a statement that changes nothing if another
 * request got there first, check its row count, and commit. Closing also runs the books
 * reconciliation inside that transaction. Dates are compared as ISO text, whose alphabetical order
 * is also date order.
 */
#include "api/accounts/financial_years.hpp"

#include <chrono>
#include <string>

#include "api/accounts/books_reconciliation.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "domain/calendar_date.hpp"
#include "domain/financial_year.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using http::Result;

// The vouchers are counted in a subquery, so a year without any is still listed, with 0.
constexpr db::Sql kYears =
    "SELECT f.id, f.code, f.start_date, f.end_date, f.status, "
    "(SELECT COUNT(*) FROM vouchers v WHERE v.financial_year_id = f.id) AS voucher_count "
    "FROM financial_years f ORDER BY f.start_date";

constexpr db::Sql kLastYear = "SELECT code, start_date, end_date FROM financial_years ORDER BY start_date DESC LIMIT 1";

// A code that already exists inserts no row instead of failing, and open_next_year reads the count
// of 0 as a conflict.
constexpr db::Sql kInsertYear =
    "INSERT INTO financial_years (id, code, start_date, end_date, status, created_at, updated_at) "
    "VALUES (:id, :code, :start_date, :end_date, 'OPEN', :now, :now) ON CONFLICT (code) DO NOTHING";

constexpr db::Sql kYear = "SELECT id, code, start_date, end_date, status FROM financial_years WHERE id = :id";

// Oldest first, so the refusal names the year to begin with when several are still open.
constexpr db::Sql kEarlierOpen =
    "SELECT code FROM financial_years WHERE start_date < :start AND status <> 'CLOSED' ORDER BY start_date LIMIT 1";

// BETWEEN takes in the first and the last day of the year. Purchase drafts are placed by the
// supplier's invoice date.
constexpr db::Sql kDraftsInside =
    "SELECT (SELECT COUNT(*) FROM sales_invoices WHERE status = 'DRAFT' AND invoice_date BETWEEN :start AND :end) + "
    "(SELECT COUNT(*) FROM purchase_invoices WHERE status = 'DRAFT' AND "
    "supplier_invoice_date BETWEEN :start AND :end)";

// Guarded, so that two closes racing each other change the year once.
constexpr db::Sql kClose =
    "UPDATE financial_years SET status = 'CLOSED', version = version + 1, updated_at = :now "
    "WHERE id = :id AND status = 'OPEN'";

Result<http::Response> list_years(const http::Request&, TenantContext& context) {
  const std::string today = context.today();
  CVL_TRY(rows, context.db.query(kYears));
  Json list = Json::array();
  for (const db::Row& y : rows) {
    list.push_back({{"id", y.text("id")},
                    {"code", y.text("code")},
                    {"isCurrent", y.text("start_date") <= today && today <= y.text("end_date")},
                    {"startDate", y.text("start_date")},
                    {"endDate", y.text("end_date")},
                    {"voucherCount", y.int64("voucher_count")},
                    {"status", y.text("status")}});
  }
  return http::Response::json(200, list);
}

// The parse result is dereferenced without a test, so `date` must be a valid ISO date.
domain::FinancialYear year_holding(std::string_view date) {
  return domain::financial_year_of(std::chrono::year_month_day(*domain::parse_iso_date(date)));
}

Result<http::Response> open_next_year(const http::Request&, TenantContext& context) {
  const std::string today = context.today();
  CVL_TRY(tx, context.db.begin(db::Access::ReadWrite));
  CVL_TRY(last, tx.query_optional(kLastYear));
  // Stands only when there is no year yet: the first one opened is the year that holds today.
  domain::FinancialYear next = year_holding(today);
  if (last) {
    // A year that starts today has begun, so the next one may be opened from its first day.
    if (last->text("start_date") > today) {
      return ApiError::validation({}, last->text("code") + " has not begun yet: open the next year once it has.");
    }
    // Steps on from the last year, not from today: an end of 31 March gives 1 April, which lies in
    // the following year. If several years are missing, each request opens one, leaving no gap.
    const auto after = *domain::parse_iso_date(last->text("end_date")) + std::chrono::days(1);
    next = domain::financial_year_of(std::chrono::year_month_day(after));
  }
  CVL_TRY(made, tx.execute(kInsertYear, {{"id", db::new_id()},
                                         {"code", next.code},
                                         {"start_date", next.start_date},
                                         {"end_date", next.end_date},
                                         {"now", db::now_text()}}));
  if (made == 0) return ApiError::conflict(next.code + " is already open.");
  CVL_CHECK(tx.commit());
  // Set after the commit, so the log does not speak of a year that was not saved.
  context.log_note = "opened " + next.code;
  return http::Response::json(201, Json{{"code", next.code}});
}

Result<http::Response> close_year(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(tx, context.db.begin(db::Access::ReadWrite));
  CVL_TRY(found, tx.query_optional(kYear, {{"id", id}}));
  if (!found) return ApiError::not_found("No such financial year");
  const std::string code = found->text("code");
  // The names match the :start and :end of kDraftsInside.
  const db::Params range = {{"start", found->text("start_date")}, {"end", found->text("end_date")}};
  if (found->text("status") != "OPEN") return ApiError::conflict(code + " is already closed.");
  // The last day itself still counts as running: a year ending on 31 March can be closed from 1
  // April.
  if (found->text("end_date") >= context.today()) {
    return ApiError::validation({}, code + " has not ended yet: a year closes after its last day.");
  }
  CVL_TRY(earlier, tx.query_optional(kEarlierOpen, {{"start", found->text("start_date")}}));
  if (earlier) return ApiError::validation({}, "Close " + earlier->text("code") + " first: years close in order.");
  CVL_TRY(drafts, tx.query_int64(kDraftsInside, range));
  if (drafts > 0) {
    return ApiError::validation({}, std::to_string(drafts) + (drafts == 1 ? " draft invoice is" : " draft invoices are") +
                                        " dated in " + code + ": post or delete them before closing the year.");
  }
  // The checks cover the whole books, not just this year, so a mismatch dated in any other year
  // also blocks the close.
  CVL_TRY(checks, books_reconciliation(tx));
  if (!checks.at("ok").get<bool>()) {
    return ApiError::validation({}, "The books do not reconcile: resolve the failed checks before closing " + code +
                                        ".");
  }
  // The status was OPEN when read above, so a count of 0 means that another request has closed the
  // year since.
  CVL_TRY(closed, tx.execute(kClose, {{"id", id}, {"now", db::now_text()}}));
  if (closed == 0) return ApiError::conflict(code + " is already closed.");
  CVL_CHECK(tx.commit());
  context.log_note = "closed " + code;
  return http::Response::json(200, Json{{"id", id}, {"code", code}, {"status", "CLOSED"}});
}

}  // namespace

void add_financial_year_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  // Opening a year needs the same permission as closing one.
  const auto close = http::Access::all_of({"FINANCIAL_CLOSE"});
  routes.add({http::Method::Get, "/accounting/financial-years", http::Access::all_of({"ACCOUNTING_VIEW"}), list_years});
  routes.add({http::Method::Post, "/accounting/financial-years", close, open_next_year});
  routes.add({http::Method::Post, "/accounting/financial-years/{id}/close", close, close_year});
}

}  // namespace cvl::service::api
