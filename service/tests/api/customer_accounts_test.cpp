// Customer accounts over loopback, both backends: outstanding invoices with days overdue and the
// credit position, the statement's running balance and paging, permissions and isolation.
#include "api/accounts/customer_accounts.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "domain/calendar_date.hpp"
#include "receipts_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;
using testing::SalesAccountsTest;

// Posts invoices and receipts for one customer and checks what the account routes make of them:
// unpaid invoices, running ledger and the list of balances. The expected amounts follow from the
// postings, where 10 units come to 168.00, 5 to 84.00 and 1 to 17.00. A positive balance is owed
// by the customer and a negative one is held in their favour. The last test covers who may read an
// account at all.
class CustomerAccountsApiTest : public SalesAccountsTest {};

// Counts whole days from `date` to today, so the expected value moves with the real clock; for
// 2026-10-11 it is 10 on 2026-10-21. The date must parse, as the result is used unchecked.
std::int64_t days_since(const std::string& date) {
  return (*domain::parse_iso_date(domain::today_utc()) - *domain::parse_iso_date(date)).count();
}

TEST_P(CustomerAccountsApiTest, OutstandingListsUnpaidInvoicesOldestFirstWithDaysOverdue) {
  // The column holds hundredths, so 50000 is the 500.00 expected below.
  ASSERT_TRUE(acme_->execute("UPDATE customers SET credit_limit = 50000 WHERE id = :id", {{"id", customer_}}).ok());
  const std::string today = domain::today_utc();
  const Json old = post_invoice("10", "2026-10-01");  // due 2026-10-11
  const Json fresh = post_invoice("1", today);        // due in 10 days
  post_invoice("1", "2026-10-02", Json::array({Json{{"mode", "CASH"}, {"amount", "17"}}}));  // paid: not listed

  const auto response = get("/customers/" + customer_ + "/outstanding", acme_token_);
  ASSERT_EQ(response.status, 200) << response.body;
  const Json out = response.json();
  // 168.00 + 17.00; the invoice paid on the spot adds nothing. The credit left is then 500.00 -
  // 185.00 = 315.00.
  EXPECT_EQ(out["balance"], "185.00");
  EXPECT_EQ(out["creditLimit"], "500.00");
  EXPECT_EQ(out["creditDays"], 10);
  EXPECT_EQ(out["creditAvailable"], "315.00");
  EXPECT_EQ(out["unallocatedReceipts"], "0.00");
  ASSERT_EQ(out["invoices"].size(), 2u) << out;
  EXPECT_EQ(out["invoices"][0]["documentNo"], old["documentNo"]);
  EXPECT_EQ(out["invoices"][0]["dueDate"], "2026-10-11");
  EXPECT_EQ(out["invoices"][0]["daysOverdue"], days_since("2026-10-11"));
  EXPECT_EQ(out["invoices"][0]["outstanding"], "168.00");
  EXPECT_EQ(out["invoices"][1]["id"], fresh["id"]);
  // An invoice not yet due shows 0 rather than a negative number of days.
  EXPECT_EQ(out["invoices"][1]["daysOverdue"], 0);

  // No limit: nothing to measure the credit against.
  const std::string other = testing::add_test_customer(*acme_, "C2", "Other Pharmacy");
  const Json empty = get("/customers/" + other + "/outstanding", acme_token_).json();
  EXPECT_EQ(empty["balance"], "0.00");
  EXPECT_EQ(empty["creditLimit"], nullptr);
  EXPECT_EQ(empty["creditAvailable"], nullptr);
  EXPECT_TRUE(empty["invoices"].empty());
}

TEST_P(CustomerAccountsApiTest, LedgerRunsTheBalanceAcrossPages) {
  post_invoice("10", "2026-10-01");
  post_invoice("5", "2026-10-05");
  ASSERT_EQ(call("POST", "/receipts", Json{{"customerId", customer_}, {"mode", "CASH"}, {"amount", "300"}},
                 acme_token_).status,
            201);
  const Json all = get("/customers/" + customer_ + "/ledger", acme_token_).json();
  ASSERT_EQ(all["totalItems"], 3) << all;
  // 168.00 + 84.00 = 252.00; the receipt of 300 then takes the balance to -48.00.
  EXPECT_EQ(all["items"][1]["balance"], "252.00");
  EXPECT_EQ(all["items"][2]["entryType"], "RECEIPT");
  EXPECT_EQ(all["items"][2]["debit"], "0.00");
  EXPECT_EQ(all["items"][2]["balance"], "-48.00");
  // Pages count from 0, so page 1 of size 2 holds just the third entry. A balance started afresh
  // on each page would show -300.00 there.
  const Json second = get("/customers/" + customer_ + "/ledger?page=1&size=2", acme_token_).json();
  EXPECT_EQ(second["totalPages"], 2);
  ASSERT_EQ(second["items"].size(), 1u);
  EXPECT_EQ(second["items"][0]["balance"], "-48.00");  // carried over from the first page
}

TEST_P(CustomerAccountsApiTest, BalancesListEveryCustomerNotAtZeroWithOverdueAndTotals) {
  ASSERT_TRUE(acme_->execute("UPDATE customers SET credit_limit = 50000 WHERE id = :id", {{"id", customer_}}).ok());
  post_invoice("10", "2026-10-01");  // 168.00, due 2026-10-11: overdue
  post_invoice("1", domain::today_utc());  // 17.00, not yet due
  const std::string ahead = testing::add_test_customer(*acme_, "C2", "Advance Chemists");
  testing::add_test_customer(*acme_, "C3", "Quiet Pharmacy");  // nothing on the account: not listed
  // This receipt has no invoice to settle, so it leaves the customer at -300.00, which still
  // counts as not at zero.
  ASSERT_EQ(call("POST", "/receipts", Json{{"customerId", ahead}, {"mode", "CASH"}, {"amount", "300"}}, acme_token_).status, 201);

  const auto response = get("/customer-accounts", acme_token_);
  ASSERT_EQ(response.status, 200) << response.body;
  const Json list = response.json();
  ASSERT_EQ(list["totalItems"], 2) << list;
  // Comparing the whole object also fails on a field added or dropped. Overdue is 168.00, not
  // 185.00, because the 17.00 invoice is not yet due.
  EXPECT_EQ(list["items"][0], (Json{{"customerId", customer_}, {"code", "C1"}, {"name", "Shree Medicals"}, {"balance", "185.00"},
                                    {"overdue", "168.00"}, {"oldestDueDate", "2026-10-11"}, {"creditLimit", "500.00"}}));
  EXPECT_EQ(list["items"][1]["balance"], "-300.00");
  EXPECT_EQ(list["items"][1]["oldestDueDate"], nullptr);
  // The balances are netted, 185.00 - 300.00 = -115.00, so an advance from one customer lowers the
  // total owed by others.
  EXPECT_EQ(list["totals"], (Json{{"count", 2}, {"balance", "-115.00"}, {"overdue", "168.00"}}));
  // By name the order turns round, which shows that the sort parameter is applied.
  EXPECT_EQ(get("/customer-accounts?sort=name,asc", acme_token_).json()["items"][0]["name"], "Advance Chemists");
  EXPECT_EQ(get("/customer-accounts?q=shree", acme_token_).json()["totalItems"], 1);
  // A column that can't be sorted by is refused, not ignored.
  EXPECT_EQ(get("/customer-accounts?sort=phone,asc", acme_token_).status, 400);
}

TEST_P(CustomerAccountsApiTest, PermissionsAndIsolation) {
  post_invoice("1", "2026-10-01");
  for (const char* path : {"/outstanding", "/ledger"}) {
    const std::string url = "/customers/" + customer_ + path;
    EXPECT_EQ(get(url, "").status, 401) << path;
    // The second letter of the path picks the suffix, giving keeper1 for /outstanding and keeper2
    // for /ledger, so each round has users of its own.
    EXPECT_EQ(get(url, user_token(std::string("keeper") + (path[1] == 'o' ? "1" : "2"), "STOCK_KEEPER")).status, 403)
        << path;
    EXPECT_EQ(get(url, user_token(std::string("accountant") + (path[1] == 'o' ? "1" : "2"), "ACCOUNTANT")).status, 200)
        << path;
    // Another workspace's customer gets the same 404 as an id that doesn't exist, so the answer
    // doesn't reveal that the customer is there.
    EXPECT_EQ(get(url, beta_token_).status, 404) << path;
    EXPECT_EQ(get("/customers/missing" + std::string(path), acme_token_).status, 404) << path;
  }
}

CVL_BOTH_BACKENDS(CustomerAccountsApiTest);

}  // namespace
}  // namespace cvl::service::api
