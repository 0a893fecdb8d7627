// seed-demo's opening stock and months of trade, as the built program makes them on a real
// SQLite data folder: stock on most products, posted history over about ninety days with
// receipts, returns and cancellations, books and stock that reconcile, and a rerun — after a
// complete run or after one killed halfway — that ends with the very same documents.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "db/tenant_store.hpp"
#include "domain/calendar_date.hpp"
#include "posting_checks.hpp"
#include "support/temp_folder.hpp"

namespace cvl::service::app {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened yields an empty string instead of an error. The polling loop of the
// killed-run test relies on this, because it may look for stdout.txt before the child has created
// it.
std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns as soon as the child is forked, so the caller owns the pid and has to reap it with
// waitpid. Both output files are truncated on each start, so a second run in the same scratch
// folder leaves only its own text there. If the exec fails, the child leaves through _exit with
// 127, without running the test process's own exit handlers.
pid_t start_seed(const fs::path& scratch, const fs::path& data) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out_fd = ::open((scratch / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = ::open((scratch / "stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    // A named string, because argv keeps a pointer into it that has to stay valid until execv.
    const std::string data_text = data.string();
    char* argv[] = {const_cast<char*>(CVL_SERVICE_BINARY), const_cast<char*>("seed-demo"),
                    const_cast<char*>("--data"), const_cast<char*>(data_text.c_str()), nullptr};
    ::execv(CVL_SERVICE_BINARY, argv);
    ::_exit(127);
  }
  return pid;
}

// A code of -1 means the program didn't exit by itself, for example because a signal ended it.
struct Seeded {
  int code = -1;
  std::string out;
  std::string err;
  double seconds = 0;
};

// Blocks until the child has ended and only then reads the output files, so the texts are
// complete. The steady clock keeps the measured time free of system clock changes.
Seeded seed(const fs::path& scratch, const fs::path& data) {
  const auto began = std::chrono::steady_clock::now();
  const pid_t pid = start_seed(scratch, data);
  int status = 0;
  ::waitpid(pid, &status, 0);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - began;
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(scratch / "stdout.txt"),
          read_file(scratch / "stderr.txt"), took.count()};
}

// Opens the data folder from the test process. A failure is recorded without stopping the test and
// null is returned, so callers check the pointer before using it.
std::shared_ptr<db::Db> open_demo(const fs::path& data) {
  auto store = db::open_sqlite_store(db::SqliteStorage{data, {}});
  if (!store) {
    ADD_FAILURE() << store.error().message;
    return nullptr;
  }
  auto tenant = (*store)->open(*db::TenantCode::parse("demo"));
  if (!tenant) ADD_FAILURE() << tenant.error().message;
  return tenant ? *tenant : nullptr;
}

// A failed query records a failure and answers -1, a value no real count can have.
std::int64_t count(db::Db& tenant, const db::Sql& sql) {
  auto value = tenant.query_int64(sql);
  EXPECT_TRUE(value.ok()) << value.error().message;
  return value.ok() ? *value : -1;
}

// The documents as their content, without ids or moments: two workspaces made from the same seed
// on the same day hold the same lists.
std::vector<std::string> documents(db::Db& tenant) {
  std::vector<std::string> listed;
  // Each kind of document has its own prefix, and sorting on the text makes two lists comparable
  // whatever order the rows were stored in. The coalesce calls matter because joining NULL to a
  // string gives NULL, which would blank the whole entry, for instance for a document without a
  // number. Stock adjustments give one entry per line, the others one per document.
  auto rows = tenant.query(
      "SELECT 'INV ' || coalesce(document_no, '') || ' ' || invoice_date || ' ' || status || ' ' || "
      "coalesce(customer_name, '') || ' ' || total_paise || ' ' || coalesce(notes, '') AS doc FROM sales_invoices "
      "UNION ALL SELECT 'RCT ' || coalesce(document_no, '') || ' ' || receipt_date || ' ' || "
      "coalesce(customer_name, '') || ' ' || amount_paise || ' ' || coalesce(reference_no, '') FROM receipts "
      "UNION ALL SELECT 'SRN ' || coalesce(document_no, '') || ' ' || coalesce(invoice_no, '') || ' ' || total_paise "
      "|| ' ' || coalesce(reason, '') FROM sales_returns "
      "UNION ALL SELECT 'ADJ ' || a.document_no || ' ' || a.reason || ' ' || b.batch_no || ' ' || b.expiry_date || "
      "' ' || l.quantity_thousandths FROM stock_adjustment_lines l JOIN stock_adjustments a ON a.id = "
      "l.adjustment_id JOIN batches b ON b.id = l.batch_id "
      "UNION ALL SELECT 'PUR ' || coalesce(document_no, '') || ' ' || supplier_invoice_no || ' ' || "
      "supplier_invoice_date || ' ' || status || ' ' || total_paise FROM purchase_invoices ORDER BY 1");
  EXPECT_TRUE(rows.ok());
  if (rows.ok()) {
    for (const auto& row : *rows) listed.push_back(row.text("doc"));
  }
  return listed;
}

// The helpers return the offending records, so comparing with an empty list prints exactly which
// ones are wrong when a check fails.
void expect_reconciled(db::Db& tenant) {
  EXPECT_EQ(testing::unbalanced_vouchers(tenant), std::vector<std::string>{});
  EXPECT_EQ(testing::half_written_invoices(tenant), std::vector<std::string>{});
  EXPECT_EQ(testing::stock_off_ledger(tenant), std::vector<std::string>{});
  EXPECT_EQ(testing::numbering_gaps(tenant), std::vector<std::string>{});
  // The STOCK account holds exactly the value of the stock ledger.
  EXPECT_EQ(count(tenant, "SELECT CAST(coalesce(SUM(l.debit_paise - l.credit_paise), 0) AS BIGINT) FROM "
                          "voucher_lines l JOIN ledger_accounts a ON a.id = l.account_id WHERE a.system_code = 'STOCK'"),
            count(tenant, "SELECT CAST(coalesce(SUM(stock_value_paise), 0) AS BIGINT) FROM batches"));
}

TEST(DemoHistoryTest, SeedsStockAndThreeMonthsOfBalancedTradeAndARerunChangesNothing) {
  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "service";
  const Seeded first = seed(temp.path(), data);
  ASSERT_EQ(first.code, 0) << first.err;
  std::printf("seed-demo took %.1f s\n%s", first.seconds, first.out.c_str());
  EXPECT_LT(first.seconds, 60.0) << "seed-demo must stay well under a minute";
  EXPECT_TRUE(first.out.find("Demo history posted: ") != std::string::npos) << first.out;

  auto tenant = open_demo(data);
  ASSERT_TRUE(tenant);
  const std::int64_t products = count(*tenant, "SELECT COUNT(*) FROM products");
  // DISTINCT is needed because stock is kept per batch and warehouse, so one product can have
  // several balance rows.
  const std::int64_t stocked =
      count(*tenant, "SELECT COUNT(DISTINCT product_id) FROM stock_balances WHERE on_hand_thousandths > 0");
  // At least nine tenths in whole numbers: with 50 products, 45 in stock gives 450 against 450 and
  // passes, while 44 gives 440 and fails.
  EXPECT_GE(stocked * 10, products * 9) << stocked << " of " << products << " products in stock";
  const std::string today = domain::today_utc();
  auto expired = tenant->query_int64("SELECT COUNT(*) FROM batches WHERE expiry_date < :today AND batch_no <> 'NA'",
                                     {{"today", today}});
  ASSERT_TRUE(expired.ok());
  EXPECT_GT(*expired, 0) << "some opening batches have expired already";
  EXPECT_GT(count(*tenant, "SELECT COUNT(DISTINCT warehouse_id) FROM stock_balances"), 0);

  // Posted bills on most working days of the ninety before today, wholesale and retail.
  const std::int64_t posted = count(*tenant, "SELECT COUNT(*) FROM sales_invoices WHERE status <> 'DRAFT'");
  // Cancelled invoices count here too, since only drafts are left out.
  EXPECT_GE(posted, 600);
  EXPECT_LE(posted, 1100);
  // Ninety days contain at most 13 Sundays, which leaves 77 other days, so 70 allows for a few
  // more days without a bill.
  EXPECT_GE(count(*tenant, "SELECT COUNT(DISTINCT invoice_date) FROM sales_invoices"), 70);
  auto span = tenant->query_one("SELECT MIN(invoice_date) AS first_day, MAX(invoice_date) AS last_day FROM sales_invoices");
  ASSERT_TRUE(span.ok());
  const auto first_day = domain::parse_iso_date(span->text("first_day"));
  const auto last_day = domain::parse_iso_date(span->text("last_day"));
  ASSERT_TRUE(first_day && last_day);
  // The span is the difference between the two dates, not the number of days covered: 1 January to
  // 31 March of a common year gives 89.
  EXPECT_GE((*last_day - *first_day).count(), 85);
  EXPECT_LE((*last_day - *first_day).count(), 90);
  EXPECT_LE((*domain::parse_iso_date(today) - *last_day).count(), 1) << "the history ends today (or on Saturday)";
  EXPECT_GT(count(*tenant, "SELECT COUNT(*) FROM sales_invoices WHERE invoice_type = 'RETAIL'"), 100);
  EXPECT_GT(count(*tenant, "SELECT COUNT(DISTINCT customer_id) FROM sales_invoices"), 40);
  // The inner join leaves out invoices without a customer, and a missing licence date never counts
  // as lapsed because comparing with NULL isn't true. The customer's status is the one held now,
  // not the one on the invoice date.
  EXPECT_EQ(count(*tenant,
                  "SELECT COUNT(*) FROM sales_invoices i JOIN customers c ON c.id = i.customer_id WHERE "
                  "c.status <> 'ACTIVE' OR c.drug_licence_valid_to < i.invoice_date"),
            0)
      << "blocked, inactive and lapsed-licence customers are passed over";
  EXPECT_GT(count(*tenant, "SELECT MAX(n) FROM (SELECT COUNT(*) AS n FROM sales_invoice_lines GROUP BY invoice_id) t"), 12);
  // Numbers follow the dates: the later number never carries the earlier date.
  EXPECT_EQ(count(*tenant,
                  "SELECT COUNT(*) FROM sales_invoices a JOIN sales_invoices b ON a.document_no < b.document_no "
                  "AND a.invoice_date > b.invoice_date"),
            0);

  // Receipts in full, in part and as advances; some returns and cancellations.
  EXPECT_GT(count(*tenant, "SELECT COUNT(*) FROM receipts WHERE customer_id IS NOT NULL AND reference_no LIKE '%D___/__'"), 150);
  // Money received but not fully set against bills, which is how an advance shows up.
  EXPECT_GT(count(*tenant, "SELECT COUNT(*) FROM receipts WHERE allocated_paise < amount_paise"), 5);
  EXPECT_GT(count(*tenant, "SELECT COUNT(*) FROM sales_invoices WHERE payment_status = 'PARTIAL'"), 5);
  // Limited to wholesale so that paid retail bills can't make up the number.
  EXPECT_GT(count(*tenant, "SELECT COUNT(*) FROM sales_invoices WHERE payment_status = 'PAID' AND invoice_type = "
                           "'WHOLESALE'"), 50);
  EXPECT_GE(count(*tenant, "SELECT COUNT(*) FROM sales_returns"), 3);
  EXPECT_GE(count(*tenant, "SELECT COUNT(*) FROM sales_invoices WHERE status = 'CANCELLED'"), 3);
  // Supplier bills of the last weeks, the newest waiting as a draft.
  EXPECT_TRUE(first.out.find("Demo supplier bills posted: 5") != std::string::npos) << first.out;
  EXPECT_EQ(count(*tenant, "SELECT COUNT(*) FROM purchase_invoices WHERE status = 'POSTED' AND grn_no IS NOT NULL"), 5);
  EXPECT_EQ(count(*tenant, "SELECT COUNT(*) FROM purchase_invoices WHERE status = 'DRAFT'"), 1);
  // A route through active customers, an agent with no login and a vehicle, ready to plan a run.
  EXPECT_EQ(count(*tenant, "SELECT COUNT(*) FROM delivery_route_stops s JOIN delivery_routes r ON r.id = s.route_id "
                           "JOIN customers c ON c.id = s.customer_id WHERE r.status = 'ACTIVE' AND c.status = 'ACTIVE'"),
            6);
  EXPECT_EQ(count(*tenant, "SELECT COUNT(*) FROM delivery_agents WHERE status = 'ACTIVE' AND user_id IS NULL"), 1);
  EXPECT_EQ(count(*tenant, "SELECT COUNT(*) FROM delivery_vehicles WHERE status = 'ACTIVE'"), 1);
  expect_reconciled(*tenant);

  // Taken before the rerun and compared with a fresh read through the same handle afterwards.
  const auto before = documents(*tenant);
  const Seeded again = seed(temp.path(), data);
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_TRUE(again.out.find("nothing was changed") != std::string::npos) << again.out;
  EXPECT_EQ(documents(*tenant), before);
  // The documents list doesn't cover the delivery tables, so they are counted separately. Stops,
  // agent and vehicle were found above, so each table has at least one row, and a total of 3 means
  // exactly one in each. A rerun that added a second route would give 4.
  EXPECT_EQ(count(*tenant, "SELECT COUNT(*) FROM delivery_routes") + count(*tenant, "SELECT COUNT(*) FROM delivery_agents") +
                count(*tenant, "SELECT COUNT(*) FROM delivery_vehicles"),
            3);
}

// An uninterrupted run in its own folder serves as the reference. Dates are laid out relative to
// today, so both folders have to be seeded on the same day for their lists to match.
TEST(DemoHistoryTest, ARunKilledInTheMiddleOfTheHistoryIsFinishedWithTheSameDocuments) {
  cvl::testing::TempFolder whole_run;
  const Seeded whole = seed(whole_run.path(), whole_run.path() / "service");
  ASSERT_EQ(whole.code, 0) << whole.err;

  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "service";
  // Started without waiting, because the test needs the pid while the program is still working.
  const pid_t first = start_seed(temp.path(), data);
  std::int64_t at_kill = -1;
  // At 10 ms a turn, 6000 turns give the run at least a minute to reach the history. The child
  // isn't reaped inside the loop, so its pid can't pass to another process before the kill.
  for (int i = 0; i < 6000 && at_kill < 0; ++i) {
    ::usleep(10'000);
    // The database is left alone until the program reports its catalogue, since open_demo would
    // record a test failure if the workspace couldn't be opened yet.
    if (read_file(temp.path() / "stdout.txt").find("Demo catalogue loaded") == std::string::npos) continue;
    auto tenant = open_demo(data);
    if (!tenant) continue;
    auto posted = tenant->query_int64("SELECT COUNT(*) FROM sales_invoices");
    // A full history has at least 600 posted bills by the other test's bounds, so stopping at 200
    // leaves much of it to be done. A query that fails is simply tried again on the next turn.
    if (posted.ok() && *posted >= 200) {
      ::kill(first, SIGKILL);
      // Also ends the loop, whose condition needs a negative value.
      at_kill = *posted;
    }
  }
  int status = 0;
  ::waitpid(first, &status, 0);
  ASSERT_GT(at_kill, 0) << "the run never reached the history";
  // A child that finished just before the kill would show a normal exit here, so the test can't
  // pass without a real interruption.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run ended before it could be interrupted";

  const Seeded resumed = seed(temp.path(), data);
  ASSERT_EQ(resumed.code, 0) << resumed.err;
  // Shows that the second run took the path for unfinished work, not the one that reports nothing
  // was changed.
  EXPECT_TRUE(resumed.out.find("the rest of its stock and history was posted") != std::string::npos) << resumed.out;
  auto tenant = open_demo(data);
  auto reference = open_demo(whole_run.path() / "service");
  ASSERT_TRUE(tenant && reference);
  expect_reconciled(*tenant);
  // Equality catches both gaps and duplicates: a bill posted again after the restart would appear
  // as an extra entry, and a skipped one would be missing.
  EXPECT_EQ(documents(*tenant), documents(*reference)) << "the same seed on the same day makes the same documents";
}

}  // namespace
}  // namespace cvl::service::app
