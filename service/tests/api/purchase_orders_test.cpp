// Purchase orders over loopback, both backends: numbering, packs and the estimate, the register's
// search, filters and sorts, warehouse limits, versions, the status table, validation, and what
// posted bills receive against an order.
#include "api/purchases/purchase_orders.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../stock/stock_test_records.hpp"
#include "domain/clock.hpp"
#include "pricing_test_records.hpp"
#include "purchases_fixture.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;

// Seeds its own warehouses, products and suppliers instead of using the purchases fixture. They
// are chosen so that each rule has a record to meet: an inactive warehouse and product, a blocked
// supplier, a product without packs, and products with and without a default purchase pack.
class PurchaseOrdersApiTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip in the base SetUp returns from that function only. Without this check the seeding
    // below would still run.
    if (IsSkipped()) return;
    main_ = stock::testing::main_warehouse(*acme_);
    second_ = stock::testing::add_warehouse(*acme_, "WH2", "Second warehouse");
    closed_ = stock::testing::add_warehouse(*acme_, "OLD", "Old godown");
    // The warehouse is added first and then made inactive by SQL, so that an order for it fails on
    // its status and not because it is unknown.
    ASSERT_TRUE(acme_->execute("UPDATE warehouses SET status = 'INACTIVE' WHERE id = :id", {{"id", closed_}}).ok());

    // Paracetamol: bought by the box of 100 (the default purchase pack, listed second).
    para_ = testing::add_test_product(*acme_, "P1", "Paracetamol 500", 200000);
    add_pack(para_, 1, "Strip of 10", 10, false);
    // The default pack is deliberately second in position: an order that picks the box shows that
    // the default flag wins over the position.
    para_box_ = add_pack(para_, 2, "Box of 100", 100, true);
    // Cetirizine: no default purchase pack, so its first pack.
    ceti_ = testing::add_test_product(*acme_, "P2", "Cetirizine 10", 300000);
    ceti_strip_ = add_pack(ceti_, 1, "Strip of 15", 15, false);
    // Neither pack is marked as default, so the choice falls to the lower position, the strip of
    // 15.
    add_pack(ceti_, 2, "Box of 150", 150, false);
    retired_ = testing::add_test_product(*acme_, "P3", "Old Syrup", 500000);
    // The retired product has a default pack, so an order for it can fail only on the product's
    // status.
    add_pack(retired_, 1, "Bottle", 1, true);
    ASSERT_TRUE(acme_->execute("UPDATE products SET status = 'INACTIVE' WHERE id = :id", {{"id", retired_}}).ok());
    // An active product without packs. An order line for it has no unit to be counted in and is
    // refused.
    packless_ = testing::add_test_product(*acme_, "P4", "Loose Tablets", 10000);

    zenith_ = add_supplier("S1", "Zenith Distributors", "ACTIVE");
    apex_ = add_supplier("S2", "Apex Pharma", "ACTIVE");
    blocked_ = add_supplier("S3", "Blocked Traders", "BLOCKED");
  }
  void add_routes(http::Router& router) override { add_purchase_order_routes(router, store(), clock_); }

  // Every pack is given the same kind, boxes and bottles too; the tests look only at the position,
  // the label, the units and the default flag.
  std::string add_pack(const std::string& product, int position, std::string_view label, std::int64_t units,
                       bool default_purchase) {
    return testing::add_test_pack(*acme_, product, position, "STRIP", label, units, default_purchase);
  }
  std::string add_supplier(std::string_view code, std::string_view name, std::string_view status) {
    const std::string id = testing::add_test_supplier(*acme_, code, name, "27", "Maharashtra");
    // EXPECT is used because an ASSERT macro returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(acme_->execute("UPDATE suppliers SET status = :status WHERE id = :id", {{"status", status}, {"id", id}}).ok());
    return id;
  }

  // Quantity, rate and free quantity are Json values, so a test can send a string, a number or
  // null. No pack is named, which leaves the choice to the service.
  static Json line(const std::string& product, const Json& quantity, const Json& rate = nullptr,
                   const Json& free = nullptr) {
    return {{"productId", product}, {"quantity", quantity}, {"freeQuantity", free}, {"rate", rate}};
  }
  // An empty warehouse stands for the main one. Tests overwrite single keys of the result to build
  // faulty orders.
  Json order(const std::string& supplier, const Json& items, const std::string& warehouse = {}) const {
    return {{"warehouseId", warehouse.empty() ? main_ : warehouse},
            {"supplierId", supplier},
            {"expectedDate", nullptr},
            {"notes", nullptr},
            {"items", items}};
  }
  // Creates an order that is meant to succeed and returns the answer. An empty token means acme's
  // own user.
  Json create(const Json& body, const std::string& token = {}) {
    const auto created = call("POST", "/purchase-orders", body, token.empty() ? acme_token_ : token);
    EXPECT_EQ(created.status, 201) << created.body;
    return created.json();
  }
  // Returns the order numbers of one page in the order the service lists them, so a single
  // comparison checks filter, sort and paging. The query is appended as it is and has to bring its
  // own question mark.
  std::vector<std::string> order_nos(const std::string& query, const std::string& token = {}) {
    const auto answer = get("/purchase-orders" + query, token.empty() ? acme_token_ : token);
    EXPECT_EQ(answer.status, 200) << answer.body;
    const Json page = answer.json();
    std::vector<std::string> out;
    for (const Json& item : page["items"]) out.push_back(item["orderNo"]);
    return out;
  }
  std::int64_t count_orders() { return *acme_->query_int64("SELECT COUNT(*) FROM purchase_orders"); }

  // The clock stands still, so the order date is known beforehand, 2027-01-15 in these tests.
  domain::FixedClock clock_{std::chrono::sys_days{testing::kToday}};
  std::string main_, second_, closed_, para_, para_box_, ceti_, ceti_strip_, retired_, packless_;
  std::string zenith_, apex_, blocked_;
};

TEST_P(PurchaseOrdersApiTest, CreatesInThePurchasePackAndListsSearchesFiltersAndSorts) {
  // Covers three ways to give a rate: a price, none at all, and zero. The same product stands on
  // two lines, which is allowed, and one quantity is sent as a number instead of a string.
  Json body = order(zenith_, Json::array({line(para_, "10", "125.5", "1"), line(ceti_, 2.5), line(para_, "3", 0)}));
  body["expectedDate"] = "2027-01-25";
  body["notes"] = "  Urgent before month end  ";
  const Json first = create(body);
  // Only the prefix is checked: rfind from position 0 can match nowhere but at the start.
  EXPECT_EQ(first["orderNo"].get<std::string>().rfind("PO/", 0), 0u) << first;
  EXPECT_EQ(first["orderDate"], "2027-01-15");
  EXPECT_EQ(first["status"], "DRAFT");
  EXPECT_EQ(first["version"], 1);
  EXPECT_EQ(first["supplierName"], "Zenith Distributors");
  EXPECT_EQ(first["warehouseId"], main_);
  EXPECT_EQ(first["warehouseCode"], "MAIN");
  EXPECT_EQ(first["expectedDate"], "2027-01-25");
  EXPECT_EQ(first["notes"], "Urgent before month end");
  // The rate is for one pack: 10 boxes at 125.50 make 1255.00. The free box and the line at rate
  // zero add nothing.
  EXPECT_EQ(first["estimatedTotal"], "1255.00");  // the line without a rate counts nothing
  const Json& items = first["items"];
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0]["productName"], "Paracetamol 500");
  EXPECT_EQ(items[0]["packingId"], para_box_);
  EXPECT_EQ(items[0]["unitsPerPack"], 100);
  // Amounts come back in a fixed form whatever was sent: quantities with three decimals, rates
  // with four.
  EXPECT_EQ(items[0]["quantity"], "10.000");
  EXPECT_EQ(items[0]["freeQuantity"], "1.000");
  EXPECT_EQ(items[0]["rate"], "125.5000");
  EXPECT_EQ(items[0]["receivedQuantity"], "0.000");
  EXPECT_EQ(items[1]["packingId"], ceti_strip_);
  EXPECT_EQ(items[1]["unitsPerPack"], 15);
  EXPECT_EQ(items[1]["quantity"], "2.500");
  // A missing rate stays null and is not turned into zero; the third line's rate of 0 comes back
  // as 0.0000.
  EXPECT_TRUE(items[1]["rate"].is_null());
  EXPECT_TRUE(items[1]["freeQuantity"].is_null());
  EXPECT_EQ(items[2]["rate"], "0.0000");
  // A later read gives exactly the answer of the create, so nothing in that answer was left
  // unsaved.
  EXPECT_EQ(get("/purchase-orders/" + first["id"].get<std::string>(), acme_token_).json(), first);

  // Each line is rounded to the paise before the lines are added: 0.005 twice is 0.02, not 0.01.
  const Json second = create(order(apex_, Json::array({line(para_, "1", "0.005"), line(ceti_, "1", "0.005")})));
  EXPECT_EQ(second["estimatedTotal"], "0.02");
  const Json third = create(order(zenith_, Json::array({line(ceti_, "1", "10")}), second_));
  EXPECT_EQ(third["warehouseCode"], "WH2");

  const std::string a = first["orderNo"], b = second["orderNo"], c = third["orderNo"];
  // Order numbers sort as text in the order they were made. The register's sort by number and the
  // lists expected below rest on this.
  EXPECT_LT(a, b);
  EXPECT_LT(b, c);
  // One date: the newest order first.
  EXPECT_EQ(order_nos(""), (std::vector<std::string>{c, b, a}));
  EXPECT_EQ(order_nos("?sort=orderNo,asc"), (std::vector<std::string>{a, b, c}));
  // Pages count from zero: with three orders and a size of 2, page 1 holds only the last one, here
  // the oldest.
  EXPECT_EQ(order_nos("?sort=orderNo,desc&size=2&page=1"), (std::vector<std::string>{a}));
  // The search covers supplier names and ignores case.
  EXPECT_EQ(order_nos("?q=APEX"), (std::vector<std::string>{b}));
  // The last six characters of the order number are enough to find the order, so the search
  // matches inside the number.
  EXPECT_EQ(order_nos("?q=" + a.substr(a.size() - 6)), (std::vector<std::string>{a}));
  EXPECT_EQ(order_nos("?supplierId=" + zenith_ + "&size=100"), (std::vector<std::string>{c, a}));
  EXPECT_EQ(order_nos("?status=DRAFT"), (std::vector<std::string>{c, b, a}));
  // A known status without orders gives an empty list, while the unknown status OPEN further down
  // is refused with 400.
  EXPECT_TRUE(order_nos("?status=APPROVED").empty());
  const Json page = get("/purchase-orders?size=2", acme_token_).json();
  EXPECT_EQ(page["totalItems"], 3);
  EXPECT_EQ(page["totalPages"], 2);
  // The second row under the default sort, newest first, is the second order.
  const Json row = page["items"][1];
  EXPECT_EQ(row["supplierName"], "Apex Pharma");
  EXPECT_EQ(row["warehouseCode"], "MAIN");
  EXPECT_EQ(row["estimatedTotal"], "0.02");
  EXPECT_EQ(row["orderDate"], "2027-01-15");
  EXPECT_EQ(get("/purchase-orders?status=OPEN", acme_token_).status, 400);
  EXPECT_EQ(get("/purchase-orders?sort=supplier,asc", acme_token_).status, 400);
  EXPECT_EQ(get("/purchase-orders/missing", acme_token_).status, 404);

  // A buyer limited to the second warehouse sees and orders there only.
  const std::string buyer_id = add_user(*acme_, "buyer", "PURCHASE_MANAGER");
  // One row in user_warehouses is enough to limit the user to that warehouse.
  ASSERT_TRUE(acme_->execute("INSERT INTO user_warehouses (user_id, warehouse_id) VALUES (:u, :w)",
                             {{"u", buyer_id}, {"w", second_}}).ok());
  const std::string buyer = sign_in("acme", "buyer");
  EXPECT_EQ(order_nos("", buyer), (std::vector<std::string>{c}));
  // The register leaves out the other warehouse's orders without a word, but asking for one of
  // them directly gives 403, for reading as well as for approving.
  EXPECT_EQ(get("/purchase-orders/" + first["id"].get<std::string>(), buyer).status, 403);
  EXPECT_EQ(call("POST", "/purchase-orders/" + first["id"].get<std::string>() + "/approve", nullptr, buyer).status, 403);
  EXPECT_EQ(call("POST", "/purchase-orders", order(zenith_, Json::array({line(para_, 1)})), buyer).status, 403);
  // The same user may order for the second warehouse, so the refusals above come from the
  // warehouse limit and not from the role.
  create(order(zenith_, Json::array({line(para_, 1)}), second_), buyer);

  // Another tenant sees nothing of acme's orders.
  EXPECT_EQ(get("/purchase-orders/" + first["id"].get<std::string>(), beta_token_).status, 404);
  // The other tenant's list is empty rather than refused, and acme's order is unknown there, 404
  // and not 403.
  EXPECT_EQ(get("/purchase-orders", beta_token_).json()["totalItems"], 0);
}

TEST_P(PurchaseOrdersApiTest, OnlyTheCurrentVersionOfADraftCanBeChanged) {
  const Json created = create(order(zenith_, Json::array({line(para_, "10", "100"), line(ceti_, "5", "20")})));
  const std::string path = "/purchase-orders/" + created["id"].get<std::string>();

  // The update replaces supplier, warehouse and lines together; the order number stays.
  Json change = order(apex_, Json::array({line(ceti_, "4", "25.25")}), second_);
  change["version"] = 1;
  const auto updated = call("PUT", path, change, acme_token_);
  ASSERT_EQ(updated.status, 200) << updated.body;
  const Json after = updated.json();
  EXPECT_EQ(after["version"], 2);
  EXPECT_EQ(after["orderNo"], created["orderNo"]);
  EXPECT_EQ(after["supplierName"], "Apex Pharma");
  EXPECT_EQ(after["warehouseCode"], "WH2");
  // 4 strips at 25.25 make 101.00; the estimate is worked out again from the new lines alone.
  EXPECT_EQ(after["estimatedTotal"], "101.00");
  ASSERT_EQ(after["items"].size(), 1u);
  EXPECT_EQ(after["items"][0]["productId"], ceti_);
  // The two old lines are gone and one new line is stored. Counting the whole table works because
  // this test has only one order.
  EXPECT_EQ(*acme_->query_int64("SELECT COUNT(*) FROM purchase_order_lines"), 1);

  // The version read before that change is stale: nothing changes.
  change["items"] = Json::array({line(para_, "1", "1")});
  // The body still carries version 1, while the stored order is at 2.
  const auto stale = call("PUT", path, change, acme_token_);
  EXPECT_EQ(stale.status, 409) << stale.body;
  EXPECT_EQ(stale.json()["code"], "STALE_VERSION");
  change.erase("version");
  // A body without a version is a fault in the input, 422 on that field, and not a conflict.
  const auto versionless = call("PUT", path, change, acme_token_);
  EXPECT_EQ(versionless.status, 422);
  EXPECT_TRUE(versionless.json()["errors"].contains("version")) << versionless.body;
  EXPECT_EQ(get(path, acme_token_).json()["estimatedTotal"], "101.00");

  ASSERT_EQ(call("POST", path + "/approve", nullptr, acme_token_).status, 200);
  // The update made version 2 and the approval version 3. With the current version sent, the
  // refusal has to come from the status, which is why its code is CONFLICT and not STALE_VERSION.
  change["version"] = 3;
  const auto approved = call("PUT", path, change, acme_token_);
  EXPECT_EQ(approved.status, 409);
  EXPECT_EQ(approved.json()["code"], "CONFLICT");
  EXPECT_EQ(approved.json()["detail"], "Only a draft order can be changed; this order is approved.");
  EXPECT_EQ(call("PUT", "/purchase-orders/missing", change, acme_token_).status, 404);
}

TEST_P(PurchaseOrdersApiTest, EachActionIsAllowedFromItsStatusesOnly) {
  struct Case {
    const char* from;
    const char* action;
    const char* to;  // nullptr: refused with 409
  };
  // The full table of six statuses and three actions. Only four pairs are allowed: a draft can be
  // approved or cancelled, an approved order cancelled, and a partly received one closed.
  const Case cases[] = {
      {"DRAFT", "approve", "APPROVED"},
      {"DRAFT", "cancel", "CANCELLED"},
      {"DRAFT", "close", nullptr},
      {"APPROVED", "approve", nullptr},
      {"APPROVED", "cancel", "CANCELLED"},
      {"APPROVED", "close", nullptr},
      {"PARTIALLY_RECEIVED", "approve", nullptr},
      {"PARTIALLY_RECEIVED", "cancel", nullptr},
      {"PARTIALLY_RECEIVED", "close", "CLOSED"},
      {"RECEIVED", "approve", nullptr},
      {"RECEIVED", "cancel", nullptr},
      {"RECEIVED", "close", nullptr},
      {"CLOSED", "approve", nullptr},
      {"CLOSED", "cancel", nullptr},
      {"CLOSED", "close", nullptr},
      {"CANCELLED", "approve", nullptr},
      {"CANCELLED", "cancel", nullptr},
      {"CANCELLED", "close", nullptr},
  };
  for (const Case& c : cases) {
    const std::string label = std::string(c.from) + " " + c.action;
    // A new order for each pair, so that no case inherits the status or version left by the one
    // before.
    const std::string id = create(order(zenith_, Json::array({line(para_, "10", "1")})))["id"];
    // Receiving is the purchase invoice's work; here the status is set as it would leave it.
    ASSERT_TRUE(acme_->execute("UPDATE purchase_orders SET status = :status WHERE id = :id",
                               {{"status", c.from}, {"id", id}}).ok());
    const auto answer = call("POST", "/purchase-orders/" + id + "/" + c.action, nullptr, acme_token_);
    // The order is read back, so the test sees what was stored and not only what the action
    // answered.
    const Json stored = get("/purchase-orders/" + id, acme_token_).json();
    if (c.to != nullptr) {
      EXPECT_EQ(answer.status, 200) << label << ": " << answer.body;
      EXPECT_EQ(answer.json()["status"], c.to) << label;
      EXPECT_EQ(stored["status"], c.to) << label;
      // An allowed action raises the version by exactly one. The status set by SQL left it at 1,
      // so 2 is the action's own step.
      EXPECT_EQ(stored["version"], 2) << label;
    } else {
      EXPECT_EQ(answer.status, 409) << label << ": " << answer.body;
      EXPECT_EQ(stored["status"], c.from) << label;
      EXPECT_EQ(stored["version"], 1) << label;
    }
  }
  // The line has no rate, and the order can still be approved: a price is not needed for that.
  const std::string id = create(order(zenith_, Json::array({line(para_, "1")})))["id"];
  ASSERT_EQ(call("POST", "/purchase-orders/" + id + "/approve", nullptr, acme_token_).status, 200);
  const auto twice = call("POST", "/purchase-orders/" + id + "/approve", nullptr, acme_token_);
  EXPECT_EQ(twice.json()["detail"], "Only a draft order can be approved; this order is approved.");
  const auto close = call("POST", "/purchase-orders/" + id + "/close", nullptr, acme_token_);
  EXPECT_EQ(close.json()["detail"], "Only a partially received order can be closed short; this order is approved.");
  // The approval records who gave it; the refused second approval and the refused close leave that
  // in place.
  EXPECT_EQ(*acme_->query_int64("SELECT COUNT(*) FROM purchase_orders WHERE id = :id AND approved_by IS NOT NULL",
                                {{"id", id}}),
            1);
  EXPECT_EQ(call("POST", "/purchase-orders/missing/cancel", nullptr, acme_token_).status, 404);
}

TEST_P(PurchaseOrdersApiTest, RefusesWhatTheFormWouldRefuseAndStoresNothing) {
  struct Case {
    const char* name;
    Json body;
    const char* field;
  };
  // Replaces one key of an otherwise valid order, so the refusal can only be about that key.
  const auto with = [&](const char* key, const Json& value) {
    Json body = order(zenith_, Json::array({line(para_, "1", "10")}));
    body[key] = value;
    return body;
  };
  const auto one_line = [&](const Json& item) { return order(zenith_, Json::array({item})); };
  // Each case names the error key it expects. Several values lie just past what is kept: a
  // quantity with four decimals where three are stored, a rate with five where four are.
  // 2027-02-30 has the form of a date but is no real day. The unknown product stands on the second
  // line, so its key must be items[1], which shows that the index follows the line at fault.
  const Case cases[] = {
      {"no warehouse", with("warehouseId", nullptr), "warehouseId"},
      {"unknown warehouse", with("warehouseId", "nowhere"), "warehouseId"},
      {"inactive warehouse", with("warehouseId", closed_), "warehouseId"},
      {"no supplier", with("supplierId", " "), "supplierId"},
      {"unknown supplier", with("supplierId", "nobody"), "supplierId"},
      {"blocked supplier", with("supplierId", blocked_), "supplierId"},
      {"expected date not a date", with("expectedDate", "2027-02-30"), "expectedDate"},
      {"no lines", with("items", Json::array()), "items"},
      {"quantity missing", one_line(line(para_, nullptr)), "items[0].quantity"},
      {"quantity zero", one_line(line(para_, "0")), "items[0].quantity"},
      {"quantity negative", one_line(line(para_, "-1")), "items[0].quantity"},
      {"quantity four decimals", one_line(line(para_, "1.0005")), "items[0].quantity"},
      {"quantity not a number", one_line(line(para_, "ten")), "items[0].quantity"},
      {"free negative", one_line(line(para_, "1", nullptr, "-1")), "items[0].freeQuantity"},
      {"rate negative", one_line(line(para_, "1", -0.5)), "items[0].rate"},
      {"rate five decimals", one_line(line(para_, "1", "1.00005")), "items[0].rate"},
      {"unknown product", order(zenith_, Json::array({line(para_, "1"), line("nothing", "1")})), "items[1].productId"},
      {"inactive product", one_line(line(retired_, "1")), "items[0].productId"},
      {"product without packs", one_line(line(packless_, "1")), "items[0].productId"},
  };
  for (const Case& c : cases) {
    const auto response = call("POST", "/purchase-orders", c.body, acme_token_);
    EXPECT_EQ(response.status, 422) << c.name << ": " << response.body;
    EXPECT_TRUE(response.json()["errors"].contains(c.field)) << c.name << ": " << response.body;
  }
  // None of the refused orders left a row behind.
  EXPECT_EQ(count_orders(), 0);
  // A refused draft update leaves the draft as it was.
  const Json draft = create(order(zenith_, Json::array({line(para_, "2", "10")})));
  // The change has two parts, a blocked supplier and a new quantity. The quantity must not be
  // saved when the supplier is refused.
  Json change = order(blocked_, Json::array({line(para_, "5", "10")}));
  // The version is the current one, so the supplier is the only reason to refuse.
  change["version"] = 1;
  EXPECT_EQ(call("PUT", "/purchase-orders/" + draft["id"].get<std::string>(), change, acme_token_).status, 422);
  const Json stored = get("/purchase-orders/" + draft["id"].get<std::string>(), acme_token_).json();
  EXPECT_EQ(stored["version"], 1);
  EXPECT_EQ(stored["items"][0]["quantity"], "2.000");
}

TEST_P(PurchaseOrdersApiTest, PermissionsFollowViewCreateAndPost) {
  const Json created = create(order(zenith_, Json::array({line(para_, "1", "10")})));
  const std::string path = "/purchase-orders/" + created["id"].get<std::string>();
  add_user(*acme_, "keeper", "STOCK_KEEPER");  // sees purchases, orders nothing
  const std::string keeper = sign_in("acme", "keeper");
  EXPECT_EQ(get("/purchase-orders", keeper).status, 200);
  EXPECT_EQ(get(path, keeper).status, 200);
  EXPECT_EQ(call("POST", "/purchase-orders", order(zenith_, Json::array({line(para_, "1")})), keeper).status, 403);
  EXPECT_EQ(call("POST", path + "/approve", nullptr, keeper).status, 403);
  add_user(*acme_, "clerk", "BILLING_CLERK");
  const std::string clerk = sign_in("acme", "clerk");
  // The billing clerk may not even view orders, where the stock keeper could view but not create.
  EXPECT_EQ(get("/purchase-orders", clerk).status, 403);
  // Without a token the answer is 401, not signed in; the clerk, who is known but not allowed,
  // gets 403.
  EXPECT_EQ(get("/purchase-orders", "").status, 401);
  EXPECT_EQ(count_orders(), 1);
}

CVL_BOTH_BACKENDS(PurchaseOrdersApiTest);

// Runs the order routes beside those of the purchases fixture, because only a posted bill makes an
// order receive goods. Each test takes an order through its life: ordered, approved, billed in
// part or in full, then closed or refused.
class PurchaseOrderReceivingApiTest : public testing::PurchasesTest {
 protected:
  // Both sets of routes share one store and one clock, so a bill posted through one is seen by the
  // orders of the other.
  void add_routes(http::Router& router) override {
    PurchasesTest::add_routes(router);
    add_purchase_order_routes(router, store(), clock_);
  }
  // Returns a draft order of one line at 95 a strip. It names no pack, so the service fills in the
  // purchase pack, and it has to be approved before a bill can be recorded against it.
  Json ordered(const std::string& strips) {
    const Json body = {{"warehouseId", main_},
                       {"supplierId", local_},
                       {"items", Json::array({Json{{"productId", para_}, {"quantity", strips}, {"rate", "95"}}})}};
    const auto created = call("POST", "/purchase-orders", body, acme_token_);
    EXPECT_EQ(created.status, 201) << created.body;
    return created.json();
  }
  // A bill of `strips` against the order's only line.
  Json bill_against(const Json& order, const std::string& bill_no, const std::string& strips) {
    // The batch number is made from the bill number, so each bill brings a batch of its own and
    // cannot clash with an earlier one.
    Json item = line("B-" + bill_no, strips, "95");
    // The link is given twice: the line names the order's line, and the bill names the order.
    item["purchaseOrderItemId"] = order["items"][0]["id"];
    Json body = bill(local_, bill_no, Json::array({item}));
    body["purchaseOrderId"] = order["id"];
    return body;
  }
  // Reads the order again. The Json a test holds is the state at creation and does not follow
  // later bills or actions.
  Json order_now(const Json& order) {
    return get("/purchase-orders/" + order["id"].get<std::string>(), acme_token_).json();
  }
  // Returns the raw answer without checking it, so the same helper serves allowed and refused
  // actions. Only the order's id is used, so an old copy of the order will do.
  testing::RawResponse act(const Json& order, const std::string& action) {
    return call("POST", "/purchase-orders/" + order["id"].get<std::string>() + "/" + action, nullptr, acme_token_);
  }
};

TEST_P(PurchaseOrderReceivingApiTest, BillsPostedAgainstAnOrderShowOnItsLinesAndMoveItsStatus) {
  const Json order = ordered("10");
  EXPECT_EQ(order["items"][0]["packingId"], strip_);  // the purchase pack
  // A draft order receives nothing: a bill cannot even be saved against it.
  const auto early = call("POST", "/purchase-invoices", bill_against(order, "SB-0", "4"), acme_token_);
  EXPECT_EQ(early.status, 422);
  EXPECT_TRUE(early.json()["errors"].contains("purchaseOrderId")) << early.body;
  ASSERT_EQ(act(order, "approve").status, 200);

  bought(bill_against(order, "SB-1", "4"));
  Json now = order_now(order);
  // 4 of 10 strips have come in, so posting the bill has moved the order from APPROVED to
  // PARTIALLY_RECEIVED.
  EXPECT_EQ(now["status"], "PARTIALLY_RECEIVED");
  EXPECT_EQ(now["items"][0]["quantity"], "10.000");
  EXPECT_EQ(now["items"][0]["receivedQuantity"], "4.000");
  const Json open = get("/purchase-orders?supplierId=" + local_ + "&status=PARTIALLY_RECEIVED", acme_token_).json();
  EXPECT_EQ(open["totalItems"], 1);
  // Once goods have been received the order can no longer be cancelled; closing it short is the
  // way to end it.
  EXPECT_EQ(act(order, "cancel").status, 409);
  const auto closed = act(order, "close");
  ASSERT_EQ(closed.status, 200) << closed.body;
  EXPECT_EQ(closed.json()["status"], "CLOSED");
  // Closing gives up the 6 strips still open and keeps the record of the 4 that came in.
  EXPECT_EQ(closed.json()["items"][0]["receivedQuantity"], "4.000");
  // A closed order receives nothing more.
  EXPECT_EQ(call("POST", "/purchase-invoices", bill_against(order, "SB-2", "6"), acme_token_).status, 422);

  const Json whole = ordered("2");
  ASSERT_EQ(act(whole, "approve").status, 200);
  bought(bill_against(whole, "SB-3", "2"));
  now = order_now(whole);
  // 2 of 2 strips arrived with one bill, so the order goes straight to RECEIVED without a partly
  // received stage.
  EXPECT_EQ(now["status"], "RECEIVED");
  EXPECT_EQ(now["items"][0]["receivedQuantity"], "2.000");
  // Nothing is left open on a fully received order, so it can be neither closed short nor
  // cancelled.
  EXPECT_EQ(act(whole, "close").status, 409);
  EXPECT_EQ(act(whole, "cancel").status, 409);
  expect_reconciled();
}

CVL_BOTH_BACKENDS(PurchaseOrderReceivingApiTest);

}  // namespace
}  // namespace cvl::service::api
