/*
 * Answers one GET request with sales, purchases, dues, stock and margin figures, limited to the
 * caller's branches and, if asked, to one of them. The handler opens a read-only transaction,
 * checks the branch and fixes the dates once; a query object then runs the statements and fills
 * one JSON object group by group. SQL filters and groups the rows, while the C++ side works out
 * supplier due dates, stock shares, percentages and the days without sales. The branch step has to
 * run before the margin step, which uses the sales totals it leaves in members.
 */
#include "api/dashboard/dashboard.hpp"

#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "api/tenant_routes.hpp"
#include "domain/calendar_date.hpp"
#include "http/figures.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using http::Result;
using http::figures::paise_text;

// Today is one of these days, so the trend starts 13 days back.
constexpr int kTrendDays = 14;

// The documents of the chosen branch (:branch_id, empty for all) among the caller's.
#define CVL_DASHBOARD_BRANCH(column) "(:branch_id = '' OR " column " = :branch_id) AND " CVL_BRANCH_ALLOWED(column)

// SUM over no rows is NULL, which coalesce turns into 0. The cast settles the column type as
// BIGINT, whatever type the database gives a sum, because the rows are read with int64.
#define CVL_SUM(expression) "CAST(coalesce(SUM(" expression "), 0) AS BIGINT)"

// Uses the same branch condition as the figures, so a chosen branch leaves a single row in the
// performance list.
constexpr db::Sql kBranches =
    "SELECT b.id, b.name FROM branches b WHERE " CVL_DASHBOARD_BRANCH("b.id") " ORDER BY lower(b.code), b.id";

constexpr db::Sql kBranchVisible = "SELECT b.id FROM branches b WHERE b.id = :id AND " CVL_BRANCH_ALLOWED("b.id");

// One pass over the month to date gives both periods: the CASE picks out today's invoices from the
// month's. Invoices dated after today are left out.
constexpr db::Sql kSalesByBranch =
    "SELECT i.branch_id, " CVL_SUM("CASE WHEN i.invoice_date = :today THEN i.total_paise ELSE 0 END") " AS today_paise, "
    CVL_SUM("CASE WHEN i.invoice_date = :today THEN 1 ELSE 0 END") " AS today_count, "
    CVL_SUM("i.total_paise") " AS month_paise, COUNT(*) AS month_count, "
    CVL_SUM("i.taxable_paise") " AS taxable_paise, " CVL_SUM("i.cost_paise") " AS cost_paise "
    "FROM sales_invoices i WHERE i.status = 'POSTED' AND i.invoice_date >= :month_start AND i.invoice_date <= :today "
    "AND " CVL_DASHBOARD_BRANCH("i.branch_id") " GROUP BY i.branch_id";

// These lines bring sales but no unit cost, which makes the margin look higher than it is; the
// count is shown beside the margin for that reason.
constexpr db::Sql kLinesWithoutCost =
    "SELECT COUNT(*) FROM sales_invoice_lines l JOIN sales_invoices i ON i.id = l.invoice_id "
    "WHERE i.status = 'POSTED' AND i.invoice_date >= :month_start AND i.invoice_date <= :today AND l.unit_cost = 0 "
    "AND " CVL_DASHBOARD_BRANCH("i.branch_id");

// Goes by the date of the return, so goods sold last month and returned in this one lower this
// month's figures.
constexpr db::Sql kReturns =
    "SELECT " CVL_SUM("r.total_paise") " AS total_paise, " CVL_SUM("r.taxable_paise") " AS taxable_paise, "
    CVL_SUM("r.restocked_cost_paise") " AS restocked_paise FROM sales_returns r "
    "WHERE r.return_date >= :month_start AND r.return_date <= :today AND " CVL_DASHBOARD_BRANCH("r.branch_id");

constexpr db::Sql kPurchasesByBranch =
    "SELECT p.branch_id, "
    CVL_SUM("CASE WHEN p.supplier_invoice_date = :today THEN p.total_paise ELSE 0 END") " AS today_paise, "
    CVL_SUM("p.total_paise") " AS month_paise FROM purchase_invoices p "
    "WHERE p.status = 'POSTED' AND p.supplier_invoice_date >= :month_start AND p.supplier_invoice_date <= :today "
    "AND " CVL_DASHBOARD_BRANCH("p.branch_id") " GROUP BY p.branch_id";

// The WHERE repeats the partial index's condition, so that the database reads through it.
constexpr db::Sql kReceivablesByBranch =
    "SELECT i.branch_id, " CVL_SUM("i.total_paise - i.amount_paid_paise - i.amount_credited_paise") " AS open_paise, "
    CVL_SUM("CASE WHEN i.due_date < :today THEN i.total_paise - i.amount_paid_paise - i.amount_credited_paise "
            "ELSE 0 END") " AS overdue_paise, "
    CVL_SUM("CASE WHEN i.due_date < :today THEN 1 ELSE 0 END") " AS overdue_count FROM sales_invoices i "
    "WHERE i.status = 'POSTED' AND i.total_paise > i.amount_paid_paise + i.amount_credited_paise "
    "AND " CVL_DASHBOARD_BRANCH("i.branch_id") " GROUP BY i.branch_id";

// Grouped by bill date and credit days: the due date is worked out here, the same on both backends.
constexpr db::Sql kPayables =
    "SELECT p.supplier_invoice_date, s.credit_days, "
    CVL_SUM("p.total_paise - p.amount_paid_paise - p.amount_debited_paise") " AS open_paise "
    "FROM purchase_invoices p JOIN suppliers s ON s.id = p.supplier_id "
    "WHERE p.status = 'POSTED' AND p.total_paise > p.amount_paid_paise + p.amount_debited_paise "
    "AND " CVL_DASHBOARD_BRANCH("p.branch_id") " GROUP BY p.supplier_invoice_date, s.credit_days";

// One row per batch with stock in the branches looked at: `here` is the quantity in those
// warehouses, stock_thousandths the quantity on the batch itself. A batch with nothing on hand
// here drops out of both the value and the expiry counts.
constexpr db::Sql kStockByBatch =
    "SELECT b.stock_thousandths, b.stock_value_paise, b.expiry_date, "
    CVL_SUM("sb.on_hand_thousandths") " AS here FROM stock_balances sb "
    "JOIN warehouses w ON w.id = sb.warehouse_id JOIN batches b ON b.id = sb.batch_id "
    "WHERE sb.on_hand_thousandths > 0 AND " CVL_DASHBOARD_BRANCH("w.branch_id")
    " GROUP BY b.id, b.stock_thousandths, b.stock_value_paise, b.expiry_date";

// The comparison is strict: with a level of 10000, a product with 10000 on hand is not low and one
// with 9999 is. A product without balances counts as 0 through the coalesce. When a branch is
// chosen, the product's level is compared with that branch's stock alone.
constexpr db::Sql kLowStock =
    "SELECT COUNT(*) FROM products p WHERE p.status = 'ACTIVE' AND p.reorder_level_thousandths > 0 AND "
    "p.reorder_level_thousandths > coalesce((SELECT SUM(sb.on_hand_thousandths) FROM stock_balances sb "
    "JOIN warehouses w ON w.id = sb.warehouse_id WHERE sb.product_id = p.id AND "
    CVL_DASHBOARD_BRANCH("w.branch_id") "), 0)";

constexpr db::Sql kNearExpiryDays = "SELECT near_expiry_days FROM company";

constexpr db::Sql kTrend =
    "SELECT i.invoice_date, " CVL_SUM("i.total_paise") " AS sales_paise FROM sales_invoices i "
    "WHERE i.status = 'POSTED' AND i.invoice_date >= :trend_start AND i.invoice_date <= :today "
    "AND " CVL_DASHBOARD_BRANCH("i.branch_id") " GROUP BY i.invoice_date";

// Lines of one product may carry different names, so MIN picks one and keeps the product in a
// single row. Name and id after the amount make the order of ties fixed. Returns are not deducted
// here, unlike in the month's margin.
constexpr db::Sql kTopProducts =
    "SELECT l.product_id, MIN(l.product_name) AS name, " CVL_SUM("l.base_quantity_thousandths") " AS quantity, "
    CVL_SUM("l.taxable_paise") " AS sales_paise, " CVL_SUM("l.taxable_paise - l.cost_paise") " AS margin_paise "
    "FROM sales_invoice_lines l JOIN sales_invoices i ON i.id = l.invoice_id "
    "WHERE i.status = 'POSTED' AND i.invoice_date >= :month_start AND i.invoice_date <= :today "
    "AND " CVL_DASHBOARD_BRANCH("i.branch_id") " GROUP BY l.product_id "
    "ORDER BY sales_paise DESC, name, l.product_id LIMIT 5";

// The LEFT JOIN keeps invoices without a customer; GROUP BY gathers their NULL ids into one group,
// which becomes the walk-in row.
constexpr db::Sql kTopCustomers =
    "SELECT i.customer_id, MIN(c.name) AS name, COUNT(*) AS invoices, " CVL_SUM("i.total_paise") " AS sales_paise "
    "FROM sales_invoices i LEFT JOIN customers c ON c.id = i.customer_id "
    "WHERE i.status = 'POSTED' AND i.invoice_date >= :month_start AND i.invoice_date <= :today "
    "AND " CVL_DASHBOARD_BRANCH("i.branch_id") " GROUP BY i.customer_id "
    "ORDER BY sales_paise DESC, name, i.customer_id LIMIT 5";

// The top lists hold five rows each. Walk-in sales are shown together under one name.
constexpr std::string_view kWalkInName = "Walk-in customers";

// The zeros matter: a branch may be absent from some or all of the grouped results and still gets
// a row in the list.
struct BranchFigures {
  std::int64_t sales_paise = 0;
  std::int64_t invoices = 0;
  std::int64_t purchases_paise = 0;
  std::int64_t receivables_paise = 0;
};

// The strings are bound to the statements and compared with dates read as text; today_days is for
// adding and subtracting days.
struct Period {
  std::string today;
  std::string month_start;
  std::string trend_start;
  std::chrono::sys_days today_days;
};

// Needs a valid ISO date, since the parsed value is dereferenced at once. For 2024-03-10 the month
// starts on 2024-03-01 and the trend on 2024-02-26.
Period period_of(const std::string& today) {
  const std::chrono::sys_days day = *domain::parse_iso_date(today);
  const std::chrono::year_month_day ymd(day);
  const std::chrono::sys_days first = ymd.year() / ymd.month() / std::chrono::day{1};
  return {today, domain::format_iso_date(first), domain::format_iso_date(day - std::chrono::days{kTrendDays - 1}), day};
}

// A product can pass 64 bits before the division brings it back: 10^11 paise times 10^9
// thousandths is 10^20, beyond the 9.2 * 10^18 an int64 holds.
__extension__ typedef __int128 Wide;  // products of paise amounts and quantities

// Round half away from zero of numerator / denominator (denominator > 0).
std::int64_t rounded_ratio(Wide numerator, Wide denominator) {
  // Integer division cuts toward zero, so the half is added to the magnitude and the sign put back
  // after: 7 / 2 gives 4 and -7 / 2 gives -((7 + 1) / 2) = -4.
  const Wide half = denominator / 2;
  return static_cast<std::int64_t>(numerator >= 0 ? (numerator + half) / denominator
                                                  : -((-numerator + half) / denominator));
}

// Gross margin as a percentage of net sales, to two places: "23.45".
std::string margin_percent(std::int64_t margin_paise, std::int64_t revenue_paise) {
  // Returns can exceed the month's sales, and a percentage of zero or negative revenue has no
  // meaning. Otherwise the ratio is taken in hundredths of a percent: a margin of 100 on 300 gives
  // 3333, shown as "33.33".
  if (revenue_paise <= 0) return "0.00";
  return http::figures::at_scale(rounded_ratio(static_cast<Wide>(margin_paise) * 10000, revenue_paise), 2);
}

// Serves one answer: the sales totals in its members start at zero and are only added to, so a
// second call of answer() would count them twice. The parameters are kept as one full set, from
// which each statement gets those it names.
class DashboardQuery {
 public:
  DashboardQuery(db::Executor& db, const std::string& user_id, const std::string& branch_id, const Period& period)
      : db_(db), period_(period),
        params_{{"user_id", user_id},
                {"branch_id", branch_id},
                {"today", period.today},
                {"month_start", period.month_start},
                {"trend_start", period.trend_start}} {}

  Result<Json> answer() {
    Json out = {{"asOf", period_.today}};
    // Must come before add_margin, which would otherwise see no sales and no cost.
    CVL_CHECK(add_branch_figures(out));
    CVL_CHECK(add_margin(out));
    CVL_CHECK(add_payables(out));
    CVL_CHECK(add_stock(out));
    CVL_CHECK(add_trend(out));
    CVL_CHECK(add_top_products(out));
    CVL_CHECK(add_top_customers(out));
    return out;
  }

 private:
  Result<db::Rows> rows(const db::Sql& sql) { return db_.query(sql, params_for(sql)); }

  // The parameters the statement names (binding one it does not name is an error).
  db::Params params_for(const db::Sql& sql) const {
    db::Params used;
    const std::string_view text = sql.text();
    for (const db::Param& param : params_) {
      const std::string marker = ":" + std::string(param.name);
      for (auto at = text.find(marker); at != std::string_view::npos; at = text.find(marker, at + 1)) {
        const std::size_t end = at + marker.size();
        // The name must end where the marker ends, so ":today" is not taken as present because of
        // a longer name such as ":today_end". After such a partial hit the search goes on, as the
        // whole name may stand further along.
        const bool whole = end == text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_');
        if (whole) {
          used.push_back(param);
          break;
        }
      }
    }
    return used;
  }

  // Sales, purchases and receivables per branch, and their sums for the cards.
  http::Status add_branch_figures(Json& out) {
    CVL_TRY(branches, rows(kBranches));
    CVL_TRY(sales, rows(kSalesByBranch));
    CVL_TRY(purchases, rows(kPurchasesByBranch));
    CVL_TRY(receivables, rows(kReceivablesByBranch));
    std::map<std::string, BranchFigures> by_branch;
    std::int64_t today = 0, today_count = 0, month = 0, month_count = 0;
    for (const db::Row& row : sales) {
      BranchFigures& figures = by_branch[row.text("branch_id")];
      // Assigned and not added, because GROUP BY gives one row per branch; the card totals below
      // are the sums over those rows.
      figures.sales_paise = row.int64("month_paise");
      figures.invoices = row.int64("month_count");
      today += row.int64("today_paise");
      today_count += row.int64("today_count");
      month += figures.sales_paise;
      month_count += figures.invoices;
      // Kept for add_margin, which then needs no second pass over the invoices.
      taxable_paise_ += row.int64("taxable_paise");
      cost_paise_ += row.int64("cost_paise");
    }
    std::int64_t purchases_today = 0, purchases_month = 0;
    for (const db::Row& row : purchases) {
      by_branch[row.text("branch_id")].purchases_paise = row.int64("month_paise");
      purchases_today += row.int64("today_paise");
      purchases_month += row.int64("month_paise");
    }
    std::int64_t open = 0, overdue = 0, overdue_count = 0;
    // Open invoices count whatever their month. One due today is not yet overdue, and one without
    // a due date adds to the outstanding amount only.
    for (const db::Row& row : receivables) {
      by_branch[row.text("branch_id")].receivables_paise = row.int64("open_paise");
      open += row.int64("open_paise");
      overdue += row.int64("overdue_paise");
      overdue_count += row.int64("overdue_count");
    }
    out["sales"] = {{"today", paise_text(today)},
                    {"todayCount", today_count},
                    {"month", paise_text(month)},
                    {"monthCount", month_count}};
    out["purchases"] = {{"today", paise_text(purchases_today)}, {"month", paise_text(purchases_month)}};
    out["receivables"] = {{"outstanding", paise_text(open)},
                          {"overdue", paise_text(overdue)},
                          {"overdueCount", overdue_count}};
    Json performance = Json::array();
    for (const db::Row& branch : branches) {
      // A branch without any activity gets a new entry of zeros from the map and so still appears.
      const BranchFigures figures = by_branch[branch.text("id")];
      performance.push_back({{"branchId", branch.text("id")},
                             {"name", branch.text("name")},
                             {"sales", paise_text(figures.sales_paise)},
                             {"invoices", figures.invoices},
                             {"purchases", paise_text(figures.purchases_paise)},
                             {"receivables", paise_text(figures.receivables_paise)}});
    }
    out["branchPerformance"] = std::move(performance);
    return http::ok_status();
  }

  http::Status add_margin(Json& out) {
    CVL_TRY(returns, db_.query_one(kReturns, params_for(kReturns)));
    CVL_TRY(without_cost, db_.query_int64(kLinesWithoutCost, params_for(kLinesWithoutCost)));
    // Both sides are net of returns, but cost falls only by what was restocked. With sales of
    // 10000 at a cost of 7000 and a return of 1000 that was not restocked, revenue is 9000, cost
    // stays 7000 and the margin is 2000, or 22.22 percent.
    const std::int64_t revenue = taxable_paise_ - returns.int64("taxable_paise");
    const std::int64_t cost = cost_paise_ - returns.int64("restocked_paise");
    out["salesReturns"] = {{"month", paise_text(returns.int64("total_paise"))}};
    out["margin"] = {{"grossMargin", paise_text(revenue - cost)},
                     {"marginPct", margin_percent(revenue - cost, revenue)},
                     {"revenue", paise_text(revenue)},
                     {"linesWithoutCost", without_cost}};
    return http::ok_status();
  }

  http::Status add_payables(Json& out) {
    CVL_TRY(groups, rows(kPayables));
    std::int64_t open = 0, overdue = 0;
    for (const db::Row& row : groups) {
      const std::int64_t amount = row.int64("open_paise");
      open += amount;
      // A supplier without credit days has no due date to work out, so its bills count as
      // outstanding but not as overdue.
      const auto days = row.optional_int64("credit_days");
      const auto billed = domain::parse_iso_date(row.text("supplier_invoice_date"));
      // A bill of 1 March with 30 credit days falls due on 31 March and is overdue from 1 April.
      if (days && billed && *billed + std::chrono::days{*days} < period_.today_days) overdue += amount;
    }
    out["payables"] = {{"outstanding", paise_text(open)}, {"overdue", paise_text(overdue)}};
    return http::ok_status();
  }

  // A batch's value is its whole value when all its stock lies here, else the share here.
  http::Status add_stock(Json& out) {
    CVL_TRY(batches, rows(kStockByBatch));
    CVL_TRY(company, db_.query_optional(kNearExpiryDays));
    // Without a company row the window is 90 days; the number used is also returned with the
    // alerts.
    const std::int64_t near_days = company ? company->int64("near_expiry_days") : 90;
    const std::string near_end = domain::format_iso_date(period_.today_days + std::chrono::days{near_days});
    std::int64_t value = 0, expired = 0, near = 0;
    for (const db::Row& row : batches) {
      const std::int64_t whole = row.int64("stock_thousandths");
      const std::int64_t here = row.int64("here");
      const std::int64_t batch_value = row.int64("stock_value_paise");
      // The `whole <= 0` test also keeps the division below away from zero. With 4000 of 10000
      // here and a batch value of 999 paise, the share is 399.6, rounded to 400.
      value += (here >= whole || whole <= 0)
                   ? batch_value
                   : rounded_ratio(static_cast<Wide>(batch_value) * here, whole);
      const std::string& expiry = row.text("expiry_date");
      // ISO dates sort as text in calendar order, so strings can be compared directly. A batch
      // expiring today is near expiry and not expired, and the last day of the window still counts
      // as near.
      if (expiry < period_.today) {
        ++expired;
      } else if (expiry <= near_end) {
        ++near;
      }
    }
    CVL_TRY(low, db_.query_int64(kLowStock, params_for(kLowStock)));
    out["stock"] = {{"value", paise_text(value)}};
    out["alerts"] = {{"expired", expired}, {"nearExpiry", near}, {"lowStock", low}, {"nearExpiryDays", near_days}};
    return http::ok_status();
  }

  http::Status add_trend(Json& out) {
    CVL_TRY(days, rows(kTrend));
    std::map<std::string, std::int64_t> by_date;
    for (const db::Row& row : days) by_date[row.text("invoice_date")] = row.int64("sales_paise");
    Json trend = Json::array();
    // The query returns only days with sales. Walking from the oldest day to today puts in the
    // missing ones, since the map gives 0 for a date it does not hold, and the list has 14 entries
    // in date order.
    for (int back = kTrendDays - 1; back >= 0; --back) {
      const std::string date = domain::format_iso_date(period_.today_days - std::chrono::days{back});
      trend.push_back({{"date", date}, {"sales", paise_text(by_date[date])}});
    }
    out["salesTrend"] = std::move(trend);
    return http::ok_status();
  }

  http::Status add_top_products(Json& out) {
    CVL_TRY(top, rows(kTopProducts));
    Json list = Json::array();
    for (const db::Row& row : top) {
      // Quantities are in thousandths and shown with three places: 2500 becomes "2.500".
      list.push_back({{"productId", row.text("product_id")},
                      {"name", row.text("name")},
                      {"quantity", http::figures::at_scale(row.int64("quantity"), 3)},
                      {"sales", paise_text(row.int64("sales_paise"))},
                      {"margin", paise_text(row.int64("margin_paise"))}});
    }
    out["topProducts"] = std::move(list);
    return http::ok_status();
  }

  http::Status add_top_customers(Json& out) {
    CVL_TRY(top, rows(kTopCustomers));
    Json list = Json::array();
    for (const db::Row& row : top) {
      // A missing id marks the walk-in group, not a missing name: a known id without a name is
      // shown with an empty one.
      const auto customer = row.optional_text("customer_id");
      list.push_back({{"customerId", customer ? Json(*customer) : Json(nullptr)},
                      {"name", customer ? row.optional_text("name").value_or("") : std::string(kWalkInName)},
                      {"invoices", row.int64("invoices")},
                      {"sales", paise_text(row.int64("sales_paise"))}});
    }
    out["topCustomers"] = std::move(list);
    return http::ok_status();
  }

  db::Executor& db_;
  // Held by reference, so the period must outlive the query.
  const Period& period_;
  db::Params params_;
  std::int64_t taxable_paise_ = 0;
  std::int64_t cost_paise_ = 0;
};

Result<http::Response> dashboard(const http::Request& request, TenantContext& context) {
  const std::string branch_id = request.query_param("branchId").value_or("");
  const std::string& user_id = context.user().user_id;
  // The branch check and the figures all read through this one transaction; there is nothing to
  // commit.
  CVL_TRY(tx, context.db.begin(db::Access::ReadOnly));
  if (!branch_id.empty()) {
    // An unknown branch and one the caller may not see get the same answer, instead of a dashboard
    // full of zeros.
    CVL_TRY(visible, tx.query_optional(kBranchVisible, {{"id", branch_id}, {"user_id", user_id}}));
    if (!visible) return ApiError::not_found("No such branch");
  }
  // Worked out once, so a request running over midnight keeps to one date throughout.
  const Period period = period_of(context.today());
  DashboardQuery query(tx, user_id, branch_id, period);
  CVL_TRY(out, query.answer());
  return http::Response::json(200, out);
}

}  // namespace

void add_dashboard_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  // The permission opens the dashboard as a whole; which branches it covers is decided by the
  // condition inside each statement.
  routes.add({.method = http::Method::Get,
              .path = "/dashboard",
              .access = http::Access::all_of({"DASHBOARD_VIEW"}),
              .handler = dashboard});
}

}  // namespace cvl::service::api
