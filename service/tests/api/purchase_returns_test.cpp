// Purchase returns over loopback, both backends: debit notes that take stock out at the batch's
// average cost and never more than was received or is in stock, the last return that settles
// the bill, and claims of expired and damaged stock.
#include <gtest/gtest.h>

#include <string>

#include "api/purchases/purchase_returns.hpp"
#include "api/sales/sales_invoices.hpp"
#include "purchases_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;

// Drives purchase returns end to end: the tests buy stock through the bill routes, send some of it
// back over HTTP, then read the answers, the vouchers and the stock balances. The JSON that
// bought() answers feeds give_back(), which takes the bill and line ids from it, so a bill has to
// be posted before its goods can go back. Requests state quantities as text in tablets, while
// on_hand() counts thousandths of a tablet and voucher_net() counts paise. The tests on quantities
// and claims call expect_reconciled() to compare vouchers, stock value and what the bills still
// owe.
class PurchaseReturnsApiTest : public testing::PurchasesTest {
 protected:
  // The base call keeps the purchase bill routes that bought() posts through; without it the tests
  // would fail at their first bill. The sales routes serve the stock limit test, which has to sell
  // part of a batch first. All of them get the fixture's fixed clock, so the claim window does not
  // move with the day of the run.
  void add_routes(http::Router& router) override {
    PurchasesTest::add_routes(router);
    add_purchase_return_routes(router, store(), clock_);
    add_sales_invoice_routes(router, store(), clock_);
  }
  Json lines_of(const Json& posted) { return posted["items"]; }
  // `line` is an index into the posted items, and `quantity` is in tablets, not strips: "30" is
  // three strips. The raw response goes back unchecked, so a caller can expect a refusal as well
  // as a 201.
  testing::RawResponse give_back(const Json& posted, std::size_t line, const std::string& quantity,
                                 const std::string& reason = "Damaged in transit") {
    const Json body = {{"purchaseInvoiceId", posted["invoice"]["id"]},
                       {"reason", reason},
                       {"items", Json::array({Json{{"purchaseInvoiceItemId", posted["items"][line]["id"]},
                                                   {"baseQuantity", quantity}}})}};
    return call("POST", "/purchase-returns", body, acme_token_);
  }
};

TEST_P(PurchaseReturnsApiTest, ReturnsDebitTheSupplierAtTheBillsValueAndTakeStockOutAtAverageCost) {
  const Json first = bought(bill(local_, "SB-1", Json::array({line("R1", "10", "150", "2")})));  // 120 tablets for 1500.00
  bought(bill(local_, "SB-2", Json::array({line("R1", "10", "180")})));  // 100 more for 1800.00: 3300.00 over 220

  const auto returned = give_back(first, 0, "30");
  ASSERT_EQ(returned.status, 201) << returned.body;
  const Json note = returned.json();
  EXPECT_TRUE(note["documentNo"].get<std::string>().starts_with("PRN/"));
  EXPECT_EQ(note["taxableAmount"], "375.00");  // 30 of the bill's 120 tablets
  // 375.00 plus 12 % GST of 45.00.
  EXPECT_EQ(note["totalAmount"], "420.00");
  EXPECT_EQ(note["costAmount"], "450.00");  // 30 of 220 tablets worth 3300.00
  EXPECT_EQ(note["items"][0]["baseQuantity"], "30.000");
  // Debits are positive and credits negative, and together they come to zero. The tax halves are
  // 22.50 each because this supplier is in the tenant's own state. The 75.00 on PURCHASE_RETURNS
  // is the 450.00 of stock cost less the 375.00 billed for it.
  EXPECT_EQ(testing::voucher_net(*acme_, "PURCHASE_RETURN", note["id"]),
            (std::map<std::string, std::int64_t>{{"CREDITORS", 42'000},
                                                 {"STOCK", -45'000},
                                                 {"INPUT_CGST", -2'250},
                                                 {"INPUT_SGST", -2'250},
                                                 {"PURCHASE_RETURNS", 7'500}}));  // bought back dearer than billed
  EXPECT_EQ(on_hand("R1"), 190'000);
  expect_reconciled();

  // Never more than the line received less what was returned.
  const auto too_many = give_back(first, 0, "90.001");
  EXPECT_EQ(too_many.status, 422);
  EXPECT_TRUE(too_many.json()["errors"].contains("items[0].baseQuantity")) << too_many.body;

  // The last return of the bill settles what the bill still owes, round-off and all.
  const auto rest = give_back(first, 0, "90");
  ASSERT_EQ(rest.status, 201) << rest.body;
  // 90 tablets at 12.50 are 1125.00, plus 135.00 GST. With the earlier 420.00 that makes 1680.00,
  // the full amount of the bill, which is why nothing stays outstanding.
  EXPECT_EQ(rest.json()["totalAmount"], "1260.00");
  const Json bill_after = get("/purchase-invoices/" + first["invoice"]["id"].get<std::string>(), acme_token_).json();
  EXPECT_EQ(bill_after["invoice"]["outstanding"], "0.00");
  EXPECT_EQ(bill_after["items"][0]["returnedBaseQuantity"], "120.000");
  expect_reconciled();

  const Json list = get("/purchase-returns", acme_token_).json();
  ASSERT_EQ(list.size(), 2u);
  // Both returns are against the first bill, so this holds whichever of them is listed first.
  EXPECT_EQ(list[0]["purchaseInvoiceNo"], first["invoice"]["documentNo"]);
  EXPECT_EQ(get("/purchase-returns/" + note["id"].get<std::string>(), acme_token_).json()["reason"],
            "Damaged in transit");
}

// The opposite limit to the test above: the line alone would allow all 20 tablets back, but only 5
// are still on the shelf.
TEST_P(PurchaseReturnsApiTest, NeverMoreThanIsInStock) {
  const Json bought_bill = bought(bill(local_, "SB-1", Json::array({line("S1", "2", "150")})));  // 20 tablets
  const std::string customer = testing::add_test_customer(*acme_, "C1", "Shree Medicals");
  // The quantity is in strips, the product's default sale pack, so 1.5 is 15 tablets. Posting at
  // once is what takes them out of stock before the return is tried.
  const Json sale = {{"invoiceType", "WHOLESALE"}, {"warehouseId", main_}, {"customerId", customer},
                     {"post", true}, {"items", Json::array({Json{{"productId", para_}, {"quantity", "1.5"}}})}};
  ASSERT_EQ(call("POST", "/sales-invoices", sale, acme_token_).status, 201);  // 15 tablets sold

  const auto refused = give_back(bought_bill, 0, "6");
  EXPECT_EQ(refused.status, 422);
  EXPECT_TRUE(refused.json()["errors"].contains("items[0].baseQuantity")) << refused.body;
  // A refused return leaves no row behind, so the 5 that follow are measured against an unchanged
  // line and stock.
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_returns"), 0);
  EXPECT_EQ(give_back(bought_bill, 0, "5").status, 201);
  expect_reconciled();
}

// The window closes on 2027-04-15, 90 days after today. E1 runs out 75 days from now and falls
// inside; E2 and E3 lie a year beyond, so only the quarantine can bring E3 into the claim.
TEST_P(PurchaseReturnsApiTest, ClaimsReturnExpiredAndDamagedStockOneReturnPerBillAndReason) {
  // Today is 2027-01-15 and the window 90 days: E0 has expired, E1 expires within it, E2 after it;
  // E3 expires after it but is quarantined as damaged.
  const Json one = bought(bill(local_, "SB-1", Json::array({line("E0", "1", "100", nullptr, nullptr, "2027-01-01"),
                                                          line("E1", "2", "100", nullptr, nullptr, "2027-03-31"),
                                                          line("E2", "1", "100", nullptr, nullptr, "2028-03-31"),
                                                          line("E3", "1", "100", nullptr, nullptr, "2028-04-30")})));
  bought(bill(remote_, "KA-1", Json::array({line("F1", "1", "100", nullptr, nullptr, "2027-02-28")})));
  // The status is set directly in the database. It has to change before the claimable list is
  // read, or E3 would be left out and the size check below would stop the test.
  ASSERT_TRUE(acme_->execute("UPDATE batches SET status = 'QUARANTINED' WHERE batch_no = 'E3'").ok());

  const Json claimable = get("/purchase-returns/claimable?supplierId=" + local_, acme_token_).json();
  // E0, E1 and E3. The far-dated, unquarantined E2 must not appear.
  ASSERT_EQ(claimable.size(), 3u) << claimable.dump();
  EXPECT_EQ(claimable[0]["batchNo"], "E0");
  EXPECT_EQ(claimable[0]["reason"], "Expiry claim");
  EXPECT_EQ(claimable[1]["inStock"], "20.000");
  EXPECT_EQ(claimable[1]["returnable"], "20.000");
  EXPECT_EQ(claimable[2]["batchNo"], "E3");
  EXPECT_EQ(claimable[2]["reason"], "Breakage");

  // The whole stock of each row is claimed: 10, 20 and 10 tablets. No reason is sent, so the
  // service has to work out for itself which lines belong together.
  Json items = Json::array();
  for (const Json& row : claimable) {
    items.push_back({{"purchaseInvoiceItemId", row["purchaseInvoiceItemId"]}, {"baseQuantity", row["inStock"]}});
  }
  const auto claimed = call("POST", "/purchase-returns/claims", {{"supplierId", local_}, {"items", items}}, acme_token_);
  ASSERT_EQ(claimed.status, 201) << claimed.body;
  const Json made = claimed.json()["returns"];
  // Three lines give two returns: E0 and E1 share the expiry claim and E3 stands alone as
  // breakage.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0]["reason"], "Breakage");
  EXPECT_EQ(made[1]["reason"], "Expiry claim");
  EXPECT_EQ(get("/purchase-returns/" + made[1]["id"].get<std::string>(), acme_token_).json()["items"].size(), 2u);
  EXPECT_EQ(on_hand("E0") + on_hand("E1") + on_hand("E3"), 0);
  EXPECT_EQ(on_hand("E2"), 10'000);
  // With their stock gone the claimed lines drop off the list, and E2 still does not qualify.
  EXPECT_TRUE(get("/purchase-returns/claimable?supplierId=" + local_, acme_token_).json().empty());

  // Another supplier's line is not claimable from this one.
  const Json other = get("/purchase-returns/claimable?supplierId=" + remote_, acme_token_).json();
  ASSERT_EQ(other.size(), 1u);
  // F1 can be claimed, but under its own supplier. Naming the local supplier with that line has to
  // fail, since one debit note cannot charge a supplier for another's goods.
  const auto wrong = call("POST", "/purchase-returns/claims",
                          {{"supplierId", local_},
                           {"items", Json::array({Json{{"purchaseInvoiceItemId", other[0]["purchaseInvoiceItemId"]},
                                                       {"baseQuantity", "1"}}})}},
                          acme_token_);
  EXPECT_EQ(wrong.status, 422);
  EXPECT_EQ(one["invoice"]["status"], "POSTED");
  expect_reconciled();
}

// Each body in the table has a single fault, and the error has to be filed under the field that
// caused it, with the index for a line.
TEST_P(PurchaseReturnsApiTest, RequestsAreCheckedAndAccessFollowsTheRules) {
  const Json posted = bought(bill(local_, "SB-1", Json::array({line("V1", "1", "100")})));
  const Json draft = save(bill(local_, "SB-2", Json::array({line("V2", "1", "100")})));
  const std::string line_id = posted["items"][0]["id"];
  const Json item = {{"purchaseInvoiceItemId", line_id}, {"baseQuantity", "1"}};
  // A blank reason counts as missing. A repeated line is reported at its second place, items[1],
  // and a draft is refused on the bill itself even though the line does belong to it.
  const std::vector<std::pair<Json, const char*>> cases = {
      {{{"purchaseInvoiceId", posted["invoice"]["id"]}, {"reason", " "}, {"items", Json::array({item})}}, "reason"},
      {{{"purchaseInvoiceId", posted["invoice"]["id"]}, {"reason", "x"}, {"items", Json::array({item, item})}},
       "items[1].purchaseInvoiceItemId"},
      {{{"purchaseInvoiceId", posted["invoice"]["id"]}, {"reason", "x"},
        {"items", Json::array({Json{{"purchaseInvoiceItemId", "nope"}, {"baseQuantity", "1"}}})}},
       "items[0].purchaseInvoiceItemId"},
      {{{"purchaseInvoiceId", posted["invoice"]["id"]}, {"reason", "x"},
        {"items", Json::array({Json{{"purchaseInvoiceItemId", line_id}, {"baseQuantity", "0"}}})}},
       "items[0].baseQuantity"},
      {{{"purchaseInvoiceId", draft["invoice"]["id"]}, {"reason", "x"},
        {"items", Json::array({Json{{"purchaseInvoiceItemId", draft["items"][0]["id"]}, {"baseQuantity", "1"}}})}},
       "purchaseInvoiceId"},
  };
  for (const auto& [body, field] : cases) {
    const auto refused = call("POST", "/purchase-returns", body, acme_token_);
    EXPECT_EQ(refused.status, 422) << field << ": " << refused.body;
    EXPECT_TRUE(refused.json()["errors"].contains(field)) << field << ": " << refused.body;
  }
  // This body is valid for acme's owner, as the retry below proves, so the 403 and the 422 that
  // follow come from the role and the tenant alone.
  const Json good = {{"purchaseInvoiceId", posted["invoice"]["id"]}, {"reason", "x"}, {"items", Json::array({item})}};
  add_user(*acme_, "keeper", "STOCK_KEEPER");
  EXPECT_EQ(call("POST", "/purchase-returns", good, sign_in("acme", "keeper")).status, 403);
  EXPECT_EQ(call("POST", "/purchase-returns", good, beta_token_).status, 422);  // no such bill in beta
  // Counted before the first accepted return, so the count of 1 further down can only come from
  // the retried pair.
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_returns"), 0);

  // A retry under the same Idempotency-Key answers the first return instead of making another.
  const auto once = call("POST", "/purchase-returns", good, acme_token_, "return-key-1");
  const auto again = call("POST", "/purchase-returns", good, acme_token_, "return-key-1");
  ASSERT_EQ(once.status, 201) << once.body;
  EXPECT_EQ(again.json()["id"], once.json()["id"]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_returns"), 1);
  // One strip of 10 less a single tablet; a second return would have left 8.
  EXPECT_EQ(on_hand("V1"), 9'000);
}

// TEST_P bodies run only through an instantiation of their suite, so a test added above is picked
// up here without a line of its own.
CVL_BOTH_BACKENDS(PurchaseReturnsApiTest);

}  // namespace
}  // namespace cvl::service::api
