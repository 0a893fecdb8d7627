// Supplier payments over loopback, both backends: the account paid from, advances, the books,
// refusals, the register and detail, branch limits, permissions, isolation and idempotent replays.
#include "api/purchases/supplier_payments.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "../stock/stock_test_records.hpp"
#include "domain/clock.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;

class SupplierPaymentsApiTest : public testing::ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    zenith_ = add_supplier("S1", "Zenith Distributors", "ACTIVE");
    apex_ = add_supplier("S2", "Apex Pharma", "ACTIVE");
    blocked_ = add_supplier("S3", "Blocked Traders", "BLOCKED");
  }
  void add_routes(http::Router& router) override { add_supplier_payment_routes(router, store(), clock_); }

  std::string add_supplier(std::string_view code, std::string_view name, std::string_view status) {
    const std::string id = db::new_id();
    EXPECT_TRUE(acme_->execute("INSERT INTO suppliers (id, code, name, status, state_code, state, created_at, "
                               "updated_at, version) VALUES (:id, :code, :name, :status, '27', 'Maharashtra', 'x', "
                               "'x', 1)",
                               {{"id", id}, {"code", code}, {"name", name}, {"status", status}})
                    .ok());
    return id;
  }
  // An account of the chart as the accounts screen makes one.
  std::string add_account(std::string_view code, std::string_view name, std::string_view group,
                          std::string_view status = "ACTIVE") {
    const std::string id = db::new_id();
    EXPECT_TRUE(acme_->execute("INSERT INTO ledger_accounts (id, code, name, account_type, account_group, status, "
                               "created_at, updated_at) VALUES (:id, :code, :name, 'ASSET', :group, :status, 'x', 'x')",
                               {{"id", id}, {"code", code}, {"name", name}, {"group", group}, {"status", status}})
                    .ok());
    return id;
  }
  std::string account_id(std::string_view system_code) {
    return acme_->query_one("SELECT id FROM ledger_accounts WHERE system_code = :code", {{"code", system_code}})
        ->text("id");
  }

  Json payment(const std::string& supplier, const Json& amount, const std::string& mode = "BANK",
               const Json& allocations = Json::array(), const Json& account = nullptr) const {
    return {{"supplierId", supplier}, {"mode", mode},       {"accountId", account},   {"amount", amount},
            {"referenceNo", nullptr}, {"notes", nullptr}, {"allocations", allocations}};
  }
  Json pay(const Json& body, const std::string& token = {}, const std::string& key = {}) {
    const auto created = call("POST", "/supplier-payments", body, token.empty() ? acme_token_ : token, key);
    EXPECT_EQ(created.status, 201) << created.body;
    return created.json();
  }

  std::int64_t count(const db::Sql& sql) { return *acme_->query_int64(sql); }
  // Net debit (debit − credit) per account id of the vouchers a payment posted, with the party
  // of each line ("SUPPLIER:<id>", or empty).
  std::map<std::pair<std::string, std::string>, std::int64_t> voucher_net(const std::string& payment_id) {
    std::map<std::pair<std::string, std::string>, std::int64_t> out;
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
  void expect_books_balance() {
    EXPECT_EQ(count("SELECT COUNT(*) FROM (SELECT voucher_id FROM voucher_lines GROUP BY voucher_id "
                    "HAVING SUM(debit_paise) <> SUM(credit_paise)) unbalanced"),
              0);
  }
  std::string user_token(std::string_view name, std::string_view roles) {
    add_user(*acme_, name, roles);
    return sign_in("acme", name);
  }

  domain::FixedClock clock_{std::chrono::sys_days{testing::kToday}};
  std::string zenith_, apex_, blocked_;
};

TEST_P(SupplierPaymentsApiTest, PaysFromTheChosenOrAutomaticAccountAndHoldsWhatIsNotOwedAsAnAdvance) {
  const auto nothing = get("/suppliers/" + zenith_ + "/outstanding-invoices", acme_token_);
  ASSERT_EQ(nothing.status, 200) << nothing.body;
  EXPECT_EQ(nothing.json(), Json::array());

  Json body = payment(zenith_, "1000", "BANK");
  body["referenceNo"] = "UTR123456";
  body["notes"] = "  Advance against the March order  ";
  const Json by_bank = pay(body);
  EXPECT_EQ(by_bank["documentNo"].get<std::string>().rfind("PAY/", 0), 0u) << by_bank;
  EXPECT_EQ(by_bank["paymentDate"], "2027-01-15");
  EXPECT_EQ(by_bank["supplierName"], "Zenith Distributors");
  EXPECT_EQ(by_bank["mode"], "BANK");
  EXPECT_EQ(by_bank["referenceNo"], "UTR123456");
  EXPECT_EQ(by_bank["notes"], "Advance against the March order");
  EXPECT_EQ(by_bank["amount"], "1000.00");
  EXPECT_EQ(by_bank["allocatedAmount"], "0.00");
  EXPECT_EQ(by_bank["allocations"], Json::array());
  EXPECT_EQ(by_bank["accountId"], account_id("BANK"));
  EXPECT_EQ(by_bank["accountName"], "Bank account");
  const std::string supplier_party = "SUPPLIER:" + zenith_;
  using Net = std::map<std::pair<std::string, std::string>, std::int64_t>;
  EXPECT_EQ(voucher_net(by_bank["id"]),
            (Net{{{account_id("SUPPLIER_ADVANCES"), supplier_party}, 100000}, {{account_id("BANK"), ""}, -100000}}));

  // Automatic: cash for CASH; any other mode pays from the default bank, wherever it moved.
  const Json by_cash = pay(payment(zenith_, 250.5, "CASH"));
  EXPECT_EQ(by_cash["accountName"], "Cash in hand");
  EXPECT_EQ(voucher_net(by_cash["id"]),
            (Net{{{account_id("SUPPLIER_ADVANCES"), supplier_party}, 25050}, {{account_id("CASH"), ""}, -25050}}));
  const std::string hdfc = add_account("1015", "HDFC current account", "BANK");
  ASSERT_TRUE(acme_->execute("UPDATE ledger_accounts SET is_default_bank = 0").ok());
  ASSERT_TRUE(acme_->execute("UPDATE ledger_accounts SET is_default_bank = 1 WHERE id = :id", {{"id", hdfc}}).ok());
  EXPECT_EQ(pay(payment(zenith_, "10", "CHEQUE"))["accountId"], hdfc);

  // Chosen: any active cash or bank account, whatever the mode.
  const std::string petty = add_account("1001", "Petty cash", "CASH");
  const Json chosen = pay(payment(apex_, "99.99", "UPI", Json::array(), petty));
  EXPECT_EQ(chosen["accountName"], "Petty cash");
  EXPECT_EQ(voucher_net(chosen["id"]),
            (Net{{{account_id("SUPPLIER_ADVANCES"), "SUPPLIER:" + apex_}, 9999}, {{petty, ""}, -9999}}));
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
  const Json zenith_only = get("/supplier-payments?supplierId=" + zenith_, acme_token_).json();
  ASSERT_EQ(zenith_only.size(), 3u);
  std::vector<std::string> numbers;
  for (const Json& row : zenith_only) numbers.push_back(row["documentNo"]);
  EXPECT_TRUE(std::is_sorted(numbers.rbegin(), numbers.rend())) << zenith_only;
  EXPECT_EQ(get("/supplier-payments/" + by_bank["id"].get<std::string>(), acme_token_).json(), by_bank);
  EXPECT_EQ(get("/supplier-payments/missing", acme_token_).status, 404);
  EXPECT_EQ(get("/suppliers/nobody/outstanding-invoices", acme_token_).status, 404);
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 5);
  expect_books_balance();
}

TEST_P(SupplierPaymentsApiTest, RefusesBadRequestsAndAccountsAndWritesNothing) {
  const std::string debtors = account_id("DEBTORS");
  const std::string closed_bank = add_account("1020", "Closed bank", "BANK", "INACTIVE");
  const std::string expenses = add_account("5999", "Misc expenses", "INDIRECT_EXPENSES");
  const auto allocation = [](const Json& id, const Json& amount) {
    return Json{{"purchaseInvoiceId", id}, {"amount", amount}};
  };
  struct Case {
    const char* name;
    Json body;
    const char* field;
  };
  const Case cases[] = {
      {"no supplier", payment("", "10"), "supplierId"},
      {"unknown supplier", payment("nobody", "10"), "supplierId"},
      {"no mode", payment(zenith_, "10", ""), "mode"},
      {"unknown mode", payment(zenith_, "10", "BARTER"), "mode"},
      {"no amount", payment(zenith_, nullptr), "amount"},
      {"amount zero", payment(zenith_, "0"), "amount"},
      {"amount negative", payment(zenith_, -5), "amount"},
      {"amount three decimals", payment(zenith_, "1.005"), "amount"},
      {"amount not a number", payment(zenith_, "ten"), "amount"},
      {"unknown account", payment(zenith_, "10", "BANK", Json::array(), "nothing"), "accountId"},
      {"control account", payment(zenith_, "10", "BANK", Json::array(), debtors), "accountId"},
      {"expense account", payment(zenith_, "10", "BANK", Json::array(), expenses), "accountId"},
      {"inactive bank", payment(zenith_, "10", "BANK", Json::array(), closed_bank), "accountId"},
      {"allocations not a list", payment(zenith_, "10", "BANK", Json::object()), "allocations"},
      {"allocation without bill", payment(zenith_, "10", "BANK", Json::array({allocation(nullptr, "1")})),
       "allocations[0].purchaseInvoiceId"},
      {"allocation of nothing", payment(zenith_, "10", "BANK", Json::array({allocation("x", "0")})),
       "allocations[0].amount"},
      {"unknown bill", payment(zenith_, "10", "BANK", Json::array({allocation("x", "1")})),
       "allocations[0].purchaseInvoiceId"},
      {"bill twice", payment(zenith_, "10", "BANK", Json::array({allocation("x", "1"), allocation("x", "1")})),
       "allocations[1].purchaseInvoiceId"},
  };
  for (const Case& c : cases) {
    const auto response = call("POST", "/supplier-payments", c.body, acme_token_);
    EXPECT_EQ(response.status, 422) << c.name << ": " << response.body;
    EXPECT_TRUE(response.json()["errors"].contains(c.field)) << c.name << ": " << response.body;
  }
  // Automatic needs an active default bank.
  ASSERT_TRUE(acme_->execute("UPDATE ledger_accounts SET status = 'INACTIVE' WHERE is_default_bank = 1").ok());
  const auto inactive = call("POST", "/supplier-payments", payment(zenith_, "10", "UPI"), acme_token_);
  EXPECT_EQ(inactive.status, 422) << inactive.body;
  EXPECT_EQ(inactive.json()["detail"], "The default bank account Bank account is inactive; choose the account paid from.");
  ASSERT_TRUE(acme_->execute("UPDATE ledger_accounts SET is_default_bank = 0").ok());
  const auto none = call("POST", "/supplier-payments", payment(zenith_, "10", "CHEQUE"), acme_token_);
  EXPECT_EQ(none.status, 422) << none.body;
  EXPECT_TRUE(none.json()["errors"].contains("accountId")) << none.body;

  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE source_type = 'SUPPLIER_PAYMENT'"), 0);
  // A refusal uses no number: the first payment takes the first one.
  const std::string number = pay(payment(zenith_, "10", "CASH"))["documentNo"];
  EXPECT_EQ(number.substr(number.size() - 7), "/000001");
}

TEST_P(SupplierPaymentsApiTest, ARetryWithTheSameKeyRecordsOnce) {
  const Json body = payment(zenith_, "500", "BANK");
  const Json first = pay(body, {}, "pay-key-1");
  const auto replay = call("POST", "/supplier-payments", body, acme_token_, "pay-key-1");
  EXPECT_EQ(replay.status, 201);
  EXPECT_EQ(replay.json()["id"], first["id"]);
  EXPECT_EQ(replay.json()["documentNo"], first["documentNo"]);
  const auto reused = call("POST", "/supplier-payments", payment(zenith_, "501"), acme_token_, "pay-key-1");
  EXPECT_EQ(reused.status, 422);
  EXPECT_EQ(reused.json()["code"], "IDEMPOTENCY_KEY_REUSED");
  // The payment holds its key: a repeat after a restart that lost every stored answer finds it.
  restart_service();
  const auto after_restart = call("POST", "/supplier-payments", body, acme_token_, "pay-key-1");
  EXPECT_EQ(after_restart.status, 201);
  EXPECT_EQ(after_restart.json()["id"], first["id"]);
  EXPECT_EQ(after_restart.header("Idempotent-Replayed"), "true");
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM vouchers WHERE source_type = 'SUPPLIER_PAYMENT'"), 1);

  // A refusal keeps nothing under its key: the corrected request under the same key is recorded.
  const auto refused = call("POST", "/supplier-payments", payment(zenith_, "0"), acme_token_, "pay-key-2");
  EXPECT_EQ(refused.status, 422);
  const Json corrected = pay(payment(zenith_, "20"), {}, "pay-key-2");
  EXPECT_NE(corrected["documentNo"], first["documentNo"]);
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 2);
}

TEST_P(SupplierPaymentsApiTest, PermissionsBranchLimitsAndIsolation) {
  const Json paid = pay(payment(zenith_, "100", "CASH"));
  const std::string path = "/supplier-payments/" + paid["id"].get<std::string>();

  const std::string accountant = user_token("accounts", "ACCOUNTANT");  // books: sees and pays
  EXPECT_EQ(get(path, accountant).status, 200);
  pay(payment(apex_, "1", "CASH"), accountant);
  const std::string keeper = user_token("keeper", "STOCK_KEEPER");  // purchases, no payments
  EXPECT_EQ(get("/supplier-payments", keeper).status, 403);
  EXPECT_EQ(get(path, keeper).status, 403);
  EXPECT_EQ(get("/suppliers/" + zenith_ + "/outstanding-invoices", keeper).status, 200);
  EXPECT_EQ(call("POST", "/supplier-payments", payment(zenith_, "1"), keeper).status, 403);
  const std::string clerk = user_token("clerk", "BILLING_CLERK");  // sees payments, pays no supplier
  EXPECT_EQ(get("/supplier-payments", clerk).status, 200);
  EXPECT_EQ(call("POST", "/supplier-payments", payment(zenith_, "1"), clerk).status, 403);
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
  ASSERT_TRUE(acme_->execute("UPDATE users SET default_warehouse_id = :w WHERE id = :u",
                             {{"w", depot}, {"u", pune_id}}).ok());
  const std::string pune = sign_in("acme", "pune");
  EXPECT_EQ(get("/supplier-payments", pune).json(), Json::array());
  EXPECT_EQ(get(path, pune).status, 404);
  const Json theirs = pay(payment(zenith_, "7", "CASH"), pune);
  EXPECT_EQ(theirs["documentNo"].get<std::string>().rfind("PAY/PUN/", 0), 0u) << theirs;
  EXPECT_EQ(get("/supplier-payments", pune).json().size(), 1u);
  EXPECT_EQ(get("/supplier-payments", acme_token_).json().size(), 3u);

  // Another tenant sees nothing, and does not know acme's suppliers.
  EXPECT_EQ(get(path, beta_token_).status, 404);
  EXPECT_EQ(get("/supplier-payments", beta_token_).json(), Json::array());
  EXPECT_EQ(get("/suppliers/" + zenith_ + "/outstanding-invoices", beta_token_).status, 404);
  EXPECT_EQ(call("POST", "/supplier-payments", payment(zenith_, "1"), beta_token_).status, 422);
  EXPECT_EQ(count("SELECT COUNT(*) FROM supplier_payments"), 3);
}

CVL_BOTH_BACKENDS(SupplierPaymentsApiTest);

}  // namespace
}  // namespace cvl::service::api
