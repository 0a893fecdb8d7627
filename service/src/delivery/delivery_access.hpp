// Who sees and changes which delivery runs.
//
// - Every user sees only runs of the branches they may work in (the owner and users without
//   branch limits see every branch).
// - A user linked to a delivery agent (delivery_agents.user_id) who does not hold
//   DELIVERY_MANAGE is that agent on the road: they see, record and complete only runs assigned
//   to their agent. Another run's stop is refused with 403, whatever the screen offers.
// - Everyone else with access to deliveries sees every run of their branches.
#pragma once

#include <string>

#include "db/db.hpp"
#include "http/error.hpp"
#include "http/principal.hpp"

// An SQL condition, true when the run whose agent is `agent_column` and whose branch is
// `branch_column` is within the scope bound as :user_id and :agent_only (1 for an agent's own
// runs only). For use inside db::Sql literals only.
#define CVL_DELIVERY_VISIBLE(agent_column, branch_column)                                                   \
  "((:agent_only = 0 OR " agent_column " IN (SELECT da.id FROM delivery_agents da WHERE da.user_id = "      \
  ":user_id)) AND (EXISTS (SELECT 1 FROM users dv_u WHERE dv_u.id = :user_id AND dv_u.is_owner = 1) OR "   \
  "NOT EXISTS (SELECT 1 FROM user_branches dv_b WHERE dv_b.user_id = :user_id) OR EXISTS (SELECT 1 FROM "   \
  "user_branches dv_b WHERE dv_b.user_id = :user_id AND dv_b.branch_id = " branch_column ")))"

namespace cvl::service::delivery {

struct DeliveryScope {
  std::string user_id;
  bool agent_only = false;  // an agent's login: its own runs only

  db::Params params() const { return {{"user_id", user_id}, {"agent_only", agent_only ? 1 : 0}}; }
};

http::Result<DeliveryScope> delivery_scope(db::Executor& db, const http::Principal& user);

// 404 when the run does not exist; 403 when it lies outside the caller's scope.
http::Status check_visible(db::Executor& db, const DeliveryScope& scope, const std::string& order_id);

}  // namespace cvl::service::delivery
