// Ledgers, financial statements, financial years and the chart's writes over loopback, on both
// backends, over the sales fixture (paracetamol, strips of 10 billing 16.80 + tax, landed at
// 25.00 a strip; a customer on credit).
#include "api/accounts/statements.hpp"

#include <gtest/gtest.h>

#include <string>

#include "api/accounts/accounts.hpp"
#include "api/accounts/backfill.hpp"
#include "api/accounts/books_reconciliation.hpp"
#include "api/accounts/financial_years.hpp"
#include "api/accounts/vouchers.hpp"
#include "api/inventory/stock_adjustments.hpp"
#include "books/posting.hpp"
#include "db/ids.hpp"
#include "receipts_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;

// Account ids differ from one tenant to the next, so the tests name accounts by chart code and
// look the id up in acme's database.
constexpr db::Sql kAccountId = "SELECT id FROM ledger_accounts WHERE code = :code";
constexpr db::Sql kYearId = "SELECT id FROM financial_years WHERE code = :code";

// Runs the accounting routes on top of the sales fixture, so that invoices, receipts and returns
// posted over HTTP can be compared with the statements built from their vouchers.
class StatementsApiTest : public testing::SalesAccountsTest {
 protected:
  // The sales routes go in first and the accounting ones join them on the same store, so a
  // document posted through one route is visible to the reports of another.
  void add_routes(http::Router& router) override {
    SalesAccountsTest::add_routes(router);
    add_account_routes(router, store());
    add_voucher_routes(router, store());
    add_statement_routes(router, store());
    add_financial_year_routes(router, store());
    add_books_reconciliation_routes(router, store());
    add_backfill_routes(router, store());
    add_stock_adjustment_routes(router, store());
  }

  // A skip raised in the base SetUp returns only from that function, so IsSkipped has to be
  // checked here before acme_ is used.
  void SetUp() override {
    SalesAccountsTest::SetUp();
    if (IsSkipped()) return;
    // The fixture's stock came in as opening stock (2,625.00): its value enters the books as capital.
    books::VoucherDraft opening;
    // The date is earlier than that of any voucher the tests get posted, so the opening stock is
    // part of each later balance of this branch. The draft names no source document, which keeps
    // it out of the deletes in the backfill test.
    opening.voucher_type = "JOURNAL";
    opening.voucher_date = "2024-04-01";
    opening.branch_id = acme_->query_one("SELECT id FROM branches")->text("id");
    opening.narration = "Opening stock";
    opening.created_by = owner_;
    // Amounts here are integer paise, 262500 being 2,625.00, while the HTTP bodies carry decimal
    // strings. Without this voucher the stock value held on the batches would have no match in the
    // books, and the reconciliation checks that the tests expect to pass would fail.
    opening.lines = {books::system_line("STOCK", 262500, 0), books::system_line("CAPITAL", 0, 262500)};
    ASSERT_TRUE(books::post_voucher(*acme_, opening).ok());
  }

  // The code must be in acme's chart, because the found row is used directly.
  std::string account(const char* code) { return acme_->query_one(kAccountId, {{"code", code}})->text("id"); }
  // The year's row must already exist, so a test first posts something dated in the year or
  // otherwise has it made.
  std::string year(const char* code) { return acme_->query_one(kYearId, {{"code", code}})->text("id"); }

  // One of debit and credit carries the amount and the other is null. The narration is sent as an
  // explicit null.
  static Json line(const std::string& account_id, Json debit, Json credit) {
    return {{"accountId", account_id}, {"debit", debit}, {"credit", credit}, {"narration", nullptr}};
  }
  // A manual voucher of one debit and one credit; answers the posted voucher.
  Json voucher(const char* type, const std::string& date, const char* debit_code, const char* credit_code,
               const std::string& amount, int status = 201) {
    // Both lines take the same amount, so the voucher balances by construction and a refusal must
    // come from something else, such as its date. With a status of 422 the returned JSON is the
    // error body. The check is EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    const Json body = {{"voucherType", type}, {"voucherDate", date}, {"narration", "Test entry"},
                       {"lines", Json::array({line(account(debit_code), amount, nullptr),
                                              line(account(credit_code), nullptr, amount)})}};
    const auto answer = call("POST", "/accounting/vouchers", body, acme_token_);
    EXPECT_EQ(answer.status, status) << answer.body;
    return answer.json();
  }
  // For reads that must succeed. Tests of refusals call get directly so that they can look at the
  // status.
  Json read(const std::string& path) {
    const auto answer = get(path, acme_token_);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }
  // Gives a null Json when no row has the code, which is how the tests check that an account is
  // absent from a statement.
  Json row(const Json& statement, const char* code) { return find(statement["rows"], "code", code); }
};

// A month of trade: credit and cash sales, receipts, a return and expenses. Whatever was posted,
// the trial balance balances, profit and loss agrees with the lines and the balance sheet
// balances with this year's result as its profit and loss account.
TEST_P(StatementsApiTest, AMonthOfTradeBalancesAndTheStatementsAgree) {
  voucher("JOURNAL", "2026-12-01", "1000", "3000", "5000");  // capital brought in as cash
  Json first;
  // Days 1, 4, 7 up to 28 make ten rounds. The credit sale's strips follow day % 4 + 1, so they
  // run 2, 1, 4, 3 and repeat, and the first sale, kept for the return below, is of 2 strips.
  for (int day = 1; day <= 28; day += 3) {
    const std::string date = "2026-12-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    const Json sale = post_invoice(std::to_string(day % 4 + 1), date);
    if (first.is_null()) first = sale;
    post_invoice("1", date, Json::array({Json{{"mode", "CASH"}, {"amount", "50"}}}), true);
    // Even days are 4, 10, 16, 22 and 28. Those divisible by 4 (4, 16, 28) are paid by UPI and the
    // other two in cash, so receipts reach both the bank and the cash account.
    if (day % 2 == 0) {
      const Json pay = {{"customerId", customer_}, {"mode", day % 4 == 0 ? "UPI" : "CASH"}, {"amount", "20"},
                        {"referenceNo", nullptr}, {"allocations", nullptr}};
      ASSERT_EQ(call("POST", "/receipts", pay, acme_token_).status, 201);
    }
  }
  // baseQuantity counts single units, not strips: 10 units are one of the two strips sold on day
  // 1. The sale was on credit, so no refund mode is given.
  const Json back = {{"salesInvoiceId", first["id"]}, {"reason", "Damaged"}, {"refundMode", nullptr},
                     {"items", Json::array({Json{{"salesInvoiceItemId", first["items"][0]["id"]},
                                                 {"baseQuantity", "10"}, {"resaleable", true}}})}};
  ASSERT_EQ(call("POST", "/sales-returns", back, acme_token_).status, 201);
  // The trade above leaves 5200 and 4200 untouched, so these two amounts can be asserted to the
  // paisa below.
  voucher("PAYMENT", "2026-12-20", "5200", "1000", "1200.50");
  voucher("RECEIPT", "2026-12-21", "1010", "4200", "99.99");

  const Json trial = read("/accounting/reports/trial-balance?asOf=2026-12-31");
  EXPECT_TRUE(trial["balanced"].get<bool>()) << trial;
  EXPECT_EQ(trial["totalDebit"], trial["totalCredit"]);
  // 2,625.00 of opening stock plus the 5,000.00 brought in as cash.
  EXPECT_EQ(row(trial, "3000")["credit"], "7625.00");
  EXPECT_EQ(row(trial, "5200")["debit"], "1200.50");
  const Json health = read("/accounting/reconciliation");
  EXPECT_TRUE(health["ok"].get<bool>()) << health;

  // No from is sent, so the report has to pick the start of the financial year that holds the to
  // date.
  const Json pl = read("/accounting/reports/profit-and-loss?to=2026-12-31");
  EXPECT_EQ(pl["from"], "2026-04-01");  // the year start
  // Turns a decimal string into whole paise so that sums compare exactly. Rounding matters: 19.99
  // * 100 is slightly under 1999 as a double, and truncation would give 1998.
  const auto paise = [](const Json& amount) { return std::llround(std::stod(amount.get<std::string>()) * 100); };
  std::int64_t sales = 0;
  std::int64_t direct = 0;
  // Adds up the two groups from the rows themselves, so the gross profit is checked against the
  // lines shown and not against another total from the service.
  for (const Json& r : pl["rows"]) {
    if (r["accountGroup"] == "SALES") sales += paise(r["amount"]);
    if (r["accountGroup"] == "DIRECT_EXPENSES") direct += paise(r["amount"]);
  }
  EXPECT_GT(paise(row(pl, "5000")["amount"]), 0);  // cost of goods sold from the COGS lines
  EXPECT_EQ(paise(pl["grossProfit"]), sales - direct);
  EXPECT_EQ(paise(pl["netProfit"]), paise(pl["totalIncome"]) - paise(pl["totalExpense"]));
  EXPECT_EQ(row(pl, "4200")["amount"], "99.99");
  EXPECT_TRUE(row(pl, "1000").is_null());  // assets are not in profit and loss

  const Json sheet = read("/accounting/reports/balance-sheet?asOf=2026-12-31");
  EXPECT_TRUE(sheet["balanced"].get<bool>()) << sheet;
  // The two agree because both run from 2026-04-01 to 2026-12-31. The opening voucher of 2024
  // touches only stock and capital, so no earlier result is mixed in.
  EXPECT_EQ(sheet["profitAndLoss"], pl["netProfit"]);
  EXPECT_EQ(paise(sheet["totalAssets"]), paise(sheet["totalLiabilities"]) + paise(sheet["totalEquity"]));
  // An income account has no row on the balance sheet; its effect arrives through profitAndLoss.
  EXPECT_TRUE(row(sheet, "4000").is_null());

  // Before the month only the opening stock was there.
  const Json before = read("/accounting/reports/trial-balance?asOf=2026-11-30");
  // Just stock and capital: accounts without postings by that date get no row.
  EXPECT_EQ(before["rows"].size(), 2u);
  EXPECT_EQ(before["totalDebit"], "2625.00");
  EXPECT_TRUE(before["balanced"].get<bool>());
}

TEST_P(StatementsApiTest, LedgerCarriesOpeningRunningAndClosingAndShowsParties) {
  // Dated before the ledger's from date of 2026-11-08, so this 10,000.00 must show up as the
  // opening balance and not as an entry.
  voucher("JOURNAL", "2026-11-05", "1000", "3000", "10000");
  const Json rent = voucher("PAYMENT", "2026-11-10", "5200", "1000", "1500");
  const auto reversed = call("POST", "/accounting/vouchers/" + rent["id"].get<std::string>() + "/reverse",
                             Json{{"reason", "Paid twice"}}, acme_token_);
  ASSERT_EQ(reversed.status, 201) << reversed.body;
  const Json sale = post_invoice("10", "2026-11-12");  // 168.00 on account

  const std::string cash = account("1000");
  const Json book = read("/accounting/ledger?accountId=" + cash + "&from=2026-11-08&to=2027-03-31");  // the reversal is dated today
  EXPECT_EQ(book["openingBalance"], "10000.00");
  ASSERT_EQ(book["entries"].size(), 2u) << book;  // the rent and its reversal
  EXPECT_EQ(book["entries"][0]["voucherNo"], rent["voucherNo"]);
  EXPECT_EQ(book["entries"][0]["credit"], "1500.00");
  // The running balance starts from the opening one: 10,000.00 less 1,500.00 is 8,500.00, and the
  // reversal's debit brings it back to 10,000.00.
  EXPECT_EQ(book["entries"][0]["balance"], "8500.00");
  EXPECT_EQ(book["entries"][1]["debit"], "1500.00");
  EXPECT_EQ(book["entries"][1]["balance"], "10000.00");
  // Totals cover the entries inside the range only, so the 10,000.00 of capital is in neither of
  // them.
  EXPECT_EQ(book["totalDebit"], "1500.00");
  EXPECT_EQ(book["totalCredit"], "1500.00");
  EXPECT_EQ(book["closingBalance"], "10000.00");

  // The customer's single credit sale is all that touches 1100, so the closing balance must equal
  // the invoice total.
  const Json debtors = read("/accounting/ledger?accountId=" + account("1100") + "&from=2026-11-01&to=2026-11-30");
  ASSERT_EQ(debtors["entries"].size(), 1u);
  EXPECT_EQ(debtors["entries"][0]["partyName"], "Shree Medicals");
  EXPECT_EQ(debtors["entries"][0]["voucherId"].is_string(), true);
  EXPECT_EQ(debtors["closingBalance"], sale["totalAmount"]);

  // Three different failures: an unknown account is 404, a range that ends before it starts is
  // 422, and a missing accountId is 400.
  EXPECT_EQ(get("/accounting/ledger?accountId=nope", acme_token_).status, 404);
  EXPECT_EQ(get("/accounting/ledger?accountId=" + cash + "&from=2026-12-01&to=2026-11-01", acme_token_).status, 422);
  EXPECT_EQ(get("/accounting/ledger", acme_token_).status, 400);
  const std::string clerk = user_token("clerk", "BILLING_CLERK");
  EXPECT_EQ(get("/accounting/ledger?accountId=" + cash, clerk).status, 403);
  EXPECT_EQ(get("/accounting/reports/trial-balance", clerk).status, 403);
}

// A user limited to a branch counts only that branch's vouchers; another tenant sees none of acme's.
TEST_P(StatementsApiTest, StatementsCountTheCallersBranchesAndTenantOnly) {
  // The branch and the user's limits are written straight to the database. The row in
  // user_branches is what narrows the statements for this user.
  const std::string west = db::new_id();
  ASSERT_TRUE(acme_->execute("INSERT INTO branches (id, code, name, state_code, state, created_at, updated_at) "
                             "VALUES (:id, 'WEST', 'West branch', '27', 'Maharashtra', 'x', 'x')",
                             {{"id", west}}).ok());
  const std::string westie = add_user(*acme_, "westie", "ACCOUNTANT");
  ASSERT_TRUE(acme_->execute("INSERT INTO user_branches (user_id, branch_id) VALUES (:user_id, :branch_id)",
                             {{"user_id", westie}, {"branch_id", west}}).ok());
  // The voucher posted below names no branch, so the user's default decides that it lands in WEST.
  ASSERT_TRUE(acme_->execute("UPDATE users SET default_branch_id = :branch_id WHERE id = :user_id",
                             {{"user_id", westie}, {"branch_id", west}}).ok());
  const std::string west_token = sign_in("acme", "westie");
  voucher("PAYMENT", "2026-11-10", "5200", "1000", "1500");  // the head office's
  // Built by hand because the voucher helper signs its calls with acme_token_, which would post it
  // as the wrong user.
  const Json body = {{"voucherType", "PAYMENT"}, {"voucherDate", "2026-11-11"}, {"narration", "West rent"},
                     {"lines", Json::array({line(account("5200"), "75", nullptr), line(account("1000"), nullptr, "75")})}};
  ASSERT_EQ(call("POST", "/accounting/vouchers", body, west_token).status, 201);

  const auto trial = get("/accounting/reports/trial-balance?asOf=2026-11-30", west_token);
  ASSERT_EQ(trial.status, 200) << trial.body;
  // Only the 75.00 posted in WEST. The 1,500.00 of rent and the 2,625.00 of opening stock belong
  // to the first branch.
  EXPECT_EQ(trial.json()["totalDebit"], "75.00");
  const auto book = get("/accounting/ledger?accountId=" + account("1000") + "&from=2026-11-01&to=2026-11-30", west_token);
  ASSERT_EQ(book.json()["entries"].size(), 1u) << book.body;
  EXPECT_EQ(book.json()["openingBalance"], "0.00");
  EXPECT_EQ(read("/accounting/reports/trial-balance?asOf=2026-11-30")["totalDebit"], "4200.00");  // 2625 + 1500 + 75
  // The opening voucher goes into acme's database alone, so beta's trial balance has no rows at
  // all.
  const auto other = get("/accounting/reports/trial-balance?asOf=2026-11-30", beta_token_);
  EXPECT_TRUE(other.json()["rows"].empty()) << other.body;
}

// An earlier year's result is carried to retained earnings; this year's is the P&L account.
TEST_P(StatementsApiTest, AnEarlierYearsResultSitsInRetainedEarnings) {
  // 500.00 of income falls in FY2025-26 and 120.00 of expense in FY2026-27, so the result of each
  // year can be told apart by its amount.
  voucher("RECEIPT", "2025-06-01", "1000", "4200", "500");
  voucher("PAYMENT", "2026-06-01", "5220", "1000", "120");
  const Json sheet = read("/accounting/reports/balance-sheet?asOf=2026-12-31");
  // No year is closed in this test, so the carry to 3100 follows from the asOf date and not from
  // closing.
  EXPECT_EQ(row(sheet, "3100")["amount"], "500.00");
  EXPECT_EQ(sheet["profitAndLoss"], "-120.00");
  EXPECT_EQ(row(sheet, "1000")["amount"], "380.00");
  // 2,625.00 of capital plus 500.00 retained less this year's loss of 120.00.
  EXPECT_EQ(sheet["totalEquity"], "3005.00");  // with the capital of the opening stock
  EXPECT_TRUE(sheet["balanced"].get<bool>());
  // On the last day of FY2025-26 that year is still the current one, so the same 500.00 is its
  // profit and loss and nothing is retained yet.
  const Json last_year = read("/accounting/reports/balance-sheet?asOf=2026-03-31");
  EXPECT_TRUE(row(last_year, "3100").is_null());
  EXPECT_EQ(last_year["profitAndLoss"], "500.00");
  // A range may span years: 500.00 less 120.00, with no cut at the year end.
  const Json pl = read("/accounting/reports/profit-and-loss?from=2025-04-01&to=2026-12-31");
  EXPECT_EQ(pl["netProfit"], "380.00");
}

TEST_P(StatementsApiTest, YearsCloseInOrderWithTheirChecksAndThenRefusePostings) {
  voucher("RECEIPT", "2024-06-01", "1000", "4200", "100");  // makes FY2024-25
  voucher("RECEIPT", "2025-06-01", "1000", "4200", "100");  // makes FY2025-26
  Json years = read("/accounting/financial-years");
  const Json current = find(years, "code", "FY2026-27");
  EXPECT_TRUE(current["isCurrent"].get<bool>());
  EXPECT_EQ(find(years, "code", "FY2025-26")["voucherCount"], 1);
  EXPECT_EQ(years[0]["code"], "FY2024-25");  // oldest first

  const auto close = [&](const char* code) {
    return call("POST", "/accounting/financial-years/" + year(code) + "/close", Json::object(), acme_token_);
  };
  // The refusals share status 422, so the wording is what proves which check stopped the close.
  const auto refused = [&](const char* code, const std::string& words) {
    const auto answer = close(code);
    EXPECT_EQ(answer.status, 422) << answer.body;
    EXPECT_NE(answer.body.find(words), std::string::npos) << answer.body;
  };
  // The steps below clear one obstacle at a time, so their order matters: each refusal is reached
  // only once the cause of the one before has been removed.
  refused("FY2026-27", "has not ended yet");
  refused("FY2025-26", "Close FY2024-25 first");
  ASSERT_EQ(close("FY2024-25").status, 200);
  // Closing a closed year is a conflict, 409, as distinct from the 422 of a year that fails its
  // checks.
  EXPECT_EQ(close("FY2024-25").status, 409);

  const Json draft = {{"invoiceType", "WHOLESALE"}, {"warehouseId", main_}, {"customerId", customer_},
                      {"invoiceDate", "2026-01-10"}, {"post", false},
                      {"items", Json::array({Json{{"productId", para_}, {"quantity", "1"}}})}};
  // Moves the start of the tax rates back so that a rate is in force on 2026-01-10; it has to run
  // before the draft is saved.
  ASSERT_TRUE(acme_->execute("UPDATE tax_rates SET effective_from = '2024-04-01'").ok());
  const auto saved = call("POST", "/sales-invoices", draft, acme_token_);
  ASSERT_EQ(saved.status, 201) << saved.body;
  refused("FY2025-26", "1 draft invoice is dated in FY2025-26");
  // Redating the draft into FY2026-27 takes it out of the year being closed, which lets the close
  // get as far as the reconciliation check.
  ASSERT_TRUE(acme_->execute("UPDATE sales_invoices SET invoice_date = '2026-05-01' WHERE status = 'DRAFT'").ok());
  // A single paisa on one batch is enough to part the stock value from the books. It is taken off
  // again below, or the year could not be closed.
  ASSERT_TRUE(acme_->execute("UPDATE batches SET stock_value_paise = stock_value_paise + 1 WHERE id = :id",
                             {{"id", late_}}).ok());
  refused("FY2025-26", "do not reconcile");
  ASSERT_TRUE(acme_->execute("UPDATE batches SET stock_value_paise = stock_value_paise - 1 WHERE id = :id",
                             {{"id", late_}}).ok());
  ASSERT_EQ(close("FY2025-26").status, 200);

  years = read("/accounting/financial-years");
  EXPECT_EQ(find(years, "code", "FY2025-26")["status"], "CLOSED");
  // The last day of the closed year. The voucher itself balances, so the date is the sole reason
  // for the 422, and the error is keyed to that field.
  const Json late = voucher("JOURNAL", "2026-03-31", "5200", "1000", "10", 422);
  EXPECT_EQ(late["errors"]["voucherDate"], "FY2025-26 is closed: no document or voucher can be dated in it.");
  // Sales documents are held to the same rule as vouchers. The tax rates now start in 2024, so
  // this date has a rate.
  const Json invoice = {{"invoiceType", "WHOLESALE"}, {"warehouseId", main_}, {"customerId", customer_},
                        {"invoiceDate", "2026-02-01"}, {"post", true},
                        {"items", Json::array({Json{{"productId", para_}, {"quantity", "1"}}})}};
  EXPECT_EQ(call("POST", "/sales-invoices", invoice, acme_token_).status, 422);
  // No posting has been made in FY2023-24, yet it is refused: a date before a closed year counts
  // as closed too.
  const Json older = voucher("JOURNAL", "2023-06-01", "5200", "1000", "10", 422);  // a year before the closed ones
  EXPECT_EQ(older["detail"], "FY2023-24 comes before FY2024-25, which is closed: no document or voucher can be dated in it.");

  // The next year opens once the last one has begun, and only once.
  EXPECT_EQ(call("POST", "/accounting/financial-years", Json::object(), acme_token_).status, 201);
  EXPECT_NE(find(read("/accounting/financial-years"), "code", "FY2027-28"), nullptr);
  const auto early = call("POST", "/accounting/financial-years", Json::object(), acme_token_);
  EXPECT_EQ(early.status, 422) << early.body;
  const std::string accountant = user_token("accountant", "ACCOUNTANT");
  EXPECT_EQ(get("/accounting/financial-years", accountant).status, 200);
}

// Documents whose vouchers went missing get them back from their own figures, once.
TEST_P(StatementsApiTest, BackfillPostsTheMissingVouchersOnce) {
  post_invoice("10", "2026-11-01");
  const Json walk_in = post_invoice("2", "2026-11-02", Json::array({Json{{"mode", "UPI"}, {"amount", "100"}}}), true);
  // Takes back one of the two strips, refunded in cash, so the backfill has to rebuild a return as
  // well as its sale.
  const Json back = {{"salesInvoiceId", walk_in["id"]}, {"reason", "Wrong strength"}, {"refundMode", "CASH"},
                     {"items", Json::array({Json{{"salesInvoiceItemId", walk_in["items"][0]["id"]},
                                                 {"baseQuantity", "10"}, {"resaleable", true}}})}};
  ASSERT_EQ(call("POST", "/sales-returns", back, acme_token_).status, 201);
  // This adjustment has a voucher of its own, separate from the opening one posted in SetUp, and
  // the backfill must restore it.
  const Json opening = {{"warehouseId", main_}, {"adjustmentType", "OPENING"}, {"reason", "Found in the back room"},
                        {"items", Json::array({Json{{"productId", para_}, {"batchNo", "PB9"}, {"expiryDate", "2028-06-30"},
                                                    {"mfgDate", nullptr}, {"mrp", "20"}, {"unitCost", "2"},
                                                    {"quantity", "100"}}})}};
  const auto adjusted = call("POST", "/stock-adjustments", opening, acme_token_);
  ASSERT_EQ(adjusted.status, 201) << adjusted.body;
  const Json paid = {{"customerId", customer_}, {"mode", "CASH"}, {"amount", "200"}, {"referenceNo", nullptr},
                     {"allocations", nullptr}};
  ASSERT_EQ(call("POST", "/receipts", paid, acme_token_).status, 201);
  // A cancelled invoice has both a voucher and its reversal, and the backfill has to restore it
  // without changing a balance.
  const Json cancel_me = post_invoice("1", "2026-11-03");
  ASSERT_EQ(call("POST", "/sales-invoices/" + cancel_me["id"].get<std::string>() + "/cancel",
                 Json{{"reason", "Wrong customer"}}, acme_token_).status, 200);
  // Taken before anything is deleted, and up to the end of the financial year so that documents
  // dated today are inside it.
  const Json before = read("/accounting/reports/trial-balance?asOf=2027-03-31");

  // The deletes follow the references: documents let go of their vouchers first, then the lines
  // go, then the vouchers. Filtering on source_type spares the opening voucher from SetUp.
  ASSERT_TRUE(acme_->execute("UPDATE sales_invoices SET voucher_id = NULL").ok());
  ASSERT_TRUE(acme_->execute("UPDATE receipts SET voucher_id = NULL").ok());
  ASSERT_TRUE(acme_->execute("UPDATE sales_returns SET voucher_id = NULL").ok());
  ASSERT_TRUE(acme_->execute("UPDATE stock_adjustments SET voucher_id = NULL").ok());
  ASSERT_TRUE(acme_->execute("DELETE FROM voucher_lines WHERE voucher_id IN (SELECT id FROM vouchers WHERE "
                             "source_type IS NOT NULL)").ok());
  // Reversals point at the vouchers they reverse, so they are removed before those.
  ASSERT_TRUE(acme_->execute("DELETE FROM vouchers WHERE reversal_of IS NOT NULL AND source_type IS NOT NULL").ok());
  ASSERT_TRUE(acme_->execute("DELETE FROM vouchers WHERE source_type IS NOT NULL").ok());
  // Confirms that the gap is really there, so that the passing check after the backfill means
  // something.
  EXPECT_FALSE(find(read("/accounting/reconciliation")["checks"], "code", "DOCUMENT_VOUCHERS")["ok"].get<bool>());

  const auto first = call("POST", "/accounting/backfill", Json::object(), acme_token_);
  ASSERT_EQ(first.status, 200) << first.body;
  // three invoices (one cancelled), the receipt, the return and the opening stock
  EXPECT_EQ(first.json()["posted"], 6);
  const Json health = read("/accounting/reconciliation");
  EXPECT_TRUE(health["ok"].get<bool>()) << health;
  const Json after = read("/accounting/reports/trial-balance?asOf=2027-03-31");
  // Compares the rows of the whole trial balance, so a rebuilt voucher with a wrong account or
  // amount would show up here.
  EXPECT_EQ(after["rows"], before["rows"]);
  // With each document holding its voucher again, a second run finds nothing to post.
  const auto again = call("POST", "/accounting/backfill", Json::object(), acme_token_);
  EXPECT_EQ(again.json()["posted"], 0);
  EXPECT_EQ(call("POST", "/accounting/backfill", Json::object(), user_token("clerk", "BILLING_CLERK")).status, 403);
}

// Shares the routes and helpers of the statements tests. Tests defined for the base suite do not
// run again here, as gtest registers them under that suite's name.
class AccountsWriteApiTest : public StatementsApiTest {
 protected:
  // Reads the list afresh on every call. A copy kept by a test goes stale, version included, once
  // the account is saved.
  Json account_json(const char* code) { return find(read("/accounting/accounts"), "code", code); }
  // An update sends the whole account, so the body starts from the values last read and the
  // changes are laid over it. The version goes back as read, which lets the service notice that
  // someone else saved in between.
  static Json request(const Json& account, Json changes) {
    Json body = {{"code", account["code"]},           {"name", account["name"]},
                 {"accountType", account["accountType"]}, {"accountGroup", account["accountGroup"]},
                 {"description", account["description"]}, {"status", account["status"]},
                 {"version", account["version"]},     {"bank", nullptr}};
    // A call with {} passes a null Json, and update throws on anything but an object. Keys are
    // replaced whole, so a bank change must list all the details it wants kept.
    if (changes.is_object()) body.update(changes);
    return body;
  }
  testing::RawResponse put(const Json& account, const Json& changes) {
    return call("PUT", "/accounting/accounts/" + account["id"].get<std::string>(), request(account, changes),
                acme_token_);
  }
};

TEST_P(AccountsWriteApiTest, ANewDefaultBankTakesOverAndReceivesBankReceipts) {
  // The IFSC is sent in lower case on purpose, as the answer must hold it in capitals. isDefault
  // takes the default away from 1010.
  const Json hdfc = {{"code", "1020"}, {"name", "HDFC current"}, {"accountType", "ASSET"}, {"accountGroup", "BANK"},
                     {"description", nullptr}, {"status", "ACTIVE"},
                     {"bank", {{"bankName", "HDFC Bank"}, {"accountNumber", "5010023"}, {"ifsc", "hdfc0001234"},
                               {"branchName", "Fort"}, {"isDefault", true}}}};
  const auto created = call("POST", "/accounting/accounts", hdfc, acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  EXPECT_EQ(created.json()["ifsc"], "HDFC0001234");
  EXPECT_TRUE(created.json()["isDefaultBank"].get<bool>());
  const Json old_bank = account_json("1010");
  EXPECT_FALSE(old_bank["isDefaultBank"].get<bool>());

  post_invoice("10", "2026-11-01");
  // The receipt names only a mode and no account, so the default bank decides where the 50.00
  // goes.
  const Json upi = {{"customerId", customer_}, {"mode", "UPI"}, {"amount", "50"}, {"referenceNo", nullptr},
                    {"allocations", nullptr}};
  ASSERT_EQ(call("POST", "/receipts", upi, acme_token_).status, 201);
  EXPECT_EQ(account_json("1020")["balance"], "50.00");
  EXPECT_EQ(old_bank["balance"], "0.00");

  // An ordinary account: name, group within the type, bank details dropped off the BANK group.
  const Json rent = account_json("5200");
  // DIRECT_EXPENSES is a group of the same type, so the move is allowed. The bank details ask to
  // be the default, but outside the BANK group they are dropped and 1020 keeps its place.
  const auto renamed = put(rent, {{"name", "Shop rent"}, {"accountGroup", "DIRECT_EXPENSES"},
                                  {"bank", {{"bankName", "Ignored"}, {"isDefault", true}}}});
  ASSERT_EQ(renamed.status, 200) << renamed.body;
  EXPECT_EQ(renamed.json()["name"], "Shop rent");
  EXPECT_EQ(renamed.json()["bankName"], nullptr);
  EXPECT_TRUE(account_json("1020")["isDefaultBank"].get<bool>());
  // rent still holds the version read before the rename, so this save is refused as out of date.
  EXPECT_EQ(put(rent, {{"name", "Again"}}).status, 409);  // the version moved on
}

TEST_P(AccountsWriteApiTest, SystemAccountsAndTheDefaultBankAreProtected) {
  const Json cash = account_json("1000");
  const Json bank = account_json("1010");
  const Json rent = account_json("5200");
  const Json bank_details = {{"bankName", "State Bank"}, {"accountNumber", nullptr}, {"ifsc", nullptr},
                             {"branchName", nullptr}, {"isDefault", false}};
  // One refused change: the account to start from, the fields to alter, and the key that must
  // appear among the errors.
  struct Case {
    const Json* account;
    Json changes;
    const char* field;
  };
  // Some rows are built to fail on one point only: the change of type comes with a group that fits
  // the new type, and the bad IFSC with a matching BANK group. Code 1000 is already taken by cash,
  // and SALES is not a group of an expense account. None of these is saved, so the versions read
  // above stay good for the updates that follow.
  const Case cases[] = {
      {&cash, {{"code", "1001"}}, "code"},
      {&cash, {{"accountType", "EXPENSE"}, {"accountGroup", "INDIRECT_EXPENSES"}}, "accountType"},
      {&cash, {{"accountGroup", "CURRENT_ASSETS"}}, "accountGroup"},
      {&cash, {{"status", "INACTIVE"}}, "status"},
      {&bank, {{"bank", bank_details}}, "bank.isDefault"},  // the only default bank
      {&rent, {{"code", "1000"}}, "code"},
      {&rent, {{"accountGroup", "SALES"}}, "accountGroup"},
      {&rent, {{"accountGroup", "BANK"}, {"accountType", "ASSET"},
               {"bank", {{"bankName", "X"}, {"ifsc", "BAD"}, {"isDefault", true}}}}, "bank.ifsc"},
      {&rent, {{"name", " "}}, "name"},
  };
  for (const Case& c : cases) {
    const auto answer = put(*c.account, c.changes);
    EXPECT_EQ(answer.status, 422) << c.changes << answer.body;
    // Checks that the expected field is among the errors; others may be reported beside it.
    EXPECT_TRUE(answer.json()["errors"].contains(c.field)) << c.changes << answer.body;
  }
  // What a system account may change: its name, and a bank's details.
  const auto renamed = put(cash, {{"name", "Cash at counter"}});
  EXPECT_EQ(renamed.status, 200) << renamed.body;
  Json details = bank_details;
  // The same details that were refused with isDefault false now pass, which shows that only giving
  // up the default was the problem.
  details["isDefault"] = true;
  EXPECT_EQ(put(bank, {{"bank", details}}).status, 200);
  EXPECT_EQ(account_json("1010")["bankName"], "State Bank");

  const std::string clerk = user_token("clerk", "BILLING_CLERK");
  // The body is a valid, unchanged copy of the account, so the 403 can come only from the clerk's
  // role.
  EXPECT_EQ(call("PUT", "/accounting/accounts/" + rent["id"].get<std::string>(), request(rent, {}), clerk).status,
            403);
}

// Each suite needs its own instantiation: the derived one does not inherit it, and gtest reports a
// parameterised suite without one as a failure.
CVL_BOTH_BACKENDS(StatementsApiTest);
CVL_BOTH_BACKENDS(AccountsWriteApiTest);

}  // namespace
}  // namespace cvl::service::api
