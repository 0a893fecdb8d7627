// Deliveries over loopback, both backends: routes, agents and vehicles; pending invoices by
// branch and route; a run's life with its refusals, history and notifications; one live run per
// invoice under racing planners; an agent's login limited to its own runs; proof images.
#include "api/delivery/delivery.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "../stock/stock_test_records.hpp"
#include "db/ids.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;
using testing::RawResponse;

// These tests drive the delivery routes as a manager, two agents and a clerk, and check both the
// answers and the rows left behind. Customers and invoices are written straight to the database,
// while routes, agents, vehicles and runs go through the API. A run is planned from invoices,
// given an agent, dispatched, recorded stop by stop and then completed; removing a stop,
// cancelling the run or failing a delivery gives the invoice back to the pending list. A login
// with the agent role can work on a run only once add_agent() has linked it to an agent and the
// run carries that agent.
class DeliveryApiTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skipped base SetUp still returns here, and the lines below need acme_ and the server.
    if (IsSkipped()) return;
    owner_ = stock::testing::owner_id(*acme_);
    warehouse_ = stock::testing::main_warehouse(*acme_);
    // Invoices are put in the main warehouse's own branch, so a user limited to another branch
    // must not reach them.
    branch_ = *acme_->query_one("SELECT branch_id FROM warehouses WHERE id = :id", {{"id", warehouse_}})
                   .value()
                   .optional_text("branch_id");
    // The full names matter: the run's history is compared against them later.
    add_user(*acme_, "dispatch", "DELIVERY_MANAGER", "Vikram Shinde");
    ravi_user_ = add_user(*acme_, "ravi", "DELIVERY_AGENT", "Ravi Patil");
    sunil_user_ = add_user(*acme_, "sunil", "DELIVERY_AGENT", "Sunil Jadhav");
    // A billing clerk has no delivery permission, which makes this the login for the plain 403
    // cases.
    add_user(*acme_, "clerk", "BILLING_CLERK");
    manager_ = sign_in("acme", "dispatch");
    ravi_ = sign_in("acme", "ravi");
    sunil_ = sign_in("acme", "sunil");
    clerk_ = sign_in("acme", "clerk");
    apollo_ = add_customer("C1", "Apollo Medicals");
    city_ = add_customer("C2", "City Pharmacy");
    sai_ = add_customer("C3", "Sai Clinic");
  }
  void add_routes(http::Router& router) override { add_delivery_routes(router, store()); }

  // Writes the row directly, as the server under test carries only the delivery routes. Returns
  // the new id for invoices and route stops.
  std::string add_customer(std::string_view code, std::string_view name) {
    const std::string id = db::new_id();
    EXPECT_TRUE(acme_->execute("INSERT INTO customers (id, code, name, customer_type, phone, state_code, state, "
                               "created_at, updated_at) VALUES (:id, :code, :name, 'PHARMACY', '9822000000', '27', "
                               "'Maharashtra', 'x', 'x')",
                               {{"id", id}, {"code", code}, {"name", name}})
                    .ok());
    return id;
  }
  // A sales invoice as posting leaves it (only what deliveries read).
  std::string add_invoice(std::string_view number, const std::string& customer, std::string_view status = "POSTED",
                          std::int64_t total_paise = 118000) {
    const std::string id = db::new_id();
    // The customer's details are copied by a SELECT. An unknown customer id would insert no row
    // without any SQL error, so the count is checked to be 1. With the default total, 118000 -
    // 18000 leaves 100000 paise due, shown as "1000.00".
    const auto inserted = acme_->execute(
        "INSERT INTO sales_invoices (id, document_no, invoice_type, status, branch_id, warehouse_id, customer_id, "
        "customer_name, customer_phone, customer_address, customer_state, customer_state_code, invoice_date, "
        "total_paise, amount_paid_paise, created_by, created_at, updated_at) SELECT :id, :no, 'WHOLESALE', :status, "
        ":branch, :warehouse, c.id, c.name, c.phone, 'Shop 4, MG Road', 'Maharashtra', '27', '2027-01-14', :total, "
        "18000, :owner, 'x', 'x' FROM customers c WHERE c.id = :customer",
        {{"id", id}, {"no", number}, {"status", status}, {"branch", branch_}, {"warehouse", warehouse_},
         {"total", total_paise}, {"owner", owner_}, {"customer", customer}});
    EXPECT_TRUE(inserted.ok() && *inserted == 1);
    return id;
  }

  // An empty body gives a null Json instead of a parse error. A wrong status is reported but does
  // not stop the test.
  Json ok(const RawResponse& response, int status = 200) {
    EXPECT_EQ(response.status, status) << response.body;
    return response.body.empty() ? Json() : response.json();
  }
  // The order of the customers is the order of the stops; the request carries no stop numbers, the
  // server gives them out.
  Json route_body(std::string_view code, const std::vector<std::string>& customers) {
    Json stops = Json::array();
    for (const std::string& c : customers) stops.push_back({{"customerId", c}, {"notes", nullptr}});
    return {{"code", code}, {"name", "Route " + std::string(code)}, {"branchId", nullptr},
            {"description", nullptr}, {"status", "ACTIVE"}, {"stops", stops}};
  }
  // The blank phone is deliberate: the routes test expects it to be stored as null. Pass null as
  // user_id for an agent without a login.
  std::string add_agent(std::string_view name, const Json& user_id) {
    return ok(call("POST", "/delivery/agents",
                   {{"name", name}, {"phone", ""}, {"userId", user_id}, {"licenseNo", nullptr}, {"status", "ACTIVE"}},
                   manager_),
              201)["id"];
  }
  // Does not check the status, so a refused plan comes back as the error body. An empty token
  // stands for the manager, since a default argument cannot name the member manager_.
  Json plan(const std::vector<std::string>& invoices, const Json& agent = nullptr, const Json& route = nullptr,
            const std::string& token = {}) {
    return call("POST", "/delivery/orders",
                {{"branchId", nullptr}, {"routeId", route}, {"agentId", agent}, {"vehicleId", nullptr},
                 {"deliveryDate", "2027-01-15"}, {"notes", nullptr}, {"invoiceIds", invoices}},
                token.empty() ? manager_ : token)
        .json();
  }
  // The action needs its leading slash, as in "/dispatch". The raw response is returned so that
  // callers can test refusals as well as successes.
  RawResponse act(const Json& order, const std::string& action, const Json& body = nullptr,
                  const std::string& token = {}) {
    return call("POST", "/delivery/orders/" + order["id"].get<std::string>() + action, body,
                token.empty() ? manager_ : token);
  }
  // The stop is an index into the items of the order passed in, counted from 0. After a stop has
  // been removed, pass the newer answer or the index points at the wrong one.
  RawResponse record(const Json& order, std::size_t stop, const Json& body, const std::string& token = {}) {
    return act(order, "/items/" + order["items"][stop]["id"].get<std::string>() + "/status", body, token);
  }
  // A delivery needs a receiver, a failure needs a reason and a partial delivery needs a reason as
  // well; the tests leave one out to provoke a refusal.
  static Json outcome(const Json& status, const Json& received, const Json& reason = nullptr) {
    return {{"status", status}, {"receivedBy", received}, {"proofNote", "Signed challan"}, {"failureReason", reason}};
  }
  // Keeps the server's order, so comparing the result with a list checks the sorting too.
  std::vector<std::string> pending(const std::string& query = {}) {
    std::vector<std::string> out;
    for (const Json& row : ok(get("/delivery/pending-invoices" + query, manager_))) out.push_back(row["documentNo"]);
    return out;
  }
  std::int64_t count(const db::Sql& sql) { return *acme_->query_int64(sql); }
  // Sends the bytes unchanged with a content type chosen by the caller, which may disagree with
  // them. It goes past call(), so it builds the full path and the Authorization header itself.
  RawResponse upload(const Json& order, std::size_t stop, const std::string& bytes, const std::string& token,
                     const std::string& type = "image/png") {
    cvl::service::testing::Call c{.method = "POST",
                                  .target = "/api/v1/delivery/orders/" + order["id"].get<std::string>() + "/items/" +
                                            order["items"][stop]["id"].get<std::string>() + "/proof",
                                  .headers = {{"Authorization", "Bearer " + token}, {"Content-Type", type}},
                                  .body = bytes,
                                  .json_body = false};
    return cvl::service::testing::send(server_->port(), c);
  }

  std::string owner_, warehouse_, branch_, ravi_user_, sunil_user_, apollo_, city_, sai_;
  std::string manager_, ravi_, sunil_, clerk_;
};

// The eight signature bytes of a PNG followed by filler. It is no complete picture, so the tests
// that accept it depend on the check looking at the leading bytes.
const std::string kPng = std::string("\x89PNG\r\n\x1A\n", 8) + std::string(40, '\x01');

// Covers the master data: stops renumbered on saving, refusals that name the field, and vehicles
// guarded by a version.
TEST_P(DeliveryApiTest, RoutesKeepTheirStopsInOrderAndAgentsAndVehiclesTheirRules) {
  const Json route = ok(call("POST", "/delivery/routes", route_body("PUNE-E", {apollo_, city_, sai_}), manager_), 201);
  EXPECT_EQ(route["stopCount"], 3);
  // Moved: City first, then Sai, then Apollo; the numbers stay 1..3.
  Json moved = route_body("PUNE-E", {city_, sai_, apollo_});
  // An update has to carry the version that was read; the vehicle case below shows 409 for one
  // that does not match.
  moved["version"] = route["version"];
  const Json saved = ok(call("PUT", "/delivery/routes/" + route["id"].get<std::string>(), moved, manager_));
  ASSERT_EQ(saved["stops"].size(), 3u);
  EXPECT_EQ(saved["stops"][0]["customerName"], "City Pharmacy");
  EXPECT_EQ(saved["stops"][2]["customerName"], "Apollo Medicals");
  // 1 + 2 + 3 = 6 over the whole table. Old stops left beside the new ones would make the sum
  // larger.
  EXPECT_EQ(count("SELECT CAST(SUM(stop_no) AS BIGINT) FROM delivery_route_stops"), 6);
  EXPECT_EQ(ok(get("/delivery/routes", ravi_))[0]["stopCount"], 3);  // agents may look

  struct Refused {
    const char* what;
    std::string path;
    Json body;
    const char* field;
  };
  // Each entry breaks one rule and names the key expected under "errors". List positions count
  // from 0, so the repeated customer is stops[1].
  const std::vector<Refused> refusals = {
      {"a customer twice", "/delivery/routes", route_body("R2", {apollo_, apollo_}), "stops[1].customerId"},
      {"a code in use, in another case", "/delivery/routes", route_body("pune-e", {}), "code"},
      {"a blank name", "/delivery/agents", {{"name", "  "}}, "name"},
      {"a login of another agent", "/delivery/agents", {{"name", "Second"}, {"userId", ravi_user_}}, "userId"},
      {"an unknown login", "/delivery/agents", {{"name", "Third"}, {"userId", "nobody"}}, "userId"},
  };
  // Must come before the loop: the login has to be taken already for the "login of another agent"
  // case to be refused.
  add_agent("Ravi", ravi_user_);
  for (const Refused& r : refusals) {
    SCOPED_TRACE(r.what);
    const auto answer = call("POST", r.path, r.body, manager_);
    EXPECT_EQ(answer.status, 422) << answer.body;
    EXPECT_TRUE(answer.json()["errors"].contains(r.field)) << answer.body;
  }
  const Json agents = ok(get("/delivery/agents", manager_));
  // Only Ravi is there, so the refused requests stored no agent.
  ASSERT_EQ(agents.size(), 1u);
  EXPECT_TRUE(agents[0]["phone"].is_null());  // sent blank
  EXPECT_EQ(agents[0]["username"], "ravi");

  // Only the registration is sent; the status falls back to ACTIVE.
  const Json van = ok(call("POST", "/delivery/vehicles", {{"registrationNo", "MH12AB1234"}}, manager_), 201);
  EXPECT_EQ(van["status"], "ACTIVE");
  // The same registration in small letters counts as a duplicate.
  EXPECT_EQ(call("POST", "/delivery/vehicles", {{"registrationNo", "mh12ab1234"}}, manager_).status, 422);
  // Version 7 is not the vehicle's current one, so the update is refused instead of overwriting
  // it.
  Json stale = {{"registrationNo", "MH12AB1234"}, {"status", "INACTIVE"}, {"version", 7}};
  EXPECT_EQ(call("PUT", "/delivery/vehicles/" + van["id"].get<std::string>(), stale, manager_).status, 409);
  // Agents can read routes, as seen above, but cannot create vehicles.
  EXPECT_EQ(call("POST", "/delivery/vehicles", {{"registrationNo", "X1"}}, ravi_).status, 403);
}

// Follows one run through its whole life, trying the steps that are not allowed at each state
// before the one that is.
TEST_P(DeliveryApiTest, ARunGoesFromPlanToCompletionAndAFailedInvoiceIsPendingAgain) {
  const std::string a = add_invoice("INV/1", apollo_), c = add_invoice("INV/2", city_), s = add_invoice("INV/3", sai_);
  const std::string cancelled = add_invoice("INV/4", sai_, "CANCELLED");
  add_invoice("INV/5", apollo_, "DRAFT");
  const Json route = ok(call("POST", "/delivery/routes", route_body("R1", {sai_, apollo_}), manager_), 201);
  // The cancelled invoice and the draft are absent: only posted ones wait for delivery.
  EXPECT_EQ(pending(), (std::vector<std::string>{"INV/1", "INV/2", "INV/3"}));
  // With the route: its customers' invoices only, in stop order, with the stop numbers.
  const Json by_route = ok(get("/delivery/pending-invoices?routeId=" + route["id"].get<std::string>(), manager_));
  ASSERT_EQ(by_route.size(), 2u);
  // Sai Clinic is the route's first stop, so INV/3 comes before INV/1. City Pharmacy is not on the
  // route, which keeps INV/2 out.
  EXPECT_EQ(by_route[0]["documentNo"], "INV/3");
  EXPECT_EQ(by_route[0]["routeSequence"], 1);
  EXPECT_EQ(by_route[1]["documentNo"], "INV/1");
  EXPECT_EQ(by_route[1]["totalAmount"], "1180.00");

  // INV/2 is taken along although its customer is not a stop of the route. The items keep the
  // order of the ids sent.
  Json order = plan({s, a, c}, nullptr, route["id"]);
  // plan() hands back an error body on refusal, so the run is checked to exist before its fields
  // are read.
  ASSERT_TRUE(order.contains("documentNo")) << order;
  EXPECT_EQ(order["documentNo"].get<std::string>().rfind("DLV/", 0), 0u);
  EXPECT_EQ(order["status"], "PLANNED");
  EXPECT_EQ(order["routeName"], "Route R1");
  EXPECT_EQ(order["items"][0]["invoiceNo"], "INV/3");
  EXPECT_EQ(order["items"][2]["sequence"], 3);
  EXPECT_EQ(order["items"][0]["amountDue"], "1000.00");
  EXPECT_EQ(order["items"][0]["address"], "Shop 4, MG Road");
  // Planning alone takes the invoices off the pending list; dispatch is not needed for that.
  EXPECT_EQ(pending(), std::vector<std::string>{});
  // An invoice already on a run is refused; nothing of the refused run is kept.
  EXPECT_EQ(call("POST", "/delivery/orders", {{"deliveryDate", "2027-01-15"}, {"invoiceIds", {a}}}, manager_).status,
            409);

  EXPECT_EQ(act(order, "/dispatch").status, 409);  // no agent yet
  EXPECT_EQ(act(order, "/complete").status, 409);  // not dispatched
  const std::string agent = add_agent("Ravi Patil", ravi_user_);
  // The later calls as ravi_ work because this agent is linked to his login.
  order = ok(act(order, "/assign", {{"agentId", agent}, {"vehicleId", nullptr}}));
  EXPECT_EQ(order["agentName"], "Ravi Patil");
  order = ok(act(order, "/dispatch"));
  EXPECT_EQ(order["status"], "DISPATCHED");
  EXPECT_EQ(call("DELETE", "/delivery/orders/" + order["id"].get<std::string>() + "/items/" +
                               order["items"][0]["id"].get<std::string>(), nullptr, manager_).status,
            409);  // stops leave only a planned run

  struct Bad {
    Json body;
    const char* field;
  };
  // A blank receiver counts as none, and RETURNED is not an accepted outcome. All four are tried
  // on stop 0, which must stay pending, because the valid delivery below records on the same stop.
  for (const Bad& bad : std::vector<Bad>{{outcome("DELIVERED", "  "), "receivedBy"},
                                         {outcome("FAILED", nullptr, ""), "failureReason"},
                                         {outcome("PARTIAL", "Owner", nullptr), "failureReason"},
                                         {outcome("RETURNED", "Owner"), "status"}}) {
    const auto refused = record(order, 0, bad.body, ravi_);
    EXPECT_EQ(refused.status, 422) << bad.body;
    EXPECT_TRUE(refused.json()["errors"].contains(bad.field)) << refused.body;
  }
  ok(record(order, 0, outcome("DELIVERED", "Mr Kale"), ravi_));
  EXPECT_EQ(record(order, 0, outcome("DELIVERED", "Mr Kale"), ravi_).status, 409);  // once only
  ok(record(order, 1, outcome("PARTIAL", "Shop boy", "2 strips short"), ravi_));
  EXPECT_EQ(act(order, "/complete", nullptr, ravi_).status, 409);  // a stop is pending
  order = ok(record(order, 2, outcome("FAILED", nullptr, "Shop closed"), ravi_));
  EXPECT_EQ(order["items"][2]["status"], "FAILED");
  EXPECT_EQ(order["items"][2]["failureReason"], "Shop closed");
  // INV/2 is back while the run is still on the road. INV/1 was delivered in part and does not
  // return.
  EXPECT_EQ(pending(), std::vector<std::string>{"INV/2"});  // the failed invoice waits again

  order = ok(act(order, "/complete", nullptr, ravi_));
  EXPECT_EQ(order["status"], "COMPLETED");
  // Joins each event's type with the user's name, so one comparison checks what happened, in which
  // order and by whom.
  std::vector<std::string> history;
  for (const Json& e : order["events"]) history.push_back(e["eventType"].get<std::string>() + "/" +
                                                           e["userName"].get<std::string>());
  // Seven events for seven accepted steps; the refused attempts left none.
  EXPECT_EQ(history, (std::vector<std::string>{"PLANNED/Vikram Shinde", "ASSIGNED/Vikram Shinde",
                                               "DISPATCHED/Vikram Shinde", "STOP_DELIVERED/Ravi Patil",
                                               "STOP_PARTIAL/Ravi Patil", "STOP_FAILED/Ravi Patil",
                                               "COMPLETED/Ravi Patil"}));
  // Index 5 is the STOP_FAILED event, which names the invoice of the third stop.
  EXPECT_EQ(order["events"][5]["invoiceNo"], "INV/2");
  // Dispatch told the agent; completion told the planner.
  EXPECT_EQ(count("SELECT COUNT(*) FROM notifications n JOIN users u ON u.id = n.user_id WHERE n.type = 'DELIVERY' "
                  "AND u.username = 'ravi' AND n.subject LIKE '%dispatched' AND n.entity_type = 'delivery_order'"),
            1);
  // The planner is the manager's login, which made the run; the agent completed it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM notifications n JOIN users u ON u.id = n.user_id WHERE n.type = 'DELIVERY' "
                  "AND u.username = 'dispatch' AND n.subject LIKE '%completed'"),
            1);
  const Json summary = ok(get("/delivery/orders?status=COMPLETED", manager_));
  ASSERT_EQ(summary.size(), 1u);
  EXPECT_EQ(summary[0]["stops"], 3);
  EXPECT_EQ(summary[0]["delivered"], 1);
  EXPECT_EQ(summary[0]["partial"], 1);
  EXPECT_EQ(summary[0]["failed"], 1);
  // The run is dated the 15th, so a list starting on the 16th is empty.
  EXPECT_EQ(ok(get("/delivery/orders?from=2027-01-16", manager_)).size(), 0u);
  // An unknown status in the filter is an error, not an empty list.
  EXPECT_EQ(get("/delivery/orders?status=LOST", manager_).status, 400);
}

// Tests the two ways a manager frees invoices, and that freed ones can be planned again.
TEST_P(DeliveryApiTest, RemovingAStopAndCancellingGiveInvoicesBack) {
  const std::string a = add_invoice("INV/1", apollo_), c = add_invoice("INV/2", city_), s = add_invoice("INV/3", sai_);
  Json order = plan({a, c, s});
  const std::string path = "/delivery/orders/" + order["id"].get<std::string>();
  // Takes out the first stop, so the two left have to move up from 2 and 3 to 1 and 2.
  order = ok(call("DELETE", path + "/items/" + order["items"][0]["id"].get<std::string>(), nullptr, manager_));
  ASSERT_EQ(order["items"].size(), 2u);
  EXPECT_EQ(order["items"][0]["invoiceNo"], "INV/2");
  EXPECT_EQ(order["items"][0]["sequence"], 1);  // no gap
  EXPECT_EQ(order["items"][1]["sequence"], 2);
  EXPECT_EQ(pending(), std::vector<std::string>{"INV/1"});

  // A reason made of spaces counts as missing.
  EXPECT_EQ(act(order, "/cancel", {{"reason", "   "}}).status, 422);
  EXPECT_EQ(act(order, "/cancel", {{"reason", "Van broke down"}}, ravi_).status, 403);  // managers only
  order = ok(act(order, "/cancel", {{"reason", "Van broke down"}}));
  EXPECT_EQ(order["status"], "CANCELLED");
  EXPECT_EQ(order["events"].back()["note"], "Van broke down");
  // INV/1 was free already; cancelling releases the two that were still on the run.
  EXPECT_EQ(pending(), (std::vector<std::string>{"INV/1", "INV/2", "INV/3"}));
  EXPECT_EQ(act(order, "/cancel", {{"reason", "Again"}}).status, 409);
  EXPECT_EQ(act(order, "/dispatch").status, 409);
  // The same invoices can be planned again; one cancelled after planning keeps the run home.
  Json again = plan({a, c}, add_agent("Ravi Patil", ravi_user_));
  EXPECT_EQ(again["status"], "PLANNED");
  // Changed directly in the database to put the cancellation between planning and dispatch.
  ASSERT_TRUE(acme_->execute("UPDATE sales_invoices SET status = 'CANCELLED' WHERE id = :id", {{"id", c}}).ok());
  const auto held = act(again, "/dispatch");
  EXPECT_EQ(held.status, 409);
  EXPECT_EQ(held.json()["detail"], "Invoice INV/2 was cancelled after planning; remove its stop before dispatching.");
  // The run was planned as {a, c}, so index 1 is the cancelled INV/2. With it gone the same run
  // can be dispatched.
  ok(call("DELETE", "/delivery/orders/" + again["id"].get<std::string>() + "/items/" +
                        again["items"][1]["id"].get<std::string>(), nullptr, manager_));
  EXPECT_EQ(ok(act(again, "/dispatch"))["status"], "DISPATCHED");
}

// Two threads post the same invoice at once, three times over. One has to win each round, and the
// loser has to get a readable conflict.
TEST_P(DeliveryApiTest, TwoPlannersRacingForOneInvoiceNeverBothHoldIt) {
  const std::string a = add_invoice("INV/1", apollo_);
  for (int round = 0; round < 3; ++round) {
    // Sized before the threads start and not resized afterwards. Each thread writes only its own
    // element, so no lock is needed.
    std::vector<RawResponse> answers(2);
    std::vector<std::thread> planners;
    for (std::size_t i = 0; i < answers.size(); ++i) {
      // The index is captured by value, because the loop changes it while the threads run.
      planners.emplace_back([&, i] {
        answers[i] = call("POST", "/delivery/orders",
                          {{"deliveryDate", "2027-01-15"}, {"invoiceIds", Json::array({a})}}, manager_);
      });
    }
    // The answers may be read only after both threads have ended.
    for (std::thread& planner : planners) planner.join();
    const auto won = std::count_if(answers.begin(), answers.end(), [](const RawResponse& r) { return r.status == 201; });
    ASSERT_EQ(won, 1) << answers[0].body << answers[1].body;
    const RawResponse& lost = answers[0].status == 201 ? answers[1] : answers[0];
    EXPECT_EQ(lost.status, 409) << lost.body;
    // The loser is told which invoice is taken and by which delivery, instead of getting a bare
    // database error.
    EXPECT_NE(lost.json()["detail"].get<std::string>().find("INV/1 is already on delivery DLV/"), std::string::npos)
        << lost.body;
    const Json winner = answers[0].status == 201 ? answers[0].json() : answers[1].json();
    // Cancelling frees the invoice; without it the next round would have no winner.
    ok(act(winner, "/cancel", {{"reason", "Round over"}}));
  }
  // One run per round, 3 in all. Cancelled runs stay in the table, whereas their claims on
  // invoices are removed, hence the 0 below.
  EXPECT_EQ(count("SELECT COUNT(*) FROM delivery_orders"), 3);  // the losers kept nothing
  EXPECT_EQ(count("SELECT COUNT(*) FROM delivery_invoice_claims"), 0);
}

// Two agents each have a dispatched run, and Ravi tries to reach Sunil's by listing, reading,
// recording and completing.
TEST_P(DeliveryApiTest, AnAgentsLoginSeesAndRecordsOnlyItsOwnRuns) {
  const std::string a = add_invoice("INV/1", apollo_), c = add_invoice("INV/2", city_);
  const std::string ravi_agent = add_agent("Ravi Patil", ravi_user_);
  const std::string sunil_agent = add_agent("Sunil Jadhav", sunil_user_);
  Json ravis = plan({a}, ravi_agent);
  Json sunils = plan({c}, sunil_agent);
  ravis = ok(act(ravis, "/dispatch"));
  sunils = ok(act(sunils, "/dispatch"));

  // The list is narrowed to his own run without an error, while asking for the other run by its id
  // gives 403.
  const Json seen = ok(get("/delivery/orders", ravi_));
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["id"], ravis["id"]);
  EXPECT_EQ(ok(get("/delivery/orders", manager_)).size(), 2u);
  EXPECT_EQ(get("/delivery/orders/" + sunils["id"].get<std::string>(), ravi_).status, 403);
  EXPECT_EQ(record(sunils, 0, outcome("DELIVERED", "Owner"), ravi_).status, 403);
  EXPECT_EQ(act(sunils, "/complete", nullptr, ravi_).status, 403);
  // Both stops are still pending, so the refused calls changed nothing. The count must be taken
  // before Ravi records his own stop.
  EXPECT_EQ(count("SELECT COUNT(*) FROM delivery_order_items WHERE status = 'PENDING'"), 2);  // nothing recorded
  ok(record(ravis, 0, outcome("DELIVERED", "Owner"), ravi_));
  EXPECT_EQ(get("/delivery/orders", clerk_).status, 403);  // no delivery permission at all
  EXPECT_EQ(get("/delivery/orders", beta_token_).json(), Json::array());  // another tenant sees none
}

// The user holds the manager's role, so what stops him here is the branch and not a missing
// permission.
TEST_P(DeliveryApiTest, AUserLimitedToAnotherBranchNeitherSeesNorPlansThisBranchsRuns) {
  const std::string a = add_invoice("INV/1", apollo_);
  const Json run = plan({a});
  const std::string nashik = db::new_id();
  ASSERT_TRUE(acme_->execute("INSERT INTO branches (id, code, name, state_code, state, created_at, updated_at) VALUES "
                             "(:id, 'NSK', 'Nashik', '27', 'Maharashtra', 'x', 'x')",
                             {{"id", nashik}})
                  .ok());
  // Limited to Nashik by the user_branches row, which is written before the sign-in.
  const std::string limited = add_user(*acme_, "nashik", "DELIVERY_MANAGER");
  ASSERT_TRUE(acme_->execute("INSERT INTO user_branches (user_id, branch_id) VALUES (:user, :branch)",
                             {{"user", limited}, {"branch", nashik}})
                  .ok());
  const std::string token = sign_in("acme", "nashik");
  EXPECT_EQ(ok(get("/delivery/orders", token)), Json::array());
  EXPECT_EQ(get("/delivery/orders/" + run["id"].get<std::string>(), token).status, 403);
  // Asking for a foreign branch gives 403; his own branch is allowed and simply has nothing
  // pending.
  EXPECT_EQ(get("/delivery/pending-invoices?branchId=" + branch_, token).status, 403);
  EXPECT_EQ(ok(get("/delivery/pending-invoices?branchId=" + nashik, token)), Json::array());
  // The branch is one he may plan for, but add_invoice() puts INV/2 in the main branch, so it is
  // the invoice that is refused, with 422.
  const auto planned = call("POST", "/delivery/orders", {{"branchId", nashik}, {"deliveryDate", "2027-01-15"},
                                                          {"invoiceIds", {add_invoice("INV/2", city_)}}}, token);
  EXPECT_EQ(planned.status, 422) << planned.body;  // the invoice is not one of Nashik's
  EXPECT_EQ(act(run, "/cancel", {{"reason", "Not ours"}}, token).status, 403);
}

// Sends several uploads to one stop, then reads the proof back as different users.
TEST_P(DeliveryApiTest, AProofImageIsCheckedByItsBytesAndServedOnlyWithinTheRunsScope) {
  const std::string a = add_invoice("INV/1", apollo_), c = add_invoice("INV/2", city_);
  const std::string ravi_agent = add_agent("Ravi Patil", ravi_user_);
  // Sunil is made an agent too, so his refusals below come from the run not being his.
  add_agent("Sunil Jadhav", sunil_user_);
  Json order = plan({a}, ravi_agent);
  // This run is never dispatched; it serves the last check.
  Json other = plan({c}, ravi_agent);
  EXPECT_EQ(upload(order, 0, kPng, ravi_).status, 409);  // planned: not on the road yet
  order = ok(act(order, "/dispatch"));

  struct Case {
    const char* what;
    std::string bytes;
    std::string type;
    int status;
  };
  // The length of 16 is given because the text contains zero bytes; without it the string would
  // end at the first one, after "RIFF" and one more byte.
  const std::string webp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + std::string(20, '\x02');
  // The order matters: the JPEG is the last one accepted, and the checks after the loop expect it.
  // The oversized case has 3 + 2,097,152 bytes, three over the limit, and is refused with 400,
  // while unrecognised content gives 422.
  const std::vector<Case> cases = {
      {"a PNG", kPng, "image/png", 200},
      {"a WebP sent as plain bytes", webp, "application/octet-stream", 200},
      {"a JPEG", std::string("\xFF\xD8\xFF\xE0", 4) + std::string(30, '\x03'), "image/jpeg", 200},
      {"text that calls itself a PNG", "<svg onload=alert(1)>", "image/png", 422},
      {"nothing", "", "image/png", 422},
      {"just over 2 MiB", std::string("\xFF\xD8\xFF", 3) + std::string(2 * 1024 * 1024, 'x'), "image/jpeg", 400},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // A later upload for the same stop replaces the earlier one, and a refused upload leaves the
    // stored one in place.
    EXPECT_EQ(upload(order, 0, k.bytes, ravi_, k.type).status, k.status);
  }
  // The last accepted image is the proof, served with the type its bytes showed.
  const std::string proof = "/delivery/orders/" + order["id"].get<std::string>() + "/items/" +
                            order["items"][0]["id"].get<std::string>() + "/proof";
  const auto served = get(proof, manager_);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.header("Content-Type"), "image/jpeg");
  // 4 leading bytes and 30 of filler: the JPEG from the list, returned at its full length.
  EXPECT_EQ(served.body.size(), 34u);
  EXPECT_EQ(ok(get("/delivery/orders/" + order["id"].get<std::string>(), ravi_))["items"][0]["proofType"],
            "image/jpeg");
  EXPECT_EQ(get(proof, sunil_).status, 403);      // not his run
  EXPECT_EQ(get(proof, clerk_).status, 403);      // no view permission
  EXPECT_EQ(get(proof, beta_token_).status, 404);  // another tenant: no such run there
  // The run is only planned, yet the answer is 403 and not the 409 Ravi got above: whose run it is
  // gets checked before its state.
  EXPECT_EQ(upload(other, 0, kPng, sunil_).status, 403);
}

// Creates the runs of the TEST_P cases above for both backends; the racing test in particular has
// to hold on each.
CVL_BOTH_BACKENDS(DeliveryApiTest);

}  // namespace
}  // namespace cvl::service::api
