/*
 * Plans, assigns, dispatches, records, completes and cancels delivery runs, and builds the JSON
 * that shows them. A run goes from PLANNED to DISPATCHED to COMPLETED, or to CANCELLED from either
 * of the first two. A change to an existing run checks the scope, updates the order row under a
 * status guard, and adds an event. An invoice's row in delivery_invoice_claims keeps it off a
 * second run. Nothing here begins or commits a transaction: the caller holds one around each
 * change and rolls it back on an error, because rows may have been written before a refusal.
 */
#include "delivery/delivery_orders.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include "books/number_series.hpp"
#include "db/ids.hpp"
#include "domain/calendar_date.hpp"
#include "http/figures.hpp"
#include "stock/warehouse_access.hpp"
#include "tenancy/body_fields.hpp"

namespace cvl::service::delivery {

namespace {

using http::ApiError;
using http::FieldErrors;
using http::Json;
using tenancy::member;
using tenancy::optional_text;
using tenancy::required_text;

// read_plan quotes this number in its error text too, so the limit and the message change
// together.
constexpr std::size_t kMaxStops = 200;
constexpr std::size_t kMaxText = 500;

// With a NULL route the join matches nothing, stop_no is NULL throughout and the list falls back
// to date order; with a route, customers who are not on it drop out. Delivered and partly
// delivered invoices keep their claim and so do not come back here, while those of failed, removed
// or cancelled pending stops do.
constexpr db::Sql kPending =
    "SELECT i.id, i.document_no, i.invoice_date, i.customer_id, i.customer_name, i.total_paise, rs.stop_no "
    "FROM sales_invoices i LEFT JOIN delivery_route_stops rs ON rs.route_id = :route_id AND "
    "rs.customer_id = i.customer_id WHERE i.status = 'POSTED' AND i.branch_id = :branch_id AND "
    "NOT EXISTS (SELECT 1 FROM delivery_invoice_claims c WHERE c.invoice_id = i.id) AND "
    "(:route_id IS NULL OR rs.id IS NOT NULL) "
    "ORDER BY rs.stop_no, i.invoice_date, i.document_no LIMIT 500";
constexpr db::Sql kBranch = "SELECT id FROM branches WHERE id = :id";
constexpr db::Sql kBranchAllowed = "SELECT 1 FROM branches b WHERE b.id = :branch_id AND " CVL_BRANCH_ALLOWED("b.id");
constexpr db::Sql kRouteExists = "SELECT status FROM delivery_routes WHERE id = :id";

// Expects the order under the alias o. Removed stops are left out of the total, so the pending
// ones are what remains after the other three counts: five items with one removed, two delivered
// and one failed give stops 4, delivered 2, partial 0, failed 1, and one still pending.
#define CVL_SUMMARY_COUNTS                                                                                \
  "(SELECT COUNT(*) FROM delivery_order_items x WHERE x.order_id = o.id AND x.status <> 'REMOVED') AS "   \
  "stops, (SELECT COUNT(*) FROM delivery_order_items x WHERE x.order_id = o.id AND x.status = "            \
  "'DELIVERED') AS delivered, (SELECT COUNT(*) FROM delivery_order_items x WHERE x.order_id = o.id AND "   \
  "x.status = 'PARTIAL') AS partial_count, (SELECT COUNT(*) FROM delivery_order_items x WHERE x.order_id " \
  "= o.id AND x.status = 'FAILED') AS failed "

// Runs outside the scope are left out here instead of being refused. A NULL status or from date
// switches that filter off. Dates are YYYY-MM-DD text, whose text order is also date order.
constexpr db::Sql kOrders =
    "SELECT o.id, o.document_no, o.delivery_date, o.status, r.name AS route_name, a.name AS agent_name, "
    "v.registration_no AS vehicle_no, " CVL_SUMMARY_COUNTS
    "FROM delivery_orders o LEFT JOIN delivery_routes r ON r.id = o.route_id LEFT JOIN delivery_agents a ON "
    "a.id = o.agent_id LEFT JOIN delivery_vehicles v ON v.id = o.vehicle_id WHERE " CVL_DELIVERY_VISIBLE(
        "o.agent_id", "o.branch_id") " AND (:status IS NULL OR o.status = :status) AND (:from IS NULL OR "
                                     "o.delivery_date >= :from) ORDER BY o.delivery_date DESC, o.created_at DESC, "
                                     "o.document_no DESC LIMIT 500";

// Carries no scope condition, so the functions below call check_visible before reading a run with
// it. The route, agent and vehicle are left joins because a run may have none of them. The agent's
// user_id is fetched for the notices of move_order.
constexpr db::Sql kOrder =
    "SELECT o.*, b.name AS branch_name, r.name AS route_name, a.name AS agent_name, a.phone AS agent_phone, "
    "a.user_id AS agent_user_id, v.registration_no AS vehicle_no FROM delivery_orders o JOIN branches b ON "
    "b.id = o.branch_id LEFT JOIN delivery_routes r ON r.id = o.route_id LEFT JOIN delivery_agents a ON "
    "a.id = o.agent_id LEFT JOIN delivery_vehicles v ON v.id = o.vehicle_id WHERE o.id = :id";
// The amounts come from the invoice as it stands now, not as it stood at planning: a total of
// 100000 paise with 30000 paid and 20000 credited leaves 50000 due. Of the proof only its type is
// read, never the image. A second proof row would list the stop twice, which save_proof prevents
// by replacing the old one.
constexpr db::Sql kItems =
    "SELECT it.*, i.document_no AS invoice_no, i.customer_id, i.customer_name, i.customer_phone, "
    "i.customer_address, i.total_paise, i.total_paise - i.amount_paid_paise - i.amount_credited_paise AS due_paise, "
    "p.content_type AS proof_type FROM delivery_order_items it JOIN sales_invoices i ON i.id = it.invoice_id "
    "LEFT JOIN delivery_proofs p ON p.item_id = it.id WHERE it.order_id = :id AND it.status <> 'REMOVED' "
    "ORDER BY it.sequence";
// Ordered by position because two events can carry the same time. The left join keeps an event
// whose user cannot be found.
constexpr db::Sql kEvents =
    "SELECT e.created_at, e.event_type, e.invoice_no, e.note, u.full_name AS user_name FROM delivery_events e "
    "LEFT JOIN users u ON u.id = e.user_id WHERE e.order_id = :id ORDER BY e.position";

// An invoice of a branch the user may not work in gives no row, so add_stops answers for it just
// as for an id that does not exist.
constexpr db::Sql kInvoiceForPlan =
    "SELECT i.id, i.document_no, i.status, i.branch_id FROM sales_invoices i WHERE i.id = :id AND "
    "i.branch_id IN (SELECT b.id FROM branches b WHERE " CVL_BRANCH_ALLOWED("b.id") ")";
// Returns the status whatever it is. check_assignable does the comparison with ACTIVE, which lets
// it tell a missing agent from an inactive one.
constexpr db::Sql kActiveAgent = "SELECT status FROM delivery_agents WHERE id = :id";
constexpr db::Sql kActiveVehicle = "SELECT status FROM delivery_vehicles WHERE id = :id";

// The version starts at 1, and each guarded update below adds one to it.
constexpr db::Sql kInsertOrder =
    "INSERT INTO delivery_orders (id, document_no, status, branch_id, route_id, agent_id, vehicle_id, "
    "delivery_date, notes, created_by, created_at, updated_at, version) VALUES (:id, :document_no, 'PLANNED', "
    ":branch_id, :route_id, :agent_id, :vehicle_id, :delivery_date, :notes, :user_id, :now, :now, 1)";
constexpr db::Sql kInsertItem =
    "INSERT INTO delivery_order_items (id, order_id, sequence, invoice_id, status, version) VALUES (:id, "
    ":order_id, :sequence, :invoice_id, 'PENDING', 1)";
// A claim that exists already shows as zero rows changed, not as an error. On PostgreSQL an error
// would abort the transaction, and add_stops could no longer ask which delivery holds the invoice.
constexpr db::Sql kClaim =
    "INSERT INTO delivery_invoice_claims (invoice_id, order_id, item_id) VALUES (:invoice_id, :order_id, :item_id) "
    "ON CONFLICT DO NOTHING";
constexpr db::Sql kHolder =
    "SELECT o.document_no FROM delivery_invoice_claims c JOIN delivery_orders o ON o.id = c.order_id WHERE "
    "c.invoice_id = :invoice_id";
// Gives the first such stop in run order. With two cancelled invoices on a run, the second is
// named at the next attempt, once the first stop is removed.
constexpr db::Sql kVoidedStop =
    "SELECT i.document_no FROM delivery_order_items it JOIN sales_invoices i ON i.id = it.invoice_id WHERE "
    "it.order_id = :id AND it.status <> 'REMOVED' AND i.status <> 'POSTED' ORDER BY it.sequence LIMIT 1";
// MAX without GROUP BY yields one row even when the run has no events, so the first event gets
// position 1 and one after position 4 gets 5. Two writers would compute the same position, which
// is why changes to an existing run update its order row before they add the event: the second
// writer waits there.
constexpr db::Sql kInsertEvent =
    "INSERT INTO delivery_events (id, order_id, position, event_type, invoice_no, note, user_id, created_at) "
    "SELECT :id, :order_id, coalesce(MAX(position), 0) + 1, :event_type, :invoice_no, :note, :user_id, :now FROM "
    "delivery_events WHERE order_id = :order_id";

// Moves; each guards on the status it leaves and bumps the version, so a run's changes queue.
constexpr db::Sql kTouchOpen =
    "UPDATE delivery_orders SET updated_at = :now, version = version + 1 WHERE id = :id AND status IN "
    "('PLANNED', 'DISPATCHED')";
constexpr db::Sql kTouchPlanned =
    "UPDATE delivery_orders SET updated_at = :now, version = version + 1 WHERE id = :id AND status = 'PLANNED'";
constexpr db::Sql kTouchDispatched =
    "UPDATE delivery_orders SET updated_at = :now, version = version + 1 WHERE id = :id AND status = 'DISPATCHED'";
// Has neither a status guard nor a version bump of its own; assign_order runs kTouchOpen first for
// both. A NULL parameter clears the column.
constexpr db::Sql kAssign =
    "UPDATE delivery_orders SET agent_id = :agent_id, vehicle_id = :vehicle_id WHERE id = :id";
// A run without an agent, without a live stop, or in another status leaves zero rows changed.
// move_order then works out which of these it was.
constexpr db::Sql kDispatch =
    "UPDATE delivery_orders SET status = 'DISPATCHED', dispatched_by = :user_id, updated_at = :now, "
    "version = version + 1 WHERE id = :id AND status = 'PLANNED' AND agent_id IS NOT NULL AND EXISTS (SELECT 1 "
    "FROM delivery_order_items x WHERE x.order_id = :id AND x.status <> 'REMOVED')";
// A single PENDING stop holds the run open. Failed and partial stops count as recorded and do not.
constexpr db::Sql kComplete =
    "UPDATE delivery_orders SET status = 'COMPLETED', updated_at = :now, version = version + 1 WHERE id = :id AND "
    "status = 'DISPATCHED' AND NOT EXISTS (SELECT 1 FROM delivery_order_items x WHERE x.order_id = :id AND "
    "x.status = 'PENDING')";
constexpr db::Sql kCancel =
    "UPDATE delivery_orders SET status = 'CANCELLED', cancel_reason = :reason, updated_at = :now, "
    "version = version + 1 WHERE id = :id AND status IN ('PLANNED', 'DISPATCHED')";
// Frees the invoices of stops nobody recorded. Of four stops, one each delivered, partial, failed
// and pending, one claim goes here: the failed stop's went when it was recorded, and the other two
// stay so that those invoices are not planned again.
constexpr db::Sql kReleaseUndelivered =
    "DELETE FROM delivery_invoice_claims WHERE order_id = :id AND item_id IN (SELECT x.id FROM "
    "delivery_order_items x WHERE x.order_id = :id AND x.status = 'PENDING')";
constexpr db::Sql kReleaseItem = "DELETE FROM delivery_invoice_claims WHERE item_id = :item_id";

// Matches the stop and the run together, so a stop of another run is not found by pairing its id
// with this run's.
constexpr db::Sql kItem =
    "SELECT it.id, it.sequence, it.status, i.document_no AS invoice_no FROM delivery_order_items it JOIN "
    "sales_invoices i ON i.id = it.invoice_id WHERE it.id = :item_id AND it.order_id = :id";
constexpr db::Sql kRemoveItem =
    "UPDATE delivery_order_items SET status = 'REMOVED', version = version + 1 WHERE id = :item_id AND "
    "status = 'PENDING'";
// Keeps the live stops numbered without gaps: removing 2 from 1, 2, 3, 4 turns 3 into 2 and 4 into
// 3. The removed row keeps its old number and then shares it with a live stop, so sequence is
// unique among live stops only.
constexpr db::Sql kCloseGap =
    "UPDATE delivery_order_items SET sequence = sequence - 1 WHERE order_id = :id AND status <> 'REMOVED' AND "
    "sequence > :sequence";
// The PENDING guard makes the first recording final. delivered_at is written for a failed stop as
// well, so it holds the moment of recording, whatever the outcome.
constexpr db::Sql kRecordItem =
    "UPDATE delivery_order_items SET status = :status, received_by = :received_by, proof_note = :proof_note, "
    "failure_reason = :failure_reason, delivered_at = :now, recorded_by = :user_id, version = version + 1 WHERE "
    "id = :item_id AND status = 'PENDING'";
constexpr db::Sql kDeleteProof = "DELETE FROM delivery_proofs WHERE item_id = :item_id";
constexpr db::Sql kInsertProof =
    "INSERT INTO delivery_proofs (item_id, content_type, byte_count, content, uploaded_by, uploaded_at) VALUES "
    "(:item_id, :content_type, :byte_count, :content, :user_id, :now)";
constexpr db::Sql kProof = "SELECT content_type, content FROM delivery_proofs WHERE item_id = :item_id";
constexpr db::Sql kOrderStatus = "SELECT status, agent_id, document_no, created_by, dispatched_by FROM "
                                 "delivery_orders WHERE id = :id";

using http::figures::column_or_null;
using http::figures::paise_text;

// Turns a stored status into words for a message, so DISPATCHED reads "dispatched" and an
// underscore becomes a space.
std::string status_words(std::string status) {
  std::replace(status.begin(), status.end(), '_', ' ');
  // Shifts only A to Z, which keeps the result independent of the process locale.
  std::transform(status.begin(), status.end(), status.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
  return status;
}

// An event about the whole run passes no invoice number. Callers hand on a failure from here, so a
// change whose event cannot be written fails as a whole. For an existing run, call it after the
// order row has been updated, since the next position is worked out from the events already there.
http::Status add_event(db::Executor& tx, const std::string& order_id, std::string_view type,
                       const std::optional<std::string>& invoice_no, const std::optional<std::string>& note,
                       const http::Principal& user) {
  CVL_CHECK(tx.execute(kInsertEvent, {{"id", db::new_id()},
                                      {"order_id", order_id},
                                      {"event_type", type},
                                      {"invoice_no", invoice_no},
                                      {"note", note},
                                      {"user_id", user.user_id},
                                      {"now", db::now_text()}}));
  return http::ok_status();
}

// The branch a run or the pending list belongs to: the chosen one, else the user's own.
http::Result<std::string> run_branch(db::Executor& db, const http::Principal& user,
                                     const std::optional<std::string>& chosen) {
  std::string branch;
  // The lookup comes before the permission test so that an unknown branch gets an error on its
  // field, not the answer that the user may not work there.
  if (chosen) {
    CVL_TRY(found, db.query_optional(kBranch, {{"id", *chosen}}));
    if (!found) return ApiError::validation({{"branchId", "No such branch"}});
    branch = *chosen;
  } else {
    CVL_TRY(own, stock::user_branch(db, user.user_id));
    branch = own;
  }
  // The user's own branch goes through the same test as a chosen one.
  CVL_TRY(allowed, db.query_optional(kBranchAllowed, {{"branch_id", branch}, {"user_id", user.user_id}}));
  if (!allowed) return ApiError::forbidden("You may not work with this branch.", {{"branchId", "Choose one of your branches"}});
  return branch;
}

http::Result<db::Row> order_row(db::Executor& db, const std::string& id) {
  CVL_TRY(row, db.query_optional(kOrder, {{"id", id}}));
  if (!row) return ApiError::not_found("No such delivery");
  return std::move(*row);
}

// Why a move from the run's present status is refused.
ApiError refusal(db::Executor& tx, const std::string& id, const std::string& only) {
  // Called after a guarded update changed no row, so the run is either missing or in a status the
  // move does not leave from. A failed lookup becomes the answer itself. For a dispatched run the
  // text reads, for example, "Stops are removed only from a planned delivery; this delivery is
  // dispatched."
  auto row = tx.query_optional(kOrderStatus, {{"id", id}});
  if (!row) return ApiError::from_storage(row.error());
  if (!*row) return ApiError::not_found("No such delivery");
  return ApiError::conflict(only + "; this delivery is " + status_words((*row)->text("status")) + ".");
}

// Checks the status and takes the write on the run in one statement. Run it before reading
// anything the change depends on: a competing change to the same run then waits for this
// transaction, and its own guard sees the status left behind. The statement passed in may bind
// only :id and :now.
http::Status touch(db::Executor& tx, const db::Sql& sql, const std::string& id, const std::string& only) {
  CVL_TRY(changed, tx.execute(sql, {{"id", id}, {"now", db::now_text()}}));
  if (changed == 1) return http::ok_status();
  return refusal(tx, id, only);
}

// An agent or vehicle for an assignment: ACTIVE, or the one the run has already.
http::Status check_assignable(db::Executor& tx, const db::Sql& sql, const std::optional<std::string>& chosen,
                              const std::optional<std::string>& current, const std::string& key,
                              std::string_view what, FieldErrors& errors) {
  // No choice means unassigned, which is no error at this point; assign_order has its own rule for
  // dispatched runs. An empty current value never equals a choice, so a new run always has its
  // agent and vehicle looked up.
  if (!chosen || chosen == current) return http::ok_status();
  CVL_TRY(row, tx.query_optional(sql, {{"id", *chosen}}));
  if (!row) {
    errors.emplace(key, "No such " + std::string(what));
  } else if (row->text("status") != "ACTIVE") {
    errors.emplace(key, "This " + std::string(what) + " is inactive");
  }
  // Success means only that the lookup ran. What is wrong with the choice lies in errors, which
  // the caller must test, so that agent and vehicle problems can be reported together.
  return http::ok_status();
}

// A request as read from the body. After read_plan succeeds, invoice_ids holds 1 to 200 different,
// non-empty ids in stop order, but nothing has yet been compared with the database.
struct PlanRequest {
  std::optional<std::string> branch_id, route_id, agent_id, vehicle_id, notes;
  std::string delivery_date;
  std::vector<std::string> invoice_ids;
};

// Gathers the problems of all fields before answering, so the user sees them in one go. It needs
// no database, which lets plan_order run it ahead of any lookup.
http::Result<PlanRequest> read_plan(const Json& body) {
  FieldErrors errors;
  PlanRequest out;
  out.branch_id = optional_text(member(body, "branchId"), "branchId", 64, errors);
  out.route_id = optional_text(member(body, "routeId"), "routeId", 64, errors);
  out.agent_id = optional_text(member(body, "agentId"), "agentId", 64, errors);
  out.vehicle_id = optional_text(member(body, "vehicleId"), "vehicleId", 64, errors);
  out.notes = optional_text(member(body, "notes"), "notes", kMaxText, errors);
  out.delivery_date = required_text(member(body, "deliveryDate"), "deliveryDate", 10, errors);
  // A missing date is left to required_text; without the empty test it would be called badly
  // formed as well.
  if (!out.delivery_date.empty() && !domain::parse_iso_date(out.delivery_date)) {
    errors.emplace("deliveryDate", "Enter a date as YYYY-MM-DD");
  }
  const Json* ids = member(body, "invoiceIds");
  if (ids == nullptr || !ids->is_array() || ids->empty()) {
    errors.emplace("invoiceIds", "Choose at least one invoice");
  } else if (ids->size() > kMaxStops) {
    errors.emplace("invoiceIds", "At most " + std::to_string(kMaxStops) + " invoices on one delivery");
  } else {
    std::set<std::string> seen;
    for (const Json& id : *ids) {
      // The type is tested first because get_ref throws when the value is not a string.
      if (!id.is_string() || id.get_ref<const std::string&>().empty()) {
        errors.emplace("invoiceIds", "Send invoice ids as text");
        break;
      }
      // The set only spots repeats, while the vector keeps the order. A repeat let through would
      // run into this run's own claim in add_stops and be reported as already on another delivery.
      if (!seen.insert(id.get<std::string>()).second) {
        errors.emplace("invoiceIds", "An invoice is listed twice");
        break;
      }
      out.invoice_ids.push_back(id.get<std::string>());
    }
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return out;
}

// Looks up the route, agent and vehicle of a new run, each of which may be absent, and reports the
// bad ones together.
http::Status check_plan_masters(db::Executor& tx, const PlanRequest& request) {
  FieldErrors errors;
  if (request.route_id) {
    CVL_TRY(route, tx.query_optional(kRouteExists, {{"id", *request.route_id}}));
    if (!route) {
      errors.emplace("routeId", "No such route");
    } else if (route->text("status") != "ACTIVE") {
      errors.emplace("routeId", "This route is inactive");
    }
  }
  // No current agent or vehicle is passed, since a new run has none to keep: an inactive one is
  // refused here even though assign_order would let a run hold on to it.
  CVL_CHECK(check_assignable(tx, kActiveAgent, request.agent_id, std::nullopt, "agentId", "agent", errors));
  CVL_CHECK(check_assignable(tx, kActiveVehicle, request.vehicle_id, std::nullopt, "vehicleId", "vehicle", errors));
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return http::ok_status();
}

// Adds each invoice as the next stop and claims it for this run.
http::Status add_stops(db::Executor& tx, const std::string& order_id, const std::string& branch_id,
                       const PlanRequest& request, const http::Principal& user) {
  // The list order becomes the stop order, with index 0 stored as sequence 1. The first unfit
  // invoice ends the loop, and the stops already inserted go only with the caller's rollback.
  for (std::size_t i = 0; i < request.invoice_ids.size(); ++i) {
    const std::string& invoice_id = request.invoice_ids[i];
    CVL_TRY(invoice, tx.query_optional(kInvoiceForPlan, {{"id", invoice_id}, {"user_id", user.user_id}}));
    if (!invoice) return ApiError::validation({{"invoiceIds", "No such invoice: " + invoice_id}});
    // The number may be NULL, in which case the messages name the invoice by its id.
    const std::string number = invoice->optional_text("document_no").value_or(invoice_id);
    if (invoice->text("status") != "POSTED") {
      return ApiError::conflict("Invoice " + number + " is " + status_words(invoice->text("status")) +
                                "; only posted invoices are delivered.");
    }
    // A user may work in several branches, so an invoice they are allowed to see can still belong
    // to a branch other than the run's.
    if (invoice->text("branch_id") != branch_id) {
      return ApiError::validation({{"invoiceIds", "Invoice " + number + " belongs to another branch"}});
    }
    const std::string item_id = db::new_id();
    // The stop goes in before the claim because the claim carries its id.
    CVL_CHECK(tx.execute(kInsertItem, {{"id", item_id},
                                       {"order_id", order_id},
                                       {"sequence", static_cast<std::int64_t>(i + 1)},
                                       {"invoice_id", invoice_id}}));
    // This insert settles it when two runs are planned with the same invoice at once: one gets the
    // row, and the other sees zero changed.
    CVL_TRY(claimed, tx.execute(kClaim, {{"invoice_id", invoice_id}, {"order_id", order_id}, {"item_id", item_id}}));
    if (claimed == 0) {
      // The other run may have released its claim since the insert, so the holder can be missing
      // and the message has a fallback.
      CVL_TRY(holder, tx.query_optional(kHolder, {{"invoice_id", invoice_id}}));
      return ApiError::conflict("Invoice " + number + " is already on delivery " +
                                (holder ? holder->text("document_no") : std::string("another run")) + ".");
    }
  }
  return http::ok_status();
}

// A stop of the run, after the scope check; 404 when the run has no such stop.
http::Result<db::Row> stop_row(db::Executor& tx, const std::string& id, const std::string& item_id) {
  // Removed stops keep their row, so they are turned away here as if they did not exist. In a
  // change, call this after touch, so that the stop is read once competing changes to the run are
  // held off.
  CVL_TRY(row, tx.query_optional(kItem, {{"id", id}, {"item_id", item_id}}));
  if (!row || row->text("status") == "REMOVED") return ApiError::not_found("No such stop on this delivery");
  return std::move(*row);
}

// Skips an empty user, the person who made the move, and anyone already in the list. Someone who
// is both the creator and the agent of a run gets one notice, the one added first.
void add_notice(std::vector<Notice>& out, const std::optional<std::string>& user_id, const http::Principal& actor,
                const std::string& subject, const std::string& body, const std::string& order_id) {
  if (!user_id || *user_id == actor.user_id) return;
  if (std::any_of(out.begin(), out.end(), [&](const Notice& n) { return n.user_id == *user_id; })) return;
  out.push_back({.user_id = *user_id, .subject = subject, .body = body, .order_id = order_id});
}

// A customer name is sent only when the invoice has a customer_id; otherwise it is null, as in
// pending_invoices.
Json item_json(const db::Row& it) {
  return {{"id", it.text("id")},
          {"sequence", it.int64("sequence")},
          {"invoiceId", it.text("invoice_id")},
          {"invoiceNo", column_or_null(it, "invoice_no")},
          {"customerName", it.optional_text("customer_id") ? column_or_null(it, "customer_name") : Json(nullptr)},
          {"phone", column_or_null(it, "customer_phone")},
          {"address", column_or_null(it, "customer_address")},
          {"totalAmount", paise_text(it.int64("total_paise"))},
          {"amountDue", paise_text(it.int64("due_paise"))},
          {"status", it.text("status")},
          {"receivedBy", column_or_null(it, "received_by")},
          {"deliveredAt", column_or_null(it, "delivered_at")},
          {"proofNote", column_or_null(it, "proof_note")},
          {"failureReason", column_or_null(it, "failure_reason")},
          {"proofType", column_or_null(it, "proof_type")}};
}

}  // namespace

// The list covers a single branch, the one run_branch settles on. The route id is not looked up,
// so an unknown route gives an empty list, not an error.
http::Result<Json> pending_invoices(db::Executor& db, const http::Principal& user,
                                    const std::optional<std::string>& branch_id,
                                    const std::optional<std::string>& route_id) {
  CVL_TRY(branch, run_branch(db, user, branch_id));
  CVL_TRY(rows, db.query(kPending, {{"branch_id", branch}, {"route_id", route_id}}));
  Json out = Json::array();
  for (const db::Row& r : rows) {
    // Present only when a route was asked for, since the join finds no stop without one.
    auto stop = r.optional_int64("stop_no");
    out.push_back({{"id", r.text("id")},
                   {"documentNo", column_or_null(r, "document_no")},
                   {"invoiceDate", r.text("invoice_date")},
                   {"customerName", r.optional_text("customer_id") ? column_or_null(r, "customer_name") : Json(nullptr)},
                   {"routeSequence", stop ? Json(*stop) : Json(nullptr)},
                   {"totalAmount", paise_text(r.int64("total_paise"))}});
  }
  return out;
}

http::Result<Json> list_orders(db::Executor& db, const DeliveryScope& scope, const std::optional<std::string>& status,
                               const std::optional<std::string>& from) {
  db::Params params = scope.params();
  // Added to the scope's own parameters, which the visibility condition inside kOrders needs. A
  // status that no run has gives an empty list.
  params.insert(params.end(), {{"status", status}, {"from", from}});
  CVL_TRY(rows, db.query(kOrders, params));
  Json out = Json::array();
  for (const db::Row& r : rows) {
    out.push_back({{"id", r.text("id")},
                   {"documentNo", r.text("document_no")},
                   {"deliveryDate", r.text("delivery_date")},
                   {"routeName", column_or_null(r, "route_name")},
                   {"agentName", column_or_null(r, "agent_name")},
                   {"vehicleNo", column_or_null(r, "vehicle_no")},
                   {"stops", r.int64("stops")},
                   {"delivered", r.int64("delivered")},
                   {"partial", r.int64("partial_count")},
                   {"failed", r.int64("failed")},
                   {"status", r.text("status")}});
  }
  return out;
}

http::Result<Json> order_json(db::Executor& db, const DeliveryScope& scope, const std::string& id) {
  // The three reads below select by run id alone, so the scope has to be settled before them.
  CVL_CHECK(check_visible(db, scope, id));
  CVL_TRY(o, order_row(db, id));
  CVL_TRY(item_rows, db.query(kItems, {{"id", id}}));
  CVL_TRY(event_rows, db.query(kEvents, {{"id", id}}));
  Json items = Json::array();
  for (const db::Row& it : item_rows) items.push_back(item_json(it));
  Json events = Json::array();
  for (const db::Row& e : event_rows) {
    events.push_back({{"createdAt", e.text("created_at")},
                      {"eventType", e.text("event_type")},
                      {"invoiceNo", column_or_null(e, "invoice_no")},
                      {"note", column_or_null(e, "note")},
                      {"userName", column_or_null(e, "user_name")}});
  }
  return Json{{"id", o.text("id")},
              {"documentNo", o.text("document_no")},
              {"status", o.text("status")},
              {"deliveryDate", o.text("delivery_date")},
              {"branchId", o.text("branch_id")},
              {"branchName", o.text("branch_name")},
              {"routeId", column_or_null(o, "route_id")},
              {"routeName", column_or_null(o, "route_name")},
              {"agentId", column_or_null(o, "agent_id")},
              {"agentName", column_or_null(o, "agent_name")},
              {"agentPhone", column_or_null(o, "agent_phone")},
              {"vehicleId", column_or_null(o, "vehicle_id")},
              {"vehicleNo", column_or_null(o, "vehicle_no")},
              {"notes", column_or_null(o, "notes")},
              {"cancelReason", column_or_null(o, "cancel_reason")},
              {"version", o.int64("version")},
              {"items", std::move(items)},
              {"events", std::move(events)}};
}

// Creates the run, its stops and claims and its first event, and returns the new run's id. The
// steps go from cheap to binding: the body, then the branch, then the route, agent and vehicle,
// and only then the writes.
http::Result<std::string> plan_order(db::Executor& tx, const Json& body, const http::Principal& user) {
  CVL_TRY(request, read_plan(body));
  CVL_TRY(branch, run_branch(tx, user, request.branch_id));
  CVL_CHECK(check_plan_masters(tx, request));
  // Drawn after the checks above, so a request they refuse asks for no number. The number depends
  // on the branch and the delivery date, so both must be settled by now.
  CVL_TRY(number, books::next_document_number(tx, branch, "DLV", request.delivery_date));
  const std::string id = db::new_id();
  // Inserted before the stops, claims and event, which all carry its id.
  CVL_CHECK(tx.execute(kInsertOrder, {{"id", id},
                                      {"document_no", number},
                                      {"branch_id", branch},
                                      {"route_id", request.route_id},
                                      {"agent_id", request.agent_id},
                                      {"vehicle_id", request.vehicle_id},
                                      {"delivery_date", request.delivery_date},
                                      {"notes", request.notes},
                                      {"user_id", user.user_id},
                                      {"now", db::now_text()}}));
  CVL_CHECK(add_stops(tx, id, branch, request, user));
  // The note records the size of the plan, such as "3 invoice(s)". Stops removed later do not
  // change it.
  CVL_CHECK(add_event(tx, id, "PLANNED", std::nullopt,
                      std::to_string(request.invoice_ids.size()) + " invoice(s)", user));
  return id;
}

// Sets agent and vehicle together: kAssign writes both columns, so a request that names only an
// agent clears the vehicle.
http::Status assign_order(db::Executor& tx, const std::string& id, const Json& body, const http::Principal& user) {
  FieldErrors errors;
  const auto agent_id = optional_text(member(body, "agentId"), "agentId", 64, errors);
  const auto vehicle_id = optional_text(member(body, "vehicleId"), "vehicleId", 64, errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  // With agent_only false, the agent half of the visibility condition holds for every run, and
  // only the branch limits are tested.
  CVL_CHECK(check_visible(tx, DeliveryScope{.user_id = user.user_id, .agent_only = false}, id));
  // Comes before the row is read, so that the agent, vehicle and status compared below cannot be
  // changed by another request in between.
  CVL_CHECK(touch(tx, kTouchOpen, id, "Only a planned or dispatched delivery can be reassigned"));
  CVL_TRY(o, order_row(tx, id));
  const auto current_agent = o.optional_text("agent_id");
  const auto current_vehicle = o.optional_text("vehicle_id");
  CVL_CHECK(check_assignable(tx, kActiveAgent, agent_id, current_agent, "agentId", "agent", errors));
  CVL_CHECK(check_assignable(tx, kActiveVehicle, vehicle_id, current_vehicle, "vehicleId", "vehicle", errors));
  // kDispatch demands an agent, and this keeps that true while the run is on the road. A planned
  // run may lose its agent.
  if (!agent_id && o.text("status") == "DISPATCHED") errors.emplace("agentId", "A dispatched delivery keeps an agent");
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  CVL_CHECK(tx.execute(kAssign, {{"id", id}, {"agent_id", agent_id}, {"vehicle_id", vehicle_id}}));
  // Read again for the new names, because the request carries only ids. With both cleared, the
  // note reads "none" twice.
  CVL_TRY(after, order_row(tx, id));
  const std::string note = "Agent: " + after.optional_text("agent_name").value_or("none") +
                           " · Vehicle: " + after.optional_text("vehicle_no").value_or("none");
  return add_event(tx, id, "ASSIGNED", std::nullopt, note, user);
}

// Dispatches or completes a run and returns the notices the move calls for. They are only gathered
// here; sending them is left to the caller.
http::Result<std::vector<Notice>> move_order(db::Executor& tx, const DeliveryScope& scope, const std::string& id,
                                             OrderMove move, const http::Principal& user) {
  CVL_CHECK(check_visible(tx, scope, id));
  const std::string now = db::now_text();
  const bool dispatch = move == OrderMove::Dispatch;
  if (dispatch) {
    // An invoice cancelled after planning has its stock back in the warehouse: it must not go out.
    CVL_TRY(voided, tx.query_optional(kVoidedStop, {{"id", id}}));
    if (voided) {
      return ApiError::conflict("Invoice " + voided->text("document_no") +
                                " was cancelled after planning; remove its stop before dispatching.");
    }
  }
  // The update itself decides whether the move is allowed, through the conditions in its WHERE
  // clause. The code after it only explains a refusal.
  CVL_TRY(changed, dispatch ? tx.execute(kDispatch, {{"id", id}, {"now", now}, {"user_id", user.user_id}})
                            : tx.execute(kComplete, {{"id", id}, {"now", now}}));
  // Read after the update, so it serves both outcomes: the details for the notices when the move
  // was made, and the status that stood in the way when it was not.
  CVL_TRY(o, order_row(tx, id));
  if (changed == 0) {
    const std::string status = o.text("status");
    // Still PLANNED means one of the two other conditions of kDispatch failed. The missing agent
    // is named first; with an agent set, it must be the stops.
    if (dispatch && status == "PLANNED") {
      return ApiError::conflict(o.optional_text("agent_id") ? "Add at least one stop before dispatching."
                                                            : "Assign an agent before dispatching.");
    }
    // The only other condition of kComplete is that no stop is PENDING.
    if (!dispatch && status == "DISPATCHED") return ApiError::conflict("Record every stop before completing.");
    return ApiError::conflict(std::string(dispatch ? "Only a planned delivery can be dispatched"
                                                   : "Only a dispatched delivery can be completed") +
                              "; this delivery is " + status_words(status) + ".");
  }
  CVL_CHECK(add_event(tx, id, dispatch ? "DISPATCHED" : "COMPLETED", std::nullopt, std::nullopt, user));
  const std::string number = o.text("document_no");
  std::vector<Notice> out;
  if (dispatch) {
    const std::string body = "Delivery " + number + " of " + o.text("delivery_date") + " is on the road.";
    // The agent is added before the creator, and add_notice drops the second when they are the
    // same user.
    add_notice(out, o.optional_text("agent_user_id"), user, "Delivery " + number + " dispatched", body, id);
    add_notice(out, o.optional_text("created_by"), user, "Delivery " + number + " dispatched", body, id);
    return out;
  }
  const std::string body = "Every stop of delivery " + number + " is recorded.";
  // The creator often differs from the dispatcher, so both are offered; neither hears of a
  // completion they made themselves.
  add_notice(out, o.optional_text("created_by"), user, "Delivery " + number + " completed", body, id);
  add_notice(out, o.optional_text("dispatched_by"), user, "Delivery " + number + " completed", body, id);
  return out;
}

// The reason is required and kept twice, on the run and as the note of its event. Stops keep the
// status they had, so an unrecorded one stays PENDING on the cancelled run.
http::Status cancel_order(db::Executor& tx, const std::string& id, const Json& body, const http::Principal& user) {
  FieldErrors errors;
  const std::string reason = required_text(member(body, "reason"), "reason", kMaxText, errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  CVL_CHECK(check_visible(tx, DeliveryScope{.user_id = user.user_id, .agent_only = false}, id));
  // Guarded like touch, so no separate status check is needed; zero rows means the run is
  // completed or cancelled already.
  CVL_TRY(changed, tx.execute(kCancel, {{"id", id}, {"reason", reason}, {"now", db::now_text()}}));
  if (changed == 0) return refusal(tx, id, "Only a planned or dispatched delivery can be cancelled");
  CVL_CHECK(tx.execute(kReleaseUndelivered, {{"id", id}}));
  return add_event(tx, id, "CANCELLED", std::nullopt, reason, user);
}

// Takes a stop off a planned run, frees its invoice for another run and renumbers the stops after
// it. Removing the last stop leaves an empty planned run, which kDispatch will not send out.
http::Status remove_stop(db::Executor& tx, const std::string& id, const std::string& item_id,
                         const http::Principal& user) {
  CVL_CHECK(check_visible(tx, DeliveryScope{.user_id = user.user_id, .agent_only = false}, id));
  CVL_CHECK(touch(tx, kTouchPlanned, id, "Stops are removed only from a planned delivery"));
  CVL_TRY(stop, stop_row(tx, id, item_id));
  // The changed count needs no test: stops are recorded only on a dispatched run, so on a planned
  // one a stop that stop_row accepts is still PENDING.
  CVL_CHECK(tx.execute(kRemoveItem, {{"item_id", item_id}}));
  CVL_CHECK(tx.execute(kReleaseItem, {{"item_id", item_id}}));
  // Uses the sequence read before the removal as the point from which later stops move up.
  CVL_CHECK(tx.execute(kCloseGap, {{"id", id}, {"sequence", stop.int64("sequence")}}));
  return add_event(tx, id, "STOP_REMOVED", stop.optional_text("invoice_no"), std::nullopt, user);
}

// Records the outcome of one stop. DELIVERED needs receivedBy, FAILED needs failureReason, and
// PARTIAL needs both, because some goods were taken and some were not.
http::Status record_stop(db::Executor& tx, const DeliveryScope& scope, const std::string& id,
                         const std::string& item_id, const Json& body, const http::Principal& user) {
  FieldErrors errors;
  const Json* status_value = member(body, "status");
  std::string status;
  // A missing or non-text status stays empty and falls into the same error as an unknown word.
  if (status_value != nullptr && status_value->is_string()) status = status_value->get<std::string>();
  if (status != "DELIVERED" && status != "PARTIAL" && status != "FAILED") {
    errors.emplace("status", "Choose DELIVERED, PARTIAL or FAILED");
  }
  const auto received_by = optional_text(member(body, "receivedBy"), "receivedBy", 120, errors);
  const auto proof_note = optional_text(member(body, "proofNote"), "proofNote", kMaxText, errors);
  const auto failure_reason = optional_text(member(body, "failureReason"), "failureReason", kMaxText, errors);
  // The contains test avoids adding "Required" to a field that already has an error, such as a
  // value that was refused. With an unknown status, both receivedBy and failureReason are asked
  // for.
  if (status != "FAILED" && !received_by && !errors.contains("receivedBy")) errors.emplace("receivedBy", "Required");
  if (status != "DELIVERED" && !failure_reason && !errors.contains("failureReason")) {
    errors.emplace("failureReason", "Required");
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  CVL_CHECK(check_visible(tx, scope, id));
  // Blocks recording before dispatch and after completion. It also makes a recording and a
  // completion of the same run take turns, so kComplete cannot miss a stop in the middle of being
  // recorded.
  CVL_CHECK(touch(tx, kTouchDispatched, id, "Stops are recorded only while the delivery is dispatched"));
  CVL_TRY(stop, stop_row(tx, id, item_id));
  CVL_TRY(recorded, tx.execute(kRecordItem, {{"item_id", item_id},
                                             {"status", status},
                                             {"received_by", received_by},
                                             {"proof_note", proof_note},
                                             {"failure_reason", failure_reason},
                                             {"now", db::now_text()},
                                             {"user_id", user.user_id}}));
  // stop_row accepts a stop that was recorded earlier, so the second of two recordings is caught
  // here, and the first one's details stay as they were.
  if (recorded == 0) return ApiError::conflict("This stop is recorded already.");
  // A failed invoice is free for a new run.
  if (status == "FAILED") CVL_CHECK(tx.execute(kReleaseItem, {{"item_id", item_id}}));
  // The event note says who took a full delivery, and for a partial or failed one why it fell
  // short.
  const auto note = status == "DELIVERED" ? received_by : failure_reason;
  return add_event(tx, id, "STOP_" + status, stop.optional_text("invoice_no"), note, user);
}

// Goes by the leading bytes and not by a type the sender states. The rest of the image is not
// examined. A WebP file needs 12 bytes because four length bytes stand between its two markers.
// The returned names are literals, so they outlive the bytes passed in.
std::optional<std::string_view> image_type(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xFF\xD8\xFF") return "image/jpeg";
  if (bytes.size() >= 8 && bytes.substr(0, 8) == std::string_view("\x89PNG\r\n\x1A\n", 8)) return "image/png";
  if (bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP") return "image/webp";
  return std::nullopt;
}

// Stores the proof image of a stop, whether or not the stop is recorded yet, as long as the run is
// dispatched. Size and type are checked first, so an unfit upload never reaches the database.
http::Status save_proof(db::Executor& tx, const DeliveryScope& scope, const std::string& id,
                        const std::string& item_id, std::string_view bytes, const http::Principal& user) {
  if (bytes.empty()) return ApiError::validation({{"proof", "Choose a photo or signature image"}});
  if (bytes.size() > kMaxProofBytes) return ApiError::validation({{"proof", "The image is larger than 2 MB"}});
  const auto type = image_type(bytes);
  if (!type) return ApiError::validation({{"proof", "Send a JPEG, PNG or WebP image"}});
  CVL_CHECK(check_visible(tx, scope, id));
  CVL_CHECK(touch(tx, kTouchDispatched, id, "Proof is added only while the delivery is dispatched"));
  CVL_TRY(stop, stop_row(tx, id, item_id));
  // Keeps one proof per stop: a second upload replaces the first, though each adds its own event.
  // kItems and kProof both count on there being at most one.
  CVL_CHECK(tx.execute(kDeleteProof, {{"item_id", item_id}}));
  // Copied, because bytes is only a view of memory that the caller owns.
  db::Blob blob{.bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end())};
  CVL_CHECK(tx.execute(kInsertProof, {{"item_id", item_id},
                                      {"content_type", *type},
                                      {"byte_count", static_cast<std::int64_t>(bytes.size())},
                                      {"content", std::move(blob)},
                                      {"user_id", user.user_id},
                                      {"now", db::now_text()}}));
  return add_event(tx, id, "PROOF_ADDED", stop.optional_text("invoice_no"), std::nullopt, user);
}

// Has no condition on the run's status, so a proof can still be read after the run is completed or
// cancelled.
http::Result<Proof> load_proof(db::Executor& db, const DeliveryScope& scope, const std::string& id,
                               const std::string& item_id) {
  CVL_CHECK(check_visible(db, scope, id));
  // kProof looks up by stop id alone. This ties the stop to the run whose visibility was just
  // checked; without it, a stop of some other run could be named.
  CVL_CHECK(stop_row(db, id, item_id));
  CVL_TRY(row, db.query_optional(kProof, {{"item_id", item_id}}));
  if (!row) return ApiError::not_found("This stop has no proof image");
  const db::Blob& blob = row->blob("content");
  return Proof{.content_type = row->text("content_type"), .bytes = std::string(blob.bytes.begin(), blob.bytes.end())};
}

}  // namespace cvl::service::delivery
