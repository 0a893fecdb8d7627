/*
 * Works out each user's alerts from three queries and raises them as notifications, in a single
 * write transaction per tenant. run_in fixes the day and the expiry window once, then goes user by
 * user, since stock and invoices are limited to the warehouses and branches that user may use. The
 * three alert functions share a pattern: query, build a text per row, pass it with a subject key
 * to raise, and count what was really raised. An error on the way ends the whole run.
 */
#include "api/messaging/daily_alerts.hpp"

#include <chrono>
#include <vector>

#include "api/messaging/notify.hpp"
#include "domain/calendar_date.hpp"
#include "http/figures.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace {

using http::figures::at_scale;
using http::figures::paise_text;

constexpr db::Sql kNearExpiryDays = "SELECT near_expiry_days FROM company";

// The window includes its last day and has no lower bound, so batches long expired still appear
// while an allowed warehouse holds some. EXISTS keeps a batch held in several warehouses to one
// row.
constexpr db::Sql kExpiringBatches =
    "SELECT b.id, b.batch_no, b.expiry_date, p.name FROM batches b JOIN products p ON p.id = b.product_id "
    "WHERE b.expiry_date <= :near_end AND EXISTS (SELECT 1 FROM stock_balances sb WHERE sb.batch_id = b.id AND "
    "sb.on_hand_thousandths > 0 AND " CVL_WAREHOUSE_ALLOWED("sb.warehouse_id") ") "
    "ORDER BY b.expiry_date, lower(b.batch_no), b.id";

// The warehouse test sits in the join, not in WHERE, so a product without stock in the user's
// warehouses still counts as 0 on hand. Stock equal to the level raises nothing: at a level of
// 5000 thousandths, 4999 is low and 5000 is not.
constexpr db::Sql kLowStock =
    "SELECT p.id, p.name, p.reorder_level_thousandths, "
    "CAST(coalesce(SUM(sb.on_hand_thousandths), 0) AS BIGINT) AS on_hand FROM products p "
    "LEFT JOIN stock_balances sb ON sb.product_id = p.id AND " CVL_WAREHOUSE_ALLOWED("sb.warehouse_id") " "
    "WHERE p.status = 'ACTIVE' AND p.reorder_level_thousandths > 0 "
    "GROUP BY p.id, p.name, p.reorder_level_thousandths "
    "HAVING coalesce(SUM(sb.on_hand_thousandths), 0) < p.reorder_level_thousandths ORDER BY lower(p.name), p.id";

// An invoice due today is not yet overdue. One of 100000 paise with 40000 paid and 10000 credited
// adds 50000 paise, that is ₹500, to its customer's sum.
constexpr db::Sql kOverdueByCustomer =
    "SELECT i.customer_id, MIN(c.name) AS name, COUNT(*) AS invoices, MIN(i.due_date) AS first_due, "
    "CAST(SUM(i.total_paise - i.amount_paid_paise - i.amount_credited_paise) AS BIGINT) AS overdue_paise "
    "FROM sales_invoices i JOIN customers c ON c.id = i.customer_id "
    "WHERE i.status = 'POSTED' AND i.total_paise > i.amount_paid_paise + i.amount_credited_paise "
    "AND i.due_date < :today AND " CVL_BRANCH_ALLOWED("i.branch_id") " GROUP BY i.customer_id ORDER BY name, i.customer_id";

// Holds references to run_in's transaction and day text, so it must not outlive that call.
struct Job {
  db::Executor& tx;
  const std::string& today;
  std::chrono::system_clock::time_point now;
  std::string near_end;
};

// Answers false when notify_once raised nothing, which keeps repeats out of the counts.
cvl::Result<bool> raise(Job& job, Notification notification, const std::string& key) {
  notification.created_at = job.now;
  return notify_once(job.tx, notification, key, job.today);
}

cvl::Result<int> expiry_alerts(Job& job, const std::string& user) {
  CVL_TRY(batches, job.tx.query(kExpiringBatches, {{"near_end", job.near_end}, {"user_id", user}}));
  int raised = 0;
  for (const db::Row& row : batches) {
    const std::string expiry = row.text("expiry_date");
    // ISO dates sort as text in date order, so this compares dates; a batch whose expiry is today
    // is not yet expired.
    const bool expired = expiry < job.today;
    const std::string subject = "Batch " + row.text("batch_no") + " of " + row.text("name") +
                                (expired ? " expired on " : " expires on ") + domain::format_date(expiry);
    CVL_TRY(done, raise(job,
                        {.user_id = user,
                         .type = "EXPIRY",
                         .subject = subject,
                         .body = expired ? "Take it off sale and claim it back from the supplier."
                                         : "Sell it first or arrange its return before it expires.",
                         .entity_type = "report",
                         .entity_id = "batch-expiry"},
                        expiry_subject_key(row.text("id"), expired)));
    raised += done ? 1 : 0;
  }
  return raised;
}

cvl::Result<int> low_stock_alerts(Job& job, const std::string& user) {
  CVL_TRY(products, job.tx.query(kLowStock, {{"user_id", user}}));
  int raised = 0;
  for (const db::Row& row : products) {
    CVL_TRY(done, raise(job,
                        {.user_id = user,
                         .type = "LOW_STOCK",
                         .subject = row.text("name") + " is below its reorder level",
                         .body = at_scale(row.int64("on_hand"), 3) + " in stock; reorder level " +
                                 at_scale(row.int64("reorder_level_thousandths"), 3) + " (base units).",
                         .entity_type = "report",
                         .entity_id = "stock-summary"},
                        "LOW_STOCK:" + row.text("id")));
    raised += done ? 1 : 0;
  }
  return raised;
}

cvl::Result<int> dues_alerts(Job& job, const std::string& user) {
  CVL_TRY(customers, job.tx.query(kOverdueByCustomer, {{"today", job.today}, {"user_id", user}}));
  int raised = 0;
  for (const db::Row& row : customers) {
    const std::int64_t invoices = row.int64("invoices");
    CVL_TRY(done, raise(job,
                        {.user_id = user,
                         .type = "DUES",
                         .subject = "Dues of " + row.text("name") + " past their date",
                         .body = "₹" + paise_text(row.int64("overdue_paise")) + " on " + std::to_string(invoices) +
                                 (invoices == 1 ? " invoice" : " invoices") + ", due since " +
                                 domain::format_date(row.text("first_due")) + ".",
                         .entity_type = "report",
                         .entity_id = "customer-outstanding"},
                        "DUES:" + row.text("customer_id")));
    raised += done ? 1 : 0;
  }
  return raised;
}

cvl::Result<AlertsRaised> run_in(db::Executor& tx, std::chrono::system_clock::time_point now) {
  const auto day = std::chrono::floor<std::chrono::days>(now);
  const std::string today = domain::format_iso_date(day);
  CVL_TRY(company, tx.query_optional(kNearExpiryDays));
  // Without a company row the window is 90 days: from 1 March it reaches 30 May, that day
  // included.
  const std::int64_t near_days = company ? company->int64("near_expiry_days") : 90;
  Job job{tx, today, now, domain::format_iso_date(day + std::chrono::days{near_days})};
  AlertsRaised raised;
  CVL_TRY(stock_users, users_holding(tx, {"INVENTORY_VIEW"}));
  // The counts are of notifications, not of subjects: one low product raised for three users adds
  // 3.
  for (const std::string& user : stock_users) {
    CVL_TRY(expiry, expiry_alerts(job, user));
    CVL_TRY(low, low_stock_alerts(job, user));
    raised.expiry += expiry;
    raised.low_stock += low;
  }
  // A user who holds both permissions is served in both loops.
  CVL_TRY(account_users, users_holding(tx, {"PAYMENT_VIEW"}));
  for (const std::string& user : account_users) {
    CVL_TRY(dues, dues_alerts(job, user));
    raised.dues += dues;
  }
  return raised;
}

}  // namespace

cvl::Result<AlertsRaised> run_daily_alerts(db::Db& tenant, std::chrono::system_clock::time_point now) {
  return db::write_transaction(tenant, [&](db::Transaction& tx) { return run_in(tx, now); });
}

}  // namespace cvl::service::api
