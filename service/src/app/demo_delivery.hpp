// The demo workspace's delivery set-up, made through the API after the catalogue: one route
// through the first active customers of Pune, a delivery agent and a van. The agent has no
// login: the demo's agent user stays an ordinary staff login, which a rerun may have to add
// again. Each record is looked up first (route by code, agent by name, vehicle by
// registration), so a rerun adds only what is missing.
#pragma once

#include "app/demo_local_api.hpp"
#include "cvl/result.hpp"
#include "http/message.hpp"

namespace cvl::service::app {

struct DeliveryCounts {
  int routes = 0;  // made by this run
  int stops = 0;
  int agents = 0;
  int vehicles = 0;
  bool nothing() const { return routes == 0 && agents == 0 && vehicles == 0; }
};

cvl::Result<DeliveryCounts> load_demo_delivery(const LocalApi& api, const http::Json& catalogue);

}  // namespace cvl::service::app
