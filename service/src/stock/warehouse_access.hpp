// Which warehouses a user may work in, for every stock list and stock document.
//
// The rule is the one the lookups offer: the owner is never limited; anyone else may use a
// warehouse whose branch is among their branches (every branch when they have no user_branches
// rows) and that is among their warehouses (every one when they have no user_warehouses rows).
// Reads cover inactive warehouses too (stock may still lie there); documents need an ACTIVE one.
#pragma once

#include <string>
#include <string_view>

#include "db/db.hpp"
#include "domain/failure.hpp"

// An SQL condition, true when the user bound as :user_id may use the warehouse whose id is the
// column `column` (a literal such as "sb.warehouse_id"). For use inside db::Sql literals only.
#define CVL_WAREHOUSE_ALLOWED(column)                                                                 \
  "(EXISTS (SELECT 1 FROM users wa_u WHERE wa_u.id = :user_id AND wa_u.is_owner = 1) OR ("           \
  "(NOT EXISTS (SELECT 1 FROM user_branches wa_b WHERE wa_b.user_id = :user_id) OR EXISTS (SELECT 1 " \
  "FROM user_branches wa_b JOIN warehouses wa_w ON wa_w.branch_id = wa_b.branch_id "                 \
  "WHERE wa_b.user_id = :user_id AND wa_w.id = " column ")) AND "                                    \
  "(NOT EXISTS (SELECT 1 FROM user_warehouses wa_x WHERE wa_x.user_id = :user_id) OR EXISTS (SELECT " \
  "1 FROM user_warehouses wa_x WHERE wa_x.user_id = :user_id AND wa_x.warehouse_id = " column "))))"

// An SQL condition, true when the user bound as :user_id may see documents of the branch whose
// id is the column `column`: the owner and users without branch limits see every branch.
#define CVL_BRANCH_ALLOWED(column)                                                                   \
  "(EXISTS (SELECT 1 FROM users ba_u WHERE ba_u.id = :user_id AND ba_u.is_owner = 1) OR NOT EXISTS " \
  "(SELECT 1 FROM user_branches ba_b WHERE ba_b.user_id = :user_id) OR EXISTS (SELECT 1 FROM "       \
  "user_branches ba_b WHERE ba_b.user_id = :user_id AND ba_b.branch_id = " column "))"

namespace cvl::service::stock {

struct Warehouse {
  std::string id;
  std::string name;
  std::string branch_id;
  std::string status;
};

// The warehouse when it exists and the user may use it: 404 when there is no such warehouse,
// 403 when it lies outside the user's limits (with `field` as a field error when given).
domain::Result<Warehouse> allowed_warehouse(db::Executor& tx, std::string_view user_id,
                                          std::string_view warehouse_id, std::string_view field = {});

// The branch a user's documents that name no warehouse (receipts, supplier payments) belong to:
// their default warehouse's branch, else the head office. 409 when the company has no branch.
domain::Result<std::string> user_branch(db::Executor& tx, std::string_view user_id);

}  // namespace cvl::service::stock
