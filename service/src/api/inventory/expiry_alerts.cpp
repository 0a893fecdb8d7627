/*
 * Keeps a table of expiry alerts in step with the stock and tells users about new ones.
 * refresh_expiry_alerts compares the batches that should be alerted now with the live alerts, then
 * opens, updates or resolves rows until the two agree, and notifies in the same transaction. Both
 * sides are matched by the warehouse and batch key from key_of. The handlers list alerts, run a
 * refresh on demand and acknowledge an open alert, while resolve_batch_alerts lets other code
 * close a batch's alerts inside its own transaction.
 */
#include "api/inventory/expiry_alerts.hpp"

#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "api/inventory/inventory_common.hpp"
#include "api/messaging/notify.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "http/figures.hpp"
#include "domain/calendar_date.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using http::Result;
using inventory::quantity_json;

constexpr std::string_view kExpired = "EXPIRED";
constexpr std::string_view kNearExpiry = "NEAR_EXPIRY";
// The values the status filter accepts; they must match the status texts written by the statements
// below.
constexpr std::array<std::string_view, 3> kStatuses = {"OPEN", "ACKNOWLEDGED", "RESOLVED"};

constexpr db::Sql kWindow = "SELECT near_expiry_days FROM company";

// What should be alerted now: ACTIVE batches with stock on hand expiring by the window's end.
constexpr db::Sql kCandidates =
    "SELECT sb.warehouse_id, sb.batch_id, sb.product_id, b.expiry_date, sb.on_hand_thousandths, b.batch_no, "
    "p.name AS product_name, w.name AS warehouse FROM stock_balances sb JOIN batches b ON b.id = sb.batch_id "
    "JOIN products p ON p.id = sb.product_id JOIN warehouses w ON w.id = sb.warehouse_id "
    "WHERE sb.on_hand_thousandths > 0 AND b.status = 'ACTIVE' AND b.expiry_date <= :window_end "
    "ORDER BY b.expiry_date, p.name, b.batch_no, w.name";

// Live means anything not RESOLVED, so an acknowledged alert still counts and keeps a second one
// from being opened for the same stock.
constexpr db::Sql kLive =
    "SELECT id, warehouse_id, batch_id, alert_type, quantity_thousandths FROM expiry_alerts WHERE status <> 'RESOLVED'";

// The status test keeps an earlier resolved_at from being overwritten and makes the changed row
// count tell whether this statement did the resolving.
constexpr db::Sql kResolve =
    "UPDATE expiry_alerts SET status = 'RESOLVED', resolved_at = :now, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND status <> 'RESOLVED'";

// Has no warehouse condition, since a batch's status applies wherever its stock lies.
constexpr db::Sql kResolveBatch =
    "UPDATE expiry_alerts SET status = 'RESOLVED', resolved_at = :now, updated_at = :now, version = version + 1 "
    "WHERE batch_id = :batch_id AND status <> 'RESOLVED'";

// Leaves the status alone, so an acknowledged alert stays acknowledged when its stock goes up or
// down.
constexpr db::Sql kQuantity =
    "UPDATE expiry_alerts SET quantity_thousandths = :quantity, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND status <> 'RESOLVED'";

// A concurrent refresh that opened the same alert first meets the live index here.
constexpr db::Sql kOpen =
    "INSERT INTO expiry_alerts (id, alert_type, product_id, batch_id, warehouse_id, expiry_date, "
    "quantity_thousandths, status, raised_at, updated_at, version) VALUES (:id, :type, :product_id, :batch_id, "
    ":warehouse_id, :expiry_date, :quantity, 'OPEN', :now, :now, 1) ON CONFLICT DO NOTHING";

constexpr db::Sql kLiveCount = "SELECT COUNT(*) FROM expiry_alerts WHERE status <> 'RESOLVED'";

// Who is told: active users who may manage batches.
constexpr db::Sql kRecipients =
    "SELECT u.id FROM users u WHERE u.status = 'ACTIVE' AND (u.is_owner = 1 OR EXISTS (SELECT 1 FROM user_roles ur "
    "JOIN role_permissions rp ON rp.role_id = ur.role_id WHERE ur.user_id = u.id AND "
    "rp.permission_code = 'BATCH_MANAGE')) ORDER BY u.id";

// The :user_id parameter is used inside CVL_WAREHOUSE_ALLOWED, which limits the list to the
// reader's warehouses. The closing a.id gives equal rows a fixed order.
constexpr db::Sql kList =
    "SELECT a.id, a.alert_type, a.product_id, p.name AS product_name, a.batch_id, b.batch_no, a.warehouse_id, "
    "w.name AS warehouse, a.expiry_date, a.quantity_thousandths, a.status, a.raised_at, a.acknowledged_at, "
    "a.resolved_at, a.version FROM expiry_alerts a JOIN products p ON p.id = a.product_id "
    "JOIN batches b ON b.id = a.batch_id JOIN warehouses w ON w.id = a.warehouse_id "
    "WHERE a.status = :status AND " CVL_WAREHOUSE_ALLOWED("a.warehouse_id")
    " ORDER BY a.expiry_date, p.name, b.batch_no, w.name, a.id";

constexpr db::Sql kAlert = "SELECT id, warehouse_id, status FROM expiry_alerts WHERE id = :id";

// The condition on OPEN makes a second acknowledgement change no row, so the first user and time
// are kept; the handler turns that zero into a conflict.
constexpr db::Sql kAcknowledge =
    "UPDATE expiry_alerts SET status = 'ACKNOWLEDGED', acknowledged_at = :now, acknowledged_by = :user_id, "
    "updated_at = :now, version = version + 1 WHERE id = :id AND status = 'OPEN'";

// What a notification needs to know about an alert opened in this refresh, copied out of the
// candidate row.
struct Opened {
  std::string id;
  std::string batch_id;
  std::string warehouse_id;
  std::string type;
  std::string product_name;
  std::string batch_no;
  std::string warehouse;
  std::string expiry_date;
};

// Joins the two ids with a slash, so warehouse W1 and batch B7 give "W1/B7". The live map and the
// kept set must both use this form or the lookups miss.
std::string key_of(const std::string& warehouse_id, const std::string& batch_id) { return warehouse_id + "/" + batch_id; }

Result<std::string> window_end(db::Executor& tx, const std::string& today) {
  CVL_TRY(company, tx.query_optional(kWindow));
  // The 90 applies only when there is no company row at all; otherwise the stored setting is used.
  const std::int64_t days = company ? company->int64("near_expiry_days") : 90;
  auto date = domain::parse_iso_date(today);
  if (!date) return ApiError::internal("today is not a date");
  // The result is ISO text because kCandidates compares it with expiry_date. The day itself is
  // included: with a setting of 30, a batch expiring in exactly 30 days is alerted and one
  // expiring in 31 is not.
  return domain::format_iso_date(*date + std::chrono::days{days});
}

// The wording follows the alert's type, which the refresh has already judged against its own
// today, and does not compare dates again.
std::string subject_of(const Opened& alert) {
  const std::string what = "Batch " + alert.batch_no + " of " + alert.product_name;
  if (alert.type == kExpired) {
    return what + " expired on " + domain::format_date(alert.expiry_date) + " (" + alert.warehouse + ")";
  }
  return what + " expires on " + domain::format_date(alert.expiry_date) + " (" + alert.warehouse + ")";
}

// Drops the value of either notify call and keeps only success or failure. A failure passes up
// through notify_opened and fails the refresh as well.
template <typename Sent>
http::Status told(const cvl::Result<Sent>& sent) {
  if (!sent) return ApiError::internal("an expiry notification could not be stored: " + sent.error().message);
  return http::ok_status();
}

// One notification per opened alert for each user who may act on it; a long list as one summary.
// A batch's own notification goes under the daily expiry alert's subject, so a user told of it by
// either is not told again that day or while it is unread.
http::Status notify_opened(db::Executor& tx, const std::vector<Opened>& opened, const std::string& today) {
  if (opened.empty()) return http::ok_status();
  CVL_TRY(recipients, tx.query(kRecipients));
  for (const db::Row& recipient : recipients) {
    const std::string user_id = recipient.text("id");
    // Remembers the access answer for this recipient, so several alerts from one warehouse cost
    // one check. Any error from the check counts as not allowed.
    std::map<std::string, bool> allowed;  // by warehouse
    std::vector<const Opened*> theirs;
    for (const Opened& alert : opened) {
      auto found = allowed.find(alert.warehouse_id);
      if (found == allowed.end()) {
        found = allowed.emplace(alert.warehouse_id, stock::allowed_warehouse(tx, user_id, alert.warehouse_id).ok()).first;
      }
      if (found->second) theirs.push_back(&alert);
    }
    // Counts only the alerts this user may see. With kDigestAfter at 5, five alerts are told one
    // by one and six become a single summary.
    if (theirs.size() > static_cast<std::size_t>(kDigestAfter)) {
      CVL_CHECK(told(notify(tx, {.user_id = user_id,
                                 .type = "EXPIRY",
                                 .subject = std::to_string(theirs.size()) + " new expiry alerts",
                                 .body = "Batches with stock that are expired or near expiry; see Expiry alerts.",
                                 .entity_type = "expiry_alerts"})));
      continue;
    }
    for (const Opened* alert : theirs) {
      // The key is made from the batch and whether it has expired, so the near-expiry and the
      // expired notice of one batch are asked for separately.
      CVL_CHECK(told(notify_once(tx,
                                 {.user_id = user_id,
                                  .type = "EXPIRY",
                                  .subject = subject_of(*alert),
                                  .entity_type = "expiry_alert",
                                  .entity_id = alert->id},
                                 expiry_subject_key(alert->batch_id, alert->type == kExpired), today)));
    }
  }
  return http::ok_status();
}

// Counts from the first date to the second, so from the 10th to the 13th is 3 and from the 10th to
// the 8th is -2. A date that does not parse gives no value instead of an error.
std::optional<std::int64_t> days_between(const std::string& from, const std::string& to) {
  auto a = domain::parse_iso_date(from);
  auto b = domain::parse_iso_date(to);
  if (!a || !b) return std::nullopt;
  return (*b - *a).count();
}

}  // namespace

// Works through the candidates first and the leftover live alerts second. A candidate either
// matches a live alert of the same type, replaces one of another type, or is new. Whatever is live
// but no longer a candidate is resolved at the end.
Result<ExpiryRefresh> refresh_expiry_alerts(db::Db& tenant, const std::string& today) {
  return db::write_transaction(tenant, [&](db::Transaction& tx) -> Result<ExpiryRefresh> {
    CVL_TRY(end, window_end(tx, today));
    CVL_TRY(candidates, tx.query(kCandidates, {{"window_end", end}}));
    CVL_TRY(live_rows, tx.query(kLive));
    std::map<std::string, const db::Row*> live;
    // The map points into live_rows, which must therefore stay in place and unchanged until the
    // last loop is done.
    for (const db::Row& row : live_rows) live.emplace(key_of(row.text("warehouse_id"), row.text("batch_id")), &row);

    ExpiryRefresh out;
    // Taken once, so all alert rows touched by one refresh carry the same time.
    const std::string now = db::now_text();
    // Keys dealt with in the candidate loop; the closing loop resolves every live alert whose key
    // is not in here.
    std::set<std::string> kept;
    std::vector<Opened> opened;
    for (const db::Row& c : candidates) {
      const std::string key = key_of(c.text("warehouse_id"), c.text("batch_id"));
      // ISO dates sort correctly as text. A batch expiring on the 10th is NEAR_EXPIRY on the 10th
      // and EXPIRED from the 11th.
      const std::string type(c.text("expiry_date") < today ? kExpired : kNearExpiry);
      const std::int64_t quantity = c.int64("on_hand_thousandths");
      if (auto found = live.find(key); found != live.end()) {
        const db::Row& alert = *found->second;
        if (alert.text("alert_type") == type) {
          kept.insert(key);
          // An unchanged quantity writes nothing, so repeated refreshes do not raise the alert's
          // version.
          if (alert.int64("quantity_thousandths") != quantity) {
            CVL_CHECK(tx.execute(kQuantity, {{"quantity", quantity}, {"now", now}, {"id", alert.text("id")}}));
          }
          continue;
        }
        // Near expiry has become expired: the new state is a new alert.
        CVL_TRY(changed, tx.execute(kResolve, {{"now", now}, {"id", alert.text("id")}}));
        // Adds zero if the alert was already resolved, so the total counts only rows this refresh
        // closed.
        out.resolved += static_cast<int>(changed);
        kept.insert(key);
      }
      // Reached by new pairs and by those whose old alert was resolved just above. That order
      // matters, because the live index would otherwise turn the replacement away. A batch that
      // has just expired thus adds one to resolved and one to opened.
      const std::string id = db::new_id();
      CVL_TRY(inserted, tx.execute(kOpen, {{"id", id},
                                           {"type", type},
                                           {"product_id", c.text("product_id")},
                                           {"batch_id", c.text("batch_id")},
                                           {"warehouse_id", c.text("warehouse_id")},
                                           {"expiry_date", c.text("expiry_date")},
                                           {"quantity", quantity},
                                           {"now", now}}));
      kept.insert(key);
      // No row was inserted because the alert already exists, so it is neither counted nor
      // notified again by this refresh.
      if (inserted == 0) continue;
      opened.push_back({id, c.text("batch_id"), c.text("warehouse_id"), type, c.text("product_name"), c.text("batch_no"),
                        c.text("warehouse"), c.text("expiry_date")});
    }
    // These have lost their stock, left ACTIVE or fallen outside the window, since kCandidates did
    // not return them.
    for (const auto& [key, row] : live) {
      if (kept.contains(key)) continue;
      CVL_TRY(changed, tx.execute(kResolve, {{"now", now}, {"id", row->text("id")}}));
      out.resolved += static_cast<int>(changed);
    }
    // Runs after all alert rows are settled and inside the transaction, so the alerts and their
    // notifications are stored together.
    CVL_CHECK(notify_opened(tx, opened, today));
    out.opened = static_cast<int>(opened.size());
    // Counted from the table rather than added up here, so acknowledged alerts and those kept
    // unchanged are included.
    CVL_TRY(count, tx.query_int64(kLiveCount));
    out.live = static_cast<int>(count);
    return out;
  });
}

http::Status resolve_batch_alerts(db::Executor& tx, const std::string& batch_id) {
  // The changed row count is ignored: a batch with no live alerts is a normal case and still
  // succeeds.
  CVL_CHECK(tx.execute(kResolveBatch, {{"now", db::now_text()}, {"batch_id", batch_id}}));
  return http::ok_status();
}

namespace {

Result<http::Response> list(const http::Request& request, TenantContext& context) {
  CVL_TRY(status, inventory::query_choice(request, "status", kStatuses));
  // Without a status filter only OPEN alerts are shown, so acknowledged ones must be asked for by
  // name.
  CVL_TRY(rows, context.db.query(kList, {{"status", status.value_or("OPEN")}, {"user_id", context.user().user_id}}));
  const std::string today = context.today();
  Json items = Json::array();
  for (const db::Row& row : rows) {
    // Worked out at each read and not stored, so daysLeft stays right between refreshes.
    const auto days = days_between(today, row.text("expiry_date"));
    items.push_back({{"id", row.text("id")},
                     {"alertType", row.text("alert_type")},
                     {"productId", row.text("product_id")},
                     {"productName", row.text("product_name")},
                     {"batchId", row.text("batch_id")},
                     {"batchNo", row.text("batch_no")},
                     {"warehouseId", row.text("warehouse_id")},
                     {"warehouse", row.text("warehouse")},
                     {"expiryDate", row.text("expiry_date")},
                     {"daysLeft", days ? Json(*days) : Json(nullptr)},
                     {"quantity", quantity_json(row.int64("quantity_thousandths"))},
                     {"status", row.text("status")},
                     {"raisedAt", row.text("raised_at")},
                     {"acknowledgedAt", http::figures::column_or_null(row, "acknowledged_at")},
                     {"resolvedAt", http::figures::column_or_null(row, "resolved_at")},
                     {"version", row.int64("version")}});
  }
  return http::Response::json(200, items);
}

Result<http::Response> refresh(const http::Request&, TenantContext& context) {
  CVL_TRY(done, refresh_expiry_alerts(context.db, context.today()));
  return http::Response::json(200, Json{{"opened", done.opened}, {"resolved", done.resolved}, {"live", done.live}});
}

Result<http::Response> acknowledge(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  const std::string& user_id = context.user().user_id;
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(alert, tx.query_optional(kAlert, {{"id", id}}));
    if (!alert) return ApiError::not_found("No such expiry alert");
    // Comes after the existence check and passes on the access check's own error. Holding
    // BATCH_MANAGE is not enough without access to the alert's warehouse.
    CVL_CHECK(stock::allowed_warehouse(tx, user_id, alert->text("warehouse_id")));
    CVL_TRY(changed, tx.execute(kAcknowledge, {{"id", id}, {"now", db::now_text()}, {"user_id", user_id}}));
    // The alert exists, as read above, so no changed row means it was not OPEN. The message quotes
    // the status from that read.
    if (changed == 0) {
      return ApiError::conflict("Only an open alert can be acknowledged; this one is " + alert->text("status") + ".");
    }
    return http::Response::json(200, Json{{"id", id}, {"status", "ACKNOWLEDGED"}});
  });
}

}  // namespace

void add_expiry_alert_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  routes.add({.method = Method::Get,
              .path = "/inventory/expiry-alerts",
              .access = Access::all_of({"INVENTORY_VIEW"}),
              .handler = list});
  // Viewing rights are enough, since a refresh only brings the alerts into line with the stock.
  // Idempotency keys are ignored because a repeat finds the live alerts and does not open them
  // twice.
  routes.add({.method = Method::Post,
              .path = "/inventory/expiry-alerts/refresh",
              .access = Access::all_of({"INVENTORY_VIEW"}),
              .handler = refresh,
              .body = http::Body::None,
              .idempotency = http::IdempotencyKeys::Ignored});
  routes.add({.method = Method::Post,
              .path = "/inventory/expiry-alerts/{id}/acknowledge",
              .access = Access::all_of({"BATCH_MANAGE"}),
              .handler = acknowledge,
              .body = http::Body::None});
}

}  // namespace cvl::service::api
