/*
 * Serves a tenant's role endpoints: reading roles and the permission catalogue, and creating,
 * updating and deleting roles with their grants. A create or update first turns the JSON body into
 * a RoleForm, then holds the change in grants against what the caller has. Changes run in one
 * write transaction, which also records them and, for create and update, reads the role back for
 * the answer. Two guards catch concurrent changes: the version in the update statement and the
 * user check inside the delete statement.
 */
#include "api/admin/roles.hpp"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "api/audit_note.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "http/records.hpp"
#include "tenancy/fields.hpp"
#include "tenancy/permissions.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;

using Codes = std::set<std::string, std::less<>>;

constexpr std::string_view kCodeMessage = "Letters, digits, underscore";
constexpr std::string_view kCodeTaken = "This code is already in use";
constexpr std::string_view kBeyondCaller = "You can grant or remove only permissions you hold.";

// ---- Statements.

#define CVL_ROLE_COLUMNS                                                                      \
  "SELECT r.id, r.code, r.name, r.description, r.is_system, r.version, "                      \
  "(SELECT COUNT(*) FROM user_roles ur WHERE ur.role_id = r.id) AS user_count FROM roles r "

// The descending order puts system roles (is_system 1) first. Names then sort without regard to
// case, and the id settles equal names so the order stays the same from call to call.
constexpr db::Sql kListRoles = CVL_ROLE_COLUMNS "ORDER BY r.is_system DESC, lower(r.name), r.id";
constexpr db::Sql kSelectRole = CVL_ROLE_COLUMNS "WHERE r.id = :id";

#undef CVL_ROLE_COLUMNS

// Reads the grants of all roles at once, which spares list_roles one query per role.
constexpr db::Sql kAllRolePermissions = "SELECT role_id, permission_code FROM role_permissions";
constexpr db::Sql kRolePermissions = "SELECT role_id, permission_code FROM role_permissions WHERE role_id = :id";

// New roles start at version 1 with is_system 0, so this path cannot make a system role. A
// conflict inserts nothing and raises no error; create_role sees it as a row count of 0.
constexpr db::Sql kInsertRole =
    "INSERT INTO roles (id, code, name, description, is_system, created_at, updated_at, version) "
    "VALUES (:id, :code, :name, :description, 0, :now, :now, 1) ON CONFLICT DO NOTHING";

// The role's own row is left out, so saving a role with its code unchanged is not taken for a
// clash.
constexpr db::Sql kCodeTakenBy = "SELECT id FROM roles WHERE code = :code AND id <> :id";

// The version in the WHERE clause makes this a compare-and-set: with 3 sent and 4 stored, no row
// matches and the count is 0. With 3 stored, the update goes through and leaves 4.
constexpr db::Sql kUpdateRole =
    "UPDATE roles SET code = :code, name = :name, description = :description, updated_at = :now, "
    "version = version + 1 WHERE id = :id AND version = :version";

constexpr db::Sql kClearPermissions = "DELETE FROM role_permissions WHERE role_id = :id";
constexpr db::Sql kAddPermission = "INSERT INTO role_permissions (role_id, permission_code) VALUES (:id, :code)";

// The guard repeats the checks made before it, so a user given the role meanwhile keeps it.
constexpr db::Sql kDeleteRole =
    "DELETE FROM roles WHERE id = :id AND is_system = 0 AND NOT EXISTS "
    "(SELECT 1 FROM user_roles ur WHERE ur.role_id = :id)";

// ---- Helpers.


// A code's place in the catalogue; codes the catalogue no longer has sort after it.
std::size_t catalogue_position(std::string_view code) {
  // A linear search. A code that is not found yields the end position, which equals the
  // catalogue's size: with 40 entries, known codes get 0 to 39 and an unknown one gets 40.
  // in_catalogue relies on this.
  const auto catalogue = tenancy::permission_catalogue();
  const auto found = std::find_if(catalogue.begin(), catalogue.end(),
                                  [code](const tenancy::Permission& p) { return p.code == code; });
  return static_cast<std::size_t>(found - catalogue.begin());
}

bool in_catalogue(std::string_view code) { return catalogue_position(code) < tenancy::permission_catalogue().size(); }

// The set hands the codes over in alphabetical order, and the stable sort keeps that order among
// equal positions. Codes outside the catalogue all share the last position, so they come at the
// back, still alphabetical.
Json permissions_json(const Codes& codes) {
  std::vector<std::string> ordered(codes.begin(), codes.end());
  std::stable_sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
    return catalogue_position(a) < catalogue_position(b);
  });
  return ordered;
}

// The row must come from kListRoles or kSelectRole, because user_count is a column those two
// compute. The version goes out so that the client can send it back with its next PUT.
Json role_json(const db::Row& row, const Codes& codes) {
  const auto description = row.optional_text("description");
  return {{"id", row.text("id")},
          {"code", row.text("code")},
          {"name", row.text("name")},
          {"description", description ? Json(*description) : Json(nullptr)},
          {"system", row.int64("is_system") == 1},
          {"permissions", permissions_json(codes)},
          {"userCount", row.int64("user_count")},
          {"version", row.int64("version")}};
}

Result<db::Row> find_role(db::Executor& db, const std::string& id) {
  CVL_TRY(row, db.query_optional(kSelectRole, {{"id", id}}));
  if (!row) return ApiError::not_found("No such role");
  return std::move(*row);
}

// A role without grants gives an empty set, not an error. Codes are taken as stored, even ones the
// catalogue no longer has.
Result<Codes> role_codes(db::Executor& db, const std::string& id) {
  CVL_TRY(rows, db.query(kRolePermissions, {{"id", id}}));
  Codes codes;
  for (const db::Row& row : rows) codes.insert(row.text("permission_code"));
  return codes;
}

// Takes any executor, so create and update can call it inside their transaction and answer with
// the row as just written, new version included.
Result<Json> read_role(db::Executor& db, const std::string& id) {
  CVL_TRY(row, find_role(db, id));
  CVL_TRY(codes, role_codes(db, id));
  return role_json(row, codes);
}

// ---- Reads.

// Two statements for the whole list: the roles with their user counts, and every grant.
Result<http::Response> list_roles(const http::Request&, TenantContext& context) {
  CVL_TRY(roles, context.db.query(kListRoles));
  CVL_TRY(grants, context.db.query(kAllRolePermissions));
  std::map<std::string, Codes, std::less<>> by_role;
  for (const db::Row& row : grants) by_role[row.text("role_id")].insert(row.text("permission_code"));
  Json list = Json::array();
  // The [] lookup makes an empty set for a role that has no grants, so the role is listed with an
  // empty permissions array.
  for (const db::Row& row : roles) list.push_back(role_json(row, by_role[row.text("id")]));
  return http::Response::json(200, list);
}

Result<http::Response> get_role(const http::Request& request, TenantContext& context) {
  CVL_TRY(role, read_role(context.db, std::string(request.param("id"))));
  return http::Response::json(200, role);
}

// Touches no tenant data. The order is the catalogue's own, the same one permissions_json gives a
// role's codes.
Result<http::Response> list_permissions(const http::Request&, TenantContext&) {
  Json list = Json::array();
  for (const tenancy::Permission& permission : tenancy::permission_catalogue()) {
    list.push_back({{"module", permission.module},
                    {"code", permission.code},
                    {"description", permission.description}});
  }
  return http::Response::json(200, list);
}

// ---- The role form.

struct RoleForm {
  std::string code;  // upper case
  std::string name;
  std::string description;  // empty: none
  // A set, so a code sent twice counts once.
  Codes permissions;
};

// Missing and null give an empty string without an error, so a required field has to be checked by
// the caller. Any other type that is not text records an error under the field's name and also
// reads as empty.
std::string read_text(const Json& body, const char* name, FieldErrors& errors) {
  const auto found = body.find(name);
  if (found == body.end() || found->is_null()) return {};
  if (!found->is_string()) {
    errors.emplace(name, "Must be text");
    return {};
  }
  return std::string(http::trim_blanks(found->get_ref<const std::string&>()));
}

// Lower case fails here, so the code must be upper-cased before the call, as read_role_form does.
bool code_shaped(std::string_view code) {
  return !code.empty() && code.size() <= 50 && std::all_of(code.begin(), code.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
         });
}

Result<RoleForm> read_role_form(const Json& body) {
  FieldErrors errors;
  RoleForm form;
  form.code = read_text(body, "code", errors);
  // Only ASCII letters are raised: "sales_rep" becomes "SALES_REP" and passes code_shaped, while a
  // blank or an accented letter is left for it to refuse.
  std::transform(form.code.begin(), form.code.end(), form.code.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
  form.name = read_text(body, "name", errors);
  form.description = read_text(body, "description", errors);
  // A field that already failed as non-text is not judged again for its content. The length checks
  // below need no such guard, because a failed field reads as empty and has length 0.
  if (!errors.contains("code") && !code_shaped(form.code)) errors.emplace("code", kCodeMessage);
  if (!errors.contains("name") && form.name.empty()) errors.emplace("name", "Required");
  if (tenancy::text_length(form.name) > 100) errors.emplace("name", "Enter 1 to 100 characters");
  if (tenancy::text_length(form.description) > 500) errors.emplace("description", "Must be at most 500 characters");

  // Missing or null permissions read as the empty set. An update replaces the stored set with this
  // one, so leaving the field out asks for every permission of the role to be removed.
  const auto sent = body.find("permissions");
  if (sent != body.end() && !sent->is_null()) {
    if (!sent->is_array()) {
      errors.emplace("permissions", "Must be a list of permission codes");
    } else {
      for (const Json& item : *sent) {
        // The string test has to come first, since get_ref throws on any other type. The first bad
        // item ends the loop, and the message quotes it, as text or as its JSON dump.
        if (!item.is_string() || !in_catalogue(item.get_ref<const std::string&>())) {
          errors.emplace("permissions", "Unknown permission: " + (item.is_string() ? item.get<std::string>() : item.dump()));
          break;
        }
        form.permissions.insert(item.get<std::string>());
      }
    }
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return form;
}

constexpr db::Sql kCallerIsOwner = "SELECT COUNT(*) FROM users WHERE id = :id AND is_owner = 1";

// The owner grants anything, even a code added to the catalogue after their own role was made.
Result<bool> caller_is_owner(db::Executor& db, const TenantContext& context) {
  CVL_TRY(count, db.query_int64(kCallerIsOwner, {{"id", context.user().user_id}}));
  return count > 0;
}

// Every code that changes hands, added or removed, must be one the caller holds.
http::Status check_grantable(const http::Principal& caller, bool caller_owner, const Codes& before,
                             const Codes& after) {
  // Only the difference between the two sets is tested. With before {A, B} and after {B, C}, the
  // caller must hold C (added) and A (removed) but not B, so someone who lacks B can still rename
  // the role. For a new role `before` is empty and each chosen code is tested.
  if (caller_owner) return http::ok_status();
  const auto held = [&caller](const std::string& code) { return caller.has_permission(code); };
  for (const std::string& code : after) {
    if (!before.contains(code) && !held(code)) return ApiError::forbidden(std::string(kBeyondCaller));
  }
  for (const std::string& code : before) {
    if (!after.contains(code) && !held(code)) return ApiError::forbidden(std::string(kBeyondCaller));
  }
  return http::ok_status();
}

// Replaces the whole set: all grants are deleted and the wanted ones inserted, unchanged codes
// included. It has to run inside the caller's transaction, otherwise a failure halfway would leave
// the role with only part of its permissions.
http::Status write_permissions(db::Executor& tx, const std::string& id, const Codes& codes) {
  CVL_CHECK(tx.execute(kClearPermissions, {{"id", id}}));
  for (const std::string& code : codes) {
    if (auto added = tx.execute(kAddPermission, {{"id", id}, {"code", code}}); !added) {
      return added.error();
    }
  }
  return http::ok_status();
}

// Fits kInsertRole, which has no :version; the other overload adds it for kUpdateRole. An empty
// description is stored as NULL, which role_json answers as null.
db::Params role_params(const RoleForm& form, const std::string& id) {
  return {{"id", id},
          {"code", form.code},
          {"name", form.name},
          {"description", form.description.empty() ? db::Value() : db::Value(form.description)},
          {"now", db::now_text()}};
}

db::Params role_params(const RoleForm& form, const std::string& id, std::int64_t version) {
  return {{"id", id},
          {"code", form.code},
          {"name", form.name},
          {"description", form.description.empty() ? db::Value() : db::Value(form.description)},
          {"now", db::now_text()},
          {"version", version}};
}

// ---- Writes.

Result<http::Response> create_role(const http::Request& request, TenantContext& context) {
  // The form and grant checks come before the transaction, so a request they refuse never opens
  // one.
  CVL_TRY(form, read_role_form(request.json));
  CVL_TRY(owner, caller_is_owner(context.db, context));
  CVL_CHECK(check_grantable(context.user(), owner, {}, form.permissions));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    const std::string id = db::new_id();
    CVL_TRY(inserted, tx.execute(kInsertRole, role_params(form, id)));
    // Zero rows means there is no role with this id, so the handler must stop before
    // write_permissions adds grants for it.
    if (inserted == 0) return ApiError::validation({{"code", std::string(kCodeTaken)}});
    CVL_CHECK(write_permissions(tx, id, form.permissions));
    CVL_CHECK(record_change(tx, context, {.action = "ROLE_CREATED", .entity_type = "ROLE", .entity_id = id,
                                          .entity_no = form.code, .detail = grant_changes({}, form.permissions)}));
    CVL_TRY(role, read_role(tx, id));
    return http::Response::json(201, role);
  });
}

Result<http::Response> update_role(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(form, read_role_form(request.json));
  CVL_TRY(version, http::required_version(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(current, find_role(tx, id));
    CVL_CHECK(http::check_version(version, current.int64("version")));
    const std::string& stored_code = current.text("code");
    if (stored_code == tenancy::kOwnerRole) {
      return ApiError::validation({}, "The Distributor Owner role always holds every permission and cannot be changed.");
    }
    // The form's code is already upper case, so sending a stored SALES back as "sales" passes.
    // Name, description and permissions of a system role other than the owner's may still change.
    if (current.int64("is_system") == 1 && form.code != stored_code) {
      return ApiError::validation({{"code", "The code of a system role cannot change"}});
    }
    // Must be read before write_permissions replaces the grants: both the grant check and the
    // recorded detail compare the old codes with the new ones.
    CVL_TRY(before, role_codes(tx, id));
    CVL_TRY(owner, caller_is_owner(tx, context));
    CVL_CHECK(check_grantable(context.user(), owner, before, form.permissions));
    // Looked up beforehand so that a clash becomes an error on the code field; unlike kInsertRole,
    // the update has no conflict clause to absorb one.
    CVL_TRY(taken, tx.query_optional(kCodeTakenBy, {{"code", form.code}, {"id", id}}));
    if (taken) return ApiError::validation({{"code", std::string(kCodeTaken)}});
    CVL_TRY(changed, tx.execute(kUpdateRole, role_params(form, id, version)));
    if (changed == 0) return ApiError::stale_version();  // the row was read in this transaction
    CVL_CHECK(write_permissions(tx, id, form.permissions));
    CVL_CHECK(record_change(tx, context, {.action = "ROLE_UPDATED", .entity_type = "ROLE", .entity_id = id,
                                          .entity_no = form.code, .detail = grant_changes(before, form.permissions)}));
    CVL_TRY(role, read_role(tx, id));
    return http::Response::json(200, role);
  });
}

Result<http::Response> delete_role(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(current, find_role(tx, id));
    if (current.int64("is_system") == 1) return ApiError::validation({}, "System roles cannot be deleted.");
    // Captures `current` by reference, so a call made after `current` has been replaced reports
    // the new name and count.
    const auto in_use = [&current] {
      const std::int64_t users = current.int64("user_count");
      return ApiError::conflict("The role " + current.text("name") + " is assigned to " + std::to_string(users) +
                                (users == 1 ? " user" : " users") + ". Remove it from them first.");
    };
    if (current.int64("user_count") > 0) return in_use();
    // The grants go before the role, so none is left pointing at a deleted role. If the guarded
    // delete then removes nothing, the handler returns an error and depends on write_transaction
    // to undo this step.
    CVL_CHECK(tx.execute(kClearPermissions, {{"id", id}}));
    CVL_TRY(deleted, tx.execute(kDeleteRole, {{"id", id}}));
    // The guard met a user the first read did not show, or the role is gone. Reading it again
    // answers not found for a missing role; otherwise it gives in_use the current count, where the
    // old row would still say 0.
    if (deleted == 0) {
      CVL_TRY(now_current, find_role(tx, id));
      current = std::move(now_current);
      return in_use();
    }
    CVL_CHECK(record_change(tx, context, {.action = "ROLE_DELETED", .entity_type = "ROLE", .entity_id = id,
                                          .entity_no = current.text("code")}));
    return http::Response::no_content();
  });
}

}  // namespace

void add_role_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Access;
  using http::Method;
  const auto reads = Access::any_of({"ROLE_VIEW", "ROLE_MANAGE", "USER_VIEW", "USER_MANAGE"});
  const auto writes = Access::all_of({"ROLE_MANAGE"});
  routes.add({.method = Method::Get, .path = "/roles", .access = reads, .handler = list_roles});
  // This path also fits the pattern /roles/{id}; without an entry of its own, "permissions" would
  // be taken for a role id.
  routes.add({.method = Method::Get,
              .path = "/roles/permissions",
              .access = reads,
              .handler = list_permissions});
  routes.add({.method = Method::Get, .path = "/roles/{id}", .access = reads, .handler = get_role});
  routes.add({.method = Method::Post, .path = "/roles", .access = writes, .handler = create_role});
  routes.add({.method = Method::Put, .path = "/roles/{id}", .access = writes, .handler = update_role});
  routes.add({.method = Method::Delete, .path = "/roles/{id}", .access = writes, .handler = delete_role});
}

}  // namespace cvl::service::api
