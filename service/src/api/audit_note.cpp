/*
 * Words a change to a user or its roles as an audit event and writes it through the executor the
 * caller passes in, so the event belongs to the same transaction as the change. The roles now held
 * and the user name are read back from the database and compared with the roles the caller
 * collected beforehand. The order therefore matters: collect the old roles, write the change, then
 * record it.
 */
#include "api/audit_note.hpp"

#include <utility>

namespace cvl::service::api {

namespace {

constexpr db::Sql kUserRoleCodes =
    "SELECT r.code FROM user_roles ur JOIN roles r ON r.id = ur.role_id WHERE ur.user_id = :id ORDER BY r.code";
constexpr db::Sql kUserName = "SELECT username FROM users WHERE id = :id";

std::string joined(const std::vector<std::string>& codes) {
  std::string text;
  for (const std::string& code : codes) text += (text.empty() ? "" : ", ") + code;
  return text;
}

// Walks a sorted set, so the codes come out in order and the same change gives the same text.
std::vector<std::string> missing_from(const CodeSet& these, const CodeSet& other) {
  std::vector<std::string> out;
  for (const std::string& code : these) {
    if (!other.contains(code)) out.push_back(code);
  }
  return out;
}

}  // namespace

http::Status record_change(db::Executor& tx, const TenantContext& context, audit::AuditEvent event) {
  if (!event.user_id) event.user_id = context.user().user_id;
  CVL_CHECK(audit::record(tx, std::move(event)));
  return http::ok_status();
}

// With {A, B} before and {B, C} after, the text is "Granted: C. Withdrawn: A."
std::string grant_changes(const CodeSet& before, const CodeSet& after) {
  const auto granted = missing_from(after, before);
  const auto withdrawn = missing_from(before, after);
  std::string text;
  if (!granted.empty()) text = "Granted: " + joined(granted) + ".";
  if (!withdrawn.empty()) text += (text.empty() ? "" : " ") + std::string("Withdrawn: ") + joined(withdrawn) + ".";
  return text;
}

http::Result<CodeSet> role_codes_of_user(db::Executor& tx, std::string_view user_id) {
  CVL_TRY(rows, tx.query(kUserRoleCodes, {{"id", user_id}}));
  CodeSet codes;
  for (const db::Row& row : rows) codes.insert(row.text("code"));
  return codes;
}

http::Status record_user_change(db::Executor& tx, const TenantContext& context, std::string_view action,
                                const std::string& user_id, const CodeSet& roles_before) {
  CVL_TRY(roles, role_codes_of_user(tx, user_id));
  CVL_TRY(user, tx.query_one(kUserName, {{"id", user_id}}));
  audit::AuditEvent event{.action = std::string(action), .entity_type = "USER", .entity_id = user_id,
                          .entity_no = user.text("username")};
  if (action == "USER_CREATED") {
    event.detail = "Roles: " + joined({roles.begin(), roles.end()});
  } else if (action == "USER_UPDATED") {
    // An update that leaves the roles alone stays USER_UPDATED without detail. If `roles_before`
    // is left empty, the roles now held are all reported as granted.
    std::string changes = grant_changes(roles_before, roles);
    if (!changes.empty()) {
      event.action = "ROLES_CHANGED";
      event.detail = std::move(changes);
    }
  }
  return record_change(tx, context, std::move(event));
}

}  // namespace cvl::service::api
