// Stock adjustments over loopback, both backends: opening stock that makes batches and posts to
// capital, corrections that refuse to take stock below what is available, field errors, replays,
// permissions, warehouse limits and tenant isolation.
#include "api/inventory/stock_adjustments.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../stock/stock_test_records.hpp"
#include "api/inventory/inventory.hpp"
#include "books/posting.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Counts of documents and of stock movements. Tests compare them around refused requests, because
// a posting writes to both tables and a refusal must leave neither changed.
constexpr db::Sql kAdjustmentCount = "SELECT COUNT(*) FROM stock_adjustments";
constexpr db::Sql kMovementCount = "SELECT COUNT(*) FROM stock_movements";

// Prepares a main warehouse and one product sold in strips of 10, then posts through opening(),
// which creates batches, and correction(), which changes an existing one. The effects are read
// back through the inventory routes, so the document, the stock figures and the reconciliation are
// checked against each other.
class StockAdjustmentsApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // When the base SetUp() skips, the test still reaches this point, so the function must return
    // before touching acme_.
    if (IsSkipped()) return;
    main_ = stock::testing::main_warehouse(*acme_);
    para_ = testing::add_test_product(*acme_, "P1", "Paracetamol 500", 200000);
    // 120.0000 per strip of 10: 12.0000 per tablet.
    ASSERT_TRUE(acme_->execute("UPDATE products SET purchase_price = 1200000 WHERE id = :id", {{"id", para_}}).ok());
    // The strip is flagged as the price unit with 10 tablets per pack. This is what turns the
    // purchase price of 120.00 into 12.00 per tablet when a line gives no cost.
    ASSERT_TRUE(acme_->execute("INSERT INTO product_packings (id, product_id, position, unit_code, label, "
                               "units_per_pack, is_price_unit, is_default_sale, is_default_purchase, created_at, "
                               "updated_at) VALUES (:id, :p, 1, 'STRIP', 'Strip', 10, 1, 1, 1, 'x', 'x')",
                               {{"id", db::new_id()}, {"p", para_}}).ok());
  }
  // The inventory routes are mounted as well because the tests read stock, batches, movements and
  // the reconciliation through them.
  void add_routes(http::Router& router) override {
    add_stock_adjustment_routes(router, store());
    add_inventory_routes(router, store());
  }

  // Two lines that differ on purpose. The first has spaces around the batch number, amounts as
  // strings and its own cost; the second has amounts as numbers and a null cost, which falls back
  // to the purchase price. Several tests change single fields of this body, and the items[0] and
  // items[1] paths they use depend on this order.
  Json opening() const {
    return {{"warehouseId", main_},
            {"adjustmentType", "OPENING"},
            {"reason", "Opening stock"},
            {"items", Json::array({Json{{"productId", para_}, {"batchNo", " ob-1 "}, {"mfgDate", nullptr},
                                        {"expiryDate", "2028-03-31"}, {"mrp", "50"}, {"unitCost", "2.5"},
                                        {"quantity", "100"}},
                                   Json{{"productId", para_}, {"batchNo", "OB-2"}, {"mfgDate", nullptr},
                                        {"expiryDate", "2028-09-30"}, {"mrp", 52}, {"unitCost", nullptr},
                                        {"quantity", 10}}})}};
  }
  // Names an existing batch by id and carries a signed quantity: negative removes stock, positive
  // adds it. No cost is sent, since it is taken from the batch.
  Json correction(const std::string& batch, const char* quantity) const {
    return {{"warehouseId", main_},
            {"adjustmentType", "ADJUSTMENT"},
            {"reason", "Breakage"},
            {"items", Json::array({Json{{"batchId", batch}, {"quantity", quantity}}})}};
  }
  std::int64_t count(const db::Sql& sql) { return *acme_->query_int64(sql); }

  std::string main_, para_;
};

TEST_P(StockAdjustmentsApiTest, OpeningStockMakesBatchesAddsStockAndPostsToCapital) {
  const auto posted = call("POST", "/stock-adjustments", opening(), acme_token_);
  ASSERT_EQ(posted.status, 201) << posted.body;
  const Json adjustment = posted.json();
  // The result is 0 only if the number starts with "ADJ/".
  EXPECT_EQ(adjustment["documentNo"].get<std::string>().rfind("ADJ/", 0), 0u) << adjustment;
  EXPECT_EQ(adjustment["adjustmentType"], "OPENING");
  EXPECT_EQ(adjustment["warehouse"], "Main warehouse");
  EXPECT_EQ(adjustment["lineCount"], 2);
  ASSERT_EQ(adjustment["items"].size(), 2u);
  EXPECT_EQ(adjustment["items"][0]["batchNo"], "ob-1");  // trimmed, case as typed
  EXPECT_EQ(adjustment["items"][0]["unitCost"], "2.5000");
  EXPECT_EQ(adjustment["items"][1]["unitCost"], "12.0000");  // the purchase price per tablet
  EXPECT_EQ(adjustment["items"][1]["quantity"], "10.000");
  // Must be a string and not null: an opening with value has to be linked to a voucher.
  ASSERT_TRUE(adjustment["voucherId"].is_string());

  // 100 × 2.50 + 10 × 12.00 = 370.00 to stock, against capital.
  auto voucher = books::voucher_of_source(*acme_, "STOCK_ADJUSTMENT", adjustment["id"].get<std::string>());
  // Two layers are checked: ok() says that the query worked, has_value() that a voucher was found.
  // Only then may the next line dereference twice.
  ASSERT_TRUE(voucher.ok() && voucher->has_value());
  EXPECT_EQ(**voucher, adjustment["voucherId"]);

  const Json rows = get("/inventory/stock/" + para_, acme_token_).json();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["batchNo"], "ob-1");
  EXPECT_EQ(rows[0]["onHand"], "100.000");
  // Each line makes one movement, and a movement refers back to the document by its number.
  const Json moves = get("/inventory/movements?type=OPENING_STOCK", acme_token_).json();
  EXPECT_EQ(moves["totalItems"], 2);
  EXPECT_EQ(moves["items"][0]["referenceNo"], adjustment["documentNo"]);

  // The same batch number again (any case) finds the batch; another expiry is refused on the line.
  Json again = opening();
  again["items"][0]["batchNo"] = "OB-1";
  again["items"][1]["expiryDate"] = "2029-01-31";
  const auto refused = call("POST", "/stock-adjustments", again, acme_token_);
  ASSERT_EQ(refused.status, 422) << refused.body;
  EXPECT_TRUE(refused.json()["errors"].contains("items[1].expiryDate")) << refused.body;
  // One bad line refuses the whole document, so the valid first line is not posted either.
  EXPECT_EQ(count(kAdjustmentCount), 1);
  // Still two batches: the number in another case did not create a third.
  EXPECT_EQ(get("/inventory/batches?productId=" + para_, acme_token_).json().size(), 2u);

  const auto list = get("/stock-adjustments", acme_token_);
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.json().size(), 1u);
  EXPECT_EQ(list.json()[0]["lineCount"], 2);
  const auto one = get("/stock-adjustments/" + adjustment["id"].get<std::string>(), acme_token_);
  ASSERT_EQ(one.status, 200);
  // Reading the document by id gives exactly the JSON that the POST returned, so a field added to
  // one answer must appear in the other.
  EXPECT_EQ(one.json(), adjustment);
  EXPECT_EQ(get("/inventory/reconciliation", acme_token_).json()["reconciled"], true);
}

TEST_P(StockAdjustmentsApiTest, CorrectionsMoveStockAndRefuseRemovalsBeyondAvailable) {
  const Json made = call("POST", "/stock-adjustments", opening(), acme_token_).json();
  const std::string batch = made["items"][0]["batchId"];
  // The opening has already written movements, so the refusal below is compared with this count
  // and not with zero.
  const std::int64_t movements = count(kMovementCount);

  // The batch holds 100.000, and the request goes one thousandth beyond it. The detail must give
  // the exact shortfall, 100.001 - 100.000 = 0.001.
  const auto too_many = call("POST", "/stock-adjustments", correction(batch, "-100.001"), acme_token_);
  ASSERT_EQ(too_many.status, 422) << too_many.body;
  EXPECT_TRUE(too_many.json()["errors"].contains("items[0].quantity")) << too_many.body;
  EXPECT_NE(too_many.json()["detail"].get<std::string>().find("short by 0.001"), std::string::npos);
  EXPECT_EQ(count(kAdjustmentCount), 1);
  EXPECT_EQ(count(kMovementCount), movements);

  const auto written_off = call("POST", "/stock-adjustments", correction(batch, "-30"), acme_token_);
  ASSERT_EQ(written_off.status, 201) << written_off.body;
  EXPECT_EQ(written_off.json()["items"][0]["quantity"], "-30.000");
  // The correction sent no cost; 2.5000 is what the opening recorded for this batch, not the
  // 12.0000 derived from the product's purchase price.
  EXPECT_EQ(written_off.json()["items"][0]["unitCost"], "2.5000");  // the batch's landed cost
  EXPECT_NE(written_off.json()["documentNo"], made["documentNo"]);
  const auto found = call("POST", "/stock-adjustments", correction(batch, "5.5"), acme_token_);
  ASSERT_EQ(found.status, 201) << found.body;
  // 100 - 30 + 5.5 = 75.5. The refused removal has no part in it.
  EXPECT_EQ(get("/inventory/stock/" + para_, acme_token_).json()[0]["onHand"], "75.500");
  EXPECT_EQ(get("/inventory/reconciliation", acme_token_).json()["reconciled"], true);
}

TEST_P(StockAdjustmentsApiTest, FieldErrorsChangeNothing) {
  // Gives the correction cases a real batch, and is the one batch expected at the end.
  const std::string batch = stock::testing::add_batch(*acme_, para_, "B1", "2028-06-30");
  struct Case {
    Json body;
    const char* field;
  };
  // Takes the body by value and replaces one place in it, so adj stays unchanged for the next
  // case. The JSON pointer counts items from 0, just as the field names in the errors do.
  auto with = [](Json body, const Json::json_pointer& at, Json value) {
    body[at] = std::move(value);
    return body;
  };
  const Json adj = correction(batch, "-1");
  // Some values have the right shape but are still refused: "1.0001" has four decimals where
  // quantities have three, "1.23456" has five where costs have four, and 2028-02-30 is no calendar
  // date, even in a leap year. A negative quantity is allowed in a correction but not in an
  // opening.
  const Case cases[] = {
      {with(adj, "/warehouseId"_json_pointer, ""), "warehouseId"},
      {with(adj, "/warehouseId"_json_pointer, db::new_id()), "warehouseId"},
      {with(adj, "/adjustmentType"_json_pointer, "STOCK_COUNT"), "adjustmentType"},
      {with(adj, "/reason"_json_pointer, "   "), "reason"},
      {with(adj, "/reason"_json_pointer, std::string(501, 'r')), "reason"},
      {with(adj, "/items"_json_pointer, Json::array()), "items"},
      {with(adj, "/items/0/quantity"_json_pointer, "0"), "items[0].quantity"},
      {with(adj, "/items/0/quantity"_json_pointer, "1.0001"), "items[0].quantity"},
      {with(adj, "/items/0/quantity"_json_pointer, "ten"), "items[0].quantity"},
      {with(adj, "/items/0/batchId"_json_pointer, db::new_id()), "items[0].batchId"},
      {with(opening(), "/items/0/quantity"_json_pointer, "-1"), "items[0].quantity"},
      {with(opening(), "/items/0/expiryDate"_json_pointer, "2028-02-30"), "items[0].expiryDate"},
      {with(opening(), "/items/0/batchNo"_json_pointer, ""), "items[0].batchNo"},
      {with(opening(), "/items/0/mrp"_json_pointer, nullptr), "items[0].mrp"},
      {with(opening(), "/items/0/productId"_json_pointer, db::new_id()), "items[0].productId"},
      {with(opening(), "/items/1/unitCost"_json_pointer, "1.23456"), "items[1].unitCost"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const auto answer = call("POST", "/stock-adjustments", c.body, acme_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    // Checks that the field is named, not that it is the only one, so a further error in the same
    // answer would pass.
    EXPECT_TRUE(answer.json()["errors"].contains(c.field)) << answer.body;
  }
  // Zero is the right figure here: no opening was posted in this test, and adding the batch
  // directly writes no movement.
  EXPECT_EQ(count(kAdjustmentCount), 0);
  EXPECT_EQ(count(kMovementCount), 0);
  // Only B1 exists. The openings that failed on a later field or line must not leave behind
  // batches for their valid lines.
  EXPECT_EQ(get("/inventory/batches?productId=" + para_, acme_token_).json().size(), 1u);
}

TEST_P(StockAdjustmentsApiTest, ReplaysPermissionsLimitsAndIsolation) {
  const std::string key = db::new_id();
  Json body = opening();
  // Quotes and SQL inside the reason must come back unchanged. The changed reason also makes this
  // body differ from a plain opening(), which the key check below relies on.
  body["reason"] = "Opening '; DELETE FROM stock_movements; -- ../x";
  const auto first = call("POST", "/stock-adjustments", body, acme_token_, key);
  ASSERT_EQ(first.status, 201) << first.body;
  EXPECT_EQ(first.json()["reason"], "Opening '; DELETE FROM stock_movements; -- ../x");
  const auto replay = call("POST", "/stock-adjustments", body, acme_token_, key);
  EXPECT_EQ(replay.status, 201);
  EXPECT_EQ(replay.json()["id"], first.json()["id"]);
  EXPECT_EQ(count(kAdjustmentCount), 1);
  // The key belongs to the first body. With another body it is refused with 422 instead of
  // returning the old document or posting a new one.
  EXPECT_EQ(call("POST", "/stock-adjustments", opening(), acme_token_, key).status, 422);

  const std::string id = first.json()["id"];
  EXPECT_EQ(call("POST", "/stock-adjustments", opening()).status, 401);
  add_user(*acme_, "clerk", "BILLING_CLERK");
  const std::string clerk = sign_in("acme", "clerk");
  // The billing clerk may read adjustments but not post them, so both answers are checked with the
  // same token.
  EXPECT_EQ(call("POST", "/stock-adjustments", opening(), clerk).status, 403);
  EXPECT_EQ(get("/stock-adjustments/" + id, clerk).status, 200);
  EXPECT_EQ(get("/stock-adjustments/" + db::new_id(), acme_token_).status, 404);

  // A keeper limited to another warehouse neither sees nor posts into MAIN.
  const std::string second = stock::testing::add_warehouse(*acme_, "W2", "Second warehouse");
  const std::string keeper = add_user(*acme_, "keeper", "STOCK_KEEPER");
  // A row in this table limits the user to the warehouses listed for them. It is written before
  // the keeper signs in.
  ASSERT_TRUE(acme_->execute("INSERT INTO user_warehouses (user_id, warehouse_id) VALUES (:u, :w)",
                             {{"u", keeper}, {"w", second}}).ok());
  const std::string token = sign_in("acme", "keeper");
  // The list leaves out documents of other warehouses without an error, while asking for one by id
  // gives 403. That differs from another tenant, which gets 404.
  EXPECT_TRUE(get("/stock-adjustments", token).json().empty());
  EXPECT_EQ(get("/stock-adjustments/" + id, token).status, 403);
  EXPECT_EQ(call("POST", "/stock-adjustments", opening(), token).status, 403);
  // The same body with only the warehouse changed is accepted, so it was the warehouse limit that
  // refused the keeper above, not the role.
  Json there = opening();
  there["warehouseId"] = second;
  EXPECT_EQ(call("POST", "/stock-adjustments", there, token).status, 201);

  // Beta's owner reaches none of acme's adjustments, warehouses or products.
  EXPECT_TRUE(get("/stock-adjustments", beta_token_).json().empty());
  EXPECT_EQ(get("/stock-adjustments/" + id, beta_token_).status, 404);
  // Warehouse and product ids are looked up in the caller's own tenant, so acme's warehouse counts
  // as unknown and is reported on its field.
  const auto foreign = call("POST", "/stock-adjustments", opening(), beta_token_);
  EXPECT_EQ(foreign.status, 422);
  EXPECT_TRUE(foreign.json()["errors"].contains("warehouseId"));
}

// Instantiates the tests for both backends; without it none of the TEST_P bodies would run.
CVL_BOTH_BACKENDS(StockAdjustmentsApiTest);

}  // namespace
}  // namespace cvl::service::api
