/*
 * Decides whether a user may use a warehouse and which branch their documents fall to when no
 * warehouse is named. allowed_warehouse reads the warehouse and the access rule in one query;
 * user_branch tries two lookups in turn. Both only read, through the caller's executor.
 */
#include "stock/warehouse_access.hpp"

namespace cvl::service::stock {

namespace {

// The access rule is a selected column, not a WHERE condition: a forbidden warehouse still gives a
// row, with allowed 0, and so is answered with 403 instead of 404.
constexpr db::Sql kWarehouse =
    "SELECT w.id, w.name, w.branch_id, w.status, CASE WHEN " CVL_WAREHOUSE_ALLOWED("w.id")
    " THEN 1 ELSE 0 END AS allowed FROM warehouses w WHERE w.id = :id";

constexpr db::Sql kUserBranch =
    "SELECT w.branch_id FROM users u JOIN warehouses w ON w.id = u.default_warehouse_id WHERE u.id = :id";
// Without a flagged head office the oldest branch is taken, and the id settles equal creation
// times.
constexpr db::Sql kHeadOffice = "SELECT id FROM branches ORDER BY is_head_office DESC, created_at, id LIMIT 1";

}  // namespace

domain::Result<Warehouse> allowed_warehouse(db::Executor& tx, std::string_view user_id,
                                          std::string_view warehouse_id, std::string_view field) {
  CVL_TRY(row, tx.query_optional(kWarehouse, {{"id", warehouse_id}, {"user_id", user_id}}));
  if (!row) {
    if (!field.empty()) return domain::DomainError::invalid({{std::string(field), "No such warehouse"}});
    return domain::DomainError::not_found("No such warehouse");
  }
  if (row->int64("allowed") == 0) {
    domain::FieldMessages errors;
    if (!field.empty()) errors.emplace(field, "You may not work in this warehouse");
    return domain::DomainError::forbidden("You may not work in this warehouse", std::move(errors));
  }
  // The status is handed back unchecked: a caller that needs an ACTIVE warehouse must test it.
  return Warehouse{row->text("id"), row->text("name"), row->text("branch_id"), row->text("status")};
}

domain::Result<std::string> user_branch(db::Executor& tx, std::string_view user_id) {
  CVL_TRY(own, tx.query_optional(kUserBranch, {{"id", user_id}}));
  if (own) return own->text("branch_id");
  CVL_TRY(head, tx.query_optional(kHeadOffice));
  if (!head) return domain::DomainError::conflict("The company has no branch to record documents in.");
  return head->text("id");
}

}  // namespace cvl::service::stock
