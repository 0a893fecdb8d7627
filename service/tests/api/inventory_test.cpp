// Stock views, batch status, the movement ledger and reconciliation over loopback, both backends.
// acme holds Paracetamol in two batches across two warehouses; Cetirizine has no stock.
#include "api/inventory/inventory.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <tuple>

#include "../stock/stock_test_records.hpp"
#include "books/posting.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using stock::testing::apply;
using stock::testing::movement;
using testing::ApiTest;
using testing::Json;

// The expected figures all follow from four movements: B1 has 10 in the main warehouse and 3 in
// the second, while B2 receives 4 in the main one and sells all 4. Paracetamol therefore totals
// 13, and a change to any movement changes numbers in nearly every test.
class InventoryApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // Without this check a test skipped by the base SetUp would go on to use acme_.
    if (IsSkipped()) return;
    const std::string user = stock::testing::owner_id(*acme_);
    main_ = stock::testing::main_warehouse(*acme_);
    second_ = stock::testing::add_warehouse(*acme_, "W2", "Second warehouse");
    para_ = testing::add_test_product(*acme_, "P1", "Paracetamol 500", 200000);
    cetirizine_ = testing::add_test_product(*acme_, "P2", "Cetirizine 10", 100000);
    // B2 expires before B1 but ends up empty, so the tests can tell a view that ignores sold-out
    // batches (nearest expiry 2028-06-30) from one that lists them (B2 first).
    b1_ = stock::testing::add_batch(*acme_, para_, "B1", "2028-06-30");
    b2_ = stock::testing::add_batch(*acme_, para_, "B2", "2027-12-31");
    // Movements list newest first by their posting moment (milliseconds): keep these apart.
    for (const auto& [type, batch, warehouse, quantity] :
         {std::tuple{stock::kOpeningStock, b1_, main_, 10'000}, std::tuple{stock::kOpeningStock, b2_, main_, 4'000},
          std::tuple{stock::kPurchaseReceipt, b1_, second_, 3'000},
          std::tuple{stock::kSalesIssue, b2_, main_, -4'000}}) {
      // Quantities are thousandths of a base unit, so 10'000 reads back as "10.000". The order
      // matters: B2's opening stock comes before the issue that uses it up, and the issue is last
      // so that it heads the movement list.
      ASSERT_TRUE(apply(*acme_, movement(type, para_, batch, warehouse, quantity, user)).ok());
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  }
  void add_routes(http::Router& router) override { add_inventory_routes(router, store()); }

  std::string main_, second_, para_, cetirizine_, b1_, b2_;
};

// Covers the stock list with one row per product, summed over batches and warehouses.
TEST_P(InventoryApiTest, StockListFiltersSortsAndSums) {
  const auto all = get("/inventory/stock", acme_token_);
  ASSERT_EQ(all.status, 200) << all.body;
  const Json para = testing::ApiTest::by_code(all.json(), "P1");
  // 10 + 3 from B1 and 4 - 4 from B2 make 13.000.
  EXPECT_EQ(para["onHand"], "13.000");
  EXPECT_EQ(para["available"], "13.000");
  EXPECT_EQ(para["baseUnit"], "Tablet");
  EXPECT_EQ(para["nearestExpiry"], "2028-06-30");  // B2 has nothing left
  EXPECT_TRUE(para["reorderLevel"].is_null());
  // A product that never had stock is still listed, with zero, unless inStockOnly is asked for.
  EXPECT_EQ(by_code(all.json(), "P2")["onHand"], "0.000");

  struct Case {
    std::string query;
    std::vector<std::string> codes;
  };
  // Codes are compared in order, so the two sort cases prove the direction: 13 on hand comes
  // before 0, and P2 before P1. The encoded query decodes to ' OR 1=1 -- and must match nothing,
  // as it is plain search text.
  const Case cases[] = {
      {"?inStockOnly=true", {"P1"}},
      {"?lowStock=true", {"P2"}},  // no reorder level counts as 0
      {"?q=PARA", {"P1"}},
      {"?q=%27%20OR%201%3D1%20--", {}},
      {"?sort=onHand,desc", {"P1", "P2"}},
      {"?sort=code,desc", {"P2", "P1"}},
      {"?warehouseId=" + second_ + "&inStockOnly=true", {"P1"}},
  };
  for (const Case& c : cases) {
    // Adds the query to any failure message, as all cases share the same checks.
    SCOPED_TRACE(c.query);
    const auto answer = get("/inventory/stock" + c.query, acme_token_);
    ASSERT_EQ(answer.status, 200) << answer.body;
    // Held in a named value: ranging over a member of the temporary json() would dangle.
    const Json body = answer.json();
    std::vector<std::string> codes;
    for (const Json& item : body["items"]) codes.push_back(item["code"]);
    EXPECT_EQ(codes, c.codes) << answer.body;
  }
  // The warehouse filter also narrows the sum: 3.000 in the second warehouse instead of 13.000.
  EXPECT_EQ(by_code(get("/inventory/stock?warehouseId=" + second_, acme_token_).json(), "P1")["onHand"], "3.000");
  // A sort key the list does not offer is refused rather than ignored, and an unknown warehouse
  // gives 404 rather than an empty list.
  EXPECT_EQ(get("/inventory/stock?sort=mrp,asc", acme_token_).status, 400);
  EXPECT_EQ(get("/inventory/stock?warehouseId=" + db::new_id(), acme_token_).status, 404);
}

// The product view has a row for each batch and warehouse with stock, while the batch view has a
// row for each batch, summed over warehouses.
TEST_P(InventoryApiTest, ProductStockAndBatches) {
  const auto rows = get("/inventory/stock/" + para_, acme_token_);
  ASSERT_EQ(rows.status, 200) << rows.body;
  ASSERT_EQ(rows.json().size(), 2u);  // B2 is empty in MAIN
  EXPECT_EQ(rows.json()[0]["warehouse"], "Main warehouse");
  EXPECT_EQ(rows.json()[0]["batchNo"], "B1");
  EXPECT_EQ(rows.json()[0]["onHand"], "10.000");
  EXPECT_EQ(rows.json()[0]["status"], "ACTIVE");
  // With a warehouse given, only B1's 3 in the second warehouse remain.
  const auto one = get("/inventory/stock/" + para_ + "?warehouseId=" + second_, acme_token_);
  ASSERT_EQ(one.json().size(), 1u);
  EXPECT_EQ(one.json()[0]["available"], "3.000");
  EXPECT_EQ(get("/inventory/stock/" + db::new_id(), acme_token_).status, 404);

  const auto batches = get("/inventory/batches?productId=" + para_, acme_token_);
  ASSERT_EQ(batches.status, 200) << batches.body;
  // Unlike the stock rows, the batch list keeps the sold-out B2.
  ASSERT_EQ(batches.json().size(), 2u);
  EXPECT_EQ(batches.json()[0]["batchNo"], "B2");  // earliest expiry first
  EXPECT_EQ(batches.json()[0]["onHand"], "0.000");
  EXPECT_EQ(batches.json()[1]["onHand"], "13.000");
  // The fixture passes neither the MRP nor the cost; both come from the shared stock helpers, so a
  // change there shows up here.
  EXPECT_EQ(batches.json()[1]["mrp"], "50.0000");
  EXPECT_EQ(batches.json()[1]["landedCost"], "2.5000");
  // The product is required here: leaving it out gives 400, while an unknown one gives 404.
  EXPECT_EQ(get("/inventory/batches", acme_token_).status, 400);
  EXPECT_EQ(get("/inventory/batches?productId=" + db::new_id(), acme_token_).status, 404);
}

// Runs in sequence on B1: refused changes first, then a block, then a release, each step relying
// on the status left by the one before.
TEST_P(InventoryApiTest, BatchStatusNeedsAReasonUnlessReleased) {
  const std::string path = "/inventory/batches/" + b1_ + "/status";
  // A reason of spaces counts as missing, and the error is reported under the field's name.
  const auto blank = call("PATCH", path, Json{{"status", "QUARANTINED"}, {"reason", "  "}}, acme_token_);
  ASSERT_EQ(blank.status, 422) << blank.body;
  EXPECT_TRUE(blank.json()["errors"].contains("reason"));
  // A reason is supplied, so the refusal can only be about the status: EXPIRED cannot be set by
  // hand.
  EXPECT_EQ(call("PATCH", path, Json{{"status", "EXPIRED"}, {"reason", "x"}}, acme_token_).status, 422);
  // Index 1 is B1, because B2 expires earlier and is listed first. Neither refused request changed
  // it.
  EXPECT_EQ(get("/inventory/batches?productId=" + para_, acme_token_).json()[1]["status"], "ACTIVE");

  // The SQL text must come back character for character, which shows it was stored as a value and
  // not run.
  const auto blocked = call("PATCH", path, Json{{"status", "BLOCKED"}, {"reason", "Recall '; DROP TABLE batches; --"}},
                            acme_token_);
  ASSERT_EQ(blocked.status, 200) << blocked.body;
  EXPECT_EQ(blocked.json()["status"], "BLOCKED");
  EXPECT_EQ(blocked.json()["statusReason"], "Recall '; DROP TABLE batches; --");
  EXPECT_EQ(get("/inventory/stock/" + para_, acme_token_).json()[0]["status"], "BLOCKED");

  // Releasing needs no reason and clears the one stored by the block.
  const auto released = call("PATCH", path, Json{{"status", "ACTIVE"}, {"reason", nullptr}}, acme_token_);
  ASSERT_EQ(released.status, 200) << released.body;
  EXPECT_TRUE(released.json()["statusReason"].is_null());

  // ACTIVE is valid without a reason, so the 404 here can come only from the unknown id.
  EXPECT_EQ(call("PATCH", "/inventory/batches/" + db::new_id() + "/status", Json{{"status", "ACTIVE"}}, acme_token_)
                .status, 404);
  add_user(*acme_, "clerk", "BILLING_CLERK");
  const std::string clerk = sign_in("acme", "clerk");
  // The clerk's role may view stock but not change a batch's status; the same request without a
  // token gives 401.
  EXPECT_EQ(call("PATCH", path, Json{{"status", "ACTIVE"}}, clerk).status, 403);
  EXPECT_EQ(get("/inventory/stock", clerk).status, 200);
  EXPECT_EQ(call("PATCH", path, Json{{"status", "ACTIVE"}}).status, 401);
  // beta cannot reach acme's batch.
  EXPECT_EQ(call("PATCH", path, Json{{"status", "ACTIVE"}}, beta_token_).status, 404);
}

TEST_P(InventoryApiTest, MovementsNewestFirstWithFilters) {
  const auto page = get("/inventory/movements?size=2", acme_token_);
  ASSERT_EQ(page.status, 200) << page.body;
  // The total counts all four movements although the page holds two.
  EXPECT_EQ(page.json()["totalItems"], 4);
  EXPECT_EQ(page.json()["items"][0]["movementType"], "SALES_ISSUE");
  EXPECT_EQ(page.json()["items"][0]["quantity"], "-4.000");
  EXPECT_EQ(page.json()["items"][0]["batchNo"], "B2");
  // The fixture's movements belong to no document, so there is no reference number.
  EXPECT_TRUE(page.json()["items"][0]["referenceNo"].is_null());
  EXPECT_EQ(page.json()["items"][0]["unitCost"], "2.5000");

  struct Case {
    std::string query;
    int total;
  };
  // The opening entries are those of B1 and B2, and the second warehouse has only its purchase
  // receipt. All four movements are dated 2027-01-15: a range of that single day finds them all,
  // so both bounds are inclusive, and a day later or earlier finds none.
  const Case cases[] = {{"?type=OPENING_STOCK", 2},
                        {"?warehouseId=" + second_, 1},
                        {"?from=2027-01-15&to=2027-01-15", 4},
                        {"?from=2027-01-16", 0},
                        {"?to=2027-01-14", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    const auto answer = get("/inventory/movements" + c.query, acme_token_);
    ASSERT_EQ(answer.status, 200) << answer.body;
    EXPECT_EQ(answer.json()["totalItems"], c.total);
  }
  // An unknown type and a well-formed date that is not in the calendar are both refused, not
  // treated as filters that match nothing.
  EXPECT_EQ(get("/inventory/movements?type=THEFT", acme_token_).status, 400);
  EXPECT_EQ(get("/inventory/movements?from=2027-02-30", acme_token_).status, 400);
  EXPECT_EQ(get("/inventory/movements", beta_token_).json()["totalItems"], 0);
  EXPECT_EQ(get("/inventory/movements", "").status, 401);
}

TEST_P(InventoryApiTest, ReconciliationReportsBalancesThatDisagreeWithTheLedger) {
  // The fixture's stock came in without books: its value goes on the STOCK account first.
  const auto value = stock::stock_valuation(*acme_);
  ASSERT_TRUE(value.ok());
  // The voucher debits STOCK and credits CAPITAL with the same valuation, so it balances and the
  // account equals the value of the stock on hand.
  books::VoucherLine stock_line;
  stock_line.account_system_code = "STOCK";
  stock_line.debit = *value;
  books::VoucherLine capital;
  capital.account_system_code = "CAPITAL";
  capital.credit = *value;
  const auto booked = db::write_transaction(*acme_, [&](db::Transaction& tx) {
    return books::post_voucher(tx, {.voucher_type = "JOURNAL",
                                    .voucher_date = "2027-01-15",
                                    .branch_id = stock::testing::query_text(
                                        *acme_, "SELECT id FROM branches WHERE is_head_office = 1"),
                                    .source_type = std::nullopt,
                                    .source_id = std::nullopt,
                                    .source_no = std::nullopt,
                                    .narration = "Opening stock",
                                    .created_by = stock::testing::owner_id(*acme_),
                                    .lines = {stock_line, capital}});
  });
  ASSERT_TRUE(booked.ok()) << booked.error().detail;
  const auto clean = get("/inventory/reconciliation", acme_token_);
  ASSERT_EQ(clean.status, 200) << clean.body;
  EXPECT_EQ(clean.json()["reconciled"], true);
  EXPECT_TRUE(clean.json()["mismatches"].empty());
  // Changes the stored balance without a movement. B1 is the only batch in the second warehouse,
  // so exactly one balance goes wrong: 4.000 stored against the 3.000 its movements add up to.
  ASSERT_TRUE(acme_->execute("UPDATE stock_balances SET on_hand_thousandths = on_hand_thousandths + 1000 "
                             "WHERE warehouse_id = :id", {{"id", second_}}).ok());
  const auto broken = get("/inventory/reconciliation", acme_token_).json();
  EXPECT_EQ(broken["reconciled"], false);
  ASSERT_EQ(broken["mismatches"].size(), 1u);
  EXPECT_EQ(broken["mismatches"][0]["onHand"], "4.000");
  EXPECT_EQ(broken["mismatches"][0]["ledgerOnHand"], "3.000");
  // A workspace without stock counts as reconciled, and acme's mismatch does not show in it.
  EXPECT_EQ(get("/inventory/reconciliation", beta_token_).json()["reconciled"], true);
  // The accountant role has no access to this report, even though it concerns the books.
  add_user(*acme_, "books", "ACCOUNTANT");
  EXPECT_EQ(get("/inventory/reconciliation", sign_in("acme", "books")).status, 403);
}

TEST_P(InventoryApiTest, AWarehouseLimitedUserSeesOnlyTheirWarehouses) {
  const std::string keeper = add_user(*acme_, "keeper", "STOCK_KEEPER");
  // The limit is in place before the keeper signs in, so the token is issued to a user already
  // tied to the second warehouse.
  ASSERT_TRUE(acme_->execute("INSERT INTO user_warehouses (user_id, warehouse_id) VALUES (:u, :w)",
                             {{"u", keeper}, {"w", second_}}).ok());
  const std::string token = sign_in("acme", "keeper");
  // Without a warehouse in the query the answers are quietly narrowed to the keeper's own, 3.000
  // of the 13.000; naming another warehouse is refused with 403.
  EXPECT_EQ(by_code(get("/inventory/stock", token).json(), "P1")["onHand"], "3.000");
  EXPECT_EQ(get("/inventory/stock?warehouseId=" + main_, token).status, 403);
  EXPECT_EQ(get("/inventory/stock/" + para_, token).json().size(), 1u);
  EXPECT_EQ(get("/inventory/stock/" + para_ + "?warehouseId=" + main_, token).status, 403);
  // B1 is again at index 1, as the empty B2 stays listed; its quantity leaves out the 10 in the
  // main warehouse.
  EXPECT_EQ(get("/inventory/batches?productId=" + para_, token).json()[1]["onHand"], "3.000");
  // The one visible movement is the purchase receipt into the second warehouse.
  EXPECT_EQ(get("/inventory/movements", token).json()["totalItems"], 1);
  EXPECT_EQ(get("/inventory/movements?warehouseId=" + main_, token).status, 403);
  // Beta's owner sees none of acme's products or stock.
  EXPECT_TRUE(by_code(get("/inventory/stock", beta_token_).json(), "P1").is_null());
  // Another workspace's product gives the same 404 as an id that does not exist.
  EXPECT_EQ(get("/inventory/stock/" + para_, beta_token_).status, 404);
}

// The TEST_P bodies above run only through this instantiation, once for each backend.
CVL_BOTH_BACKENDS(InventoryApiTest);

}  // namespace
}  // namespace cvl::service::api
