// Stock transfers, stock counts, expiry alerts and the stock reconciliation over loopback, both
// backends: reservations and the two legs of a transfer with stock in transit valued, a count
// posted against movements made after its snapshot, alerts that a refresh never duplicates, and
// the refusals, permissions and isolation of each.
#include <gtest/gtest.h>

#include <string>

#include "../stock/stock_test_records.hpp"
#include "api/inventory/expiry_alerts.hpp"
#include "api/inventory/inventory.hpp"
#include "api/inventory/stock_adjustments.hpp"
#include "api/inventory/stock_counts.hpp"
#include "api/inventory/stock_transfers.hpp"
#include "api/messaging/daily_alerts.hpp"
#include "domain/clock.hpp"
#include "ledger_checks.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Fixture for the transfer, count and expiry tests, all run in the acme workspace. SetUp leaves
// two warehouses and two products without stock. Each test then brings in its batches through
// opening() and drives the routes by HTTP, reading balances and books back to see what a call
// changed. Beta is used to show that another tenant sees nothing.
class StockDocumentsApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // GoogleTest's skip returns only from the function that calls it, so when the base SetUp
    // skips, control still comes back here. Without this check the next lines would use acme_ in a
    // test that was not set up.
    if (IsSkipped()) return;
    main_ = stock::testing::main_warehouse(*acme_);
    second_ = stock::testing::add_warehouse(*acme_, "W2", "Second warehouse");
    para_ = testing::add_test_product(*acme_, "P1", "Paracetamol 500", 200000);
    cetir_ = testing::add_test_product(*acme_, "P2", "Cetirizine 10", 150000);
  }
  // The routes that depend on the day get the fixed clock. The reading routes of /inventory take
  // none.
  void add_routes(http::Router& router) override {
    add_stock_adjustment_routes(router, store(), clock_);
    add_inventory_routes(router, store());
    add_stock_transfer_routes(router, store(), clock_);
    add_stock_count_routes(router, store(), clock_);
    add_expiry_alert_routes(router, store(), clock_);
  }

  // Opening stock of one batch in MAIN at 2.50 a tablet; answers the batch id.
  std::string opening(const std::string& product, const std::string& batch_no, const std::string& expiry,
                      const std::string& quantity) {
    // The unit cost of 2.5 is what later amounts rest on: 100 tablets come in at 250.00, and 5
    // tablets lost in a count are worth 12.50.
    const Json body = {{"warehouseId", main_},
                       {"adjustmentType", "OPENING"},
                       {"reason", "Opening stock"},
                       {"items", Json::array({Json{{"productId", product}, {"batchNo", batch_no}, {"mfgDate", nullptr},
                                                   {"expiryDate", expiry}, {"mrp", "50"}, {"unitCost", "2.5"},
                                                   {"quantity", quantity}}})}};
    const auto posted = call("POST", "/stock-adjustments", body, acme_token_);
    // A fatal ASSERT cannot be used here, because the function returns a value and ASSERT returns
    // void. A refused opening is recorded as a failure with its body, and the next line then reads
    // that same answer.
    EXPECT_EQ(posted.status, 201) << posted.body;
    return posted.json()["items"][0]["batchId"];
  }
  // Corrects a batch in the main warehouse by a signed quantity, "-20" taking 20 out. It checks
  // nothing itself and hands back the raw answer, since some callers expect 201 and others a
  // refusal.
  testing::RawResponse adjust(const std::string& batch, const char* quantity) {
    return call("POST", "/stock-adjustments",
                {{"warehouseId", main_},
                 {"adjustmentType", "ADJUSTMENT"},
                 {"reason", "Breakage"},
                 {"items", Json::array({Json{{"batchId", batch}, {"quantity", quantity}}})}},
                acme_token_);
  }
  // The quantity is Json rather than text so that a test can send null. The body is returned by
  // value, so a test can change one field of it and leave the rest valid.
  Json transfer_body(const std::string& batch, const Json& quantity) const {
    return {{"fromWarehouseId", main_},
            {"toWarehouseId", second_},
            {"notes", "For the new counter"},
            {"items", Json::array({Json{{"batchId", batch}, {"baseQuantity", quantity}}})}};
  }
  // The batch's {onHand, reserved} in a warehouse, as /inventory/stock/{product} answers them.
  std::pair<std::string, std::string> balance(const std::string& product, const std::string& warehouse,
                                              const std::string& batch) {
    const Json rows = get("/inventory/stock/" + product + "?warehouseId=" + warehouse, acme_token_).json();
    const Json row = find(rows, "batchId", batch);
    // A batch with no row in the warehouse answers a bare "0", while a row that has been emptied
    // answers "0.000". The tests use the difference to tell a batch that never arrived from one
    // that has left.
    if (row.is_null()) return {"0", "0"};
    return {row["onHand"], row["reserved"]};
  }
  // Checks the books in three ways: the service's own reconciliation answer, then the stock
  // account against the valuation, then the balance of the books. The last two are read from the
  // database handle, so they do not lean on the endpoint under test.
  void expect_reconciled() {
    const Json answer = get("/inventory/reconciliation", acme_token_).json();
    EXPECT_EQ(answer["reconciled"], true) << answer;
    testing::expect_stock_account_matches_valuation(*acme_);
    testing::expect_books_balance(*acme_);
  }
  std::int64_t count(const db::Sql& sql) { return *acme_->query_int64(sql); }

  // Day counts in the expiry test are worked out from this date, so moving it changes the expected
  // daysLeft and which batches raise alerts.
  domain::FixedClock clock_{std::chrono::sys_days{testing::kToday}};  // 2027-01-15
  std::string main_, second_, para_, cetir_;
};

// Follows one transfer of 30 from draft through dispatch to receipt. After each step the balances
// and the books are checked, and steps that no longer fit the status are tried again to see them
// refused.
TEST_P(StockDocumentsApiTest, TransferReservesThenMovesStockThroughTransitWithTheBooksReconciled) {
  const std::string batch = opening(para_, "B1", "2028-06-30", "100");
  // Taken after the opening and before the transfer. Moving stock between warehouses must leave
  // this total as it is, in transit as well as on arrival.
  const std::int64_t value_before = stock::stock_valuation(*acme_)->units();

  const auto created = call("POST", "/stock-transfers", transfer_body(batch, "30"), acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const Json draft = created.json();
  const std::string id = draft["id"];
  EXPECT_EQ(draft["status"], "DRAFT");
  // rfind with position 0 can match only at the start of the text, so this tests the prefix of the
  // number and not what follows it.
  EXPECT_EQ(draft["documentNo"].get<std::string>().rfind("TRF/", 0), 0u) << draft;
  EXPECT_EQ(draft["fromWarehouse"], "Main warehouse");
  EXPECT_EQ(draft["toWarehouse"], "Second warehouse");
  EXPECT_EQ(draft["items"][0]["baseQuantity"], "30.000");
  EXPECT_EQ(draft["items"][0]["baseUnit"], "Tablet");
  // A draft reserves without moving: 100 stay on hand, 30 of them are reserved, and 70 are left
  // for other uses.
  EXPECT_EQ(balance(para_, main_, batch), std::make_pair(std::string("100.000"), std::string("30.000")));

  // What is reserved is no longer available to corrections or other transfers.
  EXPECT_EQ(adjust(batch, "-71").status, 422);
  // 71 is one more than the 70 still free, though well under the 100 on hand. The refusal
  // therefore comes from the reservation and not from a lack of stock.
  const auto second = call("POST", "/stock-transfers", transfer_body(batch, "71"), acme_token_);
  ASSERT_EQ(second.status, 422) << second.body;
  EXPECT_TRUE(second.json()["errors"].contains("items[0].baseQuantity")) << second.body;
  expect_reconciled();

  const auto dispatched = call("POST", "/stock-transfers/" + id + "/dispatch", nullptr, acme_token_);
  ASSERT_EQ(dispatched.status, 200) << dispatched.body;
  EXPECT_EQ(dispatched.json()["status"], "DISPATCHED");
  // Dispatch takes the 30 off the stock on hand and ends the reservation in the same step: 100 -
  // 30 = 70 on hand and 30 - 30 = 0 reserved. Were the reservation kept, 30 of the remaining 70
  // would stay blocked.
  EXPECT_EQ(balance(para_, main_, batch), std::make_pair(std::string("70.000"), std::string("0.000")));
  // The bare "0" means that the receiving warehouse has no row for the batch yet. The 30 are in
  // neither warehouse's balance until they are received.
  EXPECT_EQ(balance(para_, second_, batch).first, "0");
  // In transit: still stock, still on the STOCK account.
  EXPECT_EQ(stock::stock_valuation(*acme_)->units(), value_before);
  expect_reconciled();
  // A wrong status answers 409, unlike the 422 of a bad field. Once the goods have left, the
  // transfer can be neither dispatched again nor cancelled.
  EXPECT_EQ(call("POST", "/stock-transfers/" + id + "/dispatch", nullptr, acme_token_).status, 409);
  EXPECT_EQ(call("POST", "/stock-transfers/" + id + "/cancel", nullptr, acme_token_).status, 409);

  const auto received = call("POST", "/stock-transfers/" + id + "/receive", nullptr, acme_token_);
  ASSERT_EQ(received.status, 200) << received.body;
  EXPECT_EQ(received.json()["status"], "RECEIVED");
  EXPECT_EQ(balance(para_, second_, batch).first, "30.000");
  EXPECT_EQ(stock::stock_valuation(*acme_)->units(), value_before);
  expect_reconciled();
  // A second receipt must be refused, or the 30 would be added to the second warehouse twice.
  EXPECT_EQ(call("POST", "/stock-transfers/" + id + "/receive", nullptr, acme_token_).status, 409);

  // The ledger shows both legs under the transfer's number, and the reservation and its release.
  for (const char* type : {"TRANSFER_OUT", "TRANSFER_IN", "RESERVATION", "RESERVATION_RELEASE"}) {
    const Json moves = get(std::string("/inventory/movements?type=") + type, acme_token_).json();
    // Exactly one movement of each type also shows that the refused transfer of 71 and the
    // repeated dispatch and receipt wrote nothing to the ledger.
    ASSERT_EQ(moves["totalItems"], 1) << type;
    EXPECT_EQ(moves["items"][0]["referenceNo"], draft["documentNo"]) << type;
  }
  const Json list = get("/stock-transfers", acme_token_).json();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["lineCount"], 1);
  EXPECT_EQ(list[0]["status"], "RECEIVED");

  // A STOCK account that drifts from the valuation is a mismatch of the stock reconciliation.
  ASSERT_TRUE(acme_->execute("UPDATE batches SET stock_value_paise = stock_value_paise + 100 WHERE id = :id",
                             {{"id", batch}}).ok());
  // The UPDATE above goes round the service and adds 100 paise to the batch's value without a
  // voucher. The valuation is then 1.00 above the STOCK account, and the difference, account less
  // valuation, is -1.00. This comes last because the books no longer agree afterwards.
  const Json drifted = get("/inventory/reconciliation", acme_token_).json();
  EXPECT_EQ(drifted["reconciled"], false);
  // Quantities were not touched, so the account check is the one mismatch reported.
  ASSERT_EQ(drifted["mismatches"].size(), 1u);
  EXPECT_EQ(drifted["mismatches"][0]["check"], "STOCK_ACCOUNT");
  EXPECT_EQ(drifted["mismatches"][0]["difference"], "-1.00");
}

// Cancels a draft, then sends a series of bad transfers and shows by row counts that none of them
// left anything behind.
TEST_P(StockDocumentsApiTest, TransferCancelReleasesAndRefusalsChangeNothing) {
  const std::string batch = opening(para_, "B1", "2028-06-30", "10");
  const Json draft = call("POST", "/stock-transfers", transfer_body(batch, "4"), acme_token_).json();
  const std::string id = draft["id"];
  const auto cancelled = call("POST", "/stock-transfers/" + id + "/cancel", nullptr, acme_token_);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(cancelled.json()["status"], "CANCELLED");
  // The 4 were reserved but never moved, so a cancel only has to release them: on hand stays 10
  // and reserved goes back to 0.
  EXPECT_EQ(balance(para_, main_, batch), std::make_pair(std::string("10.000"), std::string("0.000")));
  EXPECT_EQ(call("POST", "/stock-transfers/" + id + "/dispatch", nullptr, acme_token_).status, 409);
  expect_reconciled();

  struct Case {
    Json body;
    const char* field;
  };
  Json same = transfer_body(batch, "1");
  same["toWarehouseId"] = main_;
  // Names the same batch on two lines. Together they ask for 3 of the 10 available, so the refusal
  // is for the repetition and not for a shortage, and it is reported on the second line, items[1].
  Json twice = transfer_body(batch, "1");
  twice["items"].push_back(Json{{"batchId", batch}, {"baseQuantity", "2"}});
  // Each body breaks one rule and names the field that must carry the error. All 10 tablets are
  // free again after the cancel, so a quantity of 1 would pass by itself. "1.0001" fails because
  // it has a fourth decimal.
  const Case cases[] = {
      {same, "toWarehouseId"},
      {transfer_body(batch, "0"), "items[0].baseQuantity"},
      {transfer_body(batch, "-1"), "items[0].baseQuantity"},
      {transfer_body(batch, "1.0001"), "items[0].baseQuantity"},
      {transfer_body(batch, nullptr), "items[0].baseQuantity"},
      {transfer_body(db::new_id(), "1"), "items[0].batchId"},
      {twice, "items[1].batchId"},
      {Json{{"fromWarehouseId", main_}, {"toWarehouseId", second_}, {"items", Json::array()}}, "items"},
      {Json{{"fromWarehouseId", main_}, {"toWarehouseId", db::new_id()}, {"items", transfer_body(batch, "1")["items"]}},
       "toWarehouseId"},
  };
  // Read after the cancel, so it already counts the opening, the reservation and its release. Any
  // increase after the loop would come from a refused request.
  const std::int64_t movements = count("SELECT COUNT(*) FROM stock_movements");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    const auto answer = call("POST", "/stock-transfers", c.body, acme_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    EXPECT_TRUE(answer.json()["errors"].contains(c.field)) << answer.body;
  }
  // The one row is the cancelled draft, which is kept and not deleted.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_transfers"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements"), movements);

  add_user(*acme_, "clerk", "BILLING_CLERK");
  const std::string clerk = sign_in("acme", "clerk");
  EXPECT_EQ(call("POST", "/stock-transfers", transfer_body(batch, "1"), clerk).status, 403);
  // A billing clerk may read a transfer but not create one. The owner of beta gets 404 for the
  // same id, as if it did not exist.
  EXPECT_EQ(get("/stock-transfers/" + id, clerk).status, 200);
  EXPECT_EQ(get("/stock-transfers/" + id, beta_token_).status, 404);
  EXPECT_TRUE(get("/stock-transfers", beta_token_).json().empty());
}

// Counts a whole warehouse while stock is still moving. It shows that posting applies each batch's
// difference from the snapshot, and that batches without a difference or without a count get no
// line.
TEST_P(StockDocumentsApiTest, CountPostsTheDifferencesFromItsSnapshotAsOneStockCountAdjustment) {
  const std::string a = opening(para_, "A1", "2028-06-30", "100");
  const std::string b = opening(para_, "A2", "2028-09-30", "10");
  const std::string c = opening(cetir_, "C1", "2028-09-30", "5");

  // A null product puts every batch stocked in the warehouse on the sheet, here three batches of
  // two products.
  const auto opened = call("POST", "/stock-counts", {{"warehouseId", main_}, {"productId", nullptr}}, acme_token_);
  ASSERT_EQ(opened.status, 201) << opened.body;
  const Json sheet = opened.json();
  const std::string id = sheet["id"];
  EXPECT_EQ(sheet["status"], "OPEN");
  EXPECT_EQ(sheet["documentNo"].get<std::string>().rfind("CNT/", 0), 0u) << sheet;
  EXPECT_EQ(sheet["lineCount"], 3);
  EXPECT_EQ(find(sheet["items"], "batchId", a)["systemQuantity"], "100.000");
  // Null marks a batch nobody has counted yet. It must stay distinct from a count of 0, which
  // would say that the stock is gone.
  EXPECT_TRUE(find(sheet["items"], "batchId", a)["countedQuantity"].is_null());

  // Saved any number of times; the last entry of a batch holds.
  const std::string entries = "/stock-counts/" + id + "/entries";
  // This 90 is meant to be replaced. If it held, or were added to the next entry, the difference
  // below would not be 95 - 100 = -5.
  ASSERT_EQ(call("PUT", entries, Json::array({Json{{"batchId", a}, {"countedQuantity", "90"}}}), acme_token_).status, 200);
  const auto saved = call("PUT", entries,
                          Json::array({Json{{"batchId", a}, {"countedQuantity", "95"}},
                                       Json{{"batchId", b}, {"countedQuantity", 10}}}),
                          acme_token_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(find(saved.json()["items"], "batchId", a)["difference"], "-5.000");
  // Counted and found right gives "0.000", not null. The quantity was sent as a JSON number, which
  // is taken as well as text.
  EXPECT_EQ(find(saved.json()["items"], "batchId", b)["difference"], "0.000");

  // 20 leave batch A after the snapshot (as a sale during the count would): posting moves A by
  // its difference from the snapshot (−5), so the 20 are not taken twice.
  ASSERT_EQ(adjust(a, "-20").status, 201);
  const auto posted = call("POST", "/stock-counts/" + id + "/post", nullptr, acme_token_);
  ASSERT_EQ(posted.status, 200) << posted.body;
  EXPECT_EQ(posted.json()["status"], "POSTED");
  // Asserted before the id is used, because reading a null as a string further down would throw
  // instead of failing the check.
  ASSERT_TRUE(posted.json()["adjustmentId"].is_string()) << posted.body;
  // 100 - 20 - 5 = 75. Setting the stock to the counted 95 would have brought back the 20 that
  // left after the snapshot.
  EXPECT_EQ(balance(para_, main_, a).first, "75.000");
  EXPECT_EQ(balance(para_, main_, b).first, "10.000");
  EXPECT_EQ(balance(cetir_, main_, c).first, "5.000");  // never counted: left alone

  const Json adjustment = get("/stock-adjustments/" + posted.json()["adjustmentId"].get<std::string>(), acme_token_).json();
  EXPECT_EQ(adjustment["adjustmentType"], "STOCK_COUNT");
  EXPECT_EQ(adjustment["documentNo"], posted.json()["adjustmentNo"]);
  // Of three lines on the sheet, A alone reaches the adjustment: B has a difference of zero and C
  // was not counted.
  ASSERT_EQ(adjustment["items"].size(), 1u);
  EXPECT_EQ(adjustment["items"][0]["quantity"], "-5.000");
  // Net amounts by account in paise: 5 tablets at 2.50 are 12.50, so STOCK falls by 1250 and
  // STOCK_ADJUSTMENT takes the same amount. The two sum to zero, as a voucher must.
  EXPECT_EQ(testing::voucher_net(*acme_, "STOCK_ADJUSTMENT", adjustment["id"]),
            (std::map<std::string, std::int64_t>{{"STOCK", -1250}, {"STOCK_ADJUSTMENT", 1250}}));
  expect_reconciled();

  // Read-only once posted.
  EXPECT_EQ(call("PUT", entries, Json::array({Json{{"batchId", a}, {"countedQuantity", "1"}}}), acme_token_).status, 409);
  // Posting again would take the 5 a second time, and cancelling would contradict an adjustment
  // already in the books, so both are refused.
  EXPECT_EQ(call("POST", "/stock-counts/" + id + "/post", nullptr, acme_token_).status, 409);
  EXPECT_EQ(call("POST", "/stock-counts/" + id + "/cancel", nullptr, acme_token_).status, 409);
  EXPECT_EQ(get("/stock-counts", acme_token_).json()[0]["status"], "POSTED");
}

// Opens a sheet for one product and tries entries, openings and callers that must be refused, then
// cancels it and checks that no stock adjustment came of it.
TEST_P(StockDocumentsApiTest, CountSheetsOfOneProductTheirRefusalsAndCancel) {
  const std::string a = opening(para_, "A1", "2028-06-30", "10");
  // Stock of the other product has to exist, or a sheet with one line would not prove that the
  // product filter works.
  opening(cetir_, "C1", "2028-09-30", "5");
  const auto one = call("POST", "/stock-counts", {{"warehouseId", main_}, {"productId", para_}}, acme_token_);
  ASSERT_EQ(one.status, 201) << one.body;
  ASSERT_EQ(one.json()["items"].size(), 1u);
  EXPECT_EQ(one.json()["items"][0]["batchId"], a);
  const std::string id = one.json()["id"];

  struct Case {
    Json entries;
    const char* field;
  };
  const Case cases[] = {
      {Json::array({Json{{"batchId", db::new_id()}, {"countedQuantity", "1"}}}), "entries[0].batchId"},
      {Json::array({Json{{"batchId", a}, {"countedQuantity", "-1"}}}), "entries[0].countedQuantity"},
      {Json::array({Json{{"batchId", a}, {"countedQuantity", "many"}}}), "entries[0].countedQuantity"},
      {Json::array({Json{{"batchId", a}}}), "entries[0].countedQuantity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entries.dump());
    const auto answer = call("PUT", "/stock-counts/" + id + "/entries", c.entries, acme_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    EXPECT_TRUE(answer.json()["errors"].contains(c.field)) << answer.body;
  }
  // A body that is an object instead of a list is refused as a whole with 400. Faults within a
  // list are reported by entry and field with 422.
  EXPECT_EQ(call("PUT", "/stock-counts/" + id + "/entries", Json{{"batchId", a}}, acme_token_).status, 400);
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_count_lines WHERE counted_quantity_thousandths IS NOT NULL"), 0);

  // Nothing to count, and a second warehouse's keeper or another tenant, are refused.
  EXPECT_EQ(call("POST", "/stock-counts", {{"warehouseId", second_}, {"productId", nullptr}}, acme_token_).status, 422);
  EXPECT_EQ(get("/stock-counts/" + id, beta_token_).status, 404);
  add_user(*acme_, "clerk", "BILLING_CLERK");
  // Tried while the sheet is still open, so that the refusal can only be about the clerk's role
  // and not about the status.
  EXPECT_EQ(call("POST", "/stock-counts/" + id + "/cancel", nullptr, sign_in("acme", "clerk")).status, 403);

  const auto cancelled = call("POST", "/stock-counts/" + id + "/cancel", nullptr, acme_token_);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(cancelled.json()["status"], "CANCELLED");
  EXPECT_TRUE(cancelled.json()["adjustmentId"].is_null());
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_adjustments WHERE adjustment_type = 'STOCK_COUNT'"), 0);
}

// Walks the alerts of an expired batch, a nearly expired one and one far from expiry through
// repeated refreshes, acknowledgement, quarantine, a later day and the loss of the stock.
TEST_P(StockDocumentsApiTest, ExpiryAlertsAreRaisedOnceResolvedAndAcknowledged) {
  const std::string expired = opening(para_, "OLD", "2027-01-10", "10");
  const std::string near = opening(para_, "NEAR", "2027-03-01", "5");
  opening(para_, "FAR", "2028-06-30", "5");
  constexpr db::Sql kNotifications = "SELECT COUNT(*) FROM notifications WHERE type = 'EXPIRY'";

  // The first refresh opens alerts for OLD and NEAR. The next two find them already there and open
  // none, so the refresh can be repeated freely.
  for (int i = 0; i < 3; ++i) {
    const auto refreshed = call("POST", "/inventory/expiry-alerts/refresh", nullptr, acme_token_);
    ASSERT_EQ(refreshed.status, 200) << refreshed.body;
    EXPECT_EQ(refreshed.json()["opened"], i == 0 ? 2 : 0);
  }
  const Json open = get("/inventory/expiry-alerts", acme_token_).json();
  ASSERT_EQ(open.size(), 2u) << open;
  EXPECT_EQ(open[0]["alertType"], "EXPIRED");
  EXPECT_EQ(open[0]["batchNo"], "OLD");
  // From 2027-01-15, OLD expired five days ago, hence -5. NEAR has 16 days left in January, 28 in
  // February and 1 in March, which makes 45.
  EXPECT_EQ(open[0]["daysLeft"], -5);
  EXPECT_EQ(open[0]["quantity"], "10.000");
  EXPECT_EQ(open[1]["alertType"], "NEAR_EXPIRY");
  EXPECT_EQ(open[1]["daysLeft"], 45);
  EXPECT_EQ(count(kNotifications), 2);  // the owner, once per alert
  // The daily alert job tells of the same batches under the same subjects: not again that day.
  ASSERT_TRUE(run_daily_alerts(*acme_, clock_.now()).ok());
  EXPECT_EQ(count(kNotifications), 2);

  // Acknowledging needs BATCH_MANAGE and an OPEN alert.
  const std::string near_alert = open[1]["id"];
  add_user(*acme_, "clerk", "BILLING_CLERK");
  const std::string clerk = sign_in("acme", "clerk");
  // The order matters: the clerk is refused while the alert is still open, then the owner
  // acknowledges it, and a second try meets an alert that is no longer open.
  EXPECT_EQ(call("POST", "/inventory/expiry-alerts/" + near_alert + "/acknowledge", nullptr, clerk).status, 403);
  EXPECT_EQ(call("POST", "/inventory/expiry-alerts/" + near_alert + "/acknowledge", nullptr, acme_token_).status, 200);
  EXPECT_EQ(call("POST", "/inventory/expiry-alerts/" + near_alert + "/acknowledge", nullptr, acme_token_).status, 409);
  EXPECT_EQ(get("/inventory/expiry-alerts?status=ACKNOWLEDGED", acme_token_).json().size(), 1u);
  // An unknown status is an error, not an empty list, so a misspelt filter is noticed.
  EXPECT_EQ(get("/inventory/expiry-alerts?status=LATE", acme_token_).status, 400);

  // Quarantining the expired batch takes it out of sale and resolves its alert at once; a refresh
  // does not raise it again.
  const auto held = call("PATCH", "/inventory/batches/" + expired + "/status",
                         {{"status", "QUARANTINED"}, {"reason", "Expired"}}, acme_token_);
  ASSERT_EQ(held.status, 200) << held.body;
  ASSERT_EQ(call("POST", "/inventory/expiry-alerts/refresh", nullptr, acme_token_).status, 200);
  const Json resolved = get("/inventory/expiry-alerts?status=RESOLVED", acme_token_).json();
  ASSERT_EQ(resolved.size(), 1u);
  EXPECT_EQ(resolved[0]["batchNo"], "OLD");

  // Once the near batch expires its alert gives way to an EXPIRED one, raised and told once.
  const auto later = refresh_expiry_alerts(*acme_, "2027-03-02");
  ASSERT_TRUE(later.ok()) << later.error().detail;
  // The refresh is called directly with a date because the routes' clock stands still. On
  // 2027-03-02 the batch that expired on 2027-03-01 gets a new alert although its earlier one was
  // acknowledged. It is the one live alert, as OLD is in quarantine.
  EXPECT_EQ(later->opened, 1);
  EXPECT_EQ(later->live, 1);
  EXPECT_EQ(refresh_expiry_alerts(*acme_, "2027-03-02")->opened, 0);
  // Two from the first refresh and one for the new EXPIRED alert. The repeated refresh told nobody
  // again.
  EXPECT_EQ(count(kNotifications), 3);
  EXPECT_EQ(*acme_->query_int64("SELECT COUNT(*) FROM expiry_alerts WHERE batch_id = :batch AND status = 'OPEN' AND "
                                "alert_type = 'EXPIRED'",
                                {{"batch", near}}),
            1);

  // Stock gone: resolved. Another tenant sees none of it.
  ASSERT_EQ(adjust(near, "-5").status, 201);
  // The 5 tablets of NEAR have been adjusted away, and an alert needs stock to stay live.
  EXPECT_EQ(refresh_expiry_alerts(*acme_, "2027-03-02")->live, 0);
  EXPECT_TRUE(get("/inventory/expiry-alerts?status=RESOLVED", beta_token_).json().empty());
  EXPECT_EQ(call("POST", "/inventory/expiry-alerts/" + near_alert + "/acknowledge", nullptr, beta_token_).status, 404);
}

// The TEST_P bodies above are patterns that run once the suite is instantiated, here for each of
// the two backends.
CVL_BOTH_BACKENDS(StockDocumentsApiTest);

}  // namespace
}  // namespace cvl::service::api
