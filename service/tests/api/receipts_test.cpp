// Receipts over loopback, both backends: oldest-first allocation and advances, explicit
// allocations, allocating an advance later, the books and the customer's figures, refusals,
// permissions, tenant isolation and idempotent replays.
#include "api/sales/receipts.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "receipts_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;
using testing::SalesAccountsTest;

// Drives the receipt routes through the running service and checks each outcome from several
// sides: the JSON answer, the invoices it settled, the customer's outstanding and statement, and
// the voucher lines in the tenant's database. The tests post invoices first, since a receipt
// without chosen allocations is spread over whatever the customer owes at that moment, and what
// finds no invoice stays on it as an advance. Later steps build on the balances left by earlier
// ones, so the order of calls within a test matters.
class ReceiptsApiTest : public SalesAccountsTest {
 protected:
  // Null allocations leave the choice of invoices to the service. The amount is a Json value, not
  // a string, so that a test can send text that is no amount, such as "ten".
  Json receipt(const Json& amount, const Json& allocations = nullptr, const std::string& mode = "CASH") const {
    return {{"customerId", customer_}, {"mode", mode}, {"amount", amount}, {"referenceNo", nullptr},
            {"allocations", allocations}};
  }
};

// Follows two receipts through their whole life. The debt of 252.00 takes 200.00 and then 52.00 of
// the next 100.00; the 48.00 left over pays a later bill of 17.00, and 31.00 is still unused at
// the end.
TEST_P(ReceiptsApiTest, SettlesOldestInvoicesFirstKeepsTheRestAsAdvanceAndAllocatesItLater) {
  const Json a = post_invoice("10", "2026-11-01");  // 168.00
  const Json b = post_invoice("5", "2026-11-10");   // 84.00
  ASSERT_EQ(a["totalAmount"], "168.00");
  ASSERT_EQ(b["totalAmount"], "84.00");

  // 200.00 fills the older invoice with 168.00 and puts the remaining 32.00 on the newer one,
  // which then owes 84.00 - 32.00 = 52.00.
  const auto first = call("POST", "/receipts", receipt("200"), acme_token_);
  ASSERT_EQ(first.status, 201) << first.body;
  const Json r1 = first.json();
  EXPECT_EQ(r1["allocatedAmount"], "200.00");
  // Fatal on a mismatch, because r1 is const and indexing a const array past its end is undefined.
  ASSERT_EQ(r1["allocations"].size(), 2u);
  EXPECT_EQ(r1["allocations"][0]["invoiceNo"], a["documentNo"]);
  EXPECT_EQ(r1["allocations"][0]["amount"], "168.00");
  EXPECT_EQ(r1["allocations"][1]["amount"], "32.00");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(r1["documentNo"].get<std::string>().rfind("RCT/", 0), 0u) << r1;
  EXPECT_EQ(invoice(a)["paymentStatus"], "PAID");
  EXPECT_EQ(invoice(a)["outstanding"], "0.00");
  EXPECT_EQ(invoice(b)["paymentStatus"], "PARTIAL");
  EXPECT_EQ(invoice(b)["outstanding"], "52.00");
  // The receipt's share of 32.00 shows up among the invoice's own payments.
  EXPECT_EQ(invoice(b)["payments"].size(), 1u);

  // 100 by UPI: 52.00 settles B, 48.00 waits as an advance.
  const auto second = call("POST", "/receipts", receipt("100.00", nullptr, "UPI"), acme_token_);
  ASSERT_EQ(second.status, 201) << second.body;
  const Json r2 = second.json();
  EXPECT_EQ(r2["allocatedAmount"], "52.00");
  const std::string r2_id = r2["id"];
  // Amounts are in paise, debits positive and credits negative, so the lines add up to zero: 10000
  // - 5200 - 4800. A UPI receipt is debited to BANK.
  EXPECT_EQ(voucher_net("RECEIPT", r2_id),
            (std::map<std::string, std::int64_t>{{"BANK", 10000}, {"DEBTORS", -5200}, {"CUSTOMER_ADVANCES", -4800}}));
  auto outstanding = get("/customers/" + customer_ + "/outstanding", acme_token_).json();
  // A negative balance means the customer is in credit: 252.00 billed less 300.00 received.
  EXPECT_EQ(outstanding["balance"], "-48.00");
  EXPECT_EQ(outstanding["unallocatedReceipts"], "48.00");
  EXPECT_TRUE(outstanding["invoices"].empty()) << outstanding;

  // Nothing is owed yet: allocating refuses and leaves the advance.
  EXPECT_EQ(call("POST", "/receipts/" + r2_id + "/allocate", nullptr, acme_token_).status, 422);
  const Json c = post_invoice("1", "2026-11-20");  // 17.00
  // With no body the service chooses the invoices itself. Only C is open, so 17.00 joins the 52.00
  // already allocated and makes 69.00.
  const auto allocated = call("POST", "/receipts/" + r2_id + "/allocate", nullptr, acme_token_);
  ASSERT_EQ(allocated.status, 200) << allocated.body;
  EXPECT_EQ(allocated.json()["allocatedAmount"], "69.00");
  EXPECT_EQ(allocated.json()["allocations"].size(), 2u);
  EXPECT_EQ(invoice(c)["paymentStatus"], "PAID");
  // Allocating moves 1700 paise from CUSTOMER_ADVANCES to DEBTORS within the same receipt's
  // figures. BANK stays as it was, since no new money came in.
  EXPECT_EQ(voucher_net("RECEIPT", r2_id),
            (std::map<std::string, std::int64_t>{{"BANK", 10000}, {"DEBTORS", -6900}, {"CUSTOMER_ADVANCES", -3100}}));
  outstanding = get("/customers/" + customer_ + "/outstanding", acme_token_).json();
  // The balance moved from -48.00 to -31.00 because C was billed; allocating the advance changes
  // only how much of it is unused.
  EXPECT_EQ(outstanding["balance"], "-31.00");
  EXPECT_EQ(outstanding["unallocatedReceipts"], "31.00");

  // The statement ends where the balance stands; moving the advance onto C is no entry of its own.
  const Json ledger = get("/customers/" + customer_ + "/ledger", acme_token_).json();
  // Three invoices and two receipts. The balance runs 168.00, 252.00, 269.00, 69.00, -31.00, and C
  // stands before the receipts although it was posted after them.
  ASSERT_EQ(ledger["items"].size(), 5u) << ledger;
  EXPECT_EQ(ledger["items"][0]["entryType"], "SALES_INVOICE");
  EXPECT_EQ(ledger["items"][0]["debit"], "168.00");
  EXPECT_EQ(ledger["items"][0]["balance"], "168.00");
  EXPECT_EQ(ledger["items"][3]["entryType"], "RECEIPT");
  EXPECT_EQ(ledger["items"][3]["credit"], "200.00");
  EXPECT_EQ(ledger["items"][4]["balance"], "-31.00");
  expect_books_balance();
}

// Desks paying one customer at once, oldest invoices first: each loser of the race for the same
// invoices runs again on fresh reads, so every receipt is recorded and no invoice takes more than it owes.
TEST_P(ReceiptsApiTest, ReceiptsRacingForTheSameInvoicesAreAllRecordedAndNeverOverpayAnInvoice) {
  const Json a = post_invoice("10", "2026-11-01");  // 168.00
  const Json b = post_invoice("5", "2026-11-10");   // 84.00
  // Four receipts of 70.00 make 280.00, more than the 252.00 owed. Whichever desks come first, the
  // third receipt must be split over both invoices (28.00 and 42.00) and the fourth is left with
  // 28.00 over.
  constexpr int kDesks = 4;
  // Sized before the threads start, so each one writes its own element and the vector never
  // reallocates under them.
  std::vector<int> statuses(kDesks);
  std::vector<std::thread> desks;
  for (int i = 0; i < kDesks; ++i) {
    // The index is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the join below.
    desks.emplace_back([&, i] { statuses[static_cast<std::size_t>(i)] = call("POST", "/receipts", receipt("70"), acme_token_).status; });
  }
  // The statuses and the invoices may be read only after every desk has finished.
  for (std::thread& desk : desks) desk.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), kDesks);
  // 280.00 received: 252.00 settles both invoices, 28.00 waits as an advance.
  EXPECT_EQ(invoice(a)["outstanding"], "0.00");
  EXPECT_EQ(invoice(b)["outstanding"], "0.00");
  EXPECT_EQ(get("/customers/" + customer_ + "/outstanding", acme_token_).json()["unallocatedReceipts"], "28.00");
}

TEST_P(ReceiptsApiTest, ExplicitAllocationsAreCheckedAndTheRestIsAnAdvance) {
  const Json a = post_invoice("10", "2026-11-01");
  const Json b = post_invoice("5", "2026-11-10");
  testing::add_test_customer(*acme_, "C2", "Other Pharmacy");
  const Json other = post_invoice("1", "2026-11-05");
  // post_invoice bills the fixture's customer, so this invoice is handed to C2 directly in the
  // table. It also leaves the first customer with just the two invoices a and b.
  ASSERT_TRUE(acme_->execute("UPDATE sales_invoices SET customer_id = (SELECT id FROM customers WHERE code = 'C2') "
                             "WHERE id = :id", {{"id", other["id"].get<std::string>()}}).ok());
  const std::string a_id = a["id"], b_id = b["id"], other_id = other["id"];
  // The amount may be a string or a number; both forms are sent below.
  const auto allocation = [](const std::string& id, const Json& amount) {
    return Json{{"salesInvoiceId", id}, {"amount", amount}};
  };
  const auto before = count("SELECT COUNT(*) FROM receipts");

  // The field is the exact key expected under "errors", index included, as in
  // "allocations[0].amount".
  struct Case {
    const char* name;
    Json body;
    const char* field;
  };
  // Each allocation case breaks one rule and keeps the others. 60 + 40.01 is one paisa over the
  // receipt of 100, though both invoices owe more than their share; 84.01 is one paisa over the
  // due but well within 200; and 5 + 5 fits both receipt and invoice, so only the repetition is
  // wrong.
  const Case cases[] = {
      {"no customer", Json{{"mode", "CASH"}, {"amount", "10"}}, "customerId"},
      {"unknown mode", receipt("10", nullptr, "BARTER"), "mode"},
      {"amount not a number", receipt("ten"), "amount"},
      {"amount zero", receipt("0"), "amount"},
      {"three decimals", receipt("1.005"), "amount"},
      {"over the amount", receipt("100", Json::array({allocation(a_id, "60"), allocation(b_id, "40.01")})),
       "allocations"},
      {"over the invoice's due", receipt("200", Json::array({allocation(b_id, "84.01")})), "allocations[0].amount"},
      {"another customer's invoice", receipt("10", Json::array({allocation(other_id, "10")})),
       "allocations[0].salesInvoiceId"},
      {"same invoice twice", receipt("10", Json::array({allocation(a_id, "5"), allocation(a_id, "5")})),
       "allocations[1].salesInvoiceId"},
  };
  for (const Case& c : cases) {
    const auto response = call("POST", "/receipts", c.body, acme_token_);
    EXPECT_EQ(response.status, 422) << c.name << ": " << response.body;
    EXPECT_TRUE(response.json()["errors"].contains(c.field)) << c.name << ": " << response.body;
  }
  // The body is well formed and only the customer does not exist.
  const auto unknown = call("POST", "/receipts", Json{{"customerId", "nope"}, {"mode", "CASH"}, {"amount", 5}},
                            acme_token_);
  EXPECT_EQ(unknown.status, 422);
  EXPECT_EQ(count("SELECT COUNT(*) FROM receipts"), before);
  // Some refused bodies named this invoice with amounts it could have taken, so a partly applied
  // receipt would show here.
  EXPECT_EQ(invoice(a)["amountPaid"], "0.00");

  // 80 with 50 to the newer invoice: the older one is left alone and 30 is an advance.
  const auto chosen = call("POST", "/receipts", receipt("80", Json::array({allocation(b_id, 50)})), acme_token_);
  ASSERT_EQ(chosen.status, 201) << chosen.body;
  EXPECT_EQ(chosen.json()["allocatedAmount"], "50.00");
  EXPECT_EQ(invoice(a)["outstanding"], "168.00");
  EXPECT_EQ(invoice(b)["outstanding"], "34.00");
  // An empty list is no allocation at all: the oldest invoice is settled.
  const auto empty = call("POST", "/receipts", receipt("8", Json::array()), acme_token_);
  ASSERT_EQ(empty.status, 201) << empty.body;
  // 168.00 - 8.00. The 30.00 advance of the receipt before is not drawn in, or the figure would be
  // 130.00.
  EXPECT_EQ(invoice(a)["outstanding"], "160.00");
  expect_books_balance();
}

TEST_P(ReceiptsApiTest, RegisterFiltersAndDetail) {
  post_invoice("10", "2026-11-01");
  // Holds a quote, a comment mark and a path fragment, which mean something to SQL or to a file
  // system. It has to be stored, searched and returned as plain text, unchanged.
  const std::string hostile = "UTR'); DROP TABLE receipts; -- ../x";
  Json body = receipt("25", nullptr, "CHEQUE");
  body["referenceNo"] = hostile;
  const auto created = call("POST", "/receipts", body, acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  // This customer has no invoices, so the whole 5.00 stays unallocated.
  const std::string other = testing::add_test_customer(*acme_, "C2", "Other Pharmacy");
  ASSERT_EQ(call("POST", "/receipts", Json{{"customerId", other}, {"mode", "CASH"}, {"amount", "5"}}, acme_token_).status,
            201);

  // Sorting by amount makes the first row predictable: 25.00 before 5.00.
  const Json all = get("/receipts?sort=amount,desc", acme_token_).json();
  EXPECT_EQ(all["totalItems"], 2);
  EXPECT_EQ(all["items"][0]["amount"], "25.00");
  const Json mine = get("/receipts?customerId=" + customer_, acme_token_).json();
  ASSERT_EQ(mine["totalItems"], 1);
  EXPECT_EQ(mine["items"][0]["referenceNo"], hostile);
  // The search ignores case and looks inside the reference number.
  EXPECT_EQ(get("/receipts?q=drop%20table", acme_token_).json()["totalItems"], 1);
  EXPECT_EQ(get("/receipts?mode=CASH", acme_token_).json()["totalItems"], 1);
  // An unknown mode in the filter is refused rather than answered with an empty list.
  EXPECT_EQ(get("/receipts?mode=GOLD", acme_token_).status, 400);
  // Totals are of the filtered receipts; the 25 went to the invoice, the 5 is held as an advance.
  EXPECT_EQ(get("/receipts?size=1", acme_token_).json()["totals"],
            (Json{{"count", 2}, {"totalAmount", "30.00"}, {"unallocated", "5.00"}}));
  // Taken from a stored receipt, so the range below uses the service's own idea of today. Both
  // ends are included: one day as from and to finds both receipts.
  const std::string today = all["items"][0]["receiptDate"];
  EXPECT_EQ(get("/receipts?from=" + today + "&to=" + today, acme_token_).json()["totals"]["count"], 2);
  EXPECT_EQ(get("/receipts?to=2020-01-01", acme_token_).json()["totals"]["count"], 0);
  EXPECT_EQ(get("/receipts?from=tomorrow", acme_token_).status, 400);
  const Json detail = get("/receipts/" + created.json()["id"].get<std::string>(), acme_token_).json();
  EXPECT_EQ(detail["referenceNo"], hostile);
  EXPECT_EQ(detail["customerName"], "Shree Medicals");
  EXPECT_EQ(detail["allocations"][0]["amount"], "25.00");
  EXPECT_EQ(get("/receipts/missing", acme_token_).status, 404);
}

TEST_P(ReceiptsApiTest, PermissionsIsolationAndReplays) {
  post_invoice("1", "2026-11-01");
  // The last argument is the idempotency key. The same key with the same body must give back the
  // first receipt, and with another body it is refused.
  const auto created = call("POST", "/receipts", receipt("5"), acme_token_, "receipt-key-1");
  ASSERT_EQ(created.status, 201) << created.body;
  const std::string id = created.json()["id"];
  const auto replay = call("POST", "/receipts", receipt("5"), acme_token_, "receipt-key-1");
  EXPECT_EQ(replay.status, 201);
  EXPECT_EQ(replay.json()["id"], id);
  EXPECT_EQ(call("POST", "/receipts", receipt("6"), acme_token_, "receipt-key-1").status, 422);
  EXPECT_EQ(count("SELECT COUNT(*) FROM receipts"), 1);
  // The receipt holds its key: a repeat after a restart that lost every stored answer finds it.
  restart_service();
  const auto after_restart = call("POST", "/receipts", receipt("5"), acme_token_, "receipt-key-1");
  EXPECT_EQ(after_restart.status, 201);
  EXPECT_EQ(after_restart.json()["id"], id);
  EXPECT_EQ(after_restart.header("Idempotent-Replayed"), "true");
  // The comparison with the first body survives the restart as well: 6 is still told apart from 5.
  EXPECT_EQ(call("POST", "/receipts", receipt("6"), acme_token_, "receipt-key-1").status, 422);
  EXPECT_EQ(count("SELECT COUNT(*) FROM receipts"), 1);

  // Without a token the answer is 401; a signed-in user whose role lacks the permission gets 403.
  EXPECT_EQ(call("POST", "/receipts", receipt("5")).status, 401);
  EXPECT_EQ(get("/receipts", "").status, 401);
  const std::string keeper = user_token("keeper", "STOCK_KEEPER");
  EXPECT_EQ(call("POST", "/receipts", receipt("5"), keeper).status, 403);
  EXPECT_EQ(get("/receipts", keeper).status, 403);
  EXPECT_EQ(call("POST", "/receipts/" + id + "/allocate", nullptr, keeper).status, 403);
  const std::string delivery = user_token("planner", "DELIVERY_MANAGER");  // sees sales, records nothing
  EXPECT_EQ(get("/receipts/" + id, delivery).status, 200);
  EXPECT_EQ(call("POST", "/receipts", receipt("5"), delivery).status, 403);

  // Another tenant gets 404, the same answer as for an id that does not exist.
  EXPECT_EQ(get("/receipts/" + id, beta_token_).status, 404);
  EXPECT_EQ(get("/receipts", beta_token_).json()["totalItems"], 0);
  EXPECT_EQ(call("POST", "/receipts/" + id + "/allocate", nullptr, beta_token_).status, 404);
  EXPECT_EQ(call("POST", "/receipts", receipt("5"), beta_token_).status, 422);  // acme's customer is unknown there
  // None of the refused calls above left a receipt behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM receipts"), 1);
}

// A TEST_P body runs only once its suite is instantiated, which happens here.
CVL_BOTH_BACKENDS(ReceiptsApiTest);

}  // namespace
}  // namespace cvl::service::api
