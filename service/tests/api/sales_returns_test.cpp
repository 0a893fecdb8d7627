// Sales returns over loopback, both backends: credit per line, restocking only resaleable
// unexpired goods into the same batch, the credit settling the invoice before any refund,
// customer credit, walk-in refunds, over-returns refused, permissions, isolation and replays.
#include "api/sales/sales_returns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "receipts_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;
using testing::SalesAccountsTest;

// Builds the JSON bodies that the cases post and reads back row counts and quantities; customers,
// batches, tokens and invoices come from the base fixture. Each case posts an invoice first,
// because a return names that invoice and its line ids.
class SalesReturnsApiTest : public SalesAccountsTest {
 protected:
  // The quantity is passed through as raw JSON, so a case can send the string "10", the number 5
  // or the word "lots" and see how the service takes each. The line must be one read back from an
  // invoice, since its id is copied from it.
  static Json item(const Json& line, const Json& quantity, bool resaleable, const Json& note = nullptr) {
    return {{"salesInvoiceItemId", line["id"]}, {"baseQuantity", quantity}, {"resaleable", resaleable},
            {"inspectionNote", note}};
  }
  // Without a refund mode the body carries an explicit null, not a missing key. A null asks for no
  // refund: a customer's surplus credit then stays on account, while a walk-in is turned down.
  static Json request(const Json& invoice, const Json& items, const Json& refund_mode = nullptr,
                      const std::string& reason = "Near expiry") {
    return {{"salesInvoiceId", invoice["id"]}, {"reason", reason}, {"refundMode", refund_mode}, {"items", items}};
  }
  // Counts rows of the whole table, without a filter, so a refused or replayed request shows up as
  // a number that did not move.
  std::int64_t returns() { return count("SELECT COUNT(*) FROM sales_returns"); }
  // "12.500" → 12500
  static std::int64_t thousandths(const Json& quantity) {
    // Dropping the point scales the value correctly only because the API writes quantities with
    // exactly three decimals; "12.5" would come out as 125, not 12500.
    std::string digits = quantity.get<std::string>();
    std::erase(digits, '.');
    return std::stoll(digits);
  }
};

// Ten strips split over PB2 (50 tablets) and PB1 (50): each line 75.00 taxable + 4.50 CGST + 4.50 SGST.
TEST_P(SalesReturnsApiTest, CreditsTheLinesAndRestocksOnlyResaleableUnexpiredGoods) {
  // The size check must come before the two references below, which index into the array. PB2 is
  // the batch behind early_ and PB1 the one behind late_.
  const Json posted = post_invoice("10", "2026-11-01");
  ASSERT_EQ(posted["items"].size(), 2u) << posted;
  const Json& pb2 = posted["items"][0];
  const Json& pb1 = posted["items"][1];
  ASSERT_EQ(pb2["batchNo"], "PB2");
  // Taken after the invoice has drawn its stock, so an unchanged figure later proves that the
  // return put nothing back into PB1.
  const auto pb1_before = on_hand(late_);

  // One quantity goes as a string and the other as a number; both forms are accepted. Ten of 50
  // tablets is a fifth of the PB2 line: 15.00 of 75.00 taxable and 1.80 of 9.00 tax.
  const auto created = call("POST", "/sales-returns",
                            request(posted, Json::array({item(pb2, "10", true, "Sealed strips"), item(pb1, 5, false)})),
                            acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const Json ret = created.json();
  EXPECT_EQ(ret["documentNo"].get<std::string>().rfind("SRN/", 0), 0u) << ret;
  EXPECT_EQ(ret["creditNoteNo"].get<std::string>().rfind("CRN/", 0), 0u) << ret;
  EXPECT_EQ(ret["invoiceNo"], posted["documentNo"]);
  EXPECT_EQ(ret["totalAmount"], "25.00");  // 15.00 + 1.80 tax, 7.50 + 0.90 tax, rounded to the rupee
  // The lines come to 16.80 + 8.40 = 25.20, and the note is issued for 25.00, so the round-off is
  // -0.20.
  EXPECT_EQ(ret["roundOff"], "-0.20");
  // Nothing has been paid on the 168.00 invoice, so the whole credit reduces what is due and no
  // refund is left over.
  EXPECT_EQ(ret["appliedToInvoice"], "25.00");
  EXPECT_EQ(ret["refundAmount"], "0.00");
  EXPECT_EQ(ret["refundMode"], nullptr);
  ASSERT_EQ(ret["items"].size(), 2u);
  EXPECT_EQ(ret["items"][0]["taxableAmount"], "15.00");
  EXPECT_EQ(ret["items"][0]["taxAmount"], "1.80");
  EXPECT_EQ(ret["items"][0]["restocked"], true);
  EXPECT_EQ(ret["items"][0]["inspectionNote"], "Sealed strips");
  EXPECT_EQ(ret["items"][1]["restocked"], false);

  // Stock is counted in thousandths of a tablet: the sale emptied PB2, so the ten returned tablets
  // are all it holds.
  EXPECT_EQ(on_hand(early_), 10'000);  // back into the same batch
  EXPECT_EQ(on_hand(late_), pb1_before);
  const std::string id = ret["id"];
  // Amounts are in paise, debits positive and credits negative, and they sum to zero. STOCK and
  // COGS move by 25.00, the cost of the ten restocked tablets at 2.50 each; the five that stay out
  // of stock post no cost.
  EXPECT_EQ(voucher_net("SALES_RETURN", id),
            (std::map<std::string, std::int64_t>{{"SALES_RETURNS", 2250},
                                                 {"OUTPUT_CGST", 135},
                                                 {"OUTPUT_SGST", 135},
                                                 {"ROUND_OFF", -20},
                                                 {"DEBTORS", -2500},
                                                 {"STOCK", 2500},
                                                 {"COGS", -2500}}));

  const Json after = invoice(posted);
  EXPECT_EQ(after["status"], "POSTED");
  EXPECT_EQ(after["amountCredited"], "25.00");
  // 168.00 billed less the 25.00 credit.
  EXPECT_EQ(after["outstanding"], "143.00");
  EXPECT_EQ(after["paymentStatus"], "PARTIAL");
  EXPECT_EQ(after["items"][0]["returnedBaseQuantity"], "10.000");
  EXPECT_EQ(after["items"][1]["returnedBaseQuantity"], "5.000");
  ASSERT_EQ(after["returns"].size(), 1u);
  EXPECT_EQ(after["returns"][0]["creditNoteNo"], ret["creditNoteNo"]);
  EXPECT_EQ(after["returns"][0]["totalAmount"], "25.00");

  // The rest of both lines: the credits add up to exactly the bill's taxable value, taxes and total.
  ASSERT_TRUE(acme_->execute("UPDATE sales_invoice_lines SET expiry_date = '2026-01-31' WHERE id = :id",
                             {{"id", pb1["id"].get<std::string>()}})
                  .ok());  // PB1 has expired since: resaleable or not, it stays out of stock
  // The remaining 40 and 45 tablets are worth 67.20 + 75.60 = 142.80, but the note takes the
  // 143.00 the invoice still holds. Its +0.20 cancels the first note's -0.20, matching an invoice
  // that had no round-off.
  const auto rest = call("POST", "/sales-returns",
                         request(posted, Json::array({item(pb2, 40, true), item(pb1, 45, true)})), acme_token_);
  ASSERT_EQ(rest.status, 201) << rest.body;
  EXPECT_EQ(rest.json()["totalAmount"], "143.00");
  EXPECT_EQ(rest.json()["roundOff"], "0.20");
  // Sent as resaleable and still refused for stock. Only the invoice line's expiry date was
  // changed above, so that is the date the decision rests on.
  EXPECT_EQ(rest.json()["items"][1]["restocked"], false);
  EXPECT_EQ(on_hand(early_), 50'000);
  EXPECT_EQ(on_hand(late_), pb1_before);
  const Json settled = invoice(posted);
  EXPECT_EQ(settled["outstanding"], "0.00");
  EXPECT_EQ(settled["paymentStatus"], "PAID");
  EXPECT_EQ(settled["returns"].size(), 2u);
  EXPECT_EQ(get("/customers/" + customer_ + "/outstanding", acme_token_).json()["balance"], "0.00");
  EXPECT_EQ(call("POST", "/sales-invoices/" + posted["id"].get<std::string>() + "/cancel", Json{{"reason", "x"}},
                 acme_token_).status,
            422);  // a returned invoice is corrected by returns, never cancelled
  expect_books_balance();
}

// One strip billed 17.00 (16.80 + 0.20 round-off).
TEST_P(SalesReturnsApiTest, CreditSettlesWhatIsDueThenRefundsOrKeepsTheRest) {
  // 10.00 paid at posting leaves 7.00 due: the whole bill returned credits 17.00 with its round-off,
  // which settles the 7.00 and refunds the 10.00 paid by cash.
  const Json part_paid = post_invoice("1", "2026-11-01", Json::array({Json{{"mode", "CASH"}, {"amount", "10"}}}));
  // No fraction is left behind here, so the note carries the invoice's own 0.20 round-off and
  // reaches 17.00 instead of 16.80.
  const auto refunded = call("POST", "/sales-returns",
                             request(part_paid, Json::array({item(part_paid["items"][0], 10, true)}), "CASH"),
                             acme_token_);
  ASSERT_EQ(refunded.status, 201) << refunded.body;
  EXPECT_EQ(refunded.json()["totalAmount"], "17.00");
  EXPECT_EQ(refunded.json()["appliedToInvoice"], "7.00");
  EXPECT_EQ(refunded.json()["refundAmount"], "10.00");
  EXPECT_EQ(refunded.json()["refundMode"], "CASH");
  // The credit side splits in two: 7.00 clears the debtor and 10.00 leaves the till, against 15.00
  // + 0.90 + 0.90 + 0.20 on the debit side.
  EXPECT_EQ(voucher_net("SALES_RETURN", refunded.json()["id"]),
            (std::map<std::string, std::int64_t>{{"SALES_RETURNS", 1500},
                                                 {"OUTPUT_CGST", 90},
                                                 {"OUTPUT_SGST", 90},
                                                 {"ROUND_OFF", 20},
                                                 {"DEBTORS", -700},
                                                 {"CASH", -1000},
                                                 {"STOCK", 2500},
                                                 {"COGS", -2500}}));
  EXPECT_EQ(invoice(part_paid)["outstanding"], "0.00");
  EXPECT_EQ(invoice(part_paid)["paymentStatus"], "PAID");
  EXPECT_EQ(get("/customers/" + customer_ + "/outstanding", acme_token_).json()["balance"], "0.00");

  // Paid in full and no refund asked: the credit stays on the customer's account.
  const Json paid = post_invoice("1", "2026-11-02", Json::array({Json{{"mode", "UPI"}, {"amount", "17"}}}));
  // Five of the ten tablets are worth 7.50 + 0.90 = 8.40. With nothing due and no refund mode,
  // neither the applied nor the refunded amount takes any of the credit.
  const auto kept = call("POST", "/sales-returns", request(paid, Json::array({item(paid["items"][0], "5", false)})),
                         acme_token_);
  ASSERT_EQ(kept.status, 201) << kept.body;
  EXPECT_EQ(kept.json()["totalAmount"], "8.00");  // 8.40, rounded to the rupee
  EXPECT_EQ(kept.json()["appliedToInvoice"], "0.00");
  EXPECT_EQ(kept.json()["refundAmount"], "0.00");
  // A negative balance means the customer is in credit. It was 0.00 before this fully paid
  // invoice, so the 8.00 comes from this return alone.
  EXPECT_EQ(get("/customers/" + customer_ + "/outstanding", acme_token_).json()["balance"], "-8.00");
  const Json ledger = get("/customers/" + customer_ + "/ledger", acme_token_).json();
  // The ledger runs oldest first, so the credit note just made is at the end. The reference points
  // into the local ledger object, which has to outlive it.
  const Json& last = ledger["items"].back();
  EXPECT_EQ(last["entryType"], "CREDIT_NOTE");
  EXPECT_EQ(last["credit"], "8.00");
  EXPECT_EQ(last["balance"], "-8.00");

  // A walk-in is refunded in full, straight out of the till: no debtors entry at all.
  const Json walk_in = post_invoice("1", "2026-11-03", Json::array({Json{{"mode", "CASH"}, {"amount", "50"}}}), true);  // batch MRP
  ASSERT_EQ(walk_in["status"], "POSTED") << walk_in;
  const Json walk_in_items = Json::array({item(walk_in["items"][0], 10, true)});
  // A walk-in has no account to hold a credit, so a refund mode is required. The same items
  // succeed right after with CASH, which shows the refused attempt used up none of the returnable
  // quantity.
  const auto refused = call("POST", "/sales-returns", request(walk_in, walk_in_items), acme_token_);
  EXPECT_EQ(refused.status, 422);
  EXPECT_TRUE(refused.json()["errors"].contains("refundMode")) << refused.body;
  const auto walk_in_return = call("POST", "/sales-returns", request(walk_in, walk_in_items, "CASH"), acme_token_);
  ASSERT_EQ(walk_in_return.status, 201) << walk_in_return.body;
  const Json wr = walk_in_return.json();
  EXPECT_EQ(wr["refundAmount"], wr["totalAmount"]);
  // Compared with the invoice's own total, so the test does not depend on the batch MRP.
  EXPECT_EQ(wr["refundAmount"], walk_in["totalAmount"]);
  const auto net = voucher_net("SALES_RETURN", wr["id"]);
  EXPECT_FALSE(net.contains("DEBTORS"));
  // The voucher may have no ROUND_OFF entry, and at() throws on a missing key, so absence is read
  // as zero.
  const std::int64_t round_off = net.contains("ROUND_OFF") ? net.at("ROUND_OFF") : 0;
  EXPECT_EQ(net.at("CASH"), -(net.at("SALES_RETURNS") + net.at("OUTPUT_CGST") + net.at("OUTPUT_SGST") + round_off));
  expect_books_balance();
}

// All the credit notes of an invoice together equal its total: a partial return is rounded to the
// rupee, and the return that takes back the rest carries what the invoice total still holds, so
// the invoice ends with nothing due and a walk-in gets back exactly what was paid.
TEST_P(SalesReturnsApiTest, CreditNotesCarryTheRoundOffSoAWholeReturnSettlesExactly) {
  // The three vectors run in parallel, one entry per return, and are indexed without a bounds
  // check; keep their lengths equal when adding a case.
  struct Case {
    const char* name;
    const char* strips;
    std::vector<int> percent_of_each_line;  // one return per step; the last takes back the rest
    std::vector<const char*> totals;
    std::vector<const char*> round_offs;
  };
  // In halves, 8.40 is credited as 8.00 (-0.40), and the rest takes 17.00 - 8.00 = 9.00 for goods
  // worth 8.40 (+0.60). For 30 % of 168.00, 50.40 becomes 50.00, and the rest takes 118.00 for
  // 117.60 (+0.40). The round-offs of a case add up to that of its invoice.
  const Case cases[] = {
      {"+0.20 at once", "1", {100}, {"17.00"}, {"0.20"}},    // 16.80 billed 17.00
      {"-0.40 at once", "3", {100}, {"50.00"}, {"-0.40"}},   // 50.40 billed 50.00
      {"none at once", "10", {100}, {"168.00"}, {"0.00"}},  // 168.00
      {"+0.20 in halves", "1", {50, 50}, {"8.00", "9.00"}, {"-0.40", "0.60"}},
      {"-0.40 in halves", "3", {50, 50}, {"25.00", "25.00"}, {"-0.20", "-0.20"}},
      {"none, 30 % then the rest", "10", {30, 70}, {"50.00", "118.00"}, {"-0.40", "0.40"}},
  };
  // Goods come back as not resaleable, so stock shrinks from case to case and the batch split may
  // differ. That is why quantities are worked out from the lines the invoice really has.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Json posted = post_invoice(c.strips, "2026-11-01");
    for (std::size_t step = 0; step < c.percent_of_each_line.size(); ++step) {
      const bool last = step + 1 == c.percent_of_each_line.size();
      Json items = Json::array();
      // Read again at each step, because returnedBaseQuantity grows with every return made.
      const Json current = invoice(posted);
      for (const Json& line : current["items"]) {
        const std::int64_t sold = thousandths(line["baseQuantity"]);
        const std::int64_t left = sold - thousandths(line["returnedBaseQuantity"]);
        // Multiplying before dividing keeps the integer arithmetic exact for these inputs: 50000 *
        // 30 / 100 = 15000, or 15.000 tablets. The last step takes whatever is left, 35000 here,
        // so no remainder can keep the invoice open.
        const std::int64_t take = last ? left : sold * c.percent_of_each_line[step] / 100;
        items.push_back(item(line, domain::Decimal::of_units(take, 3).to_string(), false));
      }
      const auto made = call("POST", "/sales-returns", request(posted, items), acme_token_);
      ASSERT_EQ(made.status, 201) << made.body;
      EXPECT_EQ(made.json()["totalAmount"], c.totals[step]);
      EXPECT_EQ(made.json()["roundOff"], c.round_offs[step]);
    }
    const Json settled = invoice(posted);
    EXPECT_EQ(settled["outstanding"], "0.00");
    EXPECT_EQ(settled["paymentStatus"], "PAID");
    // No payment was made in these cases, so the credit notes alone must add up to the invoice
    // total.
    EXPECT_EQ(settled["amountCredited"], posted["totalAmount"]);
  }
  EXPECT_EQ(get("/customers/" + customer_ + "/outstanding", acme_token_).json()["balance"], "0.00");

  // A walk-in who paid 17.00 for a strip at MRP 16.90 gets 17.00 back.
  ASSERT_TRUE(acme_->execute("UPDATE batches SET mrp = 169000").ok());
  // The MRP column holds four decimals, so 169000 is 16.90; the bill rounds up to the 17.00 paid.
  const Json walk_in = post_invoice("1", "2026-11-03", Json::array({Json{{"mode", "CASH"}, {"amount", "17"}}}), true);
  ASSERT_EQ(walk_in["totalAmount"], "17.00") << walk_in;
  Json items = Json::array();
  // Every line is returned in full, since one strip may be spread over more than one batch.
  for (const Json& line : walk_in["items"]) items.push_back(item(line, line["baseQuantity"], true));
  const auto refunded = call("POST", "/sales-returns", request(walk_in, items, "CASH"), acme_token_);
  ASSERT_EQ(refunded.status, 201) << refunded.body;
  EXPECT_EQ(refunded.json()["refundAmount"], "17.00");
  EXPECT_EQ(refunded.json()["roundOff"], "0.10");
  expect_books_balance();
}

TEST_P(SalesReturnsApiTest, RefusesOverReturnsAndBadInputWritingNothing) {
  const Json posted = post_invoice("10", "2026-11-01");
  const Json& pb2 = posted["items"][0];  // 50 tablets
  // Supplies a line id that exists but belongs to a different invoice.
  const Json other = post_invoice("1", "2026-11-02");
  Json draft_body = {{"invoiceType", "WHOLESALE"}, {"warehouseId", main_}, {"customerId", customer_}, {"post", false},
                     {"items", Json::array({Json{{"productId", para_}, {"quantity", "1"}}})}};
  const Json draft = call("POST", "/sales-invoices", draft_body, acme_token_).json();

  // The field is the exact key expected in the response's errors object, with the item's index
  // counted from zero.
  struct Case {
    const char* name;
    Json body;
    int status;
    const char* field;  // empty: no field named
  };
  // 50.001 is the smallest step over the 50 sold. The repeated line asks for only 1 + 1 tablets,
  // so it is refused for the repetition, not the amount, and the second entry is blamed. A reason
  // of blanks counts as none. The draft answers 409, because its state is at fault and not a
  // field.
  const Case cases[] = {
      {"more than sold", request(posted, Json::array({item(pb2, "50.001", true)})), 422, "items[0].baseQuantity"},
      {"zero", request(posted, Json::array({item(pb2, 0, true)})), 422, "items[0].baseQuantity"},
      {"not a number", request(posted, Json::array({item(pb2, "lots", true)})), 422, "items[0].baseQuantity"},
      {"another invoice's line", request(posted, Json::array({item(other["items"][0], 1, true)})), 422,
       "items[0].salesInvoiceItemId"},
      {"same line twice", request(posted, Json::array({item(pb2, 1, true), item(pb2, 1, true)})), 422,
       "items[1].salesInvoiceItemId"},
      {"no items", request(posted, Json::array()), 422, "items"},
      {"no reason", request(posted, Json::array({item(pb2, 1, true)}), nullptr, "   "), 422, "reason"},
      {"unknown refund mode", request(posted, Json::array({item(pb2, 1, true)}), "GOLD"), 422, "refundMode"},
      {"unknown invoice", Json{{"salesInvoiceId", "nope"}, {"reason", "x"}, {"items", Json::array({item(pb2, 1, true)})}},
       422, "salesInvoiceId"},
      {"draft invoice", request(draft, Json::array({item(draft["items"][0], 1, true)})), 409, ""},
  };
  for (const Case& c : cases) {
    const auto response = call("POST", "/sales-returns", c.body, acme_token_);
    EXPECT_EQ(response.status, c.status) << c.name << ": " << response.body;
    if (*c.field != '\0') {
      EXPECT_TRUE(response.json()["errors"].contains(c.field)) << c.name << ": " << response.body;
    }
  }
  // The refused bodies nearly all asked for restocking, so a partly written return would show as a
  // row, as stock in PB2 or as a returned quantity on the line.
  EXPECT_EQ(returns(), 0);
  EXPECT_EQ(on_hand(early_), 0);
  EXPECT_EQ(invoice(posted)["items"][0]["returnedBaseQuantity"], "0.000");

  // What is returned is gone from what can be returned.
  ASSERT_EQ(call("POST", "/sales-returns", request(posted, Json::array({item(pb2, 30, true)})), acme_token_).status, 201);
  // 20.5 is within the 50 sold but above the 50 - 30 = 20 still open, so the limit has to count
  // earlier returns. The message must tell the user that remaining 20.000.
  const auto again = call("POST", "/sales-returns", request(posted, Json::array({item(pb2, "20.5", true)})), acme_token_);
  EXPECT_EQ(again.status, 422) << again.body;
  EXPECT_NE(again.json()["errors"]["items[0].baseQuantity"].get<std::string>().find("20.000"), std::string::npos);
  EXPECT_EQ(returns(), 1);
  EXPECT_EQ(on_hand(early_), 30'000);
}

TEST_P(SalesReturnsApiTest, RegisterPermissionsIsolationAndReplays) {
  const Json posted = post_invoice("2", "2026-11-01");
  // Quotes, SQL and path fragments must be stored as plain text: the reason and the note are later
  // compared character for character.
  const std::string hostile = "Damaged'); DELETE FROM sales_returns; -- ../../etc";
  const Json body = request(posted, Json::array({item(posted["items"][0], 3, false, hostile)}), nullptr, hostile);
  const auto created = call("POST", "/sales-returns", body, acme_token_, "return-key-1");
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = created.json()["id"];
  // The same key and body give the first answer again, with the same id and 201, and add no second
  // row.
  const auto replay = call("POST", "/sales-returns", body, acme_token_, "return-key-1");
  EXPECT_EQ(replay.status, 201);
  EXPECT_EQ(replay.json()["id"], id);
  EXPECT_EQ(returns(), 1);
  // The return holds its key: a repeat after a restart that lost every stored answer finds it.
  restart_service();
  const auto after_restart = call("POST", "/sales-returns", body, acme_token_, "return-key-1");
  EXPECT_EQ(after_restart.status, 201);
  EXPECT_EQ(after_restart.json()["id"], id);
  // The header lets a client tell a repeated answer from a new return, as the status is 201 in
  // both cases.
  EXPECT_EQ(after_restart.header("Idempotent-Replayed"), "true");
  EXPECT_EQ(returns(), 1);

  const Json detail = get("/sales-returns/" + id, acme_token_).json();
  EXPECT_EQ(detail["reason"], hostile);
  EXPECT_EQ(detail["items"][0]["inspectionNote"], hostile);
  EXPECT_EQ(detail["customerName"], "Shree Medicals");
  const Json list = get("/sales-returns", acme_token_).json();
  ASSERT_EQ(list["totalItems"], 1);
  EXPECT_EQ(list["items"][0]["creditNoteNo"], detail["creditNoteNo"]);
  EXPECT_EQ(get("/sales-returns?salesInvoiceId=" + posted["id"].get<std::string>(), acme_token_).json()["totalItems"], 1);
  EXPECT_EQ(get("/sales-returns?q=nothing-like-this", acme_token_).json()["totalItems"], 0);
  // The totals follow the filter: with an end date in 2020 the count drops to 0, and with a start
  // date in 2020 it is 1 again.
  EXPECT_EQ(list["totals"], (Json{{"count", 1}, {"totalAmount", list["items"][0]["totalAmount"]}}));
  EXPECT_EQ(get("/sales-returns?to=2020-01-01", acme_token_).json()["totals"]["count"], 0);
  EXPECT_EQ(get("/sales-returns?from=2020-01-01", acme_token_).json()["totals"]["count"], 1);
  EXPECT_EQ(get("/sales-returns/missing", acme_token_).status, 404);

  // A missing or empty token gives 401; a known user without the permission gives 403.
  EXPECT_EQ(call("POST", "/sales-returns", body).status, 401);
  EXPECT_EQ(get("/sales-returns", "").status, 401);
  const std::string keeper = user_token("keeper", "STOCK_KEEPER");
  EXPECT_EQ(get("/sales-returns", keeper).status, 403);
  const std::string planner = user_token("planner", "DELIVERY_MANAGER");  // sees sales, returns nothing
  EXPECT_EQ(get("/sales-returns/" + id, planner).status, 200);
  EXPECT_EQ(call("POST", "/sales-returns", body, planner).status, 403);

  // Another company's return answers 404, just like an id that does not exist, so its existence is
  // not revealed.
  EXPECT_EQ(get("/sales-returns/" + id, beta_token_).status, 404);
  EXPECT_EQ(get("/sales-returns", beta_token_).json()["totalItems"], 0);
  // The body names an invoice that this company cannot see, so it fails with the same status as an
  // unknown invoice.
  EXPECT_EQ(call("POST", "/sales-returns", body, beta_token_).status, 422);
  EXPECT_EQ(returns(), 1);
}

// TEST_P only defines the cases; without this instantiation none of them would run.
CVL_BOTH_BACKENDS(SalesReturnsApiTest);

}  // namespace
}  // namespace cvl::service::api
