// Supplier payments over loopback, both backends: the account paid from, bills settled oldest
// first or as chosen (returns counted), advances, the books, racing payments, refusals, the
// register and detail, branch limits, permissions, isolation and idempotent replays.
#include "api/purchases/supplier_payments.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "api/purchases/purchase_returns.hpp"
#include "purchases_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;

// Every test here drives the HTTP routes and then checks the answer against the database. Direct
// SQL is used for states the tests set up themselves, such as a blocked supplier, extra accounts
// or a second branch, and for reading vouchers and row counts. Bills come from the purchase
// helpers of the base fixture.
class SupplierPaymentsApiTest : public testing::PurchasesTest {
 protected:
  void SetUp() override {
    PurchasesTest::SetUp();
    // A skip raised in the base SetUp returns only from that function, so this one has to stop by
    // itself before it uses acme_.
    if (IsSkipped()) return;
    blocked_ = testing::add_test_supplier(*acme_, "S3", "Blocked Traders", "27", "Maharashtra");
    EXPECT_TRUE(acme_->execute("UPDATE suppliers SET status = 'BLOCKED' WHERE id = :id", {{"id", blocked_}}).ok());
  }
  void add_routes(http::Router& router) override {
    PurchasesTest::add_routes(router);
    // The return routes are needed by the allocation test, which lowers what a bill owes by
    // sending goods back.
    add_purchase_return_routes(router, store(), clock_);
    add_supplier_payment_routes(router, store(), clock_);
  }

  // An account of the chart as the accounts screen makes one.
  std::string add_account(std::string_view code, std::string_view name, std::string_view group,
                          std::string_view status = "ACTIVE") {
    // The new account gets no system code, so account_id() cannot find it; callers keep the id
    // returned here.
    const std::string id = db::new_id();
    // The type is ASSET for every group, so the expense account in the refusal test differs from a
    // bank account by its group and not by its type.
    EXPECT_TRUE(acme_->execute("INSERT INTO ledger_accounts (id, code, name, account_type, account_group, status, "
                               "created_at, updated_at) VALUES (:id, :code, :name, 'ASSET', :group, :status, 'x', 'x')",
                               {{"id", id}, {"code", code}, {"name", name}, {"group", group}, {"status", status}})
                    .ok());
    return id;
  }
  std::string account_id(std::string_view system_code) {
    // The code must exist in acme's chart, because the row is read without a check.
    return acme_->query_one("SELECT id FROM ledger_accounts WHERE system_code = :code", {{"code", system_code}})
        ->text("id");
  }

  Json payment(const std::string& supplier, const Json& amount, const std::string& mode = "BANK",
               const Json& allocations = Json::array(), const Json& account = nullptr) const {
    // The defaults ask for the automatic paths: a null account leaves the choice to the mode, and
    // an empty allocation list settles the oldest bills first. The amount is passed on as raw
    // JSON, so a test can send a string, a number or null.
    return {{"supplierId", supplier}, {"mode", mode},       {"accountId", account},   {"amount", amount},
            {"referenceNo", nullptr}, {"notes", nullptr}, {"allocations", allocations}};
  }
  Json pay(const Json& body, const std::string& token = {}, const std::string& key = {}) {
    // An empty token stands for acme's own user, so a request without sign-in cannot be made
    // through this helper. It also expects 201, so tests of refusals use call() directly.
    const auto created = call("POST", "/supplier-payments", body, token.empty() ? acme_token_ : token, key);
    EXPECT_EQ(created.status, 201) << created.body;
    return created.json();
  }

  // Net debit (debit − credit) per account id of the vouchers a payment posted, with the party
  // of each line ("SUPPLIER:<id>", or empty).
  std::map<std::pair<std::string, std::string>, std::int64_t> voucher_net(const std::string& payment_id) {
    std::map<std::pair<std::string, std::string>, std::int64_t> out;
    // Joining a null party with || gives null, which COALESCE turns into the empty string, so
    // lines without a party share one key per account. The cast fixes the type, since some
    // databases widen a SUM of integers. This member hides testing::voucher_net inside the tests,
    // which is why they write that namespace out when they want totals keyed by account code
    // instead of by id and party.
    auto rows = acme_->query(
        "SELECT l.account_id, COALESCE(l.party_type || ':' || l.party_id, '') AS party, "
        "CAST(SUM(l.debit_paise - l.credit_paise) AS BIGINT) AS net FROM voucher_lines l "
        "JOIN vouchers v ON v.id = l.voucher_id WHERE v.source_type = 'SUPPLIER_PAYMENT' AND v.source_id = :id "
        "AND v.voucher_type = 'PAYMENT' GROUP BY l.account_id, COALESCE(l.party_type || ':' || l.party_id, '')",
        {{"id", payment_id}});
    EXPECT_TRUE(rows.ok());
    if (rows.ok()) {
      for (const db::Row& row : *rows) out[{row.text("account_id"), row.text("party")}] = row.int64("net");
    }
    return out;
  }
  std::string user_token(std::string_view name, std::string_view roles) {
    add_user(*acme_, name, roles);
    return sign_in("acme", name);
  }

  // Posts a bill of `strips` strips at 100.00 (GST 12 %: 112.00 a strip) dated `date`.
  Json bill_of(const std::string& supplier, const std::string& bill_no, const std::string& strips,
               const std::string& date) {
    // The batch is named after the bill number, so bills with different numbers bring in different
    // batches. Only the invoice part of the answer is returned; a test that needs the item ids has
    // to call bought() itself.
    return bought(bill(supplier, bill_no, Json::array({line("B-" + bill_no, strips, "100")}), nullptr, date))["invoice"];
  }
  Json outstanding(const std::string& supplier) {
    const auto answer = get("/suppliers/" + supplier + "/outstanding-invoices", acme_token_);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }
  std::string bill_outstanding(const Json& posted) {
    // Only the id is taken from the posted bill, because the amount in that JSON dates from the
    // posting. The figure is read again from the invoice route, which checks the payment's effect
    // independently of the outstanding list.
    return get("/purchase-invoices/" + posted["id"].get<std::string>(), acme_token_).json()["invoice"]["outstanding"];
  }
  static Json allocation(const Json& id, const Json& amount) { return {{"purchaseInvoiceId", id}, {"amount", amount}}; }

  std::string blocked_;
};

// The payments build up through this test, and the register checks near its end rely on their
// number and order: three to local_, then one to remote_, then one to the blocked supplier. No
// bill is posted, so each amount ends up wholly as an advance.
TEST_P(SupplierPaymentsApiTest, PaysFromTheChosenOrAutomaticAccountAndHoldsWhatIsNotOwedAsAnAdvance) {
  // A known supplier with no bills gives an empty list, while an unknown one gives 404, as checked
  // near the end of the test.
  const auto nothing = get("/suppliers/" + local_ + "/outstanding-invoices", acme_token_);
  ASSERT_EQ(nothing.status, 200) << nothing.body;
  EXPECT_EQ(nothing.json(), Json::array());

  Json body = payment(local_, "1000", "BANK");
  body["referenceNo"] = "UTR123456";
  body["notes"] = "  Advance against the March order  ";
  const Json by_bank = pay(body);
  // rfind with position 0 can match only at the start, so a result of 0 means the number begins
  // with this prefix.
  EXPECT_EQ(by_bank["documentNo"].get<std::string>().rfind("PAY/", 0), 0u) << by_bank;
  // The request carries no date; the day comes from the service, whose routes were given the
  // fixture's clock.
  EXPECT_EQ(by_bank["paymentDate"], "2027-01-15");
  EXPECT_EQ(by_bank["supplierName"], "Pune Pharma Distributors");
  EXPECT_EQ(by_bank["mode"], "BANK");
  EXPECT_EQ(by_bank["referenceNo"], "UTR123456");
  EXPECT_EQ(by_bank["notes"], "Advance against the March order");
  EXPECT_EQ(by_bank["amount"], "1000.00");
  EXPECT_EQ(by_bank["allocatedAmount"], "0.00");
  EXPECT_EQ(by_bank["allocations"], Json::array());
  EXPECT_EQ(by_bank["accountId"], account_id("BANK"));
  EXPECT_EQ(by_bank["accountName"], "Bank account");
  const std::string supplier_party = "SUPPLIER:" + local_;
  using Net = std::map<std::pair<std::string, std::string>, std::int64_t>;
  // Amounts are in paise with debits positive, so 1000.00 shows as 100000 on the advances account
  // and -100000 on the bank. The advance line names the supplier and the bank line has no party.
  EXPECT_EQ(voucher_net(by_bank["id"]),
            (Net{{{account_id("SUPPLIER_ADVANCES"), supplier_party}, 100000}, {{account_id("BANK"), ""}, -100000}}));

  // Automatic: cash for CASH; any other mode pays from the default bank, wherever it moved.
  const Json by_cash = pay(payment(local_, 250.5, "CASH"));
  EXPECT_EQ(by_cash["accountName"], "Cash in hand");
  // The amount was sent as the JSON number 250.5 and must arrive as exactly 25050 paise, just as a
  // string would.
  EXPECT_EQ(voucher_net(by_cash["id"]),
            (Net{{{account_id("SUPPLIER_ADVANCES"), supplier_party}, 25050}, {{account_id("CASH"), ""}, -25050}}));
  const std::string hdfc = add_account("1015", "HDFC current account", "BANK");
  // The flag is cleared on all accounts before it is set on one, so that a single default bank
  // remains.
  ASSERT_TRUE(acme_->execute("UPDATE ledger_accounts SET is_default_bank = 0").ok());
  ASSERT_TRUE(acme_->execute("UPDATE ledger_accounts SET is_default_bank = 1 WHERE id = :id", {{"id", hdfc}}).ok());
  // The payment must follow the default flag to the new account; a lookup by the BANK system code
  // would still find the old one.
  EXPECT_EQ(pay(payment(local_, "10", "CHEQUE"))["accountId"], hdfc);

  // Chosen: any active cash or bank account, whatever the mode.
  const std::string petty = add_account("1001", "Petty cash", "CASH");
  const Json chosen = pay(payment(remote_, "99.99", "UPI", Json::array(), petty));
  EXPECT_EQ(chosen["accountName"], "Petty cash");
  // A UPI payment is drawn here on an account of the CASH group, so the mode does not restrict an
  // account that is named.
  EXPECT_EQ(voucher_net(chosen["id"]),
            (Net{{{account_id("SUPPLIER_ADVANCES"), "SUPPLIER:" + remote_}, 9999}, {{petty, ""}, -9999}}));
  // What is owed to a blocked supplier is still paid.
  EXPECT_EQ(pay(payment(blocked_, "5", "CASH"))["supplierName"], "Blocked Traders");

  // Register: newest first, by supplier; the detail carries the account.
  const auto all = get("/supplier-payments", acme_token_);
  ASSERT_EQ(all.status, 200) << all.body;
  const Json list = all.json();
  ASSERT_TRUE(list.is_array());
  ASSERT_EQ(list.size(), 5u);
  EXPECT_EQ(list[0]["supplierName"], "Blocked Traders");
  EXPECT_EQ(list[4]["documentNo"], by_bank["documentNo"]);
  EXPECT_EQ(list[4]["referenceNo"], "UTR123456");
  EXPECT_EQ(list[4]["accountName"], "Bank account");
  EXPECT_EQ(list[4]["allocatedAmount"], "0.00");
  const Json local_only = get("/supplier-payments?supplierId=" + local_, acme_token_).json();
  ASSERT_EQ(local_only.size(), 3u);
  std::vector<std::string> numbers;
  for (const Json& row : local_only) numbers.push_back(row["documentNo"]);
  // Sorted when read backwards means descending from the front, that is, newest first. Comparing
  // the numbers as text works because their last part is padded with zeros to a fixed width.
  EXPECT_TRUE(std::is_sorted(numbers.rbegin(), numbers.rend())) << local_only;
  // The detail must equal the whole answer given at creation, so a field added to only one of the
  // two breaks this line.
  EXPECT_EQ(get("/supplier-payments/" + by_bank["id"].get<std::string>(), acme_token_).json(), by_bank);
  EXPECT_EQ(get("/supplier-payments/missing", acme_token_).status, 404);
  EXPECT_EQ(get("/suppliers/nobody/outstanding-invoices", acme_token_).status, 404);
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 5);
  expect_reconciled();
}

TEST_P(SupplierPaymentsApiTest, RefusesBadRequestsAndAccountsAndWritesNothing) {
  const std::string debtors = account_id("DEBTORS");
  const std::string closed_bank = add_account("1020", "Closed bank", "BANK", "INACTIVE");
  const std::string expenses = add_account("5999", "Misc expenses", "INDIRECT_EXPENSES");
  // The field is the key that the errors object of the answer must contain; the name only labels a
  // failure.
  struct Case {
    const char* name;
    Json body;
    const char* field;
  };
  // Apart from the two cases with a missing or unknown bill "x" used more than once, each body
  // strays from a valid payment in one respect. In "bill twice" the bill is unknown as well, but
  // the error looked for is the one on the second entry, index 1.
  const Case cases[] = {
      {"no supplier", payment("", "10"), "supplierId"},
      {"unknown supplier", payment("nobody", "10"), "supplierId"},
      {"no mode", payment(local_, "10", ""), "mode"},
      {"unknown mode", payment(local_, "10", "BARTER"), "mode"},
      {"no amount", payment(local_, nullptr), "amount"},
      {"amount zero", payment(local_, "0"), "amount"},
      {"amount negative", payment(local_, -5), "amount"},
      {"amount three decimals", payment(local_, "1.005"), "amount"},
      {"amount not a number", payment(local_, "ten"), "amount"},
      {"unknown account", payment(local_, "10", "BANK", Json::array(), "nothing"), "accountId"},
      {"control account", payment(local_, "10", "BANK", Json::array(), debtors), "accountId"},
      {"expense account", payment(local_, "10", "BANK", Json::array(), expenses), "accountId"},
      {"inactive bank", payment(local_, "10", "BANK", Json::array(), closed_bank), "accountId"},
      {"allocations not a list", payment(local_, "10", "BANK", Json::object()), "allocations"},
      {"allocation without bill", payment(local_, "10", "BANK", Json::array({allocation(nullptr, "1")})),
       "allocations[0].purchaseInvoiceId"},
      {"allocation of nothing", payment(local_, "10", "BANK", Json::array({allocation("x", "0")})),
       "allocations[0].amount"},
      {"unknown bill", payment(local_, "10", "BANK", Json::array({allocation("x", "1")})),
       "allocations[0].purchaseInvoiceId"},
      {"bill twice", payment(local_, "10", "BANK", Json::array({allocation("x", "1"), allocation("x", "1")})),
       "allocations[1].purchaseInvoiceId"},
  };
  for (const Case& c : cases) {
    const auto response = call("POST", "/supplier-payments", c.body, acme_token_);
    EXPECT_EQ(response.status, 422) << c.name << ": " << response.body;
    // Only the presence of the expected key is checked, so an answer may report other fields too.
    EXPECT_TRUE(response.json()["errors"].contains(c.field)) << c.name << ": " << response.body;
  }
  // Automatic needs an active default bank.
  ASSERT_TRUE(acme_->execute("UPDATE ledger_accounts SET status = 'INACTIVE' WHERE is_default_bank = 1").ok());
  // The default bank still carries its flag here but is inactive, and the message must name it.
  // The next step removes the flag altogether, which is a separate refusal reported on accountId.
  const auto inactive = call("POST", "/supplier-payments", payment(local_, "10", "UPI"), acme_token_);
  EXPECT_EQ(inactive.status, 422) << inactive.body;
  EXPECT_EQ(inactive.json()["detail"], "The default bank account Bank account is inactive; choose the account paid from.");
  ASSERT_TRUE(acme_->execute("UPDATE ledger_accounts SET is_default_bank = 0").ok());
  const auto none = call("POST", "/supplier-payments", payment(local_, "10", "CHEQUE"), acme_token_);
  EXPECT_EQ(none.status, 422) << none.body;
  EXPECT_TRUE(none.json()["errors"].contains("accountId")) << none.body;

  // These counts come after all the refusals above, so a row left behind by any one of them would
  // show.
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE source_type = 'SUPPLIER_PAYMENT'"), 0);
  // A refusal uses no number: the first payment takes the first one.
  const std::string number = pay(payment(local_, "10", "CASH"))["documentNo"];
  // The payment is made in cash because the steps above left no default bank, and cash does not
  // need one.
  EXPECT_EQ(number.substr(number.size() - 7), "/000001");
}

// Three outcomes are told apart under one key: the same body returns the first payment, a
// different body is refused, and a key whose only request was refused is still free.
TEST_P(SupplierPaymentsApiTest, ARetryWithTheSameKeyRecordsOnce) {
  const Json body = payment(local_, "500", "BANK");
  const Json first = pay(body, {}, "pay-key-1");
  const auto replay = call("POST", "/supplier-payments", body, acme_token_, "pay-key-1");
  EXPECT_EQ(replay.status, 201);
  EXPECT_EQ(replay.json()["id"], first["id"]);
  EXPECT_EQ(replay.json()["documentNo"], first["documentNo"]);
  // Only the amount differs, 501 against 500. Replaying the first answer would hide from the
  // caller that the new amount was never paid, so the key is refused instead.
  const auto reused = call("POST", "/supplier-payments", payment(local_, "501"), acme_token_, "pay-key-1");
  EXPECT_EQ(reused.status, 422);
  EXPECT_EQ(reused.json()["code"], "IDEMPOTENCY_KEY_REUSED");
  // The payment holds its key: a repeat after a restart that lost every stored answer finds it.
  restart_service();
  const auto after_restart = call("POST", "/supplier-payments", body, acme_token_, "pay-key-1");
  EXPECT_EQ(after_restart.status, 201);
  EXPECT_EQ(after_restart.json()["id"], first["id"]);
  // The header shows that the answer was recognised as a replay and that no new payment was made,
  // which the row counts below confirm.
  EXPECT_EQ(after_restart.header("Idempotent-Replayed"), "true");
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE source_type = 'SUPPLIER_PAYMENT'"), 1);

  // A refusal keeps nothing under its key: the corrected request under the same key is recorded.
  const auto refused = call("POST", "/supplier-payments", payment(local_, "0"), acme_token_, "pay-key-2");
  EXPECT_EQ(refused.status, 422);
  // The body differs from the refused one, 20 against 0, yet this is not treated as reuse of the
  // key, because the refusal stored nothing.
  const Json corrected = pay(payment(local_, "20"), {}, "pay-key-2");
  EXPECT_NE(corrected["documentNo"], first["documentNo"]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 2);
}

TEST_P(SupplierPaymentsApiTest, PermissionsBranchLimitsAndIsolation) {
  const Json paid = pay(payment(local_, "100", "CASH"));
  const std::string path = "/supplier-payments/" + paid["id"].get<std::string>();

  const std::string accountant = user_token("accounts", "ACCOUNTANT");  // books: sees and pays
  EXPECT_EQ(get(path, accountant).status, 200);
  pay(payment(remote_, "1", "CASH"), accountant);
  const std::string keeper = user_token("keeper", "STOCK_KEEPER");  // purchases, no payments
  EXPECT_EQ(get("/supplier-payments", keeper).status, 403);
  EXPECT_EQ(get(path, keeper).status, 403);
  // The bills still owed can be read with purchase rights, although the payments themselves are
  // closed to this role.
  EXPECT_EQ(get("/suppliers/" + local_ + "/outstanding-invoices", keeper).status, 200);
  EXPECT_EQ(call("POST", "/supplier-payments", payment(local_, "1"), keeper).status, 403);
  const std::string clerk = user_token("clerk", "BILLING_CLERK");  // sees payments, pays no supplier
  EXPECT_EQ(get("/supplier-payments", clerk).status, 200);
  EXPECT_EQ(call("POST", "/supplier-payments", payment(local_, "1"), clerk).status, 403);
  // The empty token is sent as it is by get(), so this is a request without sign-in: 401, where a
  // signed-in user lacking the right gets 403.
  EXPECT_EQ(get("/supplier-payments", "").status, 401);

  // A user of another branch sees none of the head office's payments; theirs are numbered there.
  const std::string branch = db::new_id();
  ASSERT_TRUE(acme_->execute("INSERT INTO branches (id, code, name, state_code, state, created_at, updated_at) "
                             "VALUES (:id, 'PUN', 'Pune branch', '27', 'Maharashtra', 'x', 'x')",
                             {{"id", branch}}).ok());
  const std::string depot = db::new_id();
  ASSERT_TRUE(acme_->execute("INSERT INTO warehouses (id, branch_id, code, name, created_at, updated_at) "
                             "VALUES (:id, :branch, 'PUNW', 'Pune depot', 'x', 'x')",
                             {{"id", depot}, {"branch", branch}}).ok());
  const std::string pune_id = add_user(*acme_, "pune", "PURCHASE_MANAGER");
  ASSERT_TRUE(acme_->execute("INSERT INTO user_branches (user_id, branch_id) VALUES (:u, :b)",
                             {{"u", pune_id}, {"b", branch}}).ok());
  // The user is tied to the new branch twice, by membership and by a default warehouse that
  // belongs to it.
  ASSERT_TRUE(acme_->execute("UPDATE users SET default_warehouse_id = :w WHERE id = :u",
                             {{"w", depot}, {"u", pune_id}}).ok());
  const std::string pune = sign_in("acme", "pune");
  EXPECT_EQ(get("/supplier-payments", pune).json(), Json::array());
  // The payment exists, but the answer is 404 and not 403, so a user of another branch does not
  // learn that it is there.
  EXPECT_EQ(get(path, pune).status, 404);
  // Suppliers are shared between branches: this user pays the same local_ supplier that the head
  // office paid, and only the payment belongs to the branch.
  const Json theirs = pay(payment(local_, "7", "CASH"), pune);
  EXPECT_EQ(theirs["documentNo"].get<std::string>().rfind("PAY/PUN/", 0), 0u) << theirs;
  EXPECT_EQ(get("/supplier-payments", pune).json().size(), 1u);
  // The first user sees all branches: 100 and 1 from the head office and 7 from Pune make three.
  EXPECT_EQ(get("/supplier-payments", acme_token_).json().size(), 3u);

  // Another tenant sees nothing, and does not know acme's suppliers.
  EXPECT_EQ(get(path, beta_token_).status, 404);
  EXPECT_EQ(get("/supplier-payments", beta_token_).json(), Json::array());
  EXPECT_EQ(get("/suppliers/" + local_ + "/outstanding-invoices", beta_token_).status, 404);
  // The supplier is named in the body and not in the path, so one unknown to this tenant is a 422
  // validation error and not a 404.
  EXPECT_EQ(call("POST", "/supplier-payments", payment(local_, "1"), beta_token_).status, 422);
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 3);
}

TEST_P(SupplierPaymentsApiTest, SettlesTheOldestBillsFirstAndHoldsTheRestAsAnAdvance) {
  // The bill with the later date is posted first, so settling in posting order would give
  // different figures from settling by the supplier's invoice date.
  const Json later = bill_of(local_, "SB-7", "5", "2027-01-05");    // 560.00
  const Json earlier = bill_of(local_, "SB-3", "2", "2027-01-02");  // 224.00: an older bill, posted later
  // This bill is older than both of the others, so it would be settled first if the search were
  // not limited to the supplier being paid.
  const Json elsewhere = bill_of(remote_, "BL-1", "1", "2027-01-01");
  ASSERT_EQ(later["totalAmount"], "560.00");
  ASSERT_EQ(earlier["totalAmount"], "224.00");

  const Json owed = outstanding(local_);
  ASSERT_EQ(owed.size(), 2u) << owed;
  EXPECT_EQ(owed[0], (Json{{"id", earlier["id"]},
                           {"documentNo", earlier["documentNo"]},
                           {"supplierInvoiceNo", "SB-3"},
                           {"supplierInvoiceDate", "2027-01-02"},
                           {"outstanding", "224.00"}}));
  EXPECT_EQ(owed[1]["id"], later["id"]);
  EXPECT_EQ(owed[1]["outstanding"], "560.00");

  // 500 by bank: the older bill in full, 276.00 of the other.
  const Json first = pay(payment(local_, "500"));
  EXPECT_EQ(first["allocatedAmount"], "500.00");
  ASSERT_EQ(first["allocations"].size(), 2u);
  EXPECT_EQ(first["allocations"][0], (Json{{"purchaseInvoiceId", earlier["id"]},
                                           {"documentNo", earlier["documentNo"]},
                                           {"supplierInvoiceNo", "SB-3"},
                                           {"supplierInvoiceDate", "2027-01-02"},
                                           {"amount", "224.00"}}));
  EXPECT_EQ(first["allocations"][1]["amount"], "276.00");
  // The whole 500.00 went to bills, so the voucher has no advance line; comparing complete maps
  // would reveal one.
  EXPECT_EQ(testing::voucher_net(*acme_, "SUPPLIER_PAYMENT", first["id"]),
            (std::map<std::string, std::int64_t>{{"CREDITORS", 50000}, {"BANK", -50000}}));
  EXPECT_EQ(bill_outstanding(earlier), "0.00");
  // 560.00 less the 276.00 that was left after the older bill took 224.00.
  EXPECT_EQ(bill_outstanding(later), "284.00");
  EXPECT_EQ(outstanding(local_).size(), 1u);

  // 400 in cash: the 284.00 still owed, and 116.00 held as an advance.
  const Json second = pay(payment(local_, "400", "CASH"));
  EXPECT_EQ(second["allocatedAmount"], "284.00");
  // 40000 paise out of cash split into 28400 against the bill and 11600 as an advance, so the
  // three lines add up to zero.
  EXPECT_EQ(testing::voucher_net(*acme_, "SUPPLIER_PAYMENT", second["id"]),
            (std::map<std::string, std::int64_t>{{"CREDITORS", 28400}, {"SUPPLIER_ADVANCES", 11600}, {"CASH", -40000}}));
  EXPECT_EQ(outstanding(local_), Json::array());
  EXPECT_EQ(bill_outstanding(later), "0.00");
  // Another supplier's bill is not touched.
  EXPECT_EQ(bill_outstanding(elsewhere), "112.00");
  EXPECT_EQ(outstanding(remote_)[0]["outstanding"], "112.00");
  // Nothing owed: the whole payment waits as an advance.
  const Json third = pay(payment(local_, "50"));
  EXPECT_EQ(third["allocatedAmount"], "0.00");
  EXPECT_EQ(testing::voucher_net(*acme_, "SUPPLIER_PAYMENT", third["id"]),
            (std::map<std::string, std::int64_t>{{"SUPPLIER_ADVANCES", 5000}, {"BANK", -5000}}));
  expect_reconciled();
}

TEST_P(SupplierPaymentsApiTest, AllocationsGivenMustBePostedBillsOfTheSupplierWithinWhatIsOwed) {
  const Json big = bill_of(local_, "SB-1", "5", "2027-01-02");     // 560.00
  // bought() is called directly here because the return below needs the id of the bill's item,
  // which bill_of() drops.
  const Json small_bill = bought(bill(local_, "SB-2", Json::array({line("B-2", "2", "100")}), nullptr, "2027-01-03"));
  const Json small = small_bill["invoice"];                        // 224.00
  const Json theirs = bill_of(remote_, "BL-1", "1", "2027-01-01");  // 112.00
  // The bill is saved but not posted, so nothing is owed on it and it cannot take an allocation.
  const Json draft = save(bill(local_, "SB-9", Json::array({line("B-9", "1", "100")})))["invoice"];
  const Json big_id = big["id"], small_id = small["id"];
  // 5 of the small bill's 20 tablets go back: its debit note of 56.00 leaves 168.00 owed.
  const Json returned = {{"purchaseInvoiceId", small_id},
                         {"reason", "Damaged in transit"},
                         {"items", Json::array({Json{{"purchaseInvoiceItemId", small_bill["items"][0]["id"]},
                                                     {"baseQuantity", "5"}}})}};
  ASSERT_EQ(call("POST", "/purchase-returns", returned, acme_token_).status, 201);
  // The list runs by invoice date, which puts this bill of 3 January second, after the one of 2
  // January.
  EXPECT_EQ(outstanding(local_)[1]["outstanding"], "168.00");

  struct Case {
    const char* name;
    Json body;
    const char* field;
  };
  // The limits are missed by one paisa. The first case asks 168.01 of a bill owing 168.00. In the
  // second, 60 and 40.01 each fit their bill but add up to 100.01 against a payment of 100, so the
  // error is on the list as a whole and not on one entry.
  const Case cases[] = {
      {"over what the bill owes", payment(local_, "300", "BANK", Json::array({allocation(small_id, "168.01")})),
       "allocations[0].amount"},
      {"over the payment", payment(local_, "100", "BANK", Json::array({allocation(big_id, 60), allocation(small_id, "40.01")})),
       "allocations"},
      {"another supplier's bill", payment(local_, "50", "BANK", Json::array({allocation(theirs["id"], "50")})),
       "allocations[0].purchaseInvoiceId"},
      {"a draft bill", payment(local_, "50", "BANK", Json::array({allocation(draft["id"], "50")})),
       "allocations[0].purchaseInvoiceId"},
  };
  for (const Case& c : cases) {
    const auto response = call("POST", "/supplier-payments", c.body, acme_token_);
    EXPECT_EQ(response.status, 422) << c.name << ": " << response.body;
    EXPECT_TRUE(response.json()["errors"].contains(c.field)) << c.name << ": " << response.body;
  }
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 0);
  EXPECT_EQ(bill_outstanding(big), "560.00");
  EXPECT_EQ(bill_outstanding(small), "168.00");

  // 300 with 200 to the bigger bill: the older one is left alone by choice, 100 is an advance.
  const Json chosen = pay(payment(local_, "300", "BANK", Json::array({allocation(big_id, "200")})), {}, "pay-1");
  // Once allocations are given, the rest is not spread over other open bills: 100.00 stays an
  // advance even though the small bill still owes 168.00.
  EXPECT_EQ(chosen["allocatedAmount"], "200.00");
  EXPECT_EQ(testing::voucher_net(*acme_, "SUPPLIER_PAYMENT", chosen["id"]),
            (std::map<std::string, std::int64_t>{{"CREDITORS", 20000}, {"SUPPLIER_ADVANCES", 10000}, {"BANK", -30000}}));
  EXPECT_EQ(bill_outstanding(big), "360.00");
  EXPECT_EQ(bill_outstanding(small), "168.00");
  // A retry under the same key records nothing more: one payment, one voucher, one number.
  const auto retry = call("POST", "/supplier-payments",
                          payment(local_, "300", "BANK", Json::array({allocation(big_id, "200")})), acme_token_, "pay-1");
  EXPECT_EQ(retry.status, 201);
  EXPECT_EQ(retry.json()["documentNo"], chosen["documentNo"]);
  EXPECT_EQ(bill_outstanding(big), "360.00");
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE source_type = 'SUPPLIER_PAYMENT'"), 1);
  // Exactly what is owed settles the bill.
  pay(payment(local_, "528", "BANK", Json::array({allocation(small_id, "168"), allocation(big_id, "360.00")})));
  // 168 and 360.00 use up the payment of 528 exactly, so both limits, per bill and per payment,
  // must accept equality.
  EXPECT_EQ(outstanding(local_), Json::array());
  const Json detail = get("/supplier-payments?supplierId=" + local_, acme_token_).json();
  ASSERT_EQ(detail.size(), 2u);
  // The register lists the newest first, so the payment of 528 comes before the earlier one of
  // 300.
  EXPECT_EQ(detail[0]["allocatedAmount"], "528.00");
  EXPECT_EQ(bill_outstanding(theirs), "112.00");
  expect_reconciled();
}

TEST_P(SupplierPaymentsApiTest, PaymentsRacingForTheSameBillsNeverPayMoreThanIsOwed) {
  const Json bill_a = bill_of(local_, "SB-1", "5", "2027-01-02");  // 560.00
  // The requests carry no idempotency key, so equal bodies count as separate payments and not as
  // retries. The vector has its full size before any thread starts and each thread writes only its
  // own element, so no lock is needed.
  const auto race = [&](const Json& body, int runners) {
    std::vector<int> statuses(static_cast<std::size_t>(runners));
    std::vector<std::thread> threads;
    for (int i = 0; i < runners; ++i) {
      // The index is captured by value because the loop changes it; the rest is captured by
      // reference and stays valid because every thread is joined before the lambda returns.
      threads.emplace_back([&, i] {
        statuses[static_cast<std::size_t>(i)] = call("POST", "/supplier-payments", body, acme_token_).status;
      });
    }
    for (std::thread& thread : threads) thread.join();
    return statuses;
  };
  // Four payments each naming the whole bill: one settles it, the others are refused.
  const auto named = race(payment(local_, "560", "BANK", Json::array({allocation(bill_a["id"], "560")})), 4);
  EXPECT_EQ(std::count(named.begin(), named.end(), 201), 1);
  // Either status is accepted, since which one a losing request gets can depend on how the
  // requests overlap.
  EXPECT_EQ(std::count_if(named.begin(), named.end(), [](int s) { return s == 409 || s == 422; }), 3);
  EXPECT_EQ(bill_outstanding(bill_a), "0.00");
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 1);

  // Four payments left to settle oldest first: all are recorded; the bills take 448.00 in all.
  const Json bill_b = bill_of(local_, "SB-2", "2", "2027-01-03");
  const Json bill_c = bill_of(local_, "SB-3", "2", "2027-01-04");
  const auto oldest = race(payment(local_, "150", "CASH"), 4);
  // Without named bills, running out of debt is no reason to refuse: four payments of 150.00 make
  // 600.00, the two bills of 224.00 take 448.00, and 152.00 is left as advances.
  EXPECT_EQ(std::count(oldest.begin(), oldest.end(), 201), 4);
  EXPECT_EQ(bill_outstanding(bill_b), "0.00");
  EXPECT_EQ(bill_outstanding(bill_c), "0.00");
  // The first race paid by bank, so filtering on CASH counts only the second. The split between
  // the four payments depends on timing, but their sum does not.
  EXPECT_EQ(count("SELECT CAST(SUM(allocated_paise) AS BIGINT) FROM supplier_payments WHERE mode = 'CASH'"), 44800);
  // The allocation rows of both races together must match the bills exactly, 560.00 and 448.00; a
  // bill settled twice would push the sum higher.
  EXPECT_EQ(count("SELECT CAST(SUM(amount_paise) AS BIGINT) FROM supplier_payment_allocations"), 56000 + 44800);
  expect_reconciled();
}

// Tests written with TEST_P run only when their suite is instantiated, so without this line none
// of the above would be exercised on either backend.
CVL_BOTH_BACKENDS(SupplierPaymentsApiTest);

}  // namespace
}  // namespace cvl::service::api
