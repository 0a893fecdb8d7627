// The chart of accounts over loopback, on SQLite files and on the PostgreSQL test server: the
// account record, balances from posted vouchers, who may read it, and tenant isolation.
#include "api/accounts/accounts.hpp"

#include <gtest/gtest.h>

#include <string>

#include "books/posting.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

constexpr db::Sql kHeadOffice = "SELECT id FROM branches WHERE is_head_office = 1";
constexpr db::Sql kOwner = "SELECT id FROM users WHERE is_owner = 1";

// The two extra users stand on either side of the permission: the clerk may read the chart, the
// agent may not.
class AccountsApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip raised in the base SetUp returns from that function only; without this test the lines
    // below would use a fixture that was never set up.
    if (IsSkipped()) return;
    add_user(*acme_, "clerk", "BILLING_CLERK");  // PAYMENT_VIEW only
    add_user(*acme_, "agent", "DELIVERY_AGENT");
    clerk_ = sign_in("acme", "clerk");
    agent_ = sign_in("acme", "agent");
  }

  void add_routes(http::Router& router) override { add_account_routes(router, store()); }

  // EXPECT rather than ASSERT, because GoogleTest's fatal assertions cannot be used in a function
  // that returns a value.
  Json chart(const std::string& token) {
    const auto answer = get("/accounting/accounts", token);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }

  std::string clerk_, agent_;
};

TEST_P(AccountsApiTest, TheChartCarriesGroupsFlagsAndBalances) {
  {
    // The enclosing block ends the transaction object before the chart is fetched over HTTP, which
    // reads only what was committed.
    auto tx = acme_->begin(db::Access::ReadWrite);
    ASSERT_TRUE(tx.ok());
    books::VoucherDraft sale;
    sale.voucher_type = "SALES";
    sale.voucher_date = "2026-11-10";
    sale.branch_id = acme_->query_one(kHeadOffice)->text("id");
    sale.narration = "Cash sale";
    sale.created_by = acme_->query_one(kOwner)->text("id");
    sale.lines.resize(2);
    // Lines name their account by system code, not by the chart's number: CASH is account 1000 and
    // SALES is 4000 in the checks below.
    sale.lines[0].account_system_code = "CASH";
    // 150000 with two decimals is 1500.00. The credit below has the same amount, so the voucher
    // balances.
    sale.lines[0].debit = domain::Decimal::of_units(150000, 2);
    sale.lines[1].account_system_code = "SALES";
    sale.lines[1].credit = domain::Decimal::of_units(150000, 2);
    ASSERT_TRUE(books::post_voucher(*tx, sale).ok());
    ASSERT_TRUE(tx->commit().ok());
  }

  const Json accounts = chart(acme_token_);
  ASSERT_TRUE(accounts.is_array());
  EXPECT_EQ(accounts[0]["code"], "1000");  // ordered by code
  const Json cash = by_code(accounts, "1000");
  EXPECT_EQ(cash["name"], "Cash in hand");
  EXPECT_EQ(cash["accountType"], "ASSET");
  EXPECT_EQ(cash["accountGroup"], "CASH");
  EXPECT_EQ(cash["systemCode"], "CASH");
  EXPECT_EQ(cash["isControl"], false);
  EXPECT_EQ(cash["status"], "ACTIVE");
  // A balance is debits minus credits: 1500.00 - 0.00 here.
  EXPECT_EQ(cash["balance"], "1500.00");
  EXPECT_TRUE(cash["description"].is_null());
  EXPECT_TRUE(cash["bankName"].is_null());
  EXPECT_EQ(cash["version"], 1);

  struct Expected {
    const char* code;
    const char* group;
    bool control;
    const char* balance;
  };
  // Only 4000 was touched besides cash: 0.00 - 1500.00 gives "-1500.00", so a credit balance shows
  // as negative. The zeros prove that the sale reached no other account in this list.
  for (const Expected& e : {Expected{"1010", "BANK", false, "0.00"}, Expected{"1100", "SUNDRY_DEBTORS", true, "0.00"},
                            Expected{"2100", "DUTIES_TAXES", true, "0.00"}, Expected{"1300", "DUTIES_TAXES", true, "0.00"},
                            Expected{"2000", "SUNDRY_CREDITORS", true, "0.00"}, Expected{"3100", "RESERVES", false, "0.00"},
                            Expected{"4000", "SALES", true, "-1500.00"}, Expected{"4200", "INDIRECT_INCOME", false, "0.00"},
                            Expected{"5000", "DIRECT_EXPENSES", true, "0.00"}, Expected{"5200", "INDIRECT_EXPENSES", false, "0.00"}}) {
    const Json account = by_code(accounts, e.code);
    EXPECT_EQ(account["accountGroup"], e.group) << e.code;
    EXPECT_EQ(account["isControl"], e.control) << e.code;
    EXPECT_EQ(account["balance"], e.balance) << e.code;
  }
  EXPECT_EQ(by_code(accounts, "1010")["isDefaultBank"], true);
  EXPECT_TRUE(by_code(accounts, "5200")["systemCode"].is_null());

  // The billing clerk reads the chart for payments; beta's chart knows nothing of acme's sale.
  EXPECT_EQ(chart(clerk_).size(), accounts.size());
  // Both tenants have an account 1000, so a leak between them would show up as 1500.00 here.
  EXPECT_EQ(by_code(chart(beta_token_), "1000")["balance"], "0.00");
  // A signed-in user without the permission gets 403; a request with no token gets 401.
  EXPECT_EQ(get("/accounting/accounts", agent_).status, 403);
  EXPECT_EQ(get("/accounting/accounts", "").status, 401);
}

// TEST_P only defines the test; this line supplies the backends it runs on.
CVL_BOTH_BACKENDS(AccountsApiTest);

}  // namespace
}  // namespace cvl::service::api
