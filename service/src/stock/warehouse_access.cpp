#include "stock/warehouse_access.hpp"

namespace cvl::service::stock {

namespace {

constexpr db::Sql kWarehouse =
    "SELECT w.id, w.name, w.branch_id, w.status, CASE WHEN " CVL_WAREHOUSE_ALLOWED("w.id")
    " THEN 1 ELSE 0 END AS allowed FROM warehouses w WHERE w.id = :id";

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
  return Warehouse{row->text("id"), row->text("name"), row->text("branch_id"), row->text("status")};
}

}  // namespace cvl::service::stock
