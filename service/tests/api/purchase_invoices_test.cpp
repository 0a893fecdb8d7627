// Purchase invoices over loopback, both backends: drafts priced by the service, posting that
// numbers the bill and its GRN, receives batches into stock at the landed cost and books the
// purchase; the refusals that write nothing; the moving average cost of a batch bought twice;
// the register and the purchase history.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/sales/sales_invoices.hpp"
#include "purchases_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;

// Row counts taken before and after the refused postings. Equal counts show that a refusal left no
// movement, voucher or batch behind.
constexpr db::Sql kMovements = "SELECT COUNT(*) FROM stock_movements";
constexpr db::Sql kVouchers = "SELECT COUNT(*) FROM vouchers";
constexpr db::Sql kBatches = "SELECT COUNT(*) FROM batches";

// Adds the sales invoice routes to the purchases fixture, so that one test can sell the stock it
// has just bought. Both sets of routes work on the same store, which is how a sale finds a batch
// that a purchase received.
class PurchaseInvoicesApiTest : public testing::PurchasesTest {
 protected:
  void add_routes(http::Router& router) override {
    // The base call keeps the routes the fixture registers itself; an override without it would
    // drop them.
    PurchasesTest::add_routes(router);
    add_sales_invoice_routes(router, store(), clock_);
  }
};

TEST_P(PurchaseInvoicesApiTest, DraftsArePricedByTheServiceAndPostingReceivesStockAndBooksThePurchase) {
  // line() takes batch, quantity, rate, free quantity and discount percent, in that order. The
  // first line is 10 strips at 150 with 2 strips free and 10 % off; the second has neither free
  // goods nor discount.
  Json lines = Json::array({line("b-101", "10", "150", "2", "10"), line("B-102", "5", "13.3333")});
  // The second line is bought by the single tablet, so its quantity of 5 means 5 base units and
  // not 50.
  lines[1]["packingId"] = tablet_;
  const Json saved = save(bill(local_, "SB-1", lines));
  const Json& invoice = saved["invoice"];
  EXPECT_EQ(invoice["status"], "DRAFT");
  // A draft has no number yet. Posting gives it one, so an abandoned draft leaves no gap in the
  // series.
  EXPECT_TRUE(invoice["documentNo"].is_null());
  EXPECT_EQ(invoice["isInterstate"], false);
  // 10 strips at 150 less 10 %: 1350.00 + 6 % + 6 %; 5 tablets at 13.3333: 66.67 + 4.00 + 4.00.
  for (const auto& [field, expected] : std::vector<std::pair<const char*, const char*>>{
           {"grossAmount", "1566.67"}, {"discountAmount", "150.00"}, {"taxableAmount", "1416.67"},
           {"cgstAmount", "85.00"},    {"sgstAmount", "85.00"},      {"igstAmount", "0.00"},
           {"roundOff", "0.33"},       {"totalAmount", "1587.00"}}) {
    // The parts add up: 1416.67 + 85.00 + 85.00 is 1586.67, and the round-off of 0.33 brings the
    // total to whole rupees, 1587.00.
    EXPECT_EQ(invoice[field], expected) << field;
  }
  const Json& first = saved["items"][0];
  EXPECT_EQ(first["batchNo"], "b-101");  // kept as typed
  // Base quantities count tablets: 10 strips of 10 make 100, and the 2 free strips make 20. They
  // are kept apart here and added together only for stock and unit cost.
  EXPECT_EQ(first["baseQuantity"], "100.000");
  EXPECT_EQ(first["freeBaseQuantity"], "20.000");
  EXPECT_EQ(first["lineTotal"], "1512.00");
  EXPECT_EQ(first["unitCost"], "11.2500");  // 1350.00 over 120 tablets: free goods lower the cost
  EXPECT_EQ(first["packingLabel"], "Strip of 10");
  // The cost comes from the rounded line amount, not from the rate typed in: 66.67 over 5 tablets
  // is 13.3340, while the rate was 13.3333.
  EXPECT_EQ(saved["items"][1]["unitCost"], "13.3340");

  // Saving again needs the current version.
  const std::string path = "/purchase-invoices/" + invoice["id"].get<std::string>();
  Json again = bill(local_, "SB-1", lines);
  again["version"] = invoice["version"];
  const auto updated = call("PUT", path, again, acme_token_);
  ASSERT_EQ(updated.status, 200) << updated.body;
  // The same body is sent a second time. The first save moved the version on, so the version it
  // carries is now stale.
  EXPECT_EQ(call("PUT", path, again, acme_token_).status, 409);

  const auto posted = post(updated.json());
  ASSERT_EQ(posted.status, 200) << posted.body;
  const Json done = posted.json()["invoice"];
  EXPECT_EQ(done["status"], "POSTED");
  EXPECT_TRUE(done["documentNo"].get<std::string>().starts_with("PUR/"));
  // The first bill posted takes 000001. A bill date in January 2027 falls in the financial year
  // from April 2026 to March 2027, hence 26-27.
  EXPECT_TRUE(done["documentNo"].get<std::string>().ends_with("/26-27/000001"));
  EXPECT_TRUE(done["grnNo"].get<std::string>().starts_with("GRN/"));
  EXPECT_EQ(done["outstanding"], "1587.00");
  // Stock is held in thousandths of a base unit: 100 bought and 20 free tablets make 120'000.
  EXPECT_EQ(on_hand("b-101"), 120'000);
  EXPECT_EQ(on_hand("B-102"), 5'000);
  // The landed cost is stored in ten-thousandths of a rupee, so 11.2500 a tablet reads as 112'500.
  EXPECT_EQ(*acme_->query_int64("SELECT landed_cost FROM batches WHERE batch_no = 'b-101'"), 112'500);
  // Amounts are in paise, debits positive and credits negative. STOCK takes the taxable amount
  // without the tax, and the five entries add up to zero: 141'667 + 8'500 + 8'500 + 33 - 158'700.
  EXPECT_EQ(testing::voucher_net(*acme_, "PURCHASE_INVOICE", done["id"]),
            (std::map<std::string, std::int64_t>{{"STOCK", 141'667},
                                                 {"INPUT_CGST", 8'500},
                                                 {"INPUT_SGST", 8'500},
                                                 {"ROUND_OFF", 33},
                                                 {"CREDITORS", -158'700}}));
  // The stock came in on the bill date (no received date) and names the purchase.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'PURCHASE_RECEIPT' AND "
                  "movement_date = '2027-01-10' AND source_type = 'PURCHASE_INVOICE'"),
            2);

  EXPECT_EQ(post(posted.json()).status, 409);
  Json late = again;
  // The edit carries the current version, so its 409 comes from the POSTED status and not from a
  // stale version.
  late["version"] = done["version"];
  EXPECT_EQ(call("PUT", path, late, acme_token_).status, 409);
  EXPECT_EQ(call("POST", path + "/cancel", nullptr, acme_token_).status, 409);
  expect_reconciled();
}

// Posting prices the draft again: masters changed since the save reach the posted bill.
TEST_P(PurchaseInvoicesApiTest, PostingAppliesWhatChangedSinceTheSave) {
  const Json saved = save(bill(local_, "SB-5", Json::array({line("C1", "10", "150")})));
  // The masters are changed by SQL and the draft is left alone, so the new code and label can
  // reach the posted bill only if posting reads the masters again.
  ASSERT_TRUE(acme_->execute("UPDATE products SET hsn_code = '30049099' WHERE id = :id", {{"id", para_}}).ok());
  ASSERT_TRUE(acme_->execute("UPDATE product_packings SET label = 'Strip (10)' WHERE id = :id", {{"id", strip_}}).ok());
  const auto posted = post(saved);
  ASSERT_EQ(posted.status, 200) << posted.body;
  EXPECT_EQ(posted.json()["items"][0]["hsnCode"], "30049099");
  EXPECT_EQ(posted.json()["items"][0]["packingLabel"], "Strip (10)");
  // The tax is still 12 % after the change of HSN code: 1500.00 + 180.00.
  EXPECT_EQ(posted.json()["invoice"]["totalAmount"], "1680.00");
  expect_reconciled();
}

TEST_P(PurchaseInvoicesApiTest, ASupplierInAnotherStateChargesIgst) {
  const Json done = bought(bill(remote_, "KA-77", Json::array({line("K1", "10", "150")})));
  EXPECT_EQ(done["invoice"]["isInterstate"], true);
  // The whole 12 % on 1500.00 goes to IGST, where a supplier in the same state would give 90.00
  // each of CGST and SGST.
  EXPECT_EQ(done["invoice"]["igstAmount"], "180.00");
  EXPECT_EQ(done["invoice"]["cgstAmount"], "0.00");
  EXPECT_EQ(done["invoice"]["totalAmount"], "1680.00");
  // The maps are compared whole, so an extra entry for CGST, SGST or round-off would fail the test
  // even at zero.
  EXPECT_EQ(testing::voucher_net(*acme_, "PURCHASE_INVOICE", done["invoice"]["id"]),
            (std::map<std::string, std::int64_t>{{"STOCK", 150'000}, {"INPUT_IGST", 18'000}, {"CREDITORS", -168'000}}));
  expect_reconciled();
}

TEST_P(PurchaseInvoicesApiTest, RefusalsAtPostingWriteNothingAndUseNoNumber) {
  // This posted bill gives the cases below something to collide with: its bill number SB-1 and its
  // batch X1. It also uses up number 000001.
  ASSERT_EQ(bought(bill(local_, "SB-1", Json::array({line("X1", "10", "150")})))["invoice"]["status"], "POSTED");

  struct Case {
    const char* name;
    Json body;
    // The key expected in the answer's errors, with the line's index for a fault in a line.
    const char* field;
    const char* detail;  // the start of the refusal's text
  };
  // Batch numbers match without regard to case, so x1 meets the X1 on record. The expiry is the
  // recorded one and only the MRP differs, 21.00 against 20.00.
  Json other_mrp = Json::array({line("x1", "1", "150", nullptr, nullptr, "2028-06-30", "21.00")});
  // The first case is one paisa past the tolerance of ₹1. The second repeats a bill number in
  // another case, and the message quotes it as typed.
  const std::vector<Case> cases = {
      {"bill total off by 1.01", bill(local_, "SB-2", Json::array({line("X2", "10", "150")}), "1681.01"),
       "supplierInvoiceTotal", "The supplier bill total ₹1681.01 differs from the computed total ₹1680.00 by ₹1.01"},
      {"same supplier bill again", bill(local_, "sb-1", Json::array({line("X3", "1", "150")})), "supplierInvoiceNo",
       "Supplier bill sb-1 of Pune Pharma Distributors is already recorded as PUR/"},
      {"batch on record with another MRP", bill(local_, "SB-3", other_mrp), "items[0].mrp",
       "Batch X1 of Paracetamol 500 is already recorded with MRP ₹20.00 and expiry 06/2028."},
  };
  // Counted after the first bill is posted, since that bill wrote rows of its own.
  const std::int64_t movements = count(kMovements);
  const std::int64_t vouchers = count(kVouchers);
  const std::int64_t batches = count(kBatches);
  for (const Case& c : cases) {
    // Saving accepts each of these drafts; the refusal comes at posting, and the draft stays a
    // draft that can be corrected.
    const Json saved = save(c.body);
    const auto refused = post(saved);
    EXPECT_EQ(refused.status, 422) << c.name << ": " << refused.body;
    EXPECT_TRUE(refused.json()["errors"].contains(c.field)) << c.name << ": " << refused.body;
    // Only the start is compared, because the duplicate's message goes on with the number given to
    // the earlier bill.
    EXPECT_TRUE(refused.json()["detail"].get<std::string>().starts_with(c.detail)) << c.name << ": " << refused.body;
    EXPECT_EQ(get("/purchase-invoices/" + saved["invoice"]["id"].get<std::string>(), acme_token_).json()["invoice"]["status"],
              "DRAFT");
  }
  // A blocked supplier's draft cannot be posted either.
  const Json blocked = save(bill(remote_, "KA-1", Json::array({line("K1", "1", "150")})));
  // The supplier is blocked after the draft was saved, so it is posting that has to notice the
  // block.
  ASSERT_TRUE(acme_->execute("UPDATE suppliers SET status = 'BLOCKED' WHERE id = :id", {{"id", remote_}}).ok());
  const auto refused = post(blocked);
  EXPECT_EQ(refused.status, 422);
  EXPECT_TRUE(refused.json()["errors"].contains("supplierId")) << refused.body;
  // One comparison covers the three cases and the blocked supplier together.
  EXPECT_EQ(count(kMovements), movements);
  EXPECT_EQ(count(kVouchers), vouchers);
  EXPECT_EQ(count(kBatches), batches);

  // Within ₹1 of the computed total passes, and takes the next number: the refusals used none.
  const Json within = bought(bill(local_, "SB-4", Json::array({line("X4", "10", "150")}), "1681.00"));
  // The stated 1681.00 is exactly ₹1 away from 1680.00, so the limit itself is allowed.
  EXPECT_TRUE(within["invoice"]["documentNo"].get<std::string>().ends_with("/000002"));
  expect_reconciled();
}

TEST_P(PurchaseInvoicesApiTest, SavesAreCheckedFieldByField) {
  const std::string other = testing::add_test_product(*acme_, "P2", "Cetirizine 10", 50000);
  // A real pack, but of another product. It tests that a line's pack must belong to the line's
  // product.
  const std::string others_pack = testing::add_test_pack(*acme_, other, 1, "STRIP", "Strip", 10, true);
  // Builds a fresh bill each time and applies one change to it, so a refusal can be traced to that
  // change.
  auto with = [&](const std::function<void(Json&)>& change) {
    Json body = bill(local_, "SB-9", Json::array({line("V1", "1", "100")}));
    change(body);
    return body;
  };
  // Several values sit just past a limit: a discount of 100.5 %, a rate with five decimals, an
  // expiry one day before manufacture.
  const std::vector<std::pair<Json, const char*>> cases = {
      {with([](Json& b) { b["supplierInvoiceNo"] = "  "; }), "supplierInvoiceNo"},
      {with([](Json& b) { b["supplierInvoiceDate"] = "2027-01-16"; }), "supplierInvoiceDate"},  // after today
      {with([](Json& b) { b["items"] = Json::array(); }), "items"},
      {with([](Json& b) { b["items"][0]["batchNo"] = " "; }), "items[0].batchNo"},
      {with([](Json& b) {
         b["items"][0]["mfgDate"] = "2026-07-01";
         b["items"][0]["expiryDate"] = "2026-06-30";
       }),
       "items[0].expiryDate"},
      {with([](Json& b) { b["items"][0]["quantity"] = "0"; }), "items[0].quantity"},
      {with([](Json& b) { b["items"][0]["discountPct"] = "100.5"; }), "items[0].discountPct"},
      {with([](Json& b) { b["items"][0]["rate"] = "1.23456"; }), "items[0].rate"},
      {with([](Json& b) { b["items"][0]["mrp"] = "0"; }), "items[0].mrp"},
      {with([&](Json& b) { b["items"][0]["packingId"] = others_pack; }), "items[0].packingId"},
      {with([](Json& b) { b["items"][0]["productId"] = "nope"; }), "items[0].productId"},
      {with([](Json& b) { b["supplierId"] = "nope"; }), "supplierId"},
      {with([](Json& b) { b["purchaseOrderId"] = "nope"; }), "purchaseOrderId"},
  };
  for (const auto& [body, field] : cases) {
    const auto refused = call("POST", "/purchase-invoices", body, acme_token_);
    EXPECT_EQ(refused.status, 422) << field << ": " << refused.body;
    EXPECT_TRUE(refused.json()["errors"].contains(field)) << field << ": " << refused.body;
  }
  // Free goods alone are a line.
  EXPECT_EQ(call("POST", "/purchase-invoices", with([](Json& b) {
                   // The quantity of zero that was refused above passes here because 2 free strips
                   // come with it.
                   b["items"][0]["quantity"] = "0";
                   b["items"][0]["freeQuantity"] = "2";
                 }),
                 acme_token_)
                .status,
            201);
  // The one row is the draft with free goods; the refused saves stored nothing.
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_invoices"), 1);
}

// A batch bought twice at two costs is carried at its moving average, and a sale books cost of
// goods at that average: the STOCK account stays equal to the stock ledger's value throughout.
TEST_P(PurchaseInvoicesApiTest, ABatchBoughtTwiceAtTwoCostsIsSoldAtItsAverageCost) {
  bought(bill(local_, "SB-1", Json::array({line("AV1", "10", "150")})));  // 100 tablets for 1500.00
  bought(bill(local_, "SB-2", Json::array({line("AV1", "10", "180")})));  // 100 more for 1800.00
  // 3300.00 over 200 tablets is 16.50 each, stored as 165'000.
  EXPECT_EQ(*acme_->query_int64("SELECT landed_cost FROM batches WHERE batch_no = 'AV1'"), 165'000);
  expect_reconciled();

  const std::string customer = testing::add_test_customer(*acme_, "C1", "Shree Medicals");
  // Creates and posts a sale in one call and returns its voucher's net amounts by account. The
  // body names no batch; AV1 is the only stock there is.
  auto sell = [&](const char* strips) {
    const Json body = {{"invoiceType", "WHOLESALE"}, {"warehouseId", main_}, {"customerId", customer},
                       {"invoiceDate", "2027-01-12"}, {"post", true},
                       {"items", Json::array({Json{{"productId", para_}, {"quantity", strips}}})}};
    const auto sold = call("POST", "/sales-invoices", body, acme_token_);
    EXPECT_EQ(sold.status, 201) << sold.body;
    return testing::voucher_net(*acme_, "SALES_INVOICE", sold.json()["id"]);
  };
  EXPECT_EQ(sell("15")["COGS"], 247'500);  // 150 tablets at 16.50
  expect_reconciled();
  EXPECT_EQ(sell("5")["COGS"], 82'500);    // the last 50 take the rest of the value
  // After the last tablet the batch's value is exactly zero: 3300.00 less 2475.00 and 825.00, with
  // no paise left over.
  EXPECT_EQ(*acme_->query_int64("SELECT stock_value_paise FROM batches WHERE batch_no = 'AV1'"), 0);
  expect_reconciled();
}

TEST_P(PurchaseInvoicesApiTest, DraftsCancelAndTheRegisterHistoryAndAccessFollowTheRules) {
  const Json draft = save(bill(local_, "DR-1", Json::array({line("D1", "1", "100")})));
  const std::string id = draft["invoice"]["id"];
  const auto cancelled = call("POST", "/purchase-invoices/" + id + "/cancel", nullptr, acme_token_);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(cancelled.json()["invoice"]["status"], "CANCELLED");
  EXPECT_EQ(post(draft).status, 409);

  bought(bill(local_, "SB-1", Json::array({line("H1", "10", "150", "1")})));
  // The bill date is two days after the default used for SB-1, which fixes the order in the
  // register and in the history.
  bought(bill(remote_, "KA-5", Json::array({line("H2", "2", "155", nullptr, "5")}), nullptr, "2027-01-12"));

  const Json all = get("/purchase-invoices", acme_token_).json();
  // The cancelled draft stays in the register and is counted with the two posted bills.
  EXPECT_EQ(all["totalItems"], 3);
  EXPECT_EQ(all["items"][0]["supplierInvoiceNo"], "KA-5");  // newest bill date first
  // Both filters apply together, and the search text matches KA-5 without regard to case.
  const Json posted = get("/purchase-invoices?status=POSTED&q=ka-", acme_token_).json();
  ASSERT_EQ(posted["totalItems"], 1);
  EXPECT_EQ(posted["items"][0]["supplierName"], "Bengaluru Life Sciences");
  EXPECT_EQ(get("/purchase-invoices?status=LOST", acme_token_).status, 400);

  const Json history = get("/products/" + para_ + "/purchase-history", acme_token_).json();
  // The history holds the two posted purchases only; the cancelled draft's batch D1 is not in it.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[0]["batchNo"], "H2");
  EXPECT_EQ(history[0]["discountPct"], "5.000");
  EXPECT_EQ(history[1]["freeQuantity"], "1.000");
  EXPECT_EQ(history[1]["packing"], "Strip of 10");

  // Another workspace sees none of it; viewing does not allow saving or posting.
  EXPECT_EQ(get("/purchase-invoices/" + id, beta_token_).status, 404);
  EXPECT_EQ(get("/purchase-invoices", beta_token_).json()["totalItems"], 0);
  add_user(*acme_, "keeper", "STOCK_KEEPER");
  const std::string keeper = sign_in("acme", "keeper");
  EXPECT_EQ(get("/purchase-invoices", keeper).status, 200);
  EXPECT_EQ(call("POST", "/purchase-invoices", bill(local_, "SB-7", Json::array({line("Z", "1", "1")})), keeper).status,
            403);
  // This bill is cancelled, which would give 409 to a user allowed to post. The 403 shows that the
  // permission is checked before the status.
  EXPECT_EQ(call("POST", "/purchase-invoices/" + id + "/post", nullptr, keeper).status, 403);
}

CVL_BOTH_BACKENDS(PurchaseInvoicesApiTest);

}  // namespace
}  // namespace cvl::service::api
