// The dashboard over loopback, both backends: every figure set against the same figure taken
// from the books (vouchers) or the registers (documents, the stock ledger), for all branches and
// for one; a user limited to one branch sees only its figures.
#include "api/dashboard/dashboard.hpp"

#include <gtest/gtest.h>

#include <string>

#include "api/messaging/notifications.hpp"
#include "api/purchases/purchase_invoices.hpp"
#include "purchases_fixture.hpp"
#include "receipts_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;
using testing::SalesAccountsTest;

// The tests post documents through the HTTP routes, then read the dashboard and set its figures
// against SQL sums over the same database. The fixture adds a second branch with a stocked
// warehouse and a supplier, so that figures can be split by branch. Amounts arrive as decimal
// text; paise() turns them into the whole numbers that net() and stock_value() read from voucher
// lines and stock movements. The dashboard has to be read after the postings it should count, and
// the dates posted are chosen around the fixed day of the clock.
constexpr const char* kMonthStart = "2027-01-01";
// Has to name the same day as testing::kToday, which sets clock_. As ISO text it compares in date
// order with voucher_date in SQL.
constexpr const char* kToday = "2027-01-15";

// Net debit (debit − credit) in paise of an account over vouchers of one kind and a date range.
constexpr db::Sql kAccountNet =
    "SELECT CAST(coalesce(SUM(l.debit_paise - l.credit_paise), 0) AS BIGINT) FROM voucher_lines l "
    "JOIN ledger_accounts a ON a.id = l.account_id JOIN vouchers v ON v.id = l.voucher_id "
    "WHERE a.system_code = :account AND (:source = '' OR v.source_type = :source) "
    "AND l.voucher_date >= :from AND l.voucher_date <= :to";

// An empty :branch switches the filter off, so one statement serves all branches or one. SUM over
// no rows is NULL, which coalesce turns into 0.
constexpr db::Sql kStockLedgerValue =
    "SELECT CAST(coalesce(SUM(m.value_paise), 0) AS BIGINT) FROM stock_movements m "
    "JOIN warehouses w ON w.id = m.warehouse_id WHERE (:branch = '' OR w.branch_id = :branch)";

// Paise of a decimal text: "1,234.50" never appears; "-12.30" → -1230.
std::int64_t paise(const Json& text) {
  // The text needs a dot with exactly two digits after it: "12.30" gives 12 * 100 + 30 = 1230,
  // while "12.3" would give 1203.
  std::string digits = text.get<std::string>();
  // The sign comes off first and goes back on at the end. Parsed with its sign, the "-0" of
  // "-0.50" would be 0 and the minus would be lost.
  const bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.erase(0, 1);
  const auto dot = digits.find('.');
  const std::int64_t value = std::stoll(digits.substr(0, dot)) * 100 + std::stoll(digits.substr(dot + 1));
  return negative ? -value : value;
}

// Runs the sales, returns, purchase, dashboard and notification routes on one store, so a figure
// on the dashboard comes from documents posted the ordinary way.
class DashboardTest : public SalesAccountsTest {
 protected:
  void SetUp() override {
    SalesAccountsTest::SetUp();
    // A skip in the base SetUp ends only that function; without this return the code below would
    // go on to use acme_ in a skipped test.
    if (IsSkipped()) return;
    head_office_ = stock::testing::query_text(*acme_, "SELECT id FROM branches WHERE is_head_office = 1");
    branch_ = db::new_id();
    ASSERT_TRUE(acme_->execute("INSERT INTO branches (id, code, name, state_code, state, created_at, updated_at) "
                               "VALUES (:id, 'NSK', 'Nashik', '27', 'Maharashtra', 'x', 'x')",
                               {{"id", branch_}})
                    .ok());
    nashik_ = db::new_id();
    ASSERT_TRUE(acme_->execute("INSERT INTO warehouses (id, branch_id, code, name, created_at, updated_at) "
                               "VALUES (:id, :branch, 'NSK-W', 'Nashik store', 'x', 'x')",
                               {{"id", nashik_}, {"branch", branch_}})
                    .ok());
    // Opening stock in the Nashik warehouse gives posted_from() something to sell there and gives
    // the branch a stock value of its own.
    const std::string batch = stock::testing::add_batch(*acme_, para_, "PN1", "2028-03-31");
    ASSERT_TRUE(stock::testing::apply(*acme_, stock::testing::movement(stock::kOpeningStock, para_, batch, nashik_,
                                                                      200'000, owner_))
                    .ok());
    supplier_ = testing::add_test_supplier(*acme_, "S1", "Pune Pharma Distributors", "27", "Maharashtra");
    // Set before any bill is entered. With 7 days' credit a bill of 2027-01-05 falls due on
    // 2027-01-12 and is overdue on the 15th, while one dated the 15th is not.
    ASSERT_TRUE(acme_->execute("UPDATE suppliers SET credit_days = 7").ok());
    strip_ = stock::testing::query_text(*acme_, "SELECT id FROM product_packings WHERE label = 'Strip of 10'");
  }
  void add_routes(http::Router& router) override {
    add_sales_invoice_routes(router, store(), clock_);
    add_receipt_routes(router, store(), clock_);
    add_sales_return_routes(router, store(), clock_);
    add_purchase_invoice_routes(router, store(), clock_);
    add_dashboard_routes(router, store(), clock_);
    add_notification_routes(router, store());
  }

  // The query is appended as it stands, so it has to bring its own "?". A wrong status is reported
  // with the body, but the test runs on.
  Json dashboard(const std::string& token, const std::string& query = "") {
    const auto answer = get("/dashboard" + query, token);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }
  // Positive means a net debit. Accounts that grow by credits, such as SALES and CREDITORS, come
  // out negative, so callers negate them before comparing. An empty source takes vouchers of every
  // kind; both ends of the date range count.
  std::int64_t net(const char* account, const char* source, const char* from, const char* to = kToday) {
    return *acme_->query_int64(kAccountNet, {{"account", account}, {"source", source}, {"from", from}, {"to", to}});
  }
  std::int64_t stock_value(const std::string& branch = "") {
    return *acme_->query_int64(kStockLedgerValue, {{"branch", branch}});
  }
  // Saves and posts in one request. With no payments the whole total stays on the customer's
  // account, which the receivables checks rely on.
  Json posted_from(const std::string& warehouse, const std::string& strips, const std::string& date) {
    const Json body = {{"invoiceType", "WHOLESALE"}, {"warehouseId", warehouse}, {"customerId", customer_},
                       {"invoiceDate", date},         {"post", true},
                       {"items", Json::array({Json{{"productId", para_}, {"quantity", strips}}})},
                       {"payments", Json::array()}};
    const auto posted = call("POST", "/sales-invoices", body, acme_token_);
    EXPECT_EQ(posted.status, 201) << posted.body;
    return posted.json();
  }
  // A purchase takes two requests: the first saves the bill, the second posts it by the id
  // returned. The batch number is built from the bill number, so two bills bring in two batches.
  Json bought(const std::string& bill_no, const std::string& date) {
    const Json line = {{"productId", para_}, {"packingId", strip_}, {"purchaseOrderItemId", nullptr},
                       {"batchNo", "PP-" + bill_no}, {"mfgDate", nullptr}, {"expiryDate", "2028-06-30"},
                       {"mrp", "20.00"}, {"quantity", "10"}, {"freeQuantity", nullptr}, {"rate", "12.00"},
                       {"discountPct", nullptr}};
    const Json bill = {{"warehouseId", main_}, {"supplierId", supplier_}, {"purchaseOrderId", nullptr},
                       {"supplierInvoiceNo", bill_no}, {"supplierInvoiceDate", date}, {"receivedDate", nullptr},
                       {"supplierInvoiceTotal", nullptr}, {"notes", nullptr}, {"items", Json::array({line})}};
    const auto saved = call("POST", "/purchase-invoices", bill, acme_token_);
    EXPECT_EQ(saved.status, 201) << saved.body;
    const auto posted = call("POST", "/purchase-invoices/" + saved.json()["invoice"]["id"].get<std::string>() + "/post",
                             nullptr, acme_token_);
    EXPECT_EQ(posted.status, 200) << posted.body;
    return posted.json();
  }
  // Reads the invoice again, so a return or payment made since posting is counted. The parameter
  // hides the method of the same name, hence this->.
  std::int64_t outstanding(const Json& invoice) { return paise(this->invoice(invoice)["outstanding"]); }

  // A fixed day keeps the due dates, the month's start and the trend's fourteen days the same on
  // each run.
  domain::FixedClock clock_{std::chrono::sys_days{testing::kToday}};
  std::string head_office_, branch_, nashik_, supplier_, strip_;
};

TEST_P(DashboardTest, EveryFigureAgreesWithTheBooksAndTheRegisters) {
  const Json today = posted_from(main_, "10", kToday);  // due 2027-01-25
  const Json early = posted_from(main_, "5", "2027-01-02");  // due 2027-01-12: overdue
  const Json last_month = posted_from(main_, "3", "2026-12-20");  // due 2026-12-30: overdue
  const Json nashik = posted_from(nashik_, "2", kToday);
  // Ten tablets, one strip of the ten sold, come back. This lowers receivables, revenue and cost,
  // but the sales cards count invoices alone and stay as they were.
  const auto returned = call("POST", "/sales-returns",
                             {{"salesInvoiceId", today["id"]}, {"reason", "Damaged"}, {"refundMode", nullptr},
                              {"items", Json::array({{{"salesInvoiceItemId", today["items"][0]["id"]},
                                                      {"baseQuantity", "10"}, {"resaleable", true},
                                                      {"inspectionNote", nullptr}}})}},
                             acme_token_);
  ASSERT_EQ(returned.status, 201) << returned.body;
  // The purchase manager has to exist before the bills are posted in order to be told of them.
  const std::string buyer = user_token("buyer", "PURCHASE_MANAGER");
  bought("B-100", kToday);
  bought("B-090", "2027-01-05");  // due 2027-01-12: overdue
  // 900,000 units is far above the stock held, so the product counts as low: the single lowStock
  // alert below.
  ASSERT_TRUE(acme_->execute("UPDATE products SET reorder_level_thousandths = 900000000").ok());

  const Json all = dashboard(acme_token_);
  EXPECT_EQ(all["asOf"], kToday);
  // Sales: what the invoices' vouchers put on the customers' accounts.
  EXPECT_EQ(paise(all["sales"]["today"]), net("DEBTORS", "SALES_INVOICE", kToday));
  // The month takes in the invoices of the 2nd and the two of the 15th, hence a count of 3; the
  // December one stays out.
  EXPECT_EQ(paise(all["sales"]["month"]), net("DEBTORS", "SALES_INVOICE", kMonthStart));
  EXPECT_EQ(all["sales"]["todayCount"], 2);
  EXPECT_EQ(all["sales"]["monthCount"], 3);
  EXPECT_EQ(paise(all["salesReturns"]["month"]), -net("DEBTORS", "SALES_RETURN", kMonthStart));
  // Without this, the comparison above would also pass if both sides were 0.
  EXPECT_GT(paise(all["salesReturns"]["month"]), 0);
  // Margin: net sales and cost of goods sold as the books hold them for the month.
  const std::int64_t revenue = -net("SALES", "", kMonthStart) - net("SALES_RETURNS", "", kMonthStart);
  // No voucher kind is given, so whatever the sales return posts to this account is counted along
  // with the invoices.
  const std::int64_t cost = net("COGS", "", kMonthStart);
  EXPECT_EQ(paise(all["margin"]["revenue"]), revenue);
  EXPECT_EQ(paise(all["margin"]["grossMargin"]), revenue - cost);
  EXPECT_EQ(all["margin"]["linesWithoutCost"], 0);
  // Receivables and payables: the control accounts' balances; overdue: the documents past due.
  EXPECT_EQ(paise(all["receivables"]["outstanding"]), net("DEBTORS", "", "0000-01-01"));
  // Only two of the four invoices are past due; those of the 15th fall due on the 25th. The
  // balance above starts from "0000-01-01" so that December is included.
  EXPECT_EQ(paise(all["receivables"]["overdue"]), outstanding(early) + outstanding(last_month));
  EXPECT_EQ(all["receivables"]["overdueCount"], 2);
  EXPECT_EQ(paise(all["purchases"]["month"]), -net("CREDITORS", "PURCHASE_INVOICE", kMonthStart));
  EXPECT_EQ(paise(all["purchases"]["today"]), -net("CREDITORS", "PURCHASE_INVOICE", kToday));
  EXPECT_EQ(paise(all["payables"]["outstanding"]), -net("CREDITORS", "", "0000-01-01"));
  // A range of one day picks out the voucher of bill B-090, which is unpaid and so overdue in
  // full.
  EXPECT_EQ(paise(all["payables"]["overdue"]), -net("CREDITORS", "PURCHASE_INVOICE", "2027-01-05", "2027-01-05"));
  // Stock: the stock ledger's value; alerts.
  EXPECT_EQ(paise(all["stock"]["value"]), stock_value());
  // The whole object is compared, so a missing or extra key fails too. The batches added here
  // expire in 2028, well past the 90 days.
  EXPECT_EQ(all["alerts"], (Json{{"expired", 0}, {"nearExpiry", 0}, {"lowStock", 1}, {"nearExpiryDays", 90}}));

  // The trend: fourteen days to today, every one, each the day's invoice value.
  const Json& trend = all["salesTrend"];
  // Fourteen days ending on the 15th begin on the 2nd. The 3rd had no invoice and still has its
  // row, with "0.00".
  ASSERT_EQ(trend.size(), 14u);
  EXPECT_EQ(trend[0]["date"], "2027-01-02");
  EXPECT_EQ(paise(trend[0]["sales"]), net("DEBTORS", "SALES_INVOICE", "2027-01-02", "2027-01-02"));
  EXPECT_EQ(trend[1]["sales"], "0.00");
  EXPECT_EQ(trend[13]["date"], kToday);
  EXPECT_EQ(trend[13]["sales"], all["sales"]["today"]);

  // Branch performance adds up to the cards; the month's top product and customer.
  ASSERT_EQ(all["branchPerformance"].size(), 2u);
  std::int64_t branch_sales = 0;
  for (const Json& row : all["branchPerformance"]) branch_sales += paise(row["sales"]);
  // The branches' sales have to add up to the month's card, so an invoice left out or counted
  // twice shows here.
  EXPECT_EQ(branch_sales, paise(all["sales"]["month"]));
  const Json nashik_row = find(all["branchPerformance"], "branchId", branch_);
  EXPECT_EQ(nashik_row["name"], "Nashik");
  EXPECT_EQ(nashik_row["invoices"], 1);
  EXPECT_EQ(paise(nashik_row["receivables"]), outstanding(nashik));
  // bought() books its bills into the main warehouse, so Nashik has no purchases.
  EXPECT_EQ(nashik_row["purchases"], "0.00");
  ASSERT_EQ(all["topProducts"].size(), 1u);
  EXPECT_EQ(all["topProducts"][0]["name"], "Paracetamol 500");
  // The 10 tablets returned are not taken off, or this would be 160; December's 30 are outside the
  // month.
  EXPECT_EQ(all["topProducts"][0]["quantity"], "170.000");  // 100 + 50 + 20 tablets this month
  EXPECT_EQ(paise(all["topProducts"][0]["sales"]), -net("SALES", "SALES_INVOICE", kMonthStart));
  ASSERT_EQ(all["topCustomers"].size(), 1u);
  EXPECT_EQ(all["topCustomers"][0]["customerId"], customer_);
  EXPECT_EQ(all["topCustomers"][0]["invoices"], 3);

  // The posting told the purchase manager, not the owner who posted.
  const Json told = get("/notifications", buyer).json();
  // One notification for each of the two bills.
  ASSERT_EQ(told["totalItems"], 2) << told;
  EXPECT_EQ(told["items"][0]["type"], "PURCHASE");
  EXPECT_NE(told["items"][0]["subject"].get<std::string>().find("from Pune Pharma Distributors posted"),
            std::string::npos);
  EXPECT_EQ(get("/notifications", acme_token_).json()["totalItems"], 0);
}

TEST_P(DashboardTest, AUserOfOneBranchSeesOnlyItsFigures) {
  posted_from(main_, "10", kToday);
  const Json nashik = posted_from(nashik_, "2", kToday);
  // The row in user_branches is what limits this login to Nashik; it is written before the
  // sign-in.
  const std::string clerk_id = add_user(*acme_, "nashik-clerk", "BILLING_CLERK");
  ASSERT_TRUE(acme_->execute("INSERT INTO user_branches (user_id, branch_id) VALUES (:user, :branch)",
                             {{"user", clerk_id}, {"branch", branch_}})
                  .ok());
  const std::string clerk = sign_in("acme", "nashik-clerk");

  const Json mine = dashboard(clerk);
  // Nashik has one invoice and no return, so its total can be compared directly as text.
  EXPECT_EQ(mine["sales"]["today"], nashik["totalAmount"]);
  EXPECT_EQ(mine["sales"]["monthCount"], 1);
  EXPECT_EQ(paise(mine["receivables"]["outstanding"]), outstanding(nashik));
  EXPECT_EQ(paise(mine["stock"]["value"]), stock_value(branch_));
  ASSERT_EQ(mine["branchPerformance"].size(), 1u);
  EXPECT_EQ(mine["branchPerformance"][0]["branchId"], branch_);
  // The owner choosing that branch sees the same; the clerk cannot choose another.
  EXPECT_EQ(dashboard(acme_token_, "?branchId=" + branch_), mine);
  EXPECT_EQ(dashboard(clerk, "?branchId=" + branch_), mine);
  // The answer is 404, not 403: a branch outside the user's own is treated as not found.
  EXPECT_EQ(get("/dashboard?branchId=" + head_office_, clerk).status, 404);
  EXPECT_EQ(paise(dashboard(acme_token_, "?branchId=" + head_office_)["stock"]["value"]), stock_value(head_office_));

  // Walk-in sales are one row of the top customers, without a customer id.
  const Json walk_in = post_invoice("1", kToday, Json::array({Json{{"mode", "CASH"}, {"amount", "50"}}}), true);
  ASSERT_EQ(walk_in["status"], "POSTED") << walk_in;
  const Json head = dashboard(acme_token_, "?branchId=" + head_office_);
  // Looked up by name because this row has no customer id; find() gives null when no row matches.
  const Json walk_ins = find(head["topCustomers"], "name", "Walk-in customers");
  ASSERT_FALSE(walk_ins.is_null()) << head["topCustomers"];
  EXPECT_TRUE(walk_ins["customerId"].is_null());
  EXPECT_EQ(walk_ins["invoices"], 1);
  EXPECT_EQ(walk_ins["sales"], walk_in["totalAmount"]);
  // The ten-strip invoice and the walk-in sale; Nashik's invoice of the same day is not counted.
  EXPECT_EQ(head["sales"]["todayCount"], 2);

  // Without DASHBOARD_VIEW no figures; another tenant's owner sees none of acme's.
  EXPECT_EQ(get("/dashboard", user_token("driver", "DELIVERY_AGENT")).status, 403);
  // The beta token reads its own tenant's data, where nothing was posted; acme's branch id is
  // unknown there and gives 404.
  EXPECT_EQ(dashboard(beta_token_)["sales"]["monthCount"], 0);
  EXPECT_EQ(get("/dashboard?branchId=" + branch_, beta_token_).status, 404);
}

// TEST_P only defines the tests; this line is what makes them run, once for each backend.
CVL_BOTH_BACKENDS(DashboardTest);

}  // namespace
}  // namespace cvl::service::api
