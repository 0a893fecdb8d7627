/*
 * Keeps the master records that delivery runs draw on: routes with their ordered customer stops,
 * agents and vehicles. A read picks the query and the row-to-JSON converter for the requested
 * kind. A save reads the request body, gathers field errors along the way, checks references and
 * uniqueness, and only then writes through a shared insert-or-update step guarded by a version
 * number. Nothing here opens a transaction, so the caller supplies one and must roll it back when
 * a save returns an error; a route save issues several statements that belong together.
 */
#include "delivery/delivery_setup.hpp"

#include <set>
#include <utility>
#include <vector>

#include "db/ids.hpp"
#include "http/figures.hpp"
#include "http/records.hpp"
#include "tenancy/body_fields.hpp"

namespace cvl::service::delivery {

namespace {

using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::figures::column_or_null;
using tenancy::member;
using tenancy::optional_text;
using tenancy::required_text;

// Each stop with a customer costs one lookup and one insert, so a full list of 500 means about
// 1,000 statements in a single save.
constexpr std::size_t kMaxStops = 500;

// The branch is left-joined because a route may have none, and the stops are counted in a subquery
// so that a route without stops still appears, with a count of 0. The id settles the order of
// codes that differ only in case.
constexpr db::Sql kRoutes =
    "SELECT r.*, b.name AS branch_name, (SELECT COUNT(*) FROM delivery_route_stops s WHERE s.route_id = r.id) AS "
    "stop_count FROM delivery_routes r LEFT JOIN branches b ON b.id = r.branch_id ORDER BY lower(r.code), r.id";
constexpr db::Sql kRoute =
    "SELECT r.*, b.name AS branch_name, (SELECT COUNT(*) FROM delivery_route_stops s WHERE s.route_id = r.id) AS "
    "stop_count FROM delivery_routes r LEFT JOIN branches b ON b.id = r.branch_id WHERE r.id = :id";
// Only the order of the rows tells the reader a stop's position, since stop_no itself is not
// selected.
constexpr db::Sql kRouteStops =
    "SELECT s.customer_id, c.name AS customer_name, s.notes FROM delivery_route_stops s JOIN customers c ON "
    "c.id = s.customer_id WHERE s.route_id = :id ORDER BY s.stop_no";
constexpr db::Sql kAgents =
    "SELECT a.*, u.username FROM delivery_agents a LEFT JOIN users u ON u.id = a.user_id ORDER BY lower(a.name), a.id";
constexpr db::Sql kAgent =
    "SELECT a.*, u.username FROM delivery_agents a LEFT JOIN users u ON u.id = a.user_id WHERE a.id = :id";
constexpr db::Sql kVehicles = "SELECT * FROM delivery_vehicles ORDER BY lower(registration_no), id";
constexpr db::Sql kVehicle = "SELECT * FROM delivery_vehicles WHERE id = :id";

constexpr db::Sql kRouteVersion = "SELECT version FROM delivery_routes WHERE id = :id";
constexpr db::Sql kAgentVersion = "SELECT version FROM delivery_agents WHERE id = :id";
constexpr db::Sql kVehicleVersion = "SELECT version FROM delivery_vehicles WHERE id = :id";

// Codes are compared without case, so "North" clashes with "NORTH". On creation :id is null and
// every route counts; on an update the route's own row is left out, or saving it with an unchanged
// code would be refused.
constexpr db::Sql kRouteCodeTaken =
    "SELECT 1 FROM delivery_routes WHERE lower(code) = lower(:code) AND (:id IS NULL OR id <> :id)";
constexpr db::Sql kRegistrationTaken =
    "SELECT 1 FROM delivery_vehicles WHERE lower(registration_no) = lower(:registration_no) AND "
    "(:id IS NULL OR id <> :id)";
// Ties a login to one agent at most. The agent being edited is excluded, as with route codes.
constexpr db::Sql kLoginTaken = "SELECT 1 FROM delivery_agents WHERE user_id = :user_id AND (:id IS NULL OR id <> :id)";
constexpr db::Sql kBranchExists = "SELECT 1 FROM branches WHERE id = :id";
constexpr db::Sql kUserExists = "SELECT 1 FROM users WHERE id = :id";
constexpr db::Sql kCustomerExists = "SELECT 1 FROM customers WHERE id = :id";

// A unique conflict inserts no row instead of raising an error; write_record reads the row count
// of 0 as a value already taken.
constexpr db::Sql kInsertRoute =
    "INSERT INTO delivery_routes (id, code, name, branch_id, description, status, created_at, updated_at, version) "
    "VALUES (:id, :code, :name, :branch_id, :description, :status, :now, :now, 1) ON CONFLICT DO NOTHING";
// The row changes only while it still holds the expected version, and the same statement raises
// that version. Every editable column is overwritten, so the body has to carry the whole record,
// not just the changed fields.
constexpr db::Sql kUpdateRoute =
    "UPDATE delivery_routes SET code = :code, name = :name, branch_id = :branch_id, description = :description, "
    "status = :status, updated_at = :now, version = version + 1 WHERE id = :id AND version = :version";
constexpr db::Sql kDeleteStops = "DELETE FROM delivery_route_stops WHERE route_id = :id";
constexpr db::Sql kInsertStop =
    "INSERT INTO delivery_route_stops (id, route_id, stop_no, customer_id, notes) VALUES (:id, :route_id, :stop_no, "
    ":customer_id, :notes)";
constexpr db::Sql kInsertAgent =
    "INSERT INTO delivery_agents (id, name, phone, user_id, license_no, status, created_at, updated_at, version) "
    "VALUES (:id, :name, :phone, :user_id, :license_no, :status, :now, :now, 1) ON CONFLICT DO NOTHING";
constexpr db::Sql kUpdateAgent =
    "UPDATE delivery_agents SET name = :name, phone = :phone, user_id = :user_id, license_no = :license_no, "
    "status = :status, updated_at = :now, version = version + 1 WHERE id = :id AND version = :version";
constexpr db::Sql kInsertVehicle =
    "INSERT INTO delivery_vehicles (id, registration_no, description, capacity_note, status, created_at, updated_at, "
    "version) VALUES (:id, :registration_no, :description, :capacity_note, :status, :now, :now, 1) "
    "ON CONFLICT DO NOTHING";
constexpr db::Sql kUpdateVehicle =
    "UPDATE delivery_vehicles SET registration_no = :registration_no, description = :description, "
    "capacity_note = :capacity_note, status = :status, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND version = :version";

// The version goes out with the record so that a client can send it back on its next save and have
// a concurrent change detected. The row must come from a query that also supplies branch_name and
// stop_count, which are not columns of the route itself.
Json route_row_json(const db::Row& r) {
  return {{"id", r.text("id")},
          {"code", r.text("code")},
          {"name", r.text("name")},
          {"branchId", column_or_null(r, "branch_id")},
          {"branchName", column_or_null(r, "branch_name")},
          {"description", column_or_null(r, "description")},
          {"status", r.text("status")},
          {"stopCount", r.int64("stop_count")},
          {"version", r.int64("version")}};
}

Json agent_row_json(const db::Row& r) {
  return {{"id", r.text("id")},
          {"name", r.text("name")},
          {"phone", column_or_null(r, "phone")},
          {"userId", column_or_null(r, "user_id")},
          {"username", column_or_null(r, "username")},
          {"licenseNo", column_or_null(r, "license_no")},
          {"status", r.text("status")},
          {"version", r.int64("version")}};
}

Json vehicle_row_json(const db::Row& r) {
  return {{"id", r.text("id")},
          {"registrationNo", r.text("registration_no")},
          {"description", column_or_null(r, "description")},
          {"capacityNote", column_or_null(r, "capacity_note")},
          {"status", r.text("status")},
          {"version", r.int64("version")}};
}

// A missing or blank status means ACTIVE, on updates too, so an INACTIVE record stays inactive
// only if the body says so again. The match is exact: "inactive" is an error. The ACTIVE returned
// after an error is never stored, because the savers stop on any field error before writing.
std::string read_status(const Json& body, FieldErrors& errors) {
  const Json* value = member(body, "status");
  if (tenancy::blank(value)) return "ACTIVE";
  if (value->is_string() && (*value == "ACTIVE" || *value == "INACTIVE")) return value->get<std::string>();
  errors.emplace("status", "Choose ACTIVE or INACTIVE");
  return "ACTIVE";
}

// A missing record is reported through `errors` while the returned status stays ok; only a failed
// query makes the status an error. Callers therefore have to test `errors` afterwards. An absent
// id passes, which is what lets optional references such as a route's branch stay empty.
http::Status must_exist(db::Executor& tx, const db::Sql& sql, const std::optional<std::string>& id,
                        const std::string& key, const std::string& message, FieldErrors& errors) {
  if (!id) return http::ok_status();
  CVL_TRY(found, tx.query_optional(sql, {{"id", *id}}));
  if (!found) errors.emplace(key, message);
  return http::ok_status();
}

// One stop as read from the body. Its position in the vector becomes its stop number.
struct Stop {
  std::string customer_id;
  std::optional<std::string> notes;
};

// Reads the stops in the order sent. An absent or null list is read as an empty one, and since
// save_route replaces the whole list, updating a route without "stops" leaves it with none.
std::vector<Stop> read_stops(const Json& body, FieldErrors& errors) {
  std::vector<Stop> out;
  const Json* stops = member(body, "stops");
  if (stops == nullptr || stops->is_null()) return out;
  // An oversized list is refused before any entry is read, so it yields one error on "stops"
  // instead of errors per line.
  if (!stops->is_array() || stops->size() > kMaxStops) {
    errors.emplace("stops", "Send up to " + std::to_string(kMaxStops) + " stops as a list");
    return out;
  }
  std::set<std::string> seen;
  for (std::size_t i = 0; i < stops->size(); ++i) {
    const Json& stop = (*stops)[i];
    const std::string key = tenancy::line_key("stops", i, "customerId");
    Stop read{.customer_id = required_text(member(stop, "customerId"), key, 64, errors),
              .notes = optional_text(member(stop, "notes"), tenancy::line_key("stops", i, "notes"), 500, errors)};
    // insert().second is false when the customer was seen before. For customers A, B, A the error
    // lands on index 2, the repeat, and not on the first A. Empty ids are skipped so that two
    // blank lines are not reported as duplicates of each other.
    if (!read.customer_id.empty() && !seen.insert(read.customer_id).second) {
      errors.emplace(key, "This customer is already a stop of the route");
    }
    // Faulty entries are kept as well, so that index i here stays index i in the body; save_route
    // builds its own error keys from these positions.
    out.push_back(std::move(read));
  }
  return out;
}

// The update's version guard: the body's version when sent, else the stored one.
http::Result<std::int64_t> version_for(db::Executor& tx, const db::Sql& current, const std::string& id,
                                       const Json& body, std::string_view what) {
  // Reading the stored row first is also what turns an update of an unknown id into a 404; the
  // UPDATE alone would change 0 rows and look like a stale version.
  CVL_TRY(stored, tx.query_optional(current, {{"id", id}}));
  if (!stored) return ApiError::not_found("No such " + std::string(what));
  if (body.contains("version") && !body["version"].is_null()) {
    CVL_TRY(sent, http::required_version(body));
    CVL_CHECK(http::check_version(sent, stored->int64("version")));
    return sent;
  }
  // Without a version in the body, the save is guarded only against changes made between this read
  // and the UPDATE, not against those made since the client loaded the record.
  return stored->int64("version");
}

// Inserts, or updates under the version guard; 422 under `unique_key` when the insert met a
// unique record.
http::Status write_record(db::Executor& tx, const std::optional<std::string>& id, db::Params params,
                          const db::Sql& insert, const db::Sql& update, const db::Sql& version_sql, const Json& body,
                          std::string_view what, const std::string& unique_key, const std::string& unique_message) {
  if (!id) {
    // The savers look for a duplicate beforehand, but another transaction can take the value
    // between that check and this insert. The row count catches that case and gives the same field
    // error as the check.
    CVL_TRY(inserted, tx.execute(insert, params));
    if (inserted == 0) return ApiError::validation({{unique_key, unique_message}});
    return http::ok_status();
  }
  CVL_TRY(version, version_for(tx, version_sql, *id, body, what));
  // Only the UPDATE statements have a :version parameter, so it is added on this path alone;
  // `params` is taken by value for that reason.
  params.insert(params.end(), {{"version", version}});
  CVL_TRY(updated, tx.execute(update, params));
  // Another save got in after the version was read. If two saves both read version 4, the first
  // moves the row to 5 and the second, still asking for 4, matches nothing.
  if (updated == 0) return ApiError::stale_version();
  return http::ok_status();
}

// Saves the route row and replaces its stops, answering the route's id. Field errors accumulate so
// that the user sees them together, whereas a failed query ends the save at once.
http::Result<std::string> save_route(db::Executor& tx, const std::optional<std::string>& id, const Json& body) {
  FieldErrors errors;
  const std::string code = required_text(member(body, "code"), "code", 20, errors);
  const std::string name = required_text(member(body, "name"), "name", 120, errors);
  const auto branch_id = optional_text(member(body, "branchId"), "branchId", 64, errors);
  const auto description = optional_text(member(body, "description"), "description", 500, errors);
  const std::string status = read_status(body, errors);
  const std::vector<Stop> stops = read_stops(body, errors);
  CVL_CHECK(must_exist(tx, kBranchExists, branch_id, "branchId", "No such branch", errors));
  for (std::size_t i = 0; i < stops.size(); ++i) {
    // An empty id has nothing to look up; the line was already handled as a required field in
    // read_stops.
    if (stops[i].customer_id.empty()) continue;
    CVL_CHECK(must_exist(tx, kCustomerExists, stops[i].customer_id, tenancy::line_key("stops", i, "customerId"),
                         "No such customer", errors));
  }
  if (!code.empty()) {
    CVL_TRY(taken, tx.query_optional(kRouteCodeTaken, {{"code", code}, {"id", id}}));
    if (taken) errors.emplace("code", "This code is already in use");
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  const std::string route_id = id.value_or(db::new_id());
  // The route row goes first: an unknown id or a stale version returns here, before the existing
  // stops are deleted.
  CVL_CHECK(write_record(tx, id,
                         {{"id", route_id}, {"code", code}, {"name", name}, {"branch_id", branch_id},
                          {"description", description}, {"status", status}, {"now", db::now_text()}},
                         kInsertRoute, kUpdateRoute, kRouteVersion, body, "route", "code",
                         "This code is already in use"));
  // Stops are replaced, not compared, so each save gives them new ids and nothing should hold on
  // to a stop's id. For a new route this deletes nothing.
  CVL_CHECK(tx.execute(kDeleteStops, {{"id", route_id}}));
  for (std::size_t i = 0; i < stops.size(); ++i) {
    CVL_CHECK(tx.execute(kInsertStop, {{"id", db::new_id()},
                                       {"route_id", route_id},
                                       {"stop_no", static_cast<std::int64_t>(i + 1)},
                                       {"customer_id", stops[i].customer_id},
                                       {"notes", stops[i].notes}}));
  }
  return route_id;
}

// The login is optional. When given, it must exist and must not belong to another agent; when
// absent, both checks are skipped and the agent is saved without one.
http::Result<std::string> save_agent(db::Executor& tx, const std::optional<std::string>& id, const Json& body) {
  FieldErrors errors;
  const std::string name = required_text(member(body, "name"), "name", 120, errors);
  const auto phone = optional_text(member(body, "phone"), "phone", 20, errors);
  const auto user_id = optional_text(member(body, "userId"), "userId", 64, errors);
  const auto license_no = optional_text(member(body, "licenseNo"), "licenseNo", 40, errors);
  const std::string status = read_status(body, errors);
  CVL_CHECK(must_exist(tx, kUserExists, user_id, "userId", "No such user", errors));
  if (user_id) {
    CVL_TRY(taken, tx.query_optional(kLoginTaken, {{"user_id", *user_id}, {"id", id}}));
    if (taken) errors.emplace("userId", "This login belongs to another agent");
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  const std::string agent_id = id.value_or(db::new_id());
  CVL_CHECK(write_record(tx, id,
                         {{"id", agent_id}, {"name", name}, {"phone", phone}, {"user_id", user_id},
                          {"license_no", license_no}, {"status", status}, {"now", db::now_text()}},
                         kInsertAgent, kUpdateAgent, kAgentVersion, body, "agent", "userId",
                         "This login belongs to another agent"));
  return agent_id;
}

// The registration number is the vehicle's unique value, compared without case but stored as it
// was read from the body.
http::Result<std::string> save_vehicle(db::Executor& tx, const std::optional<std::string>& id, const Json& body) {
  FieldErrors errors;
  const std::string registration = required_text(member(body, "registrationNo"), "registrationNo", 20, errors);
  const auto description = optional_text(member(body, "description"), "description", 200, errors);
  const auto capacity = optional_text(member(body, "capacityNote"), "capacityNote", 120, errors);
  const std::string status = read_status(body, errors);
  if (!registration.empty()) {
    CVL_TRY(taken, tx.query_optional(kRegistrationTaken, {{"registration_no", registration}, {"id", id}}));
    if (taken) errors.emplace("registrationNo", "This registration number is already in use");
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  const std::string vehicle_id = id.value_or(db::new_id());
  CVL_CHECK(write_record(tx, id,
                         {{"id", vehicle_id}, {"registration_no", registration}, {"description", description},
                          {"capacity_note", capacity}, {"status", status}, {"now", db::now_text()}},
                         kInsertVehicle, kUpdateVehicle, kVehicleVersion, body, "vehicle", "registrationNo",
                         "This registration number is already in use"));
  return vehicle_id;
}

}  // namespace

// The query and the converter must be chosen for the same kind, since each converter reads columns
// by name that the other queries do not return.
http::Result<Json> list_setup(db::Executor& db, SetupKind kind) {
  const db::Sql& sql = kind == SetupKind::Route ? kRoutes : kind == SetupKind::Agent ? kAgents : kVehicles;
  const auto to_json = kind == SetupKind::Route ? route_row_json : kind == SetupKind::Agent ? agent_row_json
                                                                                            : vehicle_row_json;
  CVL_TRY(rows, db.query(sql));
  Json out = Json::array();
  for (const db::Row& row : rows) out.push_back(to_json(row));
  return out;
}

// Answers one record in the same shape as its entry in the list; a route comes with its stop count
// but not the stops, which route_json adds.
http::Result<Json> setup_record_json(db::Executor& db, SetupKind kind, const std::string& id) {
  switch (kind) {
    case SetupKind::Route: {
      CVL_TRY(row, db.query_optional(kRoute, {{"id", id}}));
      if (!row) return ApiError::not_found("No such route");
      return route_row_json(*row);
    }
    case SetupKind::Agent: {
      CVL_TRY(row, db.query_optional(kAgent, {{"id", id}}));
      if (!row) return ApiError::not_found("No such agent");
      return agent_row_json(*row);
    }
    // Vehicles are handled after the switch, which gives the function a return on every path. A
    // kind added to SetupKind without its own case would be treated as a vehicle, here and in
    // save_setup.
    case SetupKind::Vehicle:
      break;
  }
  CVL_TRY(row, db.query_optional(kVehicle, {{"id", id}}));
  if (!row) return ApiError::not_found("No such vehicle");
  return vehicle_row_json(*row);
}

http::Result<Json> route_json(db::Executor& db, const std::string& id) {
  // An unknown route returns its 404 from here, so an empty "stops" list in the answer means that
  // the route exists but has no stops.
  CVL_TRY(route, setup_record_json(db, SetupKind::Route, id));
  CVL_TRY(rows, db.query(kRouteStops, {{"id", id}}));
  Json stops = Json::array();
  for (const db::Row& s : rows) {
    stops.push_back({{"customerId", s.text("customer_id")},
                     {"customerName", s.text("customer_name")},
                     {"notes", column_or_null(s, "notes")}});
  }
  route["stops"] = std::move(stops);
  return route;
}

// Creates a record when `id` is absent and updates that record otherwise. Either way the answer is
// the record's id, which the caller can use to read back the saved state.
http::Result<std::string> save_setup(db::Executor& tx, SetupKind kind, const std::optional<std::string>& id,
                                     const Json& body) {
  switch (kind) {
    case SetupKind::Route:
      return save_route(tx, id, body);
    case SetupKind::Agent:
      return save_agent(tx, id, body);
    case SetupKind::Vehicle:
      break;
  }
  return save_vehicle(tx, id, body);
}

}  // namespace cvl::service::delivery
