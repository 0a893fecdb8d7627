// The day book and vouchers over loopback, on SQLite files and on the PostgreSQL test server.
// acme has an accountant (ACCOUNTING_VIEW and ACCOUNTING_POST), a billing clerk (neither) and a
// second branch, WEST, with an accountant limited to it.
#include "api/accounts/vouchers.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "books/posting.hpp"
#include "db/ids.hpp"
#include "domain/calendar_date.hpp"
#include "pricing_test_records.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// The tests name accounts by their chart code, while the API wants the id.
constexpr db::Sql kAccountId = "SELECT id FROM ledger_accounts WHERE code = :code";
constexpr db::Sql kCountVouchers = "SELECT COUNT(*) FROM vouchers";
// Closes the year directly in the table, so the test needs no route for it.
constexpr db::Sql kCloseYear = "UPDATE financial_years SET status = 'CLOSED' WHERE code = :code";
constexpr db::Sql kInsertBranch =
    "INSERT INTO branches (id, code, name, state_code, state, created_at, updated_at) "
    "VALUES (:id, 'WEST', 'West branch', '27', 'Maharashtra', :now, :now)";
// A row here limits the user to that branch; the accountant gets none and sees every branch's
// vouchers in the tests below.
constexpr db::Sql kLimitToBranch = "INSERT INTO user_branches (user_id, branch_id) VALUES (:user_id, :branch_id)";
constexpr db::Sql kDefaultBranch = "UPDATE users SET default_branch_id = :branch_id WHERE id = :user_id";
constexpr db::Sql kHeadOffice = "SELECT id FROM branches WHERE is_head_office = 1";

// A date in the open year that is never after today.
constexpr const char* kDay = "2026-11-10";

// Fixture with two ways to post. rent_paid and line build request bodies that go through the API
// with post, as a user would. document_draft and system_line build drafts that a test hands to
// books::post_voucher in its own transaction, as a document would, because the manual route
// refuses document types. The tests then read both kinds back through the API.
class VouchersApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip in the base SetUp does not leave this function, so it has to return before it uses
    // acme_.
    if (IsSkipped()) return;
    accountant_id_ = add_user(*acme_, "accountant", "ACCOUNTANT");
    add_user(*acme_, "clerk", "BILLING_CLERK");
    accountant_ = sign_in("acme", "accountant");
    clerk_ = sign_in("acme", "clerk");
    // The first three are open to manual vouchers. debtors_ is a control account and serves as the
    // one a manual line may not use.
    cash_ = account("1000");
    bank_ = account("1010");
    rent_ = account("5200");
    debtors_ = account("1100");
  }

  void add_routes(http::Router& router) override { add_voucher_routes(router, store()); }

  // The result is used without a check, so the code has to be one that the tenant's chart
  // contains.
  std::string account(const char* code) { return acme_->query_one(kAccountId, {{"code", code}})->text("id"); }

  // The amounts are plain JSON, so a case can send a string, a null or something that is not a
  // number. The side that is not used is null.
  static Json line(const std::string& account_id, Json debit, Json credit, Json narration = nullptr) {
    return {{"accountId", account_id}, {"debit", debit}, {"credit", credit}, {"narration", narration}};
  }

  // The body the dialog sends: rent paid in cash.
  Json rent_paid(const std::string& amount = "1500") const {
    // Rent is debited and cash credited, the direction a PAYMENT needs. No branch is named, so it
    // has to come from the user who posts.
    return {{"voucherType", "PAYMENT"},
            {"voucherDate", kDay},
            {"narration", "Rent for November"},
            {"lines", Json::array({line(rent_, amount, nullptr, "Shop rent"), line(cash_, nullptr, amount)})}};
  }

  // Uses EXPECT because gtest's ASSERT macros cannot return from a function that has a result.
  // After a wrong status the caller still gets the error body.
  Json post(const Json& body, const std::string& token) {
    const auto answer = call("POST", "/accounting/vouchers", body, token);
    EXPECT_EQ(answer.status, 201) << answer.body;
    return answer.json();
  }

  Json day_book(const std::string& query, const std::string& token) {
    const auto answer = get("/accounting/vouchers?" + query, token);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }

  // Counts the table itself, so it sees vouchers of every branch, whatever a user's day book would
  // show.
  std::int64_t vouchers() { return *acme_->query_int64(kCountVouchers); }

  // A voucher as a document would post it, on kDay in the head office.
  books::VoucherDraft document_draft(const char* type, const char* source_type, const char* source_id) {
    // The lines are left empty: the caller has to add them, with equal debits and credits, before
    // posting.
    books::VoucherDraft draft;
    draft.voucher_type = type;
    draft.voucher_date = kDay;
    draft.branch_id = acme_->query_one(kHeadOffice)->text("id");
    draft.source_type = source_type;
    draft.source_id = source_id;
    draft.narration = std::string("Posted by ") + source_type;
    draft.created_by = accountant_id_;
    return draft;
  }

  static books::VoucherLine system_line(const char* code, std::int64_t debit, std::int64_t credit) {
    books::VoucherLine line;
    // Names the account by its system code, so no id is looked up. The amounts are in hundredths:
    // 11800 with scale 2 is 118.00.
    line.account_system_code = code;
    line.debit = domain::Decimal::of_units(debit, 2);
    line.credit = domain::Decimal::of_units(credit, 2);
    return line;
  }

  std::string accountant_id_, accountant_, clerk_;
  std::string cash_, bank_, rent_, debtors_;
};

// Posts one voucher by hand on the 10th and one as a sales invoice on the 11th, then reads both
// singly and in the day book.
TEST_P(VouchersApiTest, ManualVouchersArePostedReadAndListed) {
  Json body = rent_paid();
  body["lines"][0]["debit"] = "1500.004";  // rounds to the same paise as the credit
  const Json posted = post(body, accountant_);
  // The number is made of the series JV, the branch, the financial year and a six-digit count.
  // November 2026 falls in 26-27.
  EXPECT_EQ(posted["voucherNo"], "JV/HO/26-27/000001");
  EXPECT_EQ(posted["voucherType"], "PAYMENT");
  EXPECT_EQ(posted["voucherDate"], kDay);
  EXPECT_EQ(posted["branchCode"], "HO");
  EXPECT_EQ(posted["status"], "POSTED");
  EXPECT_EQ(posted["totalAmount"], "1500.00");
  EXPECT_TRUE(posted["sourceType"].is_null());
  EXPECT_TRUE(posted["reversalOf"].is_null());
  ASSERT_EQ(posted["lines"].size(), 2u);
  // Compares the whole line: lines count from 1, amounts have two decimals, and the side sent as
  // null comes back as "0.00".
  EXPECT_EQ(posted["lines"][0], (Json{{"lineNo", 1}, {"accountId", rent_}, {"accountCode", "5200"},
                                      {"accountName", "Rent"}, {"partyType", nullptr}, {"partyId", nullptr},
                                      {"partyName", nullptr}, {"narration", "Shop rent"}, {"debit", "1500.00"},
                                      {"credit", "0.00"}}));
  EXPECT_EQ(posted["lines"][1]["accountCode"], "1000");
  EXPECT_EQ(posted["lines"][1]["credit"], "1500.00");
  // Reading the voucher gives exactly what the POST answered, so the two must not drift apart in
  // their fields.
  EXPECT_EQ(get("/accounting/vouchers/" + posted["id"].get<std::string>(), accountant_).json(), posted);

  // A document's voucher, with a customer on its debtors line, shows the party's name.
  const std::string customer = testing::add_test_customer(*acme_, "C00001", "Shree Medicals");
  {
    // The block ends the transaction object before the API reads the same database.
    auto tx = acme_->begin(db::Access::ReadWrite);
    ASSERT_TRUE(tx.ok());
    books::VoucherDraft draft = document_draft("SALES", "SALES_INVOICE", "inv-1");
    // One day after the manual voucher, so the order in the day book is settled by date.
    draft.voucher_date = "2026-11-11";
    draft.lines = {system_line("DEBTORS", 11800, 0), system_line("SALES", 0, 11800)};
    // Only the debtors line has a party; the sales line is left without one.
    draft.lines[0].party_type = "CUSTOMER";
    draft.lines[0].party_id = customer;
    ASSERT_TRUE(books::post_voucher(*tx, draft).ok());
    ASSERT_TRUE(tx->commit().ok());
  }

  const Json all = day_book("from=2026-11-01&to=2026-11-30", accountant_);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0], (Json{{"id", posted["id"]}, {"voucherDate", kDay}, {"voucherNo", "JV/HO/26-27/000001"},
                          {"voucherType", "PAYMENT"}, {"sourceType", nullptr}, {"narration", "Rent for November"},
                          {"totalAmount", "1500.00"}, {"status", "POSTED"}, {"branchCode", "HO"}}));
  EXPECT_EQ(all[1]["sourceType"], "SALES_INVOICE");
  const Json sale = get("/accounting/vouchers/" + all[1]["id"].get<std::string>(), accountant_).json();
  EXPECT_EQ(sale["lines"][0]["partyName"], "Shree Medicals");
  EXPECT_EQ(sale["lines"][0]["partyType"], "CUSTOMER");

  struct Filter {
    const char* query;
    std::size_t count;
  };
  // Only the rent lies on the 10th and only the sale from the 11th on. The first query has the
  // same day at both ends and still finds the rent, so both ends belong to the range.
  for (const Filter& filter : std::vector<Filter>{{"from=2026-11-10&to=2026-11-10", 1},
                                                  {"from=2026-11-11&to=2026-11-30", 1},
                                                  {"from=2026-11-01&to=2026-11-30&type=SALES", 1},
                                                  {"from=2026-11-01&to=2026-11-30&type=JOURNAL", 0},
                                                  {"from=2026-10-01&to=2026-10-31", 0}}) {
    EXPECT_EQ(day_book(filter.query, accountant_).size(), filter.count) << filter.query;
  }
  // A range that runs backwards, a date with the day first and an unknown type are a 400, not an
  // empty list.
  for (const char* bad : {"from=2026-11-30&to=2026-11-01", "from=10-11-2026&to=2026-11-30", "type=BOGUS"}) {
    EXPECT_EQ(get(std::string("/accounting/vouchers?") + bad, accountant_).status, 400) << bad;
  }
}

// Every refusal answers 422 with the field's error and posts nothing.
TEST_P(VouchersApiTest, ManualVouchersAreCheckedFieldByField) {
  // Worked out from today in UTC, so the case stays in the future whenever the test runs.
  const std::string tomorrow = domain::format_iso_date(*domain::parse_iso_date(domain::today_utc()) +
                                                       std::chrono::days(1));
  struct Case {
    const char* name;
    // Applied to a fresh rent_paid body, so cases do not affect one another.
    std::function<void(Json&)> change;
    // The exact key of the error. Line errors carry the index counted from 0, such as
    // "lines[1].accountId", and errors about the voucher's balance or shape use "lines" alone.
    const char* field;
  };
  const std::vector<Case> cases = {
      {"control account", [&](Json& b) { b["lines"][0]["accountId"] = debtors_; }, "lines[0].accountId"},
      {"unknown account", [&](Json& b) { b["lines"][1]["accountId"] = db::new_id(); }, "lines[1].accountId"},
      {"no account", [&](Json& b) { b["lines"][1]["accountId"] = nullptr; }, "lines[1].accountId"},
      {"blank narration", [&](Json& b) { b["narration"] = "   "; }, "narration"},
      {"document type", [&](Json& b) { b["voucherType"] = "SALES"; }, "voucherType"},
      {"future date", [&](Json& b) { b["voucherDate"] = tomorrow; }, "voucherDate"},
      {"not a date", [&](Json& b) { b["voucherDate"] = "2026-02-30"; }, "voucherDate"},
      {"both sides", [&](Json& b) { b["lines"][0]["credit"] = "10"; }, "lines[0].credit"},
      {"neither side", [&](Json& b) { b["lines"][1]["credit"] = ""; }, "lines[1].debit"},
      {"negative amount", [&](Json& b) { b["lines"][0]["debit"] = "-1500"; }, "lines[0].debit"},
      {"not a number", [&](Json& b) { b["lines"][0]["debit"] = "1,500"; }, "lines[0].debit"},
      {"off by a paisa", [&](Json& b) { b["lines"][0]["debit"] = "1500.006"; }, "lines"},
      {"one line", [&](Json& b) { b["lines"].erase(1); }, "lines"},
      {"contra on rent", [&](Json& b) { b["voucherType"] = "CONTRA"; }, "lines[0].accountId"},
      {"payment not from cash",
       [&](Json& b) { b["lines"] = Json::array({line(cash_, "5", nullptr), line(rent_, nullptr, "5")}); }, "lines"},
      {"receipt not into cash", [&](Json& b) { b["voucherType"] = "RECEIPT"; }, "lines"},
  };
  for (const Case& c : cases) {
    Json body = rent_paid();
    c.change(body);
    const auto answer = call("POST", "/accounting/vouchers", body, accountant_);
    // EXPECT lets the remaining cases run after a failure, and the case's name in the message
    // tells which one it was.
    EXPECT_EQ(answer.status, 422) << c.name << ": " << answer.body;
    EXPECT_TRUE(answer.json()["errors"].contains(c.field)) << c.name << ": " << answer.body;
  }
  EXPECT_EQ(vouchers(), 0);

  // A contra between cash and bank and a journal are fine; a closed year is refused on the date.
  Json contra = rent_paid("200");
  contra["voucherType"] = "CONTRA";
  // Replaces rent by bank on the debit side, which leaves 200 moving from cash to bank.
  contra["lines"][0]["accountId"] = bank_;
  // Gets number 1, so the refused vouchers above used up none of the series.
  EXPECT_EQ(post(contra, accountant_)["voucherNo"], "JV/HO/26-27/000001");
  // Closed only after the contra is posted, since kDay lies in this year and the contra would be
  // refused too.
  ASSERT_TRUE(acme_->execute(kCloseYear, {{"code", "FY2026-27"}}).ok());
  const auto closed = call("POST", "/accounting/vouchers", rent_paid(), accountant_);
  EXPECT_EQ(closed.status, 422);
  EXPECT_EQ(closed.json()["errors"]["voucherDate"], "FY2026-27 is closed: no document or voucher can be dated in it.");
  // Only the contra; the voucher for the closed year was not stored.
  EXPECT_EQ(vouchers(), 1);
}

// Reversing adds a second voucher and marks the first; it does not delete or change the amounts of
// the first. The test then goes through the vouchers that cannot be reversed.
TEST_P(VouchersApiTest, OnlyPostedManualVouchersAreReversedAndOnlyOnce) {
  const Json original = post(rent_paid(), accountant_);
  const std::string id = original["id"];
  const std::string path = "/accounting/vouchers/" + id + "/reverse";

  // A blank reason and a missing one are both refused, and the reversal that follows shows they
  // left the voucher open to it.
  EXPECT_EQ(call("POST", path, Json{{"reason", " "}}, accountant_).json()["errors"].contains("reason"), true);
  EXPECT_EQ(call("POST", path, Json::object(), accountant_).status, 422);
  const auto reversed = call("POST", path, Json{{"reason", "Entered twice"}}, accountant_);
  ASSERT_EQ(reversed.status, 201) << reversed.body;
  const std::string reversal_id = reversed.json()["id"];

  const Json after = get("/accounting/vouchers/" + id, accountant_).json();
  EXPECT_EQ(after["status"], "REVERSED");
  // The original names its reversal here, and the reversal names the original below, so either can
  // be found from the other.
  EXPECT_EQ(after["reversedByNo"], "JV/HO/26-27/000002");
  EXPECT_EQ(after["reversedById"], reversal_id);
  const Json reversal = get("/accounting/vouchers/" + reversal_id, accountant_).json();
  EXPECT_EQ(reversal["voucherType"], "REVERSAL");
  EXPECT_EQ(reversal["reversalOf"], id);
  EXPECT_EQ(reversal["reversalOfNo"], "JV/HO/26-27/000001");
  EXPECT_EQ(reversal["voucherDate"], domain::today_utc());
  // The sides are swapped: rent was debited 1500.00 and is now credited, and cash the other way
  // round, so the two vouchers cancel out.
  EXPECT_EQ(reversal["lines"][0]["credit"], "1500.00");
  EXPECT_EQ(reversal["lines"][1]["debit"], "1500.00");

  const auto again = call("POST", path, Json{{"reason", "Once more"}}, accountant_);
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.json()["detail"], "Voucher JV/HO/26-27/000001 has already been reversed.");
  // A reversal cannot be reversed in turn.
  EXPECT_EQ(call("POST", "/accounting/vouchers/" + reversal_id + "/reverse", Json{{"reason", "x"}}, accountant_).status,
            409);
  EXPECT_EQ(call("POST", "/accounting/vouchers/" + db::new_id() + "/reverse", Json{{"reason", "x"}}, accountant_).status,
            404);

  // A document's voucher is corrected through its document.
  auto tx = acme_->begin(db::Access::ReadWrite);
  ASSERT_TRUE(tx.ok());
  // A voucher that comes from a stock adjustment, with 0.99 on each side.
  books::VoucherDraft draft = document_draft("STOCK", "STOCK_ADJUSTMENT", "adj-1");
  draft.lines = {system_line("STOCK_ADJUSTMENT", 99, 0), system_line("STOCK", 0, 99)};
  const auto stock = books::post_voucher(*tx, draft);
  ASSERT_TRUE(stock.ok());
  ASSERT_TRUE(tx->commit().ok());
  // Refused with 422 where a second reversal gets 409, and the detail names the kind of document
  // to correct instead.
  const auto refused = call("POST", "/accounting/vouchers/" + stock->id + "/reverse", Json{{"reason", "x"}}, accountant_);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.json()["detail"],
            "This voucher was posted automatically from Stock adjustment; correct it through that document.");
  // The original, its reversal and the stock voucher; the refused attempts added nothing.
  EXPECT_EQ(vouchers(), 3);
}

// The steps share one database and build on each other: acme's first voucher is what beta and the
// WEST user later fail to reach, and what the head office's accountant still sees at the end.
TEST_P(VouchersApiTest, AccessBranchesTenantsAndReplays) {
  // 401 and 403.
  const std::vector<std::pair<std::string, std::string>> routes = {
      {"GET", "/accounting/vouchers"}, {"GET", "/accounting/vouchers/x"},
      {"POST", "/accounting/vouchers"}, {"POST", "/accounting/vouchers/x/reverse"}};
  for (const auto& [method, path] : routes) {
    // Neither the id "x" nor the empty body is valid, so a 401 or 403 shows that access is checked
    // before both.
    const Json body = method == "POST" ? Json::object() : Json(nullptr);
    EXPECT_EQ(call(method, path, body).status, 401) << path;
    EXPECT_EQ(call(method, path, body, clerk_).status, 403) << path;
  }

  // An Idempotency-Key replays the first answer and posts once.
  Json hostile = rent_paid();
  // The text has to be stored and answered as it stands, and the vouchers table has to survive it,
  // as the count below shows.
  hostile["narration"] = "Rent'); DROP TABLE vouchers; -- ../../etc";
  const auto first = call("POST", "/accounting/vouchers", hostile, accountant_, "key-1");
  ASSERT_EQ(first.status, 201) << first.body;
  const auto replay = call("POST", "/accounting/vouchers", hostile, accountant_, "key-1");
  EXPECT_EQ(replay.status, 201);
  // The replay repeats the whole answer, including the id and the voucher number.
  EXPECT_EQ(replay.json(), first.json());
  EXPECT_EQ(first.json()["narration"], "Rent'); DROP TABLE vouchers; -- ../../etc");
  EXPECT_EQ(vouchers(), 1);
  const std::string id = first.json()["id"];

  // Another tenant never reaches acme's vouchers.
  EXPECT_EQ(get("/accounting/vouchers/" + id, beta_token_).status, 404);
  EXPECT_EQ(call("POST", "/accounting/vouchers/" + id + "/reverse", Json{{"reason", "x"}}, beta_token_).status, 404);
  // beta's own day book answers normally and is empty, though acme has a voucher in the same
  // range.
  EXPECT_TRUE(day_book("from=2026-11-01&to=2026-11-30", beta_token_).empty());

  // A user limited to WEST sees only WEST's vouchers and posts into WEST's own series.
  const std::string west = db::new_id();
  ASSERT_TRUE(acme_->execute(kInsertBranch, {{"id", west}, {"now", db::timestamp_utc(std::chrono::system_clock::now())}}).ok());
  const std::string westie = add_user(*acme_, "westie", "ACCOUNTANT");
  // Without this row westie would be an accountant like the first one, with no limit to a branch.
  ASSERT_TRUE(acme_->execute(kLimitToBranch, {{"user_id", westie}, {"branch_id", west}}).ok());
  ASSERT_TRUE(acme_->execute(kDefaultBranch, {{"user_id", westie}, {"branch_id", west}}).ok());
  const std::string west_token = sign_in("acme", "westie");
  // Outside the user's branch the answer is 404, the same as for another tenant, both for reading
  // and for reversing.
  EXPECT_EQ(get("/accounting/vouchers/" + id, west_token).status, 404);
  EXPECT_EQ(call("POST", "/accounting/vouchers/" + id + "/reverse", Json{{"reason", "x"}}, west_token).status, 404);
  const Json west_voucher = post(rent_paid("75"), west_token);
  // Counts from 000001 although the head office has used that number, because each branch has its
  // own series.
  EXPECT_EQ(west_voucher["voucherNo"], "JV/WEST/26-27/000001");
  EXPECT_EQ(west_voucher["branchCode"], "WEST");
  const Json west_book = day_book("from=2026-11-01&to=2026-11-30", west_token);
  ASSERT_EQ(west_book.size(), 1u);
  EXPECT_EQ(west_book[0]["id"], west_voucher["id"]);
  // The accountant has no branch limit and sees the head office's voucher and the one from WEST.
  EXPECT_EQ(day_book("from=2026-11-01&to=2026-11-30", accountant_).size(), 2u);
}

CVL_BOTH_BACKENDS(VouchersApiTest);

// "Today" comes from the service's clock, pinned here to the first day of a financial year.
class VouchersOnPinnedDayTest : public VouchersApiTest {
 protected:
  // Passes the pinned clock in, so the routes take today from it and not from the system.
  void add_routes(http::Router& router) override { add_voucher_routes(router, store(), clock_); }

  // 1 April 2027 is the first day of 27-28, so a voucher dated in November 2026 belongs to the
  // year before.
  domain::FixedClock clock_{std::chrono::sys_days{std::chrono::year{2027} / std::chrono::April / 1}};
};

// The original and its reversal fall into different financial years, which shows that the reversal
// takes both its date and its number from the day it is made.
TEST_P(VouchersOnPinnedDayTest, AReversalOnTheFirstDayOfAYearIsDatedAndNumberedInIt) {
  const Json original = post(rent_paid(), accountant_);
  EXPECT_EQ(original["voucherNo"], "JV/HO/26-27/000001");
  const auto reversed = call("POST", "/accounting/vouchers/" + std::string(original["id"]) + "/reverse",
                             Json{{"reason", "Entered twice"}}, accountant_);
  ASSERT_EQ(reversed.status, 201) << reversed.body;
  const Json reversal = get("/accounting/vouchers/" + std::string(reversed.json()["id"]), accountant_).json();
  EXPECT_EQ(reversal["voucherDate"], "2027-04-01");
  // The series starts again at 000001 in 27-28; going by the original's year it would have been
  // number 2 of 26-27.
  EXPECT_EQ(reversal["voucherNo"], "JV/HO/27-28/000001");

  // The day after the pinned one is the future, whatever the wall clock says.
  Json tomorrow = rent_paid();
  tomorrow["voucherDate"] = "2027-04-02";
  // The same body with kDay as its date was accepted above, so the date alone is refused.
  const auto refused = call("POST", "/accounting/vouchers", tomorrow, accountant_);
  EXPECT_EQ(refused.status, 422) << refused.body;
  EXPECT_EQ(refused.json()["errors"]["voucherDate"], "The date cannot be after today");
}

// The derived fixture is a suite of its own and needs its own instantiation. The tests of
// VouchersApiTest are not repeated here under the pinned clock.
CVL_BOTH_BACKENDS(VouchersOnPinnedDayTest);

}  // namespace
}  // namespace cvl::service::api
