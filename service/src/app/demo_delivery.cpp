/*
 * Each record is searched for by its key and posted only when the search finds none, and the
 * counts returned cover what this call posted. The route joins two sources: the API's customer
 * list gives ids and status, the catalogue gives the order and the addresses. The first failed
 * call ends the load and leaves the records already posted in place.
 */
#include "app/demo_delivery.hpp"

#include <map>
#include <string>

namespace cvl::service::app {

namespace {

using http::Json;
using http::Method;

constexpr const char* kRouteCode = "PUNE-EAST";
constexpr const char* kAgentName = "Santosh More";
constexpr const char* kVehicleNo = "MH12QW4821";
constexpr std::size_t kStops = 6;

// Whether a record of `path` has `value` in `field` already.
cvl::Result<bool> listed(const LocalApi& api, const std::string& path, const char* field, const std::string& value) {
  CVL_TRY(rows, api.call(Method::Get, path));
  for (const Json& row : rows) {
    if (text_of(row, field) == value) return true;
  }
  return false;
}

// One matching address is enough. A customer without addresses falls back to an empty array and
// answers false.
bool in_pune(const Json& customer) {
  for (const Json& address : customer.value("addresses", Json::array())) {
    if (text_of(address, "city") == "Pune") return true;
  }
  return false;
}

// The first active catalogue customers with an address in Pune, in the catalogue's order.
cvl::Result<Json> route_stops(const LocalApi& api, const Json& catalogue) {
  CVL_TRY(customers, api.list_all("/customers"));
  std::map<std::string, std::string, std::less<>> active;  // code → id
  for (const Json& customer : customers) {
    if (text_of(customer, "status") == "ACTIVE") active[text_of(customer, "code")] = text_of(customer, "id");
  }
  Json stops = Json::array();
  // Walking the catalogue, not the map, keeps its order, since the map is sorted by code. A
  // customer missing from the map was not listed or is not ACTIVE, and is passed over without
  // using up one of the six places.
  for (const Json& customer : catalogue.value("customers", Json::array())) {
    if (stops.size() == kStops) break;
    const auto id = active.find(text_of(customer, "code"));
    if (id == active.end() || !in_pune(customer)) continue;
    stops.push_back({{"customerId", id->second}, {"notes", nullptr}});
  }
  return stops;
}

}  // namespace

cvl::Result<DeliveryCounts> load_demo_delivery(const LocalApi& api, const Json& catalogue) {
  DeliveryCounts counts;
  CVL_TRY(has_route, listed(api, "/delivery/routes", "code", kRouteCode));
  if (!has_route) {
    CVL_TRY(stops, route_stops(api, catalogue));
    // With no matching customer the route is not posted and its count stays 0, so a later run
    // finds it missing and tries again.
    if (!stops.empty()) {
      const Json body = {{"code", kRouteCode},
                         {"name", "Pune East"},
                         {"branchId", nullptr},
                         {"description", "Camp, Wanowrie and Hadapsar, mornings"},
                         {"stops", stops}};
      CVL_CHECK(api.post("/delivery/routes", body));
      ++counts.routes;
      counts.stops = static_cast<int>(stops.size());
    }
  }
  CVL_TRY(has_agent, listed(api, "/delivery/agents", "name", kAgentName));
  if (!has_agent) {
    const Json body = {{"name", kAgentName}, {"phone", "9822012352"}, {"userId", nullptr}, {"licenseNo", "MH12 20190034567"}};
    CVL_CHECK(api.post("/delivery/agents", body));
    ++counts.agents;
  }
  CVL_TRY(has_vehicle, listed(api, "/delivery/vehicles", "registrationNo", kVehicleNo));
  if (!has_vehicle) {
    const Json body = {{"registrationNo", kVehicleNo}, {"description", "Delivery van"}, {"capacityNote", "40 cartons"}};
    CVL_CHECK(api.post("/delivery/vehicles", body));
    ++counts.vehicles;
  }
  return counts;
}

}  // namespace cvl::service::app
