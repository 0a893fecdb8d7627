/*
 * Works out how wide a user's view of delivery runs is, and refuses a run outside it.
 * delivery_scope turns the signed-in user into a DeliveryScope, and check_visible binds that scope
 * into the shared visibility condition for one run.
 */
#include "delivery/delivery_access.hpp"

namespace cvl::service::delivery {

namespace {

constexpr db::Sql kLinkedAgent = "SELECT COUNT(*) FROM delivery_agents WHERE user_id = :user_id";
constexpr db::Sql kOrderExists = "SELECT 1 FROM delivery_orders WHERE id = :id";
constexpr db::Sql kOrderVisible =
    "SELECT 1 FROM delivery_orders o WHERE o.id = :id AND " CVL_DELIVERY_VISIBLE("o.agent_id", "o.branch_id");

}  // namespace

http::Result<DeliveryScope> delivery_scope(db::Executor& db, const http::Principal& user) {
  DeliveryScope scope{.user_id = user.user_id, .agent_only = false};
  if (user.has_permission("DELIVERY_MANAGE")) return scope;
  CVL_TRY(linked, db.query_int64(kLinkedAgent, {{"user_id", user.user_id}}));
  scope.agent_only = linked > 0;
  return scope;
}

http::Status check_visible(db::Executor& db, const DeliveryScope& scope, const std::string& order_id) {
  // Existence is asked first, without the scope, so that a missing run can answer 404 and the 403
  // below is left for a run that does exist.
  CVL_TRY(exists, db.query_optional(kOrderExists, {{"id", order_id}}));
  if (!exists) return http::ApiError::not_found("No such delivery");
  db::Params params = scope.params();
  params.insert(params.end(), {{"id", order_id}});
  CVL_TRY(visible, db.query_optional(kOrderVisible, params));
  if (!visible) return http::ApiError::forbidden("This delivery is assigned to another agent or branch.");
  return http::ok_status();
}

}  // namespace cvl::service::delivery
