/*
 * Serves a tenant's user endpoints: a paged list, single reads, create, edit, status change and
 * password reset. A create or edit passes read_user_form, which looks at the body alone, then
 * check_choices, which holds its ids against the tenant's data, then check_grantable and
 * check_unique, and ends in write_links. The order matters, because check_grantable looks up role
 * ids that check_choices must have confirmed. Changes to an existing user also pass
 * check_may_manage. Passwords are hashed outside the write transaction, so the checks made before
 * hashing are repeated inside it.
 */
#include "api/admin/users.hpp"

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
#include "auth/password.hpp"
#include "auth/sessions.hpp"
#include "db/ids.hpp"
#include "http/paging.hpp"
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

constexpr std::string_view kUsernameMessage = "3-100 letters, digits, dot, underscore or hyphen";
constexpr std::string_view kNoRoleMessage = "Assign at least one role";
constexpr std::string_view kOwnerOnly = "Only the owner can change the owner's account.";
constexpr std::string_view kStrongerUser = "You cannot manage a user who holds permissions you do not have.";
constexpr std::string_view kRoleBeyondCaller = "You can assign only roles whose permissions you hold.";

// ---- Statements.

// The list's filter, shared by the count, the page and the page's links.
#define CVL_USER_FILTER                                                                             \
  "WHERE (:status IS NULL OR u.status = :status) AND (:pattern IS NULL OR "                        \
  "lower(u.full_name) LIKE :pattern ESCAPE '\\' OR lower(u.username) LIKE :pattern ESCAPE '\\' OR " \
  "lower(u.email) LIKE :pattern ESCAPE '\\') "
// The password hash is not among these columns, so a row read through them cannot carry it into an
// answer.
#define CVL_USER_COLUMNS                                                                          \
  "SELECT u.id, u.username, u.email, u.full_name, u.phone, u.default_branch_id, "                \
  "u.default_warehouse_id, u.last_login_at, u.status, u.is_owner, u.version FROM users u "
// Roles (by name), branches and warehouses (by code) of the users in `chosen`, in one statement.
#define CVL_USER_LINKS                                                                                      \
  "SELECT ur.user_id AS user_id, 'R' AS kind, r.id AS link_id, r.name AS name, lower(r.name) AS sort_key "  \
  "FROM user_roles ur JOIN roles r ON r.id = ur.role_id WHERE ur.user_id IN (SELECT id FROM chosen) "        \
  "UNION ALL SELECT ub.user_id, 'B', b.id, b.name, lower(b.code) FROM user_branches ub "                     \
  "JOIN branches b ON b.id = ub.branch_id WHERE ub.user_id IN (SELECT id FROM chosen) "                      \
  "UNION ALL SELECT uw.user_id, 'W', w.id, w.name, lower(w.code) FROM user_warehouses uw "                   \
  "JOIN warehouses w ON w.id = uw.warehouse_id WHERE uw.user_id IN (SELECT id FROM chosen) "                 \
  "ORDER BY user_id, kind, sort_key, link_id"

// Shares the page's filter, so the total agrees with the rows that can be paged through. A null
// :status or :pattern switches its condition off; with both null every user counts.
constexpr db::Sql kCountUsers = "SELECT COUNT(*) FROM users u " CVL_USER_FILTER;

// The page and the ids of the page, ordered by the list's sort whitelist; the links of those ids.
constexpr db::Sql kListUsers = CVL_USER_COLUMNS CVL_USER_FILTER;
// Must keep the same table and filter as kListUsers: list_users pages both in the same way and
// expects the same users from each.
constexpr db::Sql kListUserIds = "SELECT u.id FROM users u " CVL_USER_FILTER;
// Incomplete by itself: it needs a WITH clause in front that supplies the user ids as `chosen`. A
// user with two roles, one branch and no warehouse gives three rows; a user without links gives
// none.
constexpr db::Sql kLinksOfChosen = CVL_USER_LINKS;

constexpr db::Sql kSelectUser = CVL_USER_COLUMNS "WHERE u.id = :id";

constexpr db::Sql kUserLinks = "WITH chosen AS (SELECT id FROM users WHERE id = :id) " CVL_USER_LINKS;

#undef CVL_USER_FILTER
#undef CVL_USER_COLUMNS
#undef CVL_USER_LINKS

// DISTINCT because two roles of one user may grant the same code.
constexpr db::Sql kUserPermissions =
    "SELECT DISTINCT rp.permission_code FROM user_roles ur JOIN role_permissions rp ON rp.role_id = ur.role_id "
    "WHERE ur.user_id = :id";

constexpr db::Sql kUserRoleIds = "SELECT role_id FROM user_roles WHERE user_id = :id";

// The left join keeps a role without permissions as one row with a null code. An inner join would
// drop it, and check_choices would then refuse that role as unknown.
constexpr db::Sql kRolesWithPermissions =
    "SELECT r.id, r.code, rp.permission_code FROM roles r LEFT JOIN role_permissions rp ON rp.role_id = r.id";

constexpr db::Sql kBranchIds = "SELECT id FROM branches";

constexpr db::Sql kWarehouseBranches = "SELECT id, branch_id FROM warehouses";

// Both sides are lower-cased, so "Admin" clashes with "admin". Leaving out :id lets a user keep
// their own name on an edit; for a new user the fresh id excludes nobody.
constexpr db::Sql kUsernameTaken = "SELECT id FROM users WHERE lower(username) = lower(:username) AND id <> :id";

constexpr db::Sql kEmailTaken = "SELECT id FROM users WHERE lower(email) = lower(:email) AND id <> :id";

// Status and is_owner are fixed in the statement, so a form can create neither an owner nor an
// inactive user. A conflict gives a row count of 0 instead of an error, and create_user has to
// check for it.
constexpr db::Sql kInsertUser =
    "INSERT INTO users (id, username, email, full_name, phone, password_hash, status, is_owner, default_branch_id, "
    "default_warehouse_id, password_changed_at, created_at, updated_at, version) VALUES (:id, :username, :email, "
    ":full_name, :phone, :password_hash, 'ACTIVE', 0, :default_branch_id, :default_warehouse_id, :now, :now, :now, "
    "1) ON CONFLICT DO NOTHING";

// Status, password hash and is_owner are left alone; status and password have handlers of their
// own. The version in the WHERE clause makes a stale edit match no row.
constexpr db::Sql kUpdateUser =
    "UPDATE users SET username = :username, email = :email, full_name = :full_name, phone = :phone, "
    "default_branch_id = :default_branch_id, default_warehouse_id = :default_warehouse_id, updated_at = :now, "
    "version = version + 1 WHERE id = :id AND version = :version";

constexpr db::Sql kClearRoles = "DELETE FROM user_roles WHERE user_id = :id";
constexpr db::Sql kClearBranches = "DELETE FROM user_branches WHERE user_id = :id";
constexpr db::Sql kClearWarehouses = "DELETE FROM user_warehouses WHERE user_id = :id";
// The three inserts share the parameter names :user_id and :link_id, which lets write_links run
// them in one loop.
constexpr db::Sql kAddRole = "INSERT INTO user_roles (user_id, role_id) VALUES (:user_id, :link_id)";
constexpr db::Sql kAddBranch = "INSERT INTO user_branches (user_id, branch_id) VALUES (:user_id, :link_id)";
constexpr db::Sql kAddWarehouse = "INSERT INTO user_warehouses (user_id, warehouse_id) VALUES (:user_id, :link_id)";

// Activation forgives earlier failed sign-ins (a LOCKED user starts again from zero); the owner
// never leaves ACTIVE.
constexpr db::Sql kSetStatus =
    "UPDATE users SET status = :status, failed_logins = CASE WHEN :status = 'ACTIVE' THEN 0 ELSE failed_logins END, "
    "updated_at = :now, version = version + 1 WHERE id = :id AND (is_owner = 0 OR :status = 'ACTIVE')";

// A new password forgives the failed sign-ins made against the old one.
constexpr db::Sql kSetPassword =
    "UPDATE users SET password_hash = :hash, password_changed_at = :now, failed_logins = 0, updated_at = :now, "
    "version = version + 1 WHERE id = :id";

// ---- Small helpers.


Json text_or_null(const db::Row& row, const char* column) {
  auto text = row.optional_text(column);
  return text ? Json(*text) : Json(nullptr);
}

// The counterpart for storing: an empty form field becomes NULL, which the overload above answers
// as JSON null.
db::Value text_or_null(const std::string& text) { return text.empty() ? db::Value() : db::Value(text); }

// ASCII only, so the byte count is also the character count. Letters keep the case they were typed
// in; kUsernameTaken is what ignores case.
bool username_shaped(std::string_view name) {
  return name.size() >= 3 && name.size() <= 100 && std::all_of(name.begin(), name.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                  c == '_' || c == '-';
         });
}

// ---- Reading users back.

// A user's roles, branches and warehouses, in the order the links statement gives them.
struct Links {
  // role_ids and role_names run in parallel: the same position in both belongs to the same role.
  Json role_ids = Json::array();
  Json role_names = Json::array();
  Json branch_ids = Json::array();
  Json warehouse_ids = Json::array();
};

// Splits the rows by user and then by kind: R is a role, B a branch, and anything else counts as a
// warehouse. Each list keeps the order of the rows, so the sorting has to be done by the
// statement. A user without links gets no entry, and the callers put an empty Links in its place.
std::map<std::string, Links, std::less<>> group_links(const db::Rows& rows) {
  std::map<std::string, Links, std::less<>> out;
  for (const db::Row& row : rows) {
    Links& links = out[row.text("user_id")];
    const std::string& kind = row.text("kind");
    if (kind == "R") {
      links.role_ids.push_back(row.text("link_id"));
      links.role_names.push_back(row.text("name"));
    } else if (kind == "B") {
      links.branch_ids.push_back(row.text("link_id"));
    } else {
      links.warehouse_ids.push_back(row.text("link_id"));
    }
  }
  return out;
}

Json user_json(const db::Row& row, const Links& links) {
  return {{"id", row.text("id")},
          {"fullName", row.text("full_name")},
          {"username", row.text("username")},
          {"email", row.text("email")},
          {"phone", text_or_null(row, "phone")},
          {"roleIds", links.role_ids},
          {"roleNames", links.role_names},
          {"branchIds", links.branch_ids},
          {"warehouseIds", links.warehouse_ids},
          {"defaultBranchId", text_or_null(row, "default_branch_id")},
          {"defaultWarehouseId", text_or_null(row, "default_warehouse_id")},
          {"lastLoginAt", text_or_null(row, "last_login_at")},
          {"status", row.text("status")},
          {"owner", row.int64("is_owner") == 1},
          {"version", row.int64("version")}};
}

Result<db::Row> find_user(db::Executor& db, const std::string& id) {
  CVL_TRY(row, db.query_optional(kSelectUser, {{"id", id}}));
  if (!row) return ApiError::not_found("No such user");
  return std::move(*row);
}

// Also called inside the write transactions, so the answer to a change shows what was just stored,
// including the raised version.
Result<Json> read_user(db::Executor& db, const std::string& id) {
  CVL_TRY(row, find_user(db, id));
  CVL_TRY(links, db.query(kUserLinks, {{"id", id}}));
  const auto grouped = group_links(links);
  const auto found = grouped.find(id);
  return user_json(row, found == grouped.end() ? Links{} : found->second);
}

const http::SortWhitelist& user_sorts() {
  // Ties each sort name a request may use to an SQL expression. A user who never signed in has a
  // null last_login_at, which counts as an empty string and so comes before every real time in
  // ascending order. The closing u.id breaks ties: without it, users with equal names could change
  // places between two page requests, and one could show up twice while another is missed.
  static const http::SortWhitelist whitelist({{"fullName", "lower(u.full_name)"},
                                              {"username", "lower(u.username)"},
                                              {"lastLoginAt", "coalesce(u.last_login_at, '')"},
                                              {"status", "u.status"}},
                                             "fullName", http::SortDirection::Ascending, "u.id ASC");
  return whitelist;
}

// Three statements whatever the page size: the count, the page and every link of the page.
Result<http::Response> list_users(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, user_sorts()));
  std::optional<std::string> status;
  // An empty status parameter means no filter, the same as leaving it out. An unknown value is
  // refused, so a typing mistake does not look like an empty list.
  if (auto wanted = request.query_param("status"); wanted && !wanted->empty()) {
    if (*wanted != "ACTIVE" && *wanted != "INACTIVE" && *wanted != "LOCKED") {
      return ApiError::bad_request("status must be ACTIVE, INACTIVE or LOCKED");
    }
    status = *wanted;
  }
  const std::optional<std::string> pattern =
      page.q.empty() ? std::nullopt : std::optional<std::string>(db::like_contains(page.q));
  CVL_TRY(total, context.db.query_int64(kCountUsers, {{"status", status}, {"pattern", pattern}}));
  const http::SqlPage sql_page = http::to_sql_page(page);
  const db::Params params = {{"status", status},
                             {"pattern", pattern},
                             {"limit", sql_page.limit},
                             {"offset", sql_page.offset}};
  CVL_TRY(rows, context.db.query(http::page_statement(kListUsers, page, user_sorts()), params));
  Json items = Json::array();
  // An empty page has no links to fetch, so the third statement is skipped.
  if (!rows.empty()) {
    // The page query runs once more inside the WITH clause, this time for ids only. It gets the
    // same filter, sort, limit and offset, so `chosen` holds the users of this page: with limit 20
    // and offset 20, the links of users 21 to 40 come back in one statement. A different sort here
    // would pick other users, and rows on the page would appear without their links.
    const db::Sql page_links = db::Sql::joined(
        {"WITH chosen AS (", http::page_statement(kListUserIds, page, user_sorts()), ") ", kLinksOfChosen});
    CVL_TRY(links, context.db.query(page_links, params));
    const auto grouped = group_links(links);
    for (const db::Row& row : rows) {
      const auto found = grouped.find(row.text("id"));
      items.push_back(user_json(row, found == grouped.end() ? Links{} : found->second));
    }
  }
  return http::Response::json(200, http::page_envelope(std::move(items), page, total));
}

Result<http::Response> get_user(const http::Request& request, TenantContext& context) {
  CVL_TRY(user, read_user(context.db, std::string(request.param("id"))));
  return http::Response::json(200, user);
}

// ---- The user form.

struct UserForm {
  std::string full_name;
  std::string username;
  std::string email;
  std::string phone;
  std::string password;  // a new user's initial password; empty on edit
  std::vector<std::string> role_ids;
  std::vector<std::string> branch_ids;
  // check_choices may shorten this list, so it is final only after that call.
  std::vector<std::string> warehouse_ids;
  std::string default_branch_id;     // empty: none
  std::string default_warehouse_id;  // empty: none
};

// A trimmed text field; missing and null read as empty.
std::string read_text(const Json& body, const char* name, FieldErrors& errors) {
  const auto found = body.find(name);
  if (found == body.end() || found->is_null()) return {};
  // The empty result keeps the later length checks quiet about this field, so its one error is the
  // wrong type.
  if (!found->is_string()) {
    errors.emplace(name, "Must be text");
    return {};
  }
  return std::string(http::trim_blanks(found->get_ref<const std::string&>()));
}

// A list of ids without repeats, in the order sent; missing and null read as empty.
std::vector<std::string> read_ids(const Json& body, const char* name, FieldErrors& errors) {
  std::vector<std::string> ids;
  const auto found = body.find(name);
  if (found == body.end() || found->is_null()) return ids;
  if (!found->is_array()) {
    errors.emplace(name, "Must be a list of ids");
    return ids;
  }
  for (const Json& item : *found) {
    // One item that is not text spoils the whole list: the ids read so far are dropped, and no
    // half-read list goes on to the later checks.
    if (!item.is_string()) {
      errors.emplace(name, "Must be a list of ids");
      return {};
    }
    const std::string& id = item.get_ref<const std::string&>();
    // Keeps the first occurrence, so b, a, b reads as b, a. write_links counts on this, since it
    // inserts one row for each entry.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  return ids;
}

// Decides only the password rule: Create requires an acceptable one, Edit refuses any that is not
// empty.
enum class FormKind { Create, Edit };

// The form's own checks, before anything is read from the database.
Result<UserForm> read_user_form(const Json& body, FormKind kind) {
  FieldErrors errors;
  UserForm form;
  form.full_name = read_text(body, "fullName", errors);
  form.username = read_text(body, "username", errors);
  form.email = read_text(body, "email", errors);
  form.phone = read_text(body, "phone", errors);
  form.role_ids = read_ids(body, "roleIds", errors);
  form.branch_ids = read_ids(body, "branchIds", errors);
  form.warehouse_ids = read_ids(body, "warehouseIds", errors);
  form.default_branch_id = read_text(body, "defaultBranchId", errors);
  form.default_warehouse_id = read_text(body, "defaultWarehouseId", errors);

  // The `contains` tests below skip fields that already failed for their type, so an empty
  // placeholder is not reported as missing too. The upper limits for name and phone need no such
  // test, because a failed field has length 0.
  const std::size_t name_length = tenancy::text_length(form.full_name);
  if (!errors.contains("fullName") && name_length == 0) errors.emplace("fullName", "Required");
  if (name_length > 150) errors.emplace("fullName", "Enter 1 to 150 characters");
  if (!errors.contains("username") && !username_shaped(form.username)) {
    errors.emplace("username", kUsernameMessage);
  }
  if (!errors.contains("email") &&
      (form.email.empty() || form.email.size() > 254 || !tenancy::email_shaped(form.email))) {
    errors.emplace("email", "Invalid email");
  }
  if (tenancy::text_length(form.phone) > 30) errors.emplace("phone", "Must be at most 30 characters");
  if (!errors.contains("roleIds") && form.role_ids.empty()) errors.emplace("roleIds", kNoRoleMessage);

  // Null counts as not sent. An edit therefore accepts a body without a password, with null or
  // with an empty string, and refuses everything else; a create refuses all of those three.
  const auto password = body.find("password");
  const bool has_password = password != body.end() && !password->is_null();
  if (kind == FormKind::Create) {
    // Taken as typed: blanks are part of a password.
    if (!has_password || !password->is_string() ||
        !auth::acceptable_password(password->get_ref<const std::string&>())) {
      errors.emplace("password", auth::kPasswordRule);
    } else {
      form.password = password->get<std::string>();
    }
  } else if (has_password && !(password->is_string() && password->get_ref<const std::string&>().empty())) {
    // Refused rather than ignored, so nobody believes a password was changed by an edit.
    errors.emplace("password", "A password is changed with a password reset");
  }
  // Refuses only after all fields have been looked at, so the user sees the problems of the whole
  // form in one answer.
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return form;
}

// What the tenant holds that a user form points at.
struct TenantChoices {
  // Its keys double as the list of known role ids, so a role without permissions must be present
  // with an empty set.
  std::map<std::string, Codes, std::less<>> role_permissions;  // role id → its codes
  // Stays empty when no role has the owner code.
  std::string owner_role_id;
  Codes branch_ids;
  std::map<std::string, std::string, std::less<>> warehouse_branch;  // warehouse id → its branch
};

Result<TenantChoices> read_choices(db::Executor& tx) {
  TenantChoices choices;
  // A role comes up once for each of its codes. The [] lookup creates its set at the first row and
  // finds the same set again at the later ones; for a role without permissions the code is null
  // and the set stays empty.
  CVL_TRY(roles, tx.query(kRolesWithPermissions));
  for (const db::Row& row : roles) {
    Codes& codes = choices.role_permissions[row.text("id")];
    if (auto code = row.optional_text("permission_code")) codes.insert(*code);
    if (row.text("code") == tenancy::kOwnerRole) choices.owner_role_id = row.text("id");
  }
  CVL_TRY(branches, tx.query(kBranchIds));
  for (const db::Row& row : branches) choices.branch_ids.insert(row.text("id"));
  CVL_TRY(warehouses, tx.query(kWarehouseBranches));
  for (const db::Row& row : warehouses) choices.warehouse_branch.emplace(row.text("id"), row.text("branch_id"));
  return choices;
}

// Every id must be this tenant's; warehouses of branches not chosen are dropped; defaults must
// be among the chosen ones.
http::Status check_choices(UserForm& form, const TenantChoices& choices) {
  // Looks through roles, branches, warehouses and defaults before refusing, so their errors come
  // back together. It also changes the form, so it has to run before write_links.
  FieldErrors errors;
  for (const std::string& id : form.role_ids) {
    if (!choices.role_permissions.contains(id)) errors.emplace("roleIds", "Choose roles of this organisation");
  }
  for (const std::string& id : form.branch_ids) {
    if (!choices.branch_ids.contains(id)) errors.emplace("branchIds", "Choose branches of this organisation");
  }
  // With branch B1 chosen and warehouses W1 of B1 and W2 of B2 sent, W1 is kept and W2 is dropped
  // without an error. A warehouse id the tenant does not have is an error instead.
  std::vector<std::string> kept;
  for (const std::string& id : form.warehouse_ids) {
    const auto found = choices.warehouse_branch.find(id);
    if (found == choices.warehouse_branch.end()) {
      errors.emplace("warehouseIds", "Choose warehouses of this organisation");
    } else if (std::find(form.branch_ids.begin(), form.branch_ids.end(), found->second) != form.branch_ids.end()) {
      kept.push_back(id);
    }
  }
  // The list is cut before the defaults are checked. A default warehouse in a branch that was not
  // chosen is therefore refused, where otherwise it would be stored although the user has no link
  // to it.
  form.warehouse_ids = std::move(kept);
  const auto chosen = [](const std::vector<std::string>& ids, const std::string& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
  };
  if (!form.default_branch_id.empty() && !chosen(form.branch_ids, form.default_branch_id)) {
    errors.emplace("defaultBranchId", "Choose one of the user's branches");
  }
  if (!form.default_warehouse_id.empty() && !chosen(form.warehouse_ids, form.default_warehouse_id)) {
    errors.emplace("defaultWarehouseId", "Choose one of the user's warehouses");
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return http::ok_status();
}

constexpr db::Sql kCallerIsOwner = "SELECT COUNT(*) FROM users WHERE id = :id AND is_owner = 1";

// The owner grants anything, even a code added to the catalogue after their own role was made.
Result<bool> caller_is_owner(db::Executor& db, const TenantContext& context) {
  // Reads the stored flag by the caller's id, so the count is 1 for the owner and 0 for anyone
  // else.
  CVL_TRY(count, db.query_int64(kCallerIsOwner, {{"id", context.user().user_id}}));
  return count > 0;
}

// The caller must hold every permission of each role being added.
http::Status check_grantable(const http::Principal& caller, bool caller_owner, const std::vector<std::string>& added,
                             const TenantChoices& choices) {
  if (caller_owner) return http::ok_status();
  // `at` throws for an unknown id, so `added` may hold only role ids that check_choices has
  // passed. A role with no permissions has nothing to test and can be assigned by any caller who
  // gets this far.
  for (const std::string& id : added) {
    for (const std::string& code : choices.role_permissions.at(id)) {
      if (!caller.has_permission(code)) return ApiError::forbidden(std::string(kRoleBeyondCaller));
    }
  }
  return http::ok_status();
}

// A username or e-mail already used by another user (case does not count).
http::Status check_unique(db::Executor& tx, const UserForm& form, const std::string& id) {
  FieldErrors errors;
  // Both lookups run before anything is refused, so a form with a taken username and a taken
  // e-mail gets both messages at once.
  CVL_TRY(name, tx.query_optional(kUsernameTaken, {{"username", form.username}, {"id", id}}));
  if (name) errors.emplace("username", "This username is already taken");
  CVL_TRY(email, tx.query_optional(kEmailTaken, {{"email", form.email}, {"id", id}}));
  if (email) errors.emplace("email", "This email is already in use");
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return http::ok_status();
}

http::Status write_links(db::Executor& tx, const std::string& user_id, const UserForm& form) {
  // Deletes all links and writes the form's lists afresh instead of working out the difference. It
  // must run inside the caller's transaction, or a failure between the two steps would leave the
  // user without some or all of their roles, branches and warehouses.
  for (const db::Sql* clear : {&kClearRoles, &kClearBranches, &kClearWarehouses}) {
    CVL_CHECK(tx.execute(*clear, {{"id", user_id}}));
  }
  const std::pair<const db::Sql*, const std::vector<std::string>*> links[] = {
      {&kAddRole, &form.role_ids}, {&kAddBranch, &form.branch_ids}, {&kAddWarehouse, &form.warehouse_ids}};
  for (const auto& [insert, ids] : links) {
    for (const std::string& id : *ids) {
      if (auto done = tx.execute(*insert, {{"user_id", user_id}, {"link_id", id}}); !done) {
        return done.error();
      }
    }
  }
  return http::ok_status();
}

// The user's columns, with `extra`: the password hash of a new user or the version of an edit.
db::Params user_params(const UserForm& form, const std::string& id, db::Param extra) {
  // kInsertUser and kUpdateUser use the same parameter names except for one, which `extra`
  // supplies: password_hash for the insert, version for the update. A column added to only one of
  // the statements would need the same treatment.
  return {{"id", id},
          {"username", form.username},
          {"email", form.email},
          {"full_name", form.full_name},
          {"phone", text_or_null(form.phone)},
          {"default_branch_id", text_or_null(form.default_branch_id)},
          {"default_warehouse_id", text_or_null(form.default_warehouse_id)},
          {"now", db::now_text()},
          std::move(extra)};
}

// ---- Who may manage whom.

// Only the owner manages the owner, and nobody manages a user holding permissions they lack.
http::Status check_may_manage(db::Executor& db, const http::Principal& caller, const db::Row& target) {
  const std::string target_id = target.text("id");
  // For the owner's account the id alone decides, and the function returns before any permissions
  // are compared.
  if (target.int64("is_owner") == 1) {
    if (caller.user_id != target_id) return ApiError::forbidden(std::string(kOwnerOnly));
    return http::ok_status();
  }
  // Collects the target's codes over all their roles; a single one the caller lacks is enough to
  // refuse. A caller holding {A, B} may manage a user with {A} but not one with {A, C}. A user
  // without permissions passes.
  CVL_TRY(codes, db.query(kUserPermissions, {{"id", target_id}}));
  for (const db::Row& row : codes) {
    if (!caller.has_permission(row.text("permission_code"))) return ApiError::forbidden(std::string(kStrongerUser));
  }
  return http::ok_status();
}

// ---- Writes.

Result<http::Response> create_user(const http::Request& request, TenantContext& context) {
  CVL_TRY(form, read_user_form(request.json, FormKind::Create));
  CVL_TRY(owner, caller_is_owner(context.db, context));
  {
    // The cheap refusals first, so a refused form costs no password hash.
    CVL_TRY(choices, read_choices(context.db));
    CVL_CHECK(check_choices(form, choices));
    CVL_CHECK(check_grantable(context.user(), owner, form.role_ids, choices));
  }
  // Hashing sits between the first checks and the transaction, so the transaction is not held open
  // while the hash is computed.
  auto hash = auth::hash_password(form.password);
  if (!hash) return auth::hashing_failure(hash.error());

  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // Roles, their permissions, branches or warehouses may have changed while the hash was
    // computed, so the choices are read and checked again, now in the transaction that writes the
    // user.
    CVL_TRY(choices, read_choices(tx));
    CVL_CHECK(check_choices(form, choices));
    CVL_CHECK(check_grantable(context.user(), owner, form.role_ids, choices));
    const std::string id = db::new_id();
    CVL_CHECK(check_unique(tx, form, id));
    CVL_TRY(inserted, tx.execute(kInsertUser, user_params(form, id, {"password_hash", *hash})));
    // A conflict that check_unique did not report shows up as zero rows. The handler has to stop
    // here, since write_links would otherwise add links for a user that was not inserted.
    if (inserted == 0) return ApiError::validation({{"username", "This username is already taken"}});
    CVL_CHECK(write_links(tx, id, form));
    CVL_CHECK(record_user_change(tx, context, "USER_CREATED", id));
    CVL_TRY(user, read_user(tx, id));
    return http::Response::json(201, user);
  });
}

Result<http::Response> update_user(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(form, read_user_form(request.json, FormKind::Edit));
  CVL_TRY(version, http::required_version(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(current, find_user(tx, id));
    // Compared before the other checks, so someone editing an outdated copy is told so first, not
    // given errors about choices that may have changed since.
    CVL_CHECK(http::check_version(version, current.int64("version")));
    CVL_CHECK(check_may_manage(tx, context.user(), current));
    CVL_TRY(choices, read_choices(tx));
    CVL_CHECK(check_choices(form, choices));
    // write_links replaces the role list as a whole, so a list without the owner role would take
    // it from the owner. The test needs owner_role_id and therefore comes after read_choices.
    if (current.int64("is_owner") == 1 &&
        std::find(form.role_ids.begin(), form.role_ids.end(), choices.owner_role_id) == form.role_ids.end()) {
      return ApiError::validation({{"roleIds", "The owner always keeps the Distributor Owner role"}});
    }
    // Only roles new to the user are tested against the caller. With A and B held and B and C
    // sent, `added` shrinks to C. Dropping A needs no test of its own: for a target who is not the
    // owner, check_may_manage has already required the caller to hold everything the target's
    // roles grant.
    CVL_TRY(held, tx.query(kUserRoleIds, {{"id", id}}));
    std::vector<std::string> added = form.role_ids;
    for (const db::Row& row : held) std::erase(added, row.text("role_id"));
    CVL_TRY(owner, caller_is_owner(tx, context));
    CVL_CHECK(check_grantable(context.user(), owner, added, choices));
    CVL_CHECK(check_unique(tx, form, id));
    // Must be read before write_links replaces the roles, because the change record is given the
    // earlier state.
    CVL_TRY(roles_before, role_codes_of_user(tx, id));
    CVL_TRY(changed, tx.execute(kUpdateUser, user_params(form, id, {"version", version})));
    if (changed == 0) return ApiError::stale_version();  // the row was read in this transaction
    CVL_CHECK(write_links(tx, id, form));
    CVL_CHECK(record_user_change(tx, context, "USER_UPDATED", id, roles_before));
    CVL_TRY(user, read_user(tx, id));
    return http::Response::json(200, user);
  });
}

Result<http::Response> change_user_status(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(status, http::required_status(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(current, find_user(tx, id));
    // Comes before the test for one's own account, so an owner who tries to deactivate themselves
    // is told the owner rule. The same text serves as the field's error and as the message of the
    // whole answer.
    if (current.int64("is_owner") == 1 && status != "ACTIVE") {
      constexpr std::string_view kRefusal = "The owner cannot be deactivated.";
      return ApiError::validation({{"status", std::string(kRefusal)}}, std::string(kRefusal));
    }
    // Holds for every status, ACTIVE included.
    if (id == context.user().user_id) return ApiError::forbidden("You cannot change your own status.");
    CVL_CHECK(check_may_manage(tx, context.user(), current));
    // One timestamp serves both the status change and the sessions it ends.
    const std::string now = db::now_text();
    // The client sends no version for this, but the statement raises it, so an edit form opened
    // before the change is refused as stale when it is saved.
    CVL_TRY(changed, tx.execute(kSetStatus, {{"id", id}, {"status", status}, {"now", now}}));
    if (changed == 0) return ApiError::not_found("No such user");
    // Any status other than ACTIVE ends the user's sessions, in the same transaction as the status
    // change. If ending them fails, the handler returns the error and does not report the user as
    // deactivated.
    if (status != "ACTIVE") {
      if (auto ended = auth::end_all_sessions(tx, id, "USER_DEACTIVATED", now); !ended) {
        return ended.error();
      }
    }
    CVL_CHECK(record_change(tx, context, {.action = "USER_STATUS_CHANGED", .entity_type = "USER", .entity_id = id,
                                          .entity_no = current.text("username"), .detail = status}));
    CVL_TRY(user, read_user(tx, id));
    return http::Response::json(200, user);
  });
}

Result<http::Response> reset_user_password(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  // The new password is used exactly as sent, blanks included, unlike the text fields that
  // read_text trims. `sent` points into the request body and is used again for the hash.
  const auto sent = request.json.find("newPassword");
  if (sent == request.json.end() || !sent->is_string() ||
      !auth::acceptable_password(sent->get_ref<const std::string&>())) {
    return ApiError::validation({{"newPassword", std::string(auth::kPasswordRule)}});
  }
  {
    // A first round of checks, so that a request refused here costs no password hash. The caller's
    // own account is turned away even when check_may_manage would allow it.
    CVL_TRY(target, find_user(context.db, id));
    if (id == context.user().user_id) {
      return ApiError::forbidden("Change your own password from your account settings.");
    }
    CVL_CHECK(check_may_manage(context.db, context.user(), target));
  }
  auto hash = auth::hash_password(sent->get_ref<const std::string&>());
  if (!hash) return auth::hashing_failure(hash.error());
  const std::string now = db::now_text();
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // The target's roles may have changed while the hash was computed, so the user is read and
    // check_may_manage asked again. The comparison with the caller's own id is not repeated, since
    // neither id can have changed.
    CVL_TRY(target, find_user(tx, id));
    CVL_CHECK(check_may_manage(tx, context.user(), target));
    // No version is compared, so a reset succeeds whatever edits came before it. The statement
    // raises the version all the same, which makes edit forms opened earlier stale.
    CVL_CHECK(tx.execute(kSetPassword, {{"hash", *hash}, {"now", now}, {"id", id}}));
    // Sessions begun under the old password end together with it, in the same transaction and with
    // the same timestamp.
    if (auto ended = auth::end_all_sessions(tx, id, "PASSWORD_RESET", now); !ended) {
      return ended.error();
    }
    CVL_CHECK(record_change(tx, context, {.action = "PASSWORD_RESET", .entity_type = "USER", .entity_id = id,
                                          .entity_no = target.text("username"), .detail = "By an administrator"}));
    return http::Response::no_content();
  });
}

}  // namespace

void add_user_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Access;
  using http::Method;
  // These permissions only admit a caller to the handlers. What a caller with USER_MANAGE may do
  // to one particular user is decided there, by check_may_manage and check_grantable.
  const auto reads = Access::any_of({"USER_VIEW", "USER_MANAGE"});
  const auto writes = Access::all_of({"USER_MANAGE"});
  routes.add({.method = Method::Get, .path = "/users", .access = reads, .handler = list_users});
  routes.add({.method = Method::Get, .path = "/users/{id}", .access = reads, .handler = get_user});
  routes.add({.method = Method::Post, .path = "/users", .access = writes, .handler = create_user});
  routes.add({.method = Method::Put, .path = "/users/{id}", .access = writes, .handler = update_user});
  routes.add({.method = Method::Patch,
              .path = http::status_path("/users/{id}"),
              .access = writes,
              .handler = change_user_status});
  routes.add({.method = Method::Post,
              .path = "/users/{id}/reset-password",
              .access = writes,
              .handler = reset_user_password,
              .idempotency = http::IdempotencyKeys::Ignored});
}

}  // namespace cvl::service::api
