// Reports over loopback, both backends, on one small fixture with hand-computed figures: two
// supplier bills and three sales (one a retail bill of a Schedule H1 drug with its prescriber).
// Each report's rows and totals, the books' equalities (sales register against SALES and
// OUTPUT_*, stock valuation against STOCK, cash book against CASH, the trial balance), ageing by
// due date, a user of one branch seeing only its rows, and the Excel and PDF files read back.
#include "api/reports/reports.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "api/purchases/supplier_payments.hpp"
#include "api/sales/receipts.hpp"
#include "api/sales/sales_invoices.hpp"
#include "purchases_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;

// Net credit (credit − debit) of a system account over every voucher.
constexpr db::Sql kAccountCredit =
    "SELECT CAST(coalesce(SUM(l.credit_paise - l.debit_paise), 0) AS BIGINT) FROM voucher_lines l JOIN ledger_accounts "
    "a ON a.id = l.account_id WHERE a.system_code = :code";

// Writes paise as the reports print money, so 16928 becomes "169.28" and a ledger sum can be
// compared with a report's text.
std::string paise(std::int64_t value) { return domain::Decimal::of_units(value, 2).to_string(); }

// A command's standard output.
std::string output_of(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  // A command that cannot be started gives an empty string, and its exit status is not looked at
  // either. Callers have to check the text itself.
  if (pipe == nullptr) return out;
  char buffer[4096];
  // Appends by the count that was read, not as a C string, so zero bytes in the output are kept. A
  // count of 0 ends the loop.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// Puts a downloaded report on disk so that command-line tools can open it, and deletes it when the
// object goes out of scope; the object must therefore outlive the commands that use its path. The
// name is made of the process id and the extension, so two objects with the same extension in one
// process would share one file.
class ReportFile {
 public:
  ReportFile(const std::string& bytes, const std::string& extension)
      : path_((std::filesystem::temp_directory_path() / ("cvl-report-test-" + std::to_string(::getpid()) + "." + extension))
                  .string()) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // any tool reads them. Binary mode keeps them unaltered.
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~ReportFile() { std::filesystem::remove(path_); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Builds the books that all the expected figures come from, through the same routes a client would
// use: bills first, because the sales take their stock and cost from them, then the sales. The
// test clock stands at 15 January 2027, which is "today" in every test. Changing a quantity, price
// or date in SetUp changes the hand-computed figures throughout the tests.
class ReportsApiTest : public testing::PurchasesTest {
 protected:
  void SetUp() override {
    PurchasesTest::SetUp();
    // A skip in the base SetUp returns only from that function, so it has to be checked again
    // before acme_ is used.
    if (IsSkipped()) return;
    alpra_ = testing::add_test_product(*acme_, "P2", "Alprazolam 0.5", 500000);
    // The schedule is what later brings the retail sale into the schedule register.
    ASSERT_TRUE(acme_->execute("UPDATE products SET schedule_code = 'H1' WHERE id = :id", {{"id", alpra_}}).ok());
    alpra_strip_ = testing::add_test_pack(*acme_, alpra_, 1, "STRIP", "Strip of 10", 10, true);
    customer_ = testing::add_test_customer(*acme_, "C1", "Shree Medicals");
    // The limit is held in paise: 5000000 is the 50000.00 that the outstanding report shows.
    ASSERT_TRUE(acme_->execute("UPDATE customers SET credit_limit = 5000000 WHERE id = :id", {{"id", customer_}}).ok());

    // Bills: 10 strips at 150.00 + 5 at 40.00, CGST + SGST 6 % each: 1,500 + 180 + 200 + 24 = 1,904.00;
    // and from Karnataka 2 strips at 100.00 with IGST 12 %: 224.00, dated 56 days before today.
    Json alpra_line = line("A1", "5", "40", nullptr, nullptr, "2028-03-31", "50.00");
    // Product and packing are replaced together, since the packing belongs to the product.
    alpra_line["productId"] = alpra_;
    alpra_line["packingId"] = alpra_strip_;
    local_bill_ = bought(bill(local_, "SB-1", Json::array({line("R1", "10", "150"), alpra_line})));
    bought(bill(remote_, "KA-1", Json::array({line("R2", "2", "100")}), nullptr, "2026-11-20"));

    // Sales: 1 strip of paracetamol on the 12th (20.00 + 2.40 tax = 22.40, 22.00 billed) and 3 today
    // (60.00 + 7.20 = 67.20, 67.00 billed) to Shree Medicals; a retail bill of 2 strips of
    // alprazolam at MRP 50.00, tax included: 100.00 = 89.28 taxable + 5.36 + 5.36 (the tax taken out first).
    sold(wholesale("1", "2027-01-12"));
    // No date means today by the test clock, so this sale falls on the 15th with the retail bill.
    sold(wholesale("3", nullptr));
    // There is no customer record, only a typed name. The prescriber's name and number are read
    // back from the schedule register.
    Json retail = {{"invoiceType", "RETAIL"}, {"warehouseId", main_}, {"customerId", nullptr},
                   {"customerName", "Anil Kumar"}, {"customerPhone", nullptr}, {"invoiceDate", nullptr},
                   {"notes", nullptr}, {"whatsappPreference", "NEVER"}, {"post", true},
                   {"prescriberName", "Dr. S. Rao"}, {"prescriberRegNo", "MH-12345"},
                   {"items", Json::array({Json{{"productId", alpra_}, {"quantity", "2"}}})},
                   {"payments", Json::array({Json{{"mode", "CASH"}, {"amount", "100.00"}}})}};
    // Paid in full on the spot, so it adds nothing to what customers owe and is the only cash
    // movement of the fixture.
    sold(retail);
  }
  void add_routes(http::Router& router) override {
    PurchasesTest::add_routes(router);
    // Invoices, payments, receipts and reports share one clock, so a receipt entered today falls
    // on the last day of a report that runs to today.
    add_sales_invoice_routes(router, store(), clock_);
    add_supplier_payment_routes(router, store(), clock_);
    add_receipt_routes(router, store(), clock_);
    add_report_routes(router, store(), clock_);
  }

  // The quantity counts strips: "3" is 30 tablets. A null date bills today.
  Json wholesale(const char* quantity, const Json& date) const {
    return {{"invoiceType", "WHOLESALE"}, {"warehouseId", main_}, {"customerId", customer_}, {"invoiceDate", date},
            {"post", true}, {"items", Json::array({Json{{"productId", para_}, {"quantity", quantity}}})}};
  }
  // A refusal is recorded as a failure but does not stop the test, so the figures computed from
  // this sale will fail as well.
  Json sold(const Json& body) {
    const auto posted = call("POST", "/sales-invoices", body, acme_token_);
    EXPECT_EQ(posted.status, 201) << posted.body;
    return posted.json();
  }
  // An empty token stands for the owner's. It expects status 200, so tests of refusals call get
  // directly.
  Json report(const std::string& path, const std::string& token = {}) {
    const auto answer = get(path, token.empty() ? acme_token_ : token);
    EXPECT_EQ(answer.status, 200) << path << ": " << answer.body;
    return answer.json();
  }
  // Accounts with a debit balance, such as STOCK and CASH, come out negative, and the tests flip
  // the sign for them.
  std::int64_t credit_of(std::string_view code) { return *acme_->query_int64(kAccountCredit, {{"code", code}}); }
  // Gives one column as text so that whole columns can be compared at once. Strings are taken
  // without their quotes and other values as JSON writes them, so a count of 2 becomes "2".
  static std::vector<std::string> column(const Json& result, const std::string& key) {
    std::vector<std::string> values;
    for (const Json& row : result["rows"]) values.push_back(row[key].is_string() ? row[key].get<std::string>() : row[key].dump());
    return values;
  }

  std::string alpra_, alpra_strip_, customer_;
  Json local_bill_;
};

// Checks the list of reports and who may see it. The financial statements must be both missing
// from the list and refused when asked for by code.
TEST_P(ReportsApiTest, CatalogueListsEveryReportWithItsFiltersAndHidesTheBooksFromOthers) {
  const Json all = report("/reports");
  std::vector<std::string> codes;
  for (const Json& entry : all) codes.push_back(entry["code"]);
  // Compares names and order, so adding, removing or moving a report means changing this list.
  EXPECT_EQ(codes, (std::vector<std::string>{
                       "daily-sales", "sales-register", "sales-by-product", "sales-by-customer", "schedule-register",
                       "gst-sales-register", "purchase-register", "stock-summary", "stock-valuation", "batch-expiry",
                       "customer-outstanding", "supplier-outstanding", "cash-book", "bank-book", "day-book",
                       "profit-and-loss", "trial-balance"}));
  EXPECT_EQ(find(all, "code", "bank-book")["filters"], Json::array({"from", "to", "branchId", "accountId"}));
  // A stock report shows one day's state, so it takes only an end date, while the books take a
  // period.
  EXPECT_EQ(find(all, "code", "stock-summary")["filters"], Json::array({"to", "warehouseId", "productId"}));
  EXPECT_EQ(find(all, "code", "daily-sales")["group"], "Sales");

  add_user(*acme_, "buyer", "PURCHASE_MANAGER");  // REPORT_VIEW without the financial statements
  const std::string buyer = sign_in("acme", "buyer");
  EXPECT_TRUE(find(report("/reports", buyer), "code", "trial-balance").is_null());
  EXPECT_EQ(get("/reports/trial-balance", buyer).status, 403);
  add_user(*acme_, "clerk", "BILLING_CLERK");
  // This role is refused the list itself, not just some of its entries.
  EXPECT_EQ(get("/reports", sign_in("acme", "clerk")).status, 403);
  EXPECT_EQ(get("/reports/no-such-report", acme_token_).status, 404);
}

// Checks the sales reports in two ways: against the ledger accounts, and against figures worked
// out by hand from the three sales in SetUp.
TEST_P(ReportsApiTest, SalesReportsShowHandComputedFiguresAndAgreeWithTheBooks) {
  const Json daily = report("/reports/daily-sales?from=2027-01-01&to=2027-01-15");
  EXPECT_EQ(daily["filters"], (Json{{"From", "2027-01-01"}, {"To", "2027-01-15"}}));
  EXPECT_EQ(column(daily, "invoiceDate"), (std::vector<std::string>{"2027-01-12", "2027-01-15"}));
  EXPECT_EQ(column(daily, "invoiceCount"), (std::vector<std::string>{"1", "2"}));
  // The 15th joins two bills: 60.00 for paracetamol and 89.28 for alprazolam.
  EXPECT_EQ(column(daily, "taxableAmount"), (std::vector<std::string>{"20.00", "149.28"}));
  EXPECT_EQ(column(daily, "totalAmount"), (std::vector<std::string>{"22.00", "167.00"}));
  EXPECT_EQ(daily["totals"]["totalAmount"], "189.00");
  // 22.40 was billed as 22.00 and 67.20 as 67.00, so -0.40 - 0.20 = -0.60. The retail bill came to
  // exactly 100.00.
  EXPECT_EQ(daily["totals"]["roundOff"], "-0.60");
  // Only the retail bill has been paid.
  EXPECT_EQ(daily["totals"]["amountReceived"], "100.00");
  const Json types = daily["columns"];
  EXPECT_EQ(types[0], (Json{{"key", "invoiceDate"}, {"label", "Date"}, {"type", "date"}}));
  EXPECT_EQ(types[1]["type"], "number");
  EXPECT_EQ(types[2]["type"], "money");

  // The blank period is this month to today; a day outside it is left out.
  const Json register_ = report("/reports/sales-register?from=2027-01-13");
  // The sale of the 12th drops out and the two of the 15th remain, since a blank end date means
  // today.
  EXPECT_EQ(register_["rows"].size(), 2u);
  const Json everything = report("/reports/sales-register");
  ASSERT_EQ(everything["rows"].size(), 3u);
  EXPECT_EQ(everything["filters"]["To"], "2027-01-15");
  // With both dates blank the period starts on the first of the current month.
  EXPECT_EQ(everything["filters"]["From"], "2027-01-01");
  const Json& totals = everything["totals"];
  // Ties each column to its ledger account. The fixed figures further down are still needed, as
  // report and ledger could agree on a wrong amount.
  EXPECT_EQ(totals["taxableAmount"], paise(credit_of("SALES")));
  EXPECT_EQ(totals["cgstAmount"], paise(credit_of("OUTPUT_CGST")));
  EXPECT_EQ(totals["sgstAmount"], paise(credit_of("OUTPUT_SGST")));
  EXPECT_EQ(totals["igstAmount"], paise(credit_of("OUTPUT_IGST")));
  EXPECT_EQ(totals["taxableAmount"], "169.28");
  // 1.20 + 3.60 + 5.36, half of the tax on each bill.
  EXPECT_EQ(totals["cgstAmount"], "10.16");
  // The filter leaves out the walk-in bill.
  EXPECT_EQ(column(report("/reports/sales-register?customerId=" + customer_), "customerName"),
            (std::vector<std::string>{"Shree Medicals", "Shree Medicals"}));

  const Json products = report("/reports/sales-by-product");
  EXPECT_EQ(column(products, "productName"), (std::vector<std::string>{"Alprazolam 0.5", "Paracetamol 500"}));
  // Two strips of alprazolam and 1 + 3 strips of paracetamol, at 10 tablets each.
  EXPECT_EQ(column(products, "quantity"), (std::vector<std::string>{"20.000", "40.000"}));  // tablets
  EXPECT_EQ(column(products, "taxableAmount"), (std::vector<std::string>{"89.28", "80.00"}));
  // Cost at the bills' landed cost per tablet: 200.00 / 50 = 4.00 and 1,500.00 / 100 = 15.00.
  EXPECT_EQ(column(products, "costAmount"), (std::vector<std::string>{"80.00", "600.00"}));
  // 169.28 of sales less 680.00 of cost. The loss is intended: a paracetamol strip is bought at
  // 150.00 and sold at 20.00.
  EXPECT_EQ(products["totals"]["margin"], "-510.72");

  const Json customers = report("/reports/sales-by-customer");
  // A sale without a customer record is gathered under one common name, not under the typed "Anil
  // Kumar".
  EXPECT_EQ(column(customers, "customerName"), (std::vector<std::string>{"Shree Medicals", "Walk-in customers"}));
  // 22.00 + 67.00 are unpaid.
  EXPECT_EQ(column(customers, "outstanding"), (std::vector<std::string>{"89.00", "0.00"}));

  const Json gst = report("/reports/gst-sales-register");
  EXPECT_EQ(column(gst, "gstRate"), (std::vector<std::string>{"12.000", "12.000", "12.000"}));
  EXPECT_EQ(gst["totals"]["taxableAmount"], "169.28");

  const Json h1 = report("/reports/schedule-register");
  // The two paracetamol sales must not appear, as that product was not given the schedule.
  ASSERT_EQ(h1["rows"].size(), 1u);
  const Json& sale = h1["rows"][0];
  EXPECT_EQ(sale["customerName"], "Anil Kumar");
  EXPECT_EQ(sale["prescriberName"], "Dr. S. Rao");
  EXPECT_EQ(sale["prescriberRegNo"], "MH-12345");
  EXPECT_EQ(sale["productName"], "Alprazolam 0.5");
  EXPECT_EQ(sale["schedule"], "H1");
  EXPECT_EQ(sale["batchNo"], "A1");
  EXPECT_EQ(sale["quantity"], "20.000");

  // A period that ends before it starts is refused, with the error placed on its start date.
  const auto bad = get("/reports/daily-sales?from=2027-02-01&to=2027-01-15", acme_token_);
  EXPECT_EQ(bad.status, 422);
  EXPECT_TRUE(bad.json()["errors"].contains("from"));
  // Dates have to be year first, and an unknown file format is refused in the same way.
  EXPECT_EQ(get("/reports/daily-sales?to=15-01-2027", acme_token_).status, 422);
  EXPECT_EQ(get("/reports/daily-sales?format=csv", acme_token_).status, 422);
}

// Follows the goods from purchase to cost of sales, comparing the stock, cash and profit figures
// with the ledger and with sums done by hand.
TEST_P(ReportsApiTest, StockPurchasesAndBooksReportsAgreeWithTheirAccounts) {
  // The start date is needed because the Karnataka bill is from November, outside the default
  // period of this month.
  const Json purchases = report("/reports/purchase-register?from=2026-11-01");
  EXPECT_EQ(column(purchases, "supplierInvoiceNo"), (std::vector<std::string>{"KA-1", "SB-1"}));
  EXPECT_EQ(purchases["totals"]["totalAmount"], "2128.00");
  // Only the bill from the other state carries IGST: 12 % of 200.00.
  EXPECT_EQ(purchases["totals"]["igstAmount"], "24.00");

  const Json valuation = report("/reports/stock-valuation");
  EXPECT_EQ(valuation["filters"], (Json{{"As of", "2027-01-15"}}));
  // STOCK has a debit balance, so its net credit is negated before comparing.
  EXPECT_EQ(valuation["totals"]["stockValue"], paise(-credit_of("STOCK")));
  // 1,500 + 200 + 200 bought, less the 600 + 80 sold at cost.
  EXPECT_EQ(valuation["totals"]["stockValue"], "1220.00");
  // The day before the first sale, everything bought is still in stock: 1,500 + 200 + 200. Today's
  // balances cannot answer this; the value has to follow the date asked for.
  EXPECT_EQ(report("/reports/stock-valuation?to=2027-01-11")["totals"]["stockValue"], "1900.00");
  const Json summary = report("/reports/stock-summary?productId=" + para_);
  ASSERT_EQ(summary["rows"].size(), 1u);
  EXPECT_EQ(summary["rows"][0]["quantity"], "80.000");  // 120 tablets bought, 40 sold
  // All 40 tablets sold came from batch R1, which leaves 60 at 15.00 and the 20 of R2 at 10.00:
  // 900.00 + 200.00.
  EXPECT_EQ(summary["rows"][0]["stockValue"], "1100.00");

  const Json expiry = report("/reports/batch-expiry?to=2028-01-01");  // window: 90 days, to 31 Mar 2028
  EXPECT_EQ(column(expiry, "batchNo"), (std::vector<std::string>{"A1"}));
  // January has 30 days left, February 2028 has 29 and March 31, so the batch lies exactly on the
  // last day of the window, which is included.
  EXPECT_EQ(expiry["rows"][0]["daysLeft"], 90);

  const Json cash = report("/reports/cash-book");
  ASSERT_EQ(cash["rows"].size(), 1u);
  EXPECT_EQ(cash["rows"][0]["receipts"], "100.00");
  EXPECT_EQ(cash["totals"]["openingBalance"], "0.00");
  EXPECT_EQ(cash["totals"]["closingBalance"], paise(-credit_of("CASH")));
  // Nothing moves in February, so January's 100.00 must come in as the opening balance.
  EXPECT_EQ(report("/reports/cash-book?from=2027-02-01&to=2027-02-28")["totals"]["openingBalance"], "100.00");
  EXPECT_EQ(report("/reports/bank-book")["rows"].size(), 0u);
  // A real account that is not a bank account, so the refusal is about its kind and not about a
  // missing id.
  const std::string sales_account = stock::testing::query_text(*acme_, "SELECT id FROM ledger_accounts WHERE system_code = 'SALES'");
  EXPECT_EQ(get("/reports/bank-book?accountId=" + sales_account, acme_token_).status, 422);

  const Json trial = report("/reports/trial-balance");
  EXPECT_EQ(trial["totals"]["balanced"], true);
  EXPECT_EQ(trial["totals"]["debit"], trial["totals"]["credit"]);
  // Starts in November so that the vouchers of both bills are covered; debits and credits must
  // still match over all of them.
  const Json day = report("/reports/day-book?from=2026-11-01");
  EXPECT_EQ(day["totals"]["debit"], day["totals"]["credit"]);

  const Json pl = report("/reports/profit-and-loss");
  // Sales 169.28 less the cost of goods sold 680.00; round off is an expense of 0.60.
  EXPECT_EQ(pl["totals"]["grossProfit"], "-510.72");
  // Income is counted without GST, which is why it equals the taxable total of the sales register.
  EXPECT_EQ(pl["totals"]["totalIncome"], "169.28");
  // -510.72 - 0.60.
  EXPECT_EQ(pl["totals"]["netProfit"], "-511.32");
}

// Ageing counts days from the due date up to the report's date. A later payment must lower today's
// figures and leave those of an earlier day alone.
TEST_P(ReportsApiTest, OutstandingIsAgedByDueDateWithTheCreditLimit) {
  // The invoice of the 12th fell due 106 days ago; today's is due today.
  ASSERT_TRUE(acme_->execute("UPDATE sales_invoices SET due_date = '2026-10-01' WHERE invoice_date = '2027-01-12'").ok());
  const Json customers = report("/reports/customer-outstanding");
  // The walk-in bill is paid, so only one customer has a row.
  ASSERT_EQ(customers["rows"].size(), 1u);
  const Json& shree = customers["rows"][0];
  EXPECT_EQ(shree["partyName"], "Shree Medicals");
  EXPECT_EQ(shree["creditLimit"], "50000.00");
  EXPECT_EQ(shree["openDocuments"], 2);
  // An invoice due today is 0 days late and belongs to the first band.
  EXPECT_EQ(shree["days0To30"], "67.00");
  EXPECT_EQ(shree["days31To60"], "0.00");
  EXPECT_EQ(shree["over90Days"], "22.00");
  EXPECT_EQ(shree["totalOutstanding"], "89.00");
  // A receipt today settles the oldest invoice; as of yesterday it was still open.
  const Json receipt = {{"customerId", customer_}, {"mode", "CASH"}, {"amount", "22"}, {"referenceNo", nullptr},
                        {"allocations", nullptr}};
  // With no allocations chosen, the 22.00 goes to the oldest invoice and settles it exactly.
  ASSERT_EQ(call("POST", "/receipts", receipt, acme_token_).status, 201);
  EXPECT_EQ(report("/reports/customer-outstanding")["rows"][0]["over90Days"], "0.00");
  EXPECT_EQ(report("/reports/customer-outstanding")["rows"][0]["openDocuments"], 1);
  // The receipt is dated the 15th, so a report as of the 14th must not count it.
  EXPECT_EQ(report("/reports/customer-outstanding?to=2027-01-14")["rows"][0]["over90Days"], "22.00");

  // Bills: 1,904.00 five days old, 224.00 56 days old; with 30 credit days the second is 26 days overdue.
  const Json suppliers = report("/reports/supplier-outstanding");
  EXPECT_EQ(column(suppliers, "partyName"), (std::vector<std::string>{"Bengaluru Life Sciences", "Pune Pharma Distributors"}));
  // Without credit days a bill is due on its own date: 56 days puts the Karnataka bill in this
  // band, while the other is only 5 days old.
  EXPECT_EQ(column(suppliers, "days31To60"), (std::vector<std::string>{"224.00", "0.00"}));
  EXPECT_EQ(suppliers["totals"]["totalOutstanding"], "2128.00");
  // Changing the supplier's terms ages the existing bill anew: 56 - 30 = 26 days moves it into the
  // first band.
  ASSERT_TRUE(acme_->execute("UPDATE suppliers SET credit_days = 30 WHERE id = :id", {{"id", remote_}}).ok());
  EXPECT_EQ(column(report("/reports/supplier-outstanding"), "days0To30"), (std::vector<std::string>{"224.00", "1904.00"}));
  // A payment today settles part of the Pune bill; as of yesterday the bill still owed all of it.
  const Json pay = {{"supplierId", local_}, {"mode", "CASH"}, {"accountId", nullptr}, {"amount", "500"},
                    {"referenceNo", nullptr}, {"notes", nullptr}, {"allocations", Json::array()}};
  ASSERT_EQ(call("POST", "/supplier-payments", pay, acme_token_, "pay-1").status, 201);
  // 1,904.00 - 500.00, although the payment named no bill.
  EXPECT_EQ(column(report("/reports/supplier-outstanding"), "totalOutstanding"), (std::vector<std::string>{"224.00", "1404.00"}));
  EXPECT_EQ(column(report("/reports/supplier-outstanding?to=2027-01-14"), "totalOutstanding"),
            (std::vector<std::string>{"224.00", "1904.00"}));
  // As of the 20th of November only the Karnataka bill was there, and it was due that day.
  EXPECT_EQ(column(report("/reports/supplier-outstanding?to=2026-11-20"), "partyName"),
            (std::vector<std::string>{"Bengaluru Life Sciences"}));
}

// Gives a second branch one bill and a user tied to that branch. Reports without a branch filter
// must narrow themselves to the user's rows, and a filter that asks for the other branch must be
// refused.
TEST_P(ReportsApiTest, AUserOfOneBranchSeesOnlyItsRows) {
  ASSERT_TRUE(acme_->execute("INSERT INTO branches (id, code, name, state_code, state, created_at, updated_at) VALUES "
                             "('b2', 'NSK', 'Nashik', '27', 'Maharashtra', 'x', 'x')").ok());
  ASSERT_TRUE(acme_->execute("INSERT INTO warehouses (id, branch_id, code, name, created_at, updated_at) VALUES "
                             "('w2', 'b2', 'NSK1', 'Nashik godown', 'x', 'x')").ok());
  Json other = bill(local_, "SB-9", Json::array({line("N1", "1", "100")}));
  // The bill names only a warehouse; its branch follows from that warehouse.
  other["warehouseId"] = "w2";
  bought(other);
  const std::string buyer = add_user(*acme_, "nashik", "PURCHASE_MANAGER");
  // This row is what limits the user to b2. It is in place before signing in.
  ASSERT_TRUE(acme_->execute("INSERT INTO user_branches (user_id, branch_id) VALUES (:u, 'b2')", {{"u", buyer}}).ok());
  const std::string token = sign_in("acme", "nashik");

  EXPECT_EQ(column(report("/reports/purchase-register", token), "supplierInvoiceNo"), (std::vector<std::string>{"SB-9"}));
  EXPECT_EQ(report("/reports/sales-register", token)["rows"].size(), 0u);
  // Stock is valued without the tax, 100.00, while the supplier is owed the full bill of 112.00.
  EXPECT_EQ(report("/reports/stock-valuation", token)["totals"]["stockValue"], "100.00");
  EXPECT_EQ(report("/reports/supplier-outstanding", token)["totals"]["totalOutstanding"], "112.00");
  const std::string head_office = stock::testing::query_text(*acme_, "SELECT id FROM branches WHERE is_head_office = 1");
  // Answered with 403 rather than an empty report, so the user can tell a refusal from having no
  // data. Naming a warehouse of that branch gets the same answer.
  EXPECT_EQ(get("/reports/sales-register?branchId=" + head_office, token).status, 403);
  EXPECT_EQ(get("/reports/stock-summary?warehouseId=" + main_, token).status, 403);
  EXPECT_EQ(report("/reports/purchase-register?from=2026-11-01")["rows"].size(), 3u);  // the owner sees both branches
}

// Reads the workbook's raw XML, since the point is what kind of cell was written. Rows 6 to 8 are
// the three sales and row 9 is the total. The first sale, of 12 January 2027, has the date serial
// 46399.
TEST_P(ReportsApiTest, ExcelWorkbookHoldsTypedCellsFormatsAndTotals) {
  const auto file = get("/reports/sales-register?from=2027-01-01&to=2027-01-15&format=xlsx", acme_token_);
  ASSERT_EQ(file.status, 200) << file.body;
  EXPECT_EQ(file.header("Content-Disposition"), "attachment; filename=\"sales-register-2027-01-01-2027-01-15.xlsx\"");
  const ReportFile workbook(file.body, "xlsx");
  // An xlsx file is a zip archive, and unzip -p prints a single member of it.
  const std::string sheet = output_of("unzip -p " + workbook.path() + " xl/worksheets/sheet1.xml");
  const std::string styles = output_of("unzip -p " + workbook.path() + " xl/styles.xml");
  // Also catches a machine without unzip, where the output would be empty.
  ASSERT_FALSE(sheet.empty());
  // Title, two filters, a blank row: the header is row 5, frozen below, with an autofilter.
  EXPECT_NE(sheet.find("<t>Sales register</t>"), std::string::npos);
  EXPECT_NE(sheet.find("<t>From</t>"), std::string::npos);
  EXPECT_NE(sheet.find("<t>Invoice no.</t>"), std::string::npos);
  // Row 6 is the first row that scrolls, so everything down to the header stays in view.
  EXPECT_NE(sheet.find("topLeftCell=\"A6\""), std::string::npos) << sheet.substr(0, 600);
  EXPECT_NE(sheet.find("state=\"frozen\""), std::string::npos);
  // The filter covers the header and the three sales but stops before row 9, so the totals row is
  // not treated as data.
  EXPECT_NE(sheet.find("<autoFilter ref=\"A5:M8\"/>"), std::string::npos);
  // The taxable column (F): numbers, the first row's 20.00 and the totals row's SUM with its value.
  EXPECT_TRUE(std::regex_search(sheet, std::regex("<c r=\"F6\" s=\"\\d+\"><v>20</v></c>")));
  // The cell holds both the formula and its result, so a reader that does not recalculate still
  // shows 169.28. The style number is left open in the pattern.
  EXPECT_TRUE(std::regex_search(sheet, std::regex("<c r=\"F9\" s=\"\\d+\"><f>SUM\\(F6:F8\\)</f><v>169.28</v></c>")));
  EXPECT_NE(sheet.find("<t>Total</t>"), std::string::npos);
  // Dates are date cells (a serial number), not texts.
  EXPECT_TRUE(std::regex_search(sheet, std::regex("<c r=\"A6\" s=\"\\d+\"><v>46399</v></c>")));
  // Groups digits the Indian way, with 12345678.90 shown as 1,23,45,678.90. Excel's own separator
  // groups by thousands only, so the larger ranges use escaped commas. The signs appear as &gt;
  // because this is the XML source.
  EXPECT_NE(styles.find("formatCode=\"[&gt;=10000000]##\\,##\\,##\\,##0.00;[&gt;=100000]##\\,##\\,##0.00;##,##0.00\""),
            std::string::npos);
  EXPECT_NE(sheet.find("<col min=\"4\" max=\"4\" width=\"28"), std::string::npos);

  // A report as of one day carries just that date in its file name.
  const auto as_of = get("/reports/stock-summary?format=xlsx", acme_token_);
  EXPECT_EQ(as_of.header("Content-Disposition"), "attachment; filename=\"stock-summary-2027-01-15.xlsx\"");
}

// Prints a register long enough to break over pages, then reads it back page by page with the
// poppler tools.
TEST_P(ReportsApiTest, PdfIsPaginatedWithTheHeaderOnEveryPageAndTotalsOnTheLast) {
  // Enough bills for several pages of the purchase register.
  for (int i = 0; i < 70; ++i) bought(bill(local_, "BULK-" + std::to_string(i), Json::array({line("R1", "1", "10")})));
  const auto file = get("/reports/purchase-register?format=pdf", acme_token_);
  ASSERT_EQ(file.status, 200) << file.body;
  EXPECT_EQ(file.header("Content-Type"), "application/pdf");
  // No period was asked for, so the name shows the default one, from the first of the month to
  // today. It leaves out the Karnataka bill of November, and so does the total checked below.
  EXPECT_EQ(file.header("Content-Disposition"), "attachment; filename=\"purchase-register-2027-01-01-2027-01-15.pdf\"");
  const ReportFile pdf(file.body, "pdf");
  const std::string info = output_of("pdfinfo " + pdf.path());
  // The match holds iterators into info, so info has to stay alive and unchanged while pages is
  // used.
  const std::smatch pages = [&] {
    std::smatch match;
    std::regex_search(info, match, std::regex("Pages:\\s+(\\d+)"));
    return match;
  }();
  ASSERT_FALSE(pages.empty()) << info;
  const int count = std::stoi(pages[1]);
  // With a single page the checks for a repeated header and a total on the last page would prove
  // nothing.
  ASSERT_GE(count, 2);
  // A4 in points with the longer side as the width.
  EXPECT_NE(info.find("841.89 x 595.276"), std::string::npos) << "twelve columns print landscape: " << info;
  // Equal -f and -l limit the text to one page, and the final dash sends it to standard output.
  for (int page = 1; page <= count; ++page) {
    const std::string text = output_of("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                       " " + pdf.path() + " -");
    EXPECT_NE(text.find("Supplier bill"), std::string::npos) << "header on page " << page;
    EXPECT_NE(text.find("Page " + std::to_string(page) + " of " + std::to_string(count)), std::string::npos);
    // One comparison checks both directions: the total must be on the last page and on no page
    // before it.
    EXPECT_EQ(text.find("Total ") != std::string::npos, page == count) << page;
  }
  const std::string last = output_of("pdftotext -layout -f " + std::to_string(count) + " -l " + std::to_string(count) + " " + pdf.path() + " -");
  // Each bulk bill is 10.00 plus 1.20 tax, rounded from 11.20 to 11.00, so 70 of them add 770.00.
  EXPECT_NE(last.find("2,674.00"), std::string::npos) << last;  // 1,904.00 + 70 bills of 11.00
  const std::string png = (std::filesystem::temp_directory_path() / ("cvl-report-page-" + std::to_string(::getpid()))).string();
  // Called for the file it writes, not for its output. With -singlefile the tool adds only ".png"
  // to the given name, with no page number.
  output_of("pdftoppm -png -r 40 -f 1 -l 1 -singlefile " + pdf.path() + " " + png);
  // A rough sign that the page was really drawn. If no picture was written, file_size throws and
  // the test fails.
  EXPECT_GT(std::filesystem::file_size(png + ".png"), 2000u);
  std::filesystem::remove(png + ".png");
}

// The same hand-computed figures have to come out of both backends.
CVL_BOTH_BACKENDS(ReportsApiTest);

}  // namespace
}  // namespace cvl::service::api
