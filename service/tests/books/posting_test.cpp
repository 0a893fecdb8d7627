// Document numbers, financial years and the posting entry point, on SQLite files and on the
// PostgreSQL test server, against a workspace made by INITIALIZE (FY2026-27 open, head office HO).
#include "books/posting.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "books/number_series.hpp"
#include "support/api_test.hpp"

namespace cvl::service::books {
namespace {

using api::testing::ApiTest;
using domain::Decimal;

constexpr db::Sql kHeadOffice = "SELECT id FROM branches WHERE is_head_office = 1";
constexpr db::Sql kCountVouchers = "SELECT COUNT(*) FROM vouchers";
constexpr db::Sql kCountLines = "SELECT COUNT(*) FROM voucher_lines";
// SUM over no rows is NULL, so COALESCE makes a workspace without a JV series read as 0. The sum
// runs over all years and branches, so a number used up in any of them changes it.
constexpr db::Sql kJvCounter =
    "SELECT COALESCE(SUM(next_number), 0) FROM number_series WHERE document_kind = 'JV'";
constexpr db::Sql kCloseYear = "UPDATE financial_years SET status = 'CLOSED' WHERE code = :code";
constexpr db::Sql kAccountId = "SELECT id FROM ledger_accounts WHERE code = :code";
constexpr db::Sql kDeactivate = "UPDATE ledger_accounts SET status = 'INACTIVE' WHERE code = :code";
// The tests compare lines by position, so the order by line_no is part of what they check.
constexpr db::Sql kLines =
    "SELECT a.code, l.line_no, l.debit_paise, l.credit_paise, l.party_type, l.party_id, l.narration "
    "FROM voucher_lines l JOIN ledger_accounts a ON a.id = l.account_id WHERE l.voucher_id = :id ORDER BY l.line_no";
constexpr db::Sql kVoucherRow =
    "SELECT voucher_no, voucher_type, status, reversal_of, total_paise, source_type, source_id, narration "
    "FROM vouchers WHERE id = :id";
constexpr db::Sql kOwnerId = "SELECT id FROM users WHERE is_owner = 1";

// Takes whole paise and gives rupees with two decimals: 11800 becomes 118.00.
Decimal rupees(std::int64_t paise) { return Decimal::of_units(paise, 2); }

// Names the account by its system code, such as DEBTORS, and leaves account_id unset. Tests that
// need a particular account row set account_id themselves. Amounts are in paise.
VoucherLine on_account(std::string code, std::int64_t debit, std::int64_t credit) {
  VoucherLine line;
  line.account_system_code = std::move(code);
  line.debit = rupees(debit);
  line.credit = rupees(credit);
  return line;
}

// Calls the posting functions directly on the acme_ workspace, inside transactions that the tests
// open themselves. SetUp looks up the head office and the owner, which the drafts need as branch
// and creator.
class PostingTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip in the base SetUp returns only from that function, so without this check the lookups
    // below would still run on a workspace that was not set up.
    if (IsSkipped()) return;
    branch_ = acme_->query_one(kHeadOffice)->text("id");
    owner_ = acme_->query_one(kOwnerId)->text("id");
  }

  // Nothing here goes over HTTP, so there are no routes to add.
  void add_routes(http::Router&) override {}

  // A draft with a fixed source document and a date inside FY2026-27, so that a test varies only
  // the lines and, where it matters, the date.
  VoucherDraft sale(std::vector<VoucherLine> lines, std::string date = "2026-11-10") const {
    VoucherDraft draft;
    draft.voucher_type = "SALES";
    draft.voucher_date = std::move(date);
    draft.branch_id = branch_;
    draft.source_type = "SALES_INVOICE";
    draft.source_id = "invoice-1";
    draft.source_no = "INV/HO/26-27/000001";
    draft.narration = "Sales invoice INV/HO/26-27/000001";
    draft.created_by = owner_;
    draft.lines = std::move(lines);
    return draft;
  }

  // Commits only what post_voucher accepted. After a refusal the transaction leaves scope without
  // a commit and is rolled back, which is what gives the document number back.
  domain::Result<PostedVoucher> post(const VoucherDraft& draft) {
    auto tx = acme_->begin(db::Access::ReadWrite);
    EXPECT_TRUE(tx.ok());
    auto posted = post_voucher(*tx, draft);
    if (posted.ok()) {
      EXPECT_TRUE(tx->commit().ok());
    }
    return posted;
  }

  std::int64_t count(const db::Sql& sql) { return *acme_->query_int64(sql); }

  std::string branch_;
  std::string owner_;
};

// Takes numbers from 26 threads at once, five of which roll back: the 21 committed numbers are
// 1..21, each once. Run on a year no posting has used yet, so that the
// year and the series are also made by racing transactions.
TEST_P(PostingTest, NumbersAreGapFreeUnderParallelPostings) {
  // The first date lies in the open year; the second falls in FY2028-29, which does not exist
  // until one of the threads makes it.
  for (const std::string date : {"2026-11-10", "2028-06-01"}) {
    std::mutex guard;
    std::vector<std::string> taken;
    std::vector<std::string> failures;
    std::vector<std::thread> threads;
    for (int i = 0; i < 26; ++i) {
      threads.emplace_back([&, i] {
        auto tx = acme_->begin(db::Access::ReadWrite);
        if (!tx) {
          std::lock_guard lock(guard);
          failures.push_back(tx.error().message);
          return;
        }
        // The number is taken before the guard is locked. Locking first would line the threads up
        // and there would be no race left to test.
        auto number = next_document_number(*tx, branch_, "INV", date);
        // From here the lock covers the shared vectors and also the commit or rollback.
        std::lock_guard lock(guard);
        if (!number) {
          failures.push_back(number.error().detail + number.error().cause);
        } else if (i % 5 == 4) {
          // Reached for i = 4, 9, 14, 19 and 24.
          tx->rollback();  // a refused posting gives its number back
        } else if (auto committed = tx->commit(); !committed) {
          failures.push_back(committed.error().message);
        } else {
          taken.push_back(*number);
        }
      });
    }
    // The threads use the vectors and the guard by reference, so all must have ended before the
    // results are read and before a failed ASSERT can leave the loop body.
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(failures.empty()) << failures.front();
    const std::string prefix = date == "2026-11-10" ? "INV/HO/26-27/" : "INV/HO/28-29/";
    std::vector<std::string> expected;
    for (int n = 1; n <= 21; ++n) {
      char digits[8];
      // Six digits and the terminator fit the eight bytes; 1 becomes 000001.
      std::snprintf(digits, sizeof digits, "%06d", n);
      expected.push_back(prefix + digits);
    }
    // Threads finish in any order. The numbers are padded with zeros, so sorting them as text also
    // sorts them by value.
    std::sort(taken.begin(), taken.end());
    EXPECT_EQ(taken, expected) << date;

    // The next posting continues the series.
    auto tx = acme_->begin(db::Access::ReadWrite);
    ASSERT_TRUE(tx.ok());
    // The 21 committed numbers are followed by 22: the five that were rolled back leave no gap.
    // This transaction is not committed either.
    EXPECT_EQ(*next_document_number(*tx, branch_, "INV", date), prefix + "000022");
  }
}

TEST_P(PostingTest, YearsAreMadeOnFirstUseAndClosedYearsRefuseNumbersAndVouchers) {
  {
    auto tx = acme_->begin(db::Access::ReadWrite);
    ASSERT_TRUE(tx.ok());
    // A year runs from 1 April to 31 March, so this date is the last day of FY2023-24 and the day
    // after it, checked below, opens FY2024-25.
    auto year = open_financial_year(*tx, "2024-03-31");
    ASSERT_TRUE(year.ok()) << year.error().detail;
    EXPECT_EQ(year->code, "FY2023-24");
    EXPECT_EQ(year->start_date, "2023-04-01");
    EXPECT_EQ(year->end_date, "2024-03-31");
    EXPECT_EQ(*next_document_number(*tx, branch_, "JV", "2024-03-31"), "JV/HO/23-24/000001");
    EXPECT_EQ(open_financial_year(*tx, "2024-04-01")->code, "FY2024-25");
    // 2024 is a leap year, but February still ends on the 29th. The refusal must leave the
    // transaction usable, because the commit that follows has to succeed.
    EXPECT_EQ(open_financial_year(*tx, "2024-02-30").error().kind, domain::Refusal::Invalid);
    ASSERT_TRUE(tx->commit().ok());
  }

  ASSERT_TRUE(acme_->execute(kCloseYear, {{"code", "FY2026-27"}}).ok());
  // Read after the commit above, so the JV number used for FY2023-24 is already in the sum and
  // only the refused voucher could change it.
  const std::int64_t counter = count(kJvCounter);
  auto tx = acme_->begin(db::Access::ReadWrite);
  ASSERT_TRUE(tx.ok());
  // The last day of the closed year is tried here and its first day, 2026-04-01, below, so both
  // ends of the year are covered.
  auto number = next_document_number(*tx, branch_, "INV", "2027-03-31");
  ASSERT_FALSE(number.ok());
  EXPECT_EQ(number.error().kind, domain::Refusal::Invalid);
  EXPECT_EQ(number.error().detail, "FY2026-27 is closed: no document or voucher can be dated in it.");
  // tx stays in scope to the end of the test, so it is ended here before post begins a write
  // transaction of its own; SQLite allows one writer at a time.
  tx->rollback();

  // The lines balance at 11800 on each side, so the closed year is the only reason to refuse them.
  auto posted = post(sale({on_account("DEBTORS", 11800, 0), on_account("SALES", 0, 11800)}, "2026-04-01"));
  ASSERT_FALSE(posted.ok());
  EXPECT_EQ(posted.error().kind, domain::Refusal::Invalid);
  EXPECT_EQ(count(kCountVouchers), 0);
  EXPECT_EQ(count(kJvCounter), counter);
}

TEST_P(PostingTest, VoucherLinesAreNormalisedAndWrittenInOrder) {
  const std::string customer_line_party = "customer-7";
  VoucherLine debtors = on_account("DEBTORS", 11800, 0);
  debtors.party_type = "CUSTOMER";
  debtors.party_id = customer_line_party;
  // A debit of -30 is the same as a credit of 30, and it must be stored that way so that no stored
  // amount is negative.
  VoucherLine round_off = on_account("ROUND_OFF", -30, 0);  // a round-off that goes the other way
  round_off.narration = "Round off";
  // The lines cover each kind of normalising: the IGST line is zero and is dropped, the round-off
  // changes sides, and COGS has both a debit of 7000 and a credit of 2000, which become one debit
  // of 5000.
  const auto first = post(sale({debtors, on_account("SALES", 0, 10570), on_account("OUTPUT_CGST", 0, 600),
                                on_account("OUTPUT_SGST", 0, 600), on_account("OUTPUT_IGST", 0, 0), round_off,
                                on_account("COGS", 7000, 2000), on_account("STOCK", 0, 5000)}));
  ASSERT_TRUE(first.ok()) << first.error().detail;
  EXPECT_EQ(first->voucher_no, "JV/HO/26-27/000001");

  const db::Row voucher = *acme_->query_one(kVoucherRow, {{"id", first->id}});
  EXPECT_EQ(voucher.text("voucher_type"), "SALES");
  EXPECT_EQ(voucher.text("status"), "POSTED");
  // The total is counted after normalising: 11800 + 5000 on the debit side, and 10570 + 600 + 600
  // + 30 + 5000 on the credit side, both 16800. Adding up the raw debits would give 18770.
  EXPECT_EQ(voucher.int64("total_paise"), 16800);
  EXPECT_EQ(voucher.text("source_type"), "SALES_INVOICE");

  struct Expected {
    const char* code;
    std::int64_t debit;
    std::int64_t credit;
  };
  // Eight lines went in and seven are expected, in the order given, under the account codes that
  // the system codes stand for.
  const std::vector<Expected> expected = {{"1100", 11800, 0}, {"4000", 0, 10570}, {"2100", 0, 600},
                                          {"2101", 0, 600},   {"5110", 0, 30},    {"5000", 5000, 0},
                                          {"1200", 0, 5000}};
  const db::Rows lines = *acme_->query(kLines, {{"id", first->id}});
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].text("code"), expected[i].code) << i;
    // Line numbers run from 1 without a gap, although a line in the middle was dropped.
    EXPECT_EQ(lines[i].int64("line_no"), static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(lines[i].int64("debit_paise"), expected[i].debit) << i;
    EXPECT_EQ(lines[i].int64("credit_paise"), expected[i].credit) << i;
  }
  EXPECT_EQ(lines[0].optional_text("party_id"), customer_line_party);
  // The round-off was the sixth line of the draft and is now the fifth, because the zero line
  // before it is gone. Its narration must move with it.
  EXPECT_EQ(lines[4].optional_text("narration"), "Round off");

  const auto second = post(sale({on_account("CASH", 500, 0), on_account("SALES", 0, 500)}));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->voucher_no, "JV/HO/26-27/000002");
}

// Each refusal writes nothing and uses no number.
TEST_P(PostingTest, RefusedVouchersWriteNothing) {
  ASSERT_TRUE(acme_->execute(kDeactivate, {{"code", "5200"}}).ok());
  // The account is looked up by code and then used by id, so that the id path of a voucher line is
  // tested too.
  const std::string rent = acme_->query_one(kAccountId, {{"code", "5200"}})->text("id");
  VoucherLine inactive;
  inactive.account_id = rent;
  inactive.debit = rupees(100);
  VoucherLine unknown;
  unknown.account_id = "no-such-account";
  unknown.debit = rupees(100);
  VoucherLine fraction = on_account("CASH", 0, 0);
  // 1005 with three decimals is 1.005 rupees, or 100.5 paise. The case below sets it against a
  // credit of 101, so rounding it up would make the voucher balance and hide the fault.
  fraction.debit = Decimal::of_units(1005, 3);

  struct Case {
    const char* name;
    std::vector<VoucherLine> lines;
    std::string field;  // empty: the refusal has no field
  };
  // The cases with a wrong account balance, so the account alone is at fault. The field names the
  // line by its position in the draft, counted from 0: in the unknown account case the bad line
  // comes second and is lines[1].
  const std::vector<Case> cases = {
      {"unbalanced by a paisa", {on_account("CASH", 10001, 0), on_account("SALES", 0, 10000)}, ""},
      {"nothing but zero lines", {on_account("CASH", 0, 0), on_account("SALES", 0, 0)}, ""},
      {"no lines", {}, ""},
      {"inactive account", {inactive, on_account("CASH", 0, 100)}, "lines[0].accountId"},
      {"unknown account", {on_account("CASH", 0, 100), unknown}, "lines[1].accountId"},
      {"unknown system code", {on_account("NO_SUCH_CODE", 100, 0), on_account("CASH", 0, 100)}, "lines[0].accountId"},
      {"fraction of a paisa", {fraction, on_account("SALES", 0, 101)}, "lines[0].debit"},
  };
  for (const Case& c : cases) {
    const auto posted = post(sale(c.lines));
    ASSERT_FALSE(posted.ok()) << c.name;
    EXPECT_EQ(posted.error().kind, domain::Refusal::Invalid) << c.name;
    if (!c.field.empty()) {
      EXPECT_TRUE(posted.error().fields.contains(c.field)) << c.name;
    }
  }
  // Counted after all the cases, so a single row left behind by any of them fails the test.
  EXPECT_EQ(count(kCountVouchers), 0);
  EXPECT_EQ(count(kCountLines), 0);
  const auto good = post(sale({on_account("CASH", 100, 0), on_account("SALES", 0, 100)}));
  ASSERT_TRUE(good.ok());
  // The first number is still free, so none of the refusals above used one up.
  EXPECT_EQ(good->voucher_no, "JV/HO/26-27/000001");
}

TEST_P(PostingTest, ReversalMirrorsTheVoucherOnceAndOnlyOnce) {
  VoucherLine debtors = on_account("DEBTORS", 11800, 0);
  debtors.party_type = "CUSTOMER";
  debtors.party_id = "customer-7";
  const auto original = post(sale({debtors, on_account("SALES", 0, 11800)}));
  ASSERT_TRUE(original.ok());
  // An account made inactive afterwards does not stop the reversal.
  ASSERT_TRUE(acme_->execute(kDeactivate, {{"code", "4000"}}).ok());

  // Runs one reversal in its own transaction, committed only on success. A refused one is rolled
  // back at return, so the next call starts from the unchanged voucher.
  auto reverse = [&](std::string_view id, std::string_view date, std::string_view reason) {
    auto tx = acme_->begin(db::Access::ReadWrite);
    EXPECT_TRUE(tx.ok());
    auto reversal = post_reversal(*tx, id, date, reason, owner_);
    if (reversal.ok()) {
      EXPECT_TRUE(tx->commit().ok());
    }
    return reversal;
  };

  // A reason made only of blanks counts as missing.
  EXPECT_EQ(reverse(original->id, "2026-11-10", "  ").error().fields.count("reason"), 1u);
  // One day before the date of the voucher itself; a reversal cannot be dated earlier than what it
  // reverses.
  EXPECT_EQ(reverse(original->id, "2026-11-09", "Cancelled").error().kind, domain::Refusal::Invalid);
  EXPECT_EQ(reverse("no-such-voucher", "2026-11-10", "Cancelled").error().kind, domain::Refusal::NotFound);

  const auto reversal = reverse(original->id, "2026-11-12", "Invoice cancelled");
  ASSERT_TRUE(reversal.ok()) << reversal.error().detail;
  // Number 2 directly follows the original, so the three refused attempts used no number.
  EXPECT_EQ(reversal->voucher_no, "JV/HO/26-27/000002");
  const db::Row row = *acme_->query_one(kVoucherRow, {{"id", reversal->id}});
  EXPECT_EQ(row.text("voucher_type"), "REVERSAL");
  EXPECT_EQ(row.optional_text("reversal_of"), original->id);
  // The reversal carries the source of the original, which is why the lookups by source at the end
  // have to tell the two apart.
  EXPECT_EQ(row.optional_text("source_id"), "invoice-1");
  EXPECT_EQ(row.text("narration"), "Reversal of JV/HO/26-27/000001: Invoice cancelled");
  EXPECT_EQ(acme_->query_one(kVoucherRow, {{"id", original->id}})->text("status"), "REVERSED");
  const db::Rows lines = *acme_->query(kLines, {{"id", reversal->id}});
  ASSERT_EQ(lines.size(), 2u);
  // Lines keep their order, account and party while debit and credit change places: the debtors'
  // debit of 11800 comes back as a credit, the sales credit as a debit.
  EXPECT_EQ(lines[0].text("code"), "1100");
  EXPECT_EQ(lines[0].int64("credit_paise"), 11800);
  EXPECT_EQ(lines[0].optional_text("party_id"), "customer-7");
  EXPECT_EQ(lines[1].text("code"), "4000");
  EXPECT_EQ(lines[1].int64("debit_paise"), 11800);

  // The original is already REVERSED, and a reversal cannot itself be reversed. Both are conflicts
  // with the state of the voucher, not invalid input.
  EXPECT_EQ(reverse(original->id, "2026-11-12", "Again").error().kind, domain::Refusal::Conflict);
  EXPECT_EQ(reverse(reversal->id, "2026-11-12", "Undo the undo").error().kind, domain::Refusal::Conflict);
  EXPECT_EQ(count(kCountVouchers), 2);

  // The document's own voucher is found, not its reversal.
  EXPECT_EQ(*voucher_of_source(*acme_, "SALES_INVOICE", "invoice-1"), original->id);
  // Only one voucher is listed, although the original and its reversal share this source.
  EXPECT_EQ(vouchers_of_source(*acme_, "SALES_INVOICE", "invoice-1")->size(), 1u);
  // A source without a voucher is a successful lookup with an empty result, not an error, so the
  // outer result can be dereferenced.
  EXPECT_FALSE(voucher_of_source(*acme_, "SALES_INVOICE", "invoice-2")->has_value());
}

// Two reversals of one voucher at once: exactly one goes through.
TEST_P(PostingTest, RacingReversalsPostOne) {
  const auto original = post(sale({on_account("CASH", 500, 0), on_account("SALES", 0, 500)}));
  ASSERT_TRUE(original.ok());
  std::mutex guard;
  int posted = 0;
  int conflicts = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      auto tx = acme_->begin(db::Access::ReadWrite);
      // In a thread's function a failed ASSERT returns from that function only; the missing count
      // then shows in the totals below.
      ASSERT_TRUE(tx.ok());
      auto reversal = post_reversal(*tx, original->id, "2026-11-10", "Duplicate", owner_);
      // The commit is tried only after an accepted reversal, and posted goes up only if the commit
      // succeeds as well.
      const bool committed = reversal.ok() && tx->commit().ok();
      std::lock_guard lock(guard);
      if (committed) ++posted;
      // A loser must be refused by post_reversal itself with Conflict. One that failed at commit
      // or with another kind of error would be in neither count, and the totals of 1 and 3 would
      // not be reached.
      if (!reversal.ok() && reversal.error().kind == domain::Refusal::Conflict) ++conflicts;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(posted, 1);
  EXPECT_EQ(conflicts, 3);
  // The original and one reversal.
  EXPECT_EQ(count(kCountVouchers), 2);
}

// A TEST_P body runs only when its suite is instantiated, so without this line none of the tests
// above would run.
CVL_BOTH_BACKENDS(PostingTest);

}  // namespace
}  // namespace cvl::service::books
