/*
 * Handles the HTTP routes of stock transfers, from reading the request to the stock movements and
 * the JSON answer. A create request is checked as a form first, then stored and reserved line by
 * line inside one write transaction. Dispatch, receive and cancel share one handler, which changes
 * the status by a guarded UPDATE and then writes movements built from the stored lines, so each
 * step relies on what the earlier one left in the database. Callers who may use neither warehouse
 * are refused by one shared check, and the answers for a single transfer come from one shared
 * reader. Quantities are decimals in requests and whole thousandths in storage.
 */
#include "api/inventory/stock_transfers.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/inventory/inventory_common.hpp"
#include "api/audit_note.hpp"
#include "api/tenant_routes.hpp"
#include "books/number_series.hpp"
#include "db/ids.hpp"
#include "http/figures.hpp"
#include "domain/decimal.hpp"
#include "stock/stock_ledger.hpp"
#include "stock/warehouse_access.hpp"
#include "tenancy/body_fields.hpp"

namespace cvl::service::api {

namespace {

using domain::Decimal;
using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;
using inventory::quantity_json;
using inventory::user_document_list;
using tenancy::line_key;
using tenancy::member;

// The message for too many lines spells out 500, so the two must change together.
constexpr std::size_t kMaxLines = 500;
constexpr std::size_t kMaxNotes = 1000;
// Three decimals match the thousandths stored per line. With ten integer digits the largest
// quantity is 9999999999.999, stored as 9999999999999, which fits a 64-bit integer.
constexpr domain::DecimalRule kQuantityRule{.scale = 3, .integer_digits = 10};

// One line as sent, before its batch has been looked up; the product is not part of the request
// but is taken from the batch.
struct LineRequest {
  std::string batch_id;
  Decimal quantity;
};

// The form after read_request has accepted it: the two warehouse ids differ, there are 1 to 500
// items, no batch repeats and each quantity is above zero.
struct TransferRequest {
  std::string from_warehouse_id;
  std::string to_warehouse_id;
  std::optional<std::string> notes;
  std::vector<LineRequest> items;
};

// Gathers the errors of all fields before refusing, so the caller sees them together. It needs no
// database: whether the warehouses and batches exist is checked later, in create.
Result<TransferRequest> read_request(const Json& body) {
  FieldErrors errors;
  TransferRequest out;
  out.from_warehouse_id = tenancy::required_text(member(body, "fromWarehouseId"), "fromWarehouseId", 64, errors);
  out.to_warehouse_id = tenancy::required_text(member(body, "toWarehouseId"), "toWarehouseId", 64, errors);
  // Two blank ids are equal as well, but they already count as missing, so the comparison is made
  // only when a source was given.
  if (!out.from_warehouse_id.empty() && out.from_warehouse_id == out.to_warehouse_id) {
    errors.emplace("toWarehouseId", "Choose two different warehouses.");
  }
  out.notes = tenancy::optional_text(member(body, "notes"), "notes", kMaxNotes, errors);
  const Json* items = member(body, "items");
  // A missing field, a value that is not an array and an empty array get the same message.
  if (items == nullptr || !items->is_array() || items->empty()) {
    errors.emplace("items", "Add at least one line");
  } else if (items->size() > kMaxLines) {
    errors.emplace("items", "At most 500 lines");
  } else {
    std::set<std::string> seen;
    for (std::size_t i = 0; i < items->size(); ++i) {
      const Json& item = (*items)[i];
      LineRequest line;
      const std::string batch_key = line_key("items", i, "batchId");
      line.batch_id = tenancy::required_text(member(item, "batchId"), batch_key, 64, errors);
      // The insert reports false when the batch is already in the set, so the error lands on the
      // later of two equal lines, not the first. Blank ids are left out, or two lines without a
      // batch would be called duplicates.
      if (!line.batch_id.empty() && !seen.insert(line.batch_id).second) errors.emplace(batch_key, "This batch is listed twice");
      const std::string quantity_key = line_key("items", i, "baseQuantity");
      auto quantity = tenancy::optional_decimal(member(item, "baseQuantity"), kQuantityRule, quantity_key, errors);
      if (quantity && (quantity->is_zero() || quantity->is_negative())) errors.emplace(quantity_key, "Must be above 0");
      // No value comes back both for a missing quantity and for one that was refused; looking for
      // an existing error keeps "Required" for the first case.
      if (!quantity && !errors.contains(quantity_key)) errors.emplace(quantity_key, "Required");
      if (quantity) line.quantity = *quantity;
      out.items.push_back(std::move(line));
    }
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return out;
}

// ---- Statements.

constexpr db::Sql kBatch = "SELECT product_id FROM batches WHERE id = :id";

// A transfer starts as DRAFT at version 1, with one timestamp for both creation and update; each
// later status change adds 1 to the version.
constexpr db::Sql kInsertTransfer =
    "INSERT INTO stock_transfers (id, document_no, transfer_date, status, branch_id, from_warehouse_id, "
    "to_warehouse_id, notes, created_by, created_at, updated_at, version) VALUES (:id, :document_no, :date, 'DRAFT', "
    ":branch_id, :from_id, :to_id, :notes, :user_id, :now, :now, 1)";

// The quantity is bound as whole thousandths of the base unit: 2.5 is stored as 2500.
constexpr db::Sql kInsertLine =
    "INSERT INTO stock_transfer_lines (id, transfer_id, line_no, product_id, batch_id, quantity_thousandths, version) "
    "VALUES (:id, :transfer_id, :line_no, :product_id, :batch_id, :quantity, 1)";

// Shared by the list and the single read so that header_json finds the same columns in both. It
// ends in a space because the WHERE clause is joined on as an adjacent string literal.
#define CVL_TRANSFER_COLUMNS                                                                                    \
  "SELECT t.id, t.document_no, t.transfer_date, t.status, t.from_warehouse_id, f.name AS from_warehouse, "      \
  "t.to_warehouse_id, d.name AS to_warehouse, t.notes, t.dispatched_at, t.received_at, t.cancelled_at, "        \
  "t.created_at, t.version, (SELECT COUNT(*) FROM stock_transfer_lines l WHERE l.transfer_id = t.id) AS "       \
  "line_count FROM stock_transfers t JOIN warehouses f ON f.id = t.from_warehouse_id JOIN warehouses d ON "     \
  "d.id = t.to_warehouse_id "

// Either warehouse is enough to see the transfer, the same rule visible_transfer applies to one
// row. The two tests are joined by a bare OR, so a further AND condition would need parentheses
// around them. Creation time and number settle the order of transfers with the same date.
constexpr db::Sql kList = CVL_TRANSFER_COLUMNS "WHERE " CVL_WAREHOUSE_ALLOWED("t.from_warehouse_id") " OR "
    CVL_WAREHOUSE_ALLOWED("t.to_warehouse_id") " ORDER BY t.transfer_date DESC, t.created_at DESC, t.document_no DESC";

constexpr db::Sql kOne = CVL_TRANSFER_COLUMNS "WHERE t.id = :id";

// Serves both the answer and the movements of a step. The joins are inner ones, so a line is
// returned only when its product, base unit and batch are all found.
constexpr db::Sql kLines =
    "SELECT l.id, l.product_id, p.name AS product_name, l.batch_id, b.batch_no, b.expiry_date, "
    "l.quantity_thousandths, u.name AS base_unit FROM stock_transfer_lines l JOIN products p ON p.id = l.product_id "
    "JOIN units u ON u.code = p.base_unit JOIN batches b ON b.id = l.batch_id WHERE l.transfer_id = :id "
    "ORDER BY l.line_no";

// The status in the WHERE clause is the guard: a transfer that has left DRAFT matches no row, and
// act reads the count of 0 as a conflict.
constexpr db::Sql kDispatch =
    "UPDATE stock_transfers SET status = 'DISPATCHED', dispatched_at = :now, dispatched_by = :user_id, "
    "updated_at = :now, version = version + 1 WHERE id = :id AND status = 'DRAFT'";
// Requires DISPATCHED, so a draft cannot be received without its goods having been issued at the
// source first.
constexpr db::Sql kReceive =
    "UPDATE stock_transfers SET status = 'RECEIVED', received_at = :now, received_by = :user_id, "
    "updated_at = :now, version = version + 1 WHERE id = :id AND status = 'DISPATCHED'";
// Only a draft matches; once goods have left the source there is no reservation to give back.
constexpr db::Sql kCancel =
    "UPDATE stock_transfers SET status = 'CANCELLED', cancelled_at = :now, cancelled_by = :user_id, "
    "updated_at = :now, version = version + 1 WHERE id = :id AND status = 'DRAFT'";

// Expects a row selected with CVL_TRANSFER_COLUMNS. The notes and the three step times may be
// NULL, since a step not yet taken has no time, and are answered as null.
Json header_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"documentNo", row.text("document_no")},
          {"transferDate", row.text("transfer_date")},
          {"status", row.text("status")},
          {"fromWarehouseId", row.text("from_warehouse_id")},
          {"fromWarehouse", row.text("from_warehouse")},
          {"toWarehouseId", row.text("to_warehouse_id")},
          {"toWarehouse", row.text("to_warehouse")},
          {"notes", http::figures::column_or_null(row, "notes")},
          {"dispatchedAt", http::figures::column_or_null(row, "dispatched_at")},
          {"receivedAt", http::figures::column_or_null(row, "received_at")},
          {"cancelledAt", http::figures::column_or_null(row, "cancelled_at")},
          {"createdAt", row.text("created_at")},
          {"lineCount", row.int64("line_count")},
          {"version", row.int64("version")}};
}

// The transfer when the caller may use one of its warehouses (404 or 403 otherwise).
Result<db::Row> visible_transfer(db::Executor& tx, const std::string& id, const std::string& user_id) {
  CVL_TRY(row, tx.query_optional(kOne, {{"id", id}}));
  if (!row) return ApiError::not_found("No such stock transfer");
  // The destination is tried only when the source is refused, and then it is the destination's
  // refusal that the caller gets.
  if (!stock::allowed_warehouse(tx, user_id, row->text("from_warehouse_id"))) {
    CVL_CHECK(stock::allowed_warehouse(tx, user_id, row->text("to_warehouse_id")));
  }
  return *row;
}

// Checks visibility itself, so get_one needs no check of its own. Called inside a write
// transaction it reads that transaction's own changes, which is how create and act answer with the
// new state.
Result<Json> transfer_json(db::Executor& tx, const std::string& id, const std::string& user_id) {
  CVL_TRY(header, visible_transfer(tx, id, user_id));
  CVL_TRY(lines, tx.query(kLines, {{"id", id}}));
  Json out = header_json(header);
  // Created as an array so that a transfer without lines would answer an empty list rather than
  // null.
  Json items = Json::array();
  for (const db::Row& row : lines) {
    items.push_back({{"id", row.text("id")},
                     {"productId", row.text("product_id")},
                     {"productName", row.text("product_name")},
                     {"batchId", row.text("batch_id")},
                     {"batchNo", row.text("batch_no")},
                     {"expiryDate", row.text("expiry_date")},
                     {"baseQuantity", quantity_json(row.int64("quantity_thousandths"))},
                     {"baseUnit", row.text("base_unit")}});
  }
  out["items"] = std::move(items);
  return out;
}

// Finds a warehouse that may take part in a new transfer, with refusals keyed to the form field
// given. With `limited` set the caller must also be allowed to use it; create sets this for the
// source only.
Result<stock::Warehouse> active_warehouse(db::Executor& tx, const std::string& user_id, const std::string& id,
                                          const char* field, bool limited) {
  if (limited) {
    CVL_TRY(warehouse, stock::allowed_warehouse(tx, user_id, id, field));
    if (warehouse.status != "ACTIVE") return ApiError::validation({{field, "Select an active warehouse"}});
    return warehouse;
  }
  // Goods may be sent to any active warehouse of the company, within the sender's limits or not.
  auto row = tx.query_optional("SELECT id, name, branch_id, status FROM warehouses WHERE id = :id", {{"id", id}});
  // Two layers are unpacked here: the outer result holds a failed query, the inner optional is
  // empty when no row has the id.
  if (!row) return std::move(row).error();
  if (!*row) return ApiError::validation({{field, "No such warehouse"}});
  if ((*row)->text("status") != "ACTIVE") return ApiError::validation({{field, "Select an active warehouse"}});
  return stock::Warehouse{(*row)->text("id"), (*row)->text("name"), (*row)->text("branch_id"), (*row)->text("status")};
}

// What a movement needs from a saved line; the quantity is in thousandths and positive, the
// direction being added by Step.
struct StoredLine {
  std::string product_id;
  std::string batch_id;
  std::int64_t quantity = 0;
};

// Reads the lines as saved at creation, so later steps move exactly the quantities the draft
// reserved.
Result<std::vector<StoredLine>> stored_lines(db::Executor& tx, const std::string& id) {
  CVL_TRY(rows, tx.query(kLines, {{"id", id}}));
  std::vector<StoredLine> out;
  for (const db::Row& row : rows) {
    out.push_back({row.text("product_id"), row.text("batch_id"), row.int64("quantity_thousandths")});
  }
  return out;
}

// One movement to write per line. The sign is 1 for stock coming in or a reservation released and
// -1 for stock going out.
struct Step {
  std::string type;
  std::string warehouse_id;
  int sign;  // of the movement's quantity
};

// The movements of a step for every line, referenced to the transfer.
http::Status move_lines(db::Executor& tx, const db::Row& header, const std::vector<StoredLine>& lines,
                        const std::vector<Step>& steps, const std::string& date, const std::string& user_id) {
  // All steps of one line run before the next line, in the order given. The first movement refused
  // ends the loop and its error goes back to the caller.
  for (const StoredLine& line : lines) {
    for (const Step& step : steps) {
      // The sign is applied to the stored thousandths: 2500 with sign -1 becomes -2.500.
      CVL_CHECK(stock::apply_movement(tx, {.movement_type = step.type,
                                           .product_id = line.product_id,
                                           .batch_id = line.batch_id,
                                           .warehouse_id = step.warehouse_id,
                                           .quantity = Decimal::of_units(step.sign * line.quantity, 3),
                                           .movement_date = date,
                                           .source_type = "STOCK_TRANSFER",
                                           .source_id = header.text("id"),
                                           .reference_no = header.text("document_no"),
                                           .created_by = user_id}));
    }
  }
  return http::ok_status();
}

// ---- Handlers.

Result<http::Response> create(const http::Request& request, TenantContext& context) {
  // The form is checked before the transaction opens, so a malformed request never starts one.
  CVL_TRY(form, read_request(request.json));
  const std::string& user_id = context.user().user_id;
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // The source is checked against the caller's limits, the destination only for being active: a
    // user of one warehouse may send goods to another they cannot use.
    CVL_TRY(from, active_warehouse(tx, user_id, form.from_warehouse_id, "fromWarehouseId", true));
    CVL_TRY(to, active_warehouse(tx, user_id, form.to_warehouse_id, "toWarehouseId", false));
    FieldErrors errors;
    std::vector<std::string> products;
    for (std::size_t i = 0; i < form.items.size(); ++i) {
      CVL_TRY(batch, tx.query_optional(kBatch, {{"id", form.items[i].batch_id}}));
      if (!batch) errors.emplace(line_key("items", i, "batchId"), "No such batch");
      // An unknown batch still adds an empty entry, keeping products[i] in step with form.items[i]
      // while the remaining lines are checked.
      products.push_back(batch ? batch->text("product_id") : std::string());
    }
    // Placed before the document number is taken and anything is inserted, so unknown batches are
    // reported together with nothing written yet.
    if (!errors.empty()) return ApiError::validation(std::move(errors));

    // Read once, so the number, the transfer and its reservations carry the same date even around
    // midnight.
    const std::string date = context.today();
    CVL_TRY(document_no, books::next_document_number(tx, from.branch_id, "TRF", date));
    const std::string id = db::new_id();
    const std::string now = db::now_text();
    CVL_CHECK(tx.execute(kInsertTransfer, {{"id", id},
                                           {"document_no", document_no},
                                           {"date", date},
                                           {"branch_id", from.branch_id},
                                           {"from_id", from.id},
                                           {"to_id", to.id},
                                           {"notes", form.notes},
                                           {"user_id", user_id},
                                           {"now", now}}));
    for (std::size_t i = 0; i < form.items.size(); ++i) {
      const LineRequest& line = form.items[i];
      // Line numbers start at 1 while error keys use the index from 0. Rescaling to three decimals
      // loses nothing because kQuantityRule admits no more than that.
      CVL_CHECK(tx.execute(kInsertLine, {{"id", db::new_id()},
                                         {"transfer_id", id},
                                         {"line_no", static_cast<std::int64_t>(i + 1)},
                                         {"product_id", products[i]},
                                         {"batch_id", line.batch_id},
                                         {"quantity", line.quantity.rescaled(3)->units()}}));
      // A reservation is a negative movement: a line of 2.5 writes -2.500 at the source, and
      // dispatch or cancel later writes +2.500 to release it. The result is kept rather than
      // passed straight on, so that a refusal can be tied to its line.
      auto reserved = stock::apply_movement(tx, {.movement_type = std::string(stock::kReservation),
                                                 .product_id = products[i],
                                                 .batch_id = line.batch_id,
                                                 .warehouse_id = from.id,
                                                 .quantity = Decimal::of_units(-line.quantity.rescaled(3)->units(), 3),
                                                 .movement_date = date,
                                                 .source_type = "STOCK_TRANSFER",
                                                 .source_id = id,
                                                 .reference_no = document_no,
                                                 .created_by = user_id});
      if (!reserved) {
        ApiError error = std::move(reserved).error();
        // Only a validation refusal concerns the quantity typed, so its text is repeated under
        // that line's field; other errors go back unchanged.
        if (error.code == http::ErrorCode::Validation) {
          error.errors.emplace(line_key("items", i, "baseQuantity"), error.detail);
        }
        return error;
      }
    }
    CVL_TRY(out, transfer_json(tx, id, user_id));
    return http::Response::json(201, out);
  });
}

enum class Action { Dispatch, Receive, Cancel };

// Runs the three status changes in one order: visibility, the right to the warehouse concerned,
// the guarded update, then movements and the change record, all in one transaction. Updating the
// status first means no movement is written for a transfer in the wrong state.
Result<http::Response> act(const http::Request& request, TenantContext& context, Action action) {
  const std::string id(request.param("id"));
  const std::string& user_id = context.user().user_id;
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // This row predates the update, which does no harm below: the warehouses, id and document
    // number used from it are not touched by the three statements.
    CVL_TRY(header, visible_transfer(tx, id, user_id));
    const std::string from = header.text("from_warehouse_id");
    const std::string to = header.text("to_warehouse_id");
    // Dispatch and cancel happen at the source, receipt at the destination.
    CVL_CHECK(stock::allowed_warehouse(tx, user_id, action == Action::Receive ? to : from));
    const db::Sql& guarded = action == Action::Dispatch ? kDispatch : action == Action::Receive ? kReceive : kCancel;
    CVL_TRY(changed, tx.execute(guarded, {{"id", id}, {"now", db::now_text()}, {"user_id", user_id}}));
    // If two requests dispatch the same draft, the second finds it DISPATCHED, changes no row and
    // stops here, so the goods are not issued twice.
    if (changed == 0) {
      // Read again because another request may have changed the status since the first read; the
      // message should name the current one.
      CVL_TRY(current, visible_transfer(tx, id, user_id));
      const std::string is = "; this transfer is " + current.text("status") + ".";
      if (action == Action::Receive) return ApiError::conflict("Only a dispatched transfer can be received" + is);
      return ApiError::conflict(std::string("Only a draft transfer can be ") +
                                (action == Action::Dispatch ? "dispatched" : "cancelled") + is);
    }
    CVL_TRY(lines, stored_lines(tx, id));
    const std::string date = context.today();
    std::vector<Step> steps;
    // For a line of 10 the draft holds -10 as a reservation at the source. Dispatch writes +10 to
    // release it and -10 to issue the goods, receive writes +10 at the destination, and cancel
    // writes only the +10 release.
    if (action == Action::Receive) {
      steps = {{std::string(stock::kTransferIn), to, 1}};
    } else {
      steps = {{std::string(stock::kReservationRelease), from, 1}};
      // The release must come before the issue: with a batch of 10 wholly reserved, nothing is
      // available to take until the reservation is given back.
      if (action == Action::Dispatch) steps.push_back({std::string(stock::kTransferOut), from, -1});
    }
    CVL_CHECK(move_lines(tx, header, lines, steps, date, user_id));
    // Recorded through the same transaction, after the movements have gone through, so a refused
    // step reaches no record.
    CVL_CHECK(record_change(tx, context, {.action = action == Action::Dispatch ? "DISPATCHED"
                                                    : action == Action::Receive ? "RECEIVED" : "CANCELLED",
                                          .entity_type = "STOCK_TRANSFER", .entity_id = id,
                                          .entity_no = header.optional_text("document_no")}));
    CVL_TRY(out, transfer_json(tx, id, user_id));
    return http::Response::json(200, out);
  });
}

// Rows come without items, only with their line count; the visibility rule sits in the SQL rather
// than in visible_transfer.
Result<http::Response> list(const http::Request&, TenantContext& context) {
  return user_document_list(context, kList, header_json);
}

Result<http::Response> get_one(const http::Request& request, TenantContext& context) {
  CVL_TRY(out, transfer_json(context.db, std::string(request.param("id")), context.user().user_id));
  return http::Response::json(200, out);
}

}  // namespace

// The view and move permissions are separate: reading needs INVENTORY_VIEW, while creating and
// each status change need STOCK_TRANSFER.
void add_stock_transfer_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  const auto view = Access::all_of({"INVENTORY_VIEW"});
  const auto move = Access::all_of({"STOCK_TRANSFER"});
  routes.add({.method = Method::Get, .path = "/stock-transfers", .access = view, .handler = list});
  routes.add({.method = Method::Get, .path = "/stock-transfers/{id}", .access = view, .handler = get_one});
  routes.add({.method = Method::Post, .path = "/stock-transfers", .access = move, .handler = create});
  const std::pair<const char*, Action> actions[] = {{"/stock-transfers/{id}/dispatch", Action::Dispatch},
                                                    {"/stock-transfers/{id}/receive", Action::Receive},
                                                    {"/stock-transfers/{id}/cancel", Action::Cancel}};
  for (const auto& [path, action] : actions) {
    // The action is copied into the handler because the loop variable is gone by the time a
    // request arrives. These routes take no body; the id in the path and the action say
    // everything.
    routes.add({.method = Method::Post,
                .path = path,
                .access = move,
                .handler = [action](const http::Request& request, TenantContext& context) {
                  return act(request, context, action);
                },
                .body = http::Body::None});
  }
}

}  // namespace cvl::service::api
