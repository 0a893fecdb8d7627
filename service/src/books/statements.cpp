/*
 * Builds account ledgers, trial balances, profit and loss statements and balance sheets from
 * voucher lines. Each entry point checks its dates, and limited decides between the SQL over every
 * branch and its twin filtered by the user's branches. The three statements share chart_sums,
 * which loads the accounts and two sums per account, split at a day the statement picks; the
 * ledger runs its own opening and entry queries. Sums arrive debit-positive, and each statement
 * turns the sign where credits should show as positive.
 */
#include "books/statements.hpp"

#include <chrono>
#include <map>

#include "books/chart.hpp"
#include "domain/calendar_date.hpp"
#include "domain/financial_year.hpp"

namespace cvl::service::books {

namespace {

using domain::DomainError;

constexpr db::Sql kChart =
    "SELECT a.id, a.code, a.name, a.account_type, a.system_code, " CVL_ACCOUNT_GROUP_OF_A
    " AS account_group FROM ledger_accounts a ORDER BY a.code";

// COUNT returns one row even when nothing matches, so an unknown id reads as 0 instead of failing
// query_int64 for want of a row.
constexpr db::Sql kAccountExists = "SELECT COUNT(*) FROM ledger_accounts WHERE id = :id";

// The owner and a user without listed branches count every branch.
constexpr db::Sql kSeesEveryBranch =
    "SELECT CASE WHEN EXISTS (SELECT 1 FROM users u WHERE u.id = :user_id AND u.is_owner = 1) "
    "OR NOT EXISTS (SELECT 1 FROM user_branches ub WHERE ub.user_id = :user_id) THEN 1 ELSE 0 END";

// One pass splits the lines by date: a debit of 500 dated the day before the split adds 500 to
// before_split, and a credit of 200 on the split day adds -200 to from_split. The casts keep the
// sums 64-bit integers, since PostgreSQL adds up BIGINT columns as NUMERIC.
#define CVL_SUMS_SELECT                                                                              \
  "SELECT l.account_id, "                                                                            \
  "CAST(COALESCE(SUM(CASE WHEN l.voucher_date < :split THEN l.debit_paise - l.credit_paise ELSE 0 END), 0) " \
  "AS BIGINT) AS before_split, "                                                                     \
  "CAST(COALESCE(SUM(CASE WHEN l.voucher_date >= :split THEN l.debit_paise - l.credit_paise ELSE 0 END), 0) " \
  "AS BIGINT) AS from_split FROM voucher_lines l WHERE l.voucher_date <= :until"

// Starts with AND, so it must follow a WHERE clause over voucher_lines aliased l. EXISTS only
// tests a line; joining user_branches directly could repeat the line and count its amount more
// than once.
#define CVL_LINE_OF_USERS_BRANCHES                                                                 \
  " AND EXISTS (SELECT 1 FROM vouchers v JOIN user_branches ub ON ub.branch_id = v.branch_id "    \
  "WHERE v.id = l.voucher_id AND ub.user_id = :user_id)"

constexpr db::Sql kSums = CVL_SUMS_SELECT " GROUP BY l.account_id";
constexpr db::Sql kSumsOfBranches = CVL_SUMS_SELECT CVL_LINE_OF_USERS_BRANCHES " GROUP BY l.account_id";

// Without GROUP BY this gives exactly one row; an account with no earlier lines sums to NULL,
// which COALESCE turns into an opening of 0.
#define CVL_OPENING                                                                                  \
  "SELECT CAST(COALESCE(SUM(l.debit_paise - l.credit_paise), 0) AS BIGINT) FROM voucher_lines l "  \
  "WHERE l.account_id = :id AND l.voucher_date < :from"

constexpr db::Sql kOpening = CVL_OPENING;
constexpr db::Sql kOpeningOfBranches = CVL_OPENING CVL_LINE_OF_USERS_BRANCHES;

// The party type is tested in the ON clauses, not in WHERE, so a line without a party keeps its
// row with a null party_name.
#define CVL_ENTRIES                                                                                       \
  "SELECT l.voucher_id, l.voucher_date, v.voucher_no, COALESCE(l.narration, v.narration) AS narration, " \
  "COALESCE(c.name, s.name) AS party_name, l.debit_paise, l.credit_paise FROM voucher_lines l "          \
  "JOIN vouchers v ON v.id = l.voucher_id "                                                              \
  "LEFT JOIN customers c ON l.party_type = 'CUSTOMER' AND c.id = l.party_id "                            \
  "LEFT JOIN suppliers s ON l.party_type = 'SUPPLIER' AND s.id = l.party_id "                            \
  "WHERE l.account_id = :id AND l.voucher_date >= :from AND l.voucher_date <= :to"
#define CVL_ENTRIES_ORDER " ORDER BY l.voucher_date, v.created_at, v.voucher_no, l.line_no"

constexpr db::Sql kEntries = CVL_ENTRIES CVL_ENTRIES_ORDER;
constexpr db::Sql kEntriesOfBranches =
    CVL_ENTRIES " AND v.branch_id IN (SELECT ub.branch_id FROM user_branches ub WHERE ub.user_id = :user_id)"
    CVL_ENTRIES_ORDER;

// Whether the scope narrows to a user's branches.
domain::Result<bool> limited(db::Executor& db, const BranchScope& scope) {
  if (!scope.user_id) return false;
  CVL_TRY(every, db.query_int64(kSeesEveryBranch, {{"user_id", *scope.user_id}}));
  return every == 0;
}

struct Sums {
  std::int64_t before = 0;  // dated before the split day
  std::int64_t from = 0;    // dated from the split day to the last day
};

struct Chart {
  std::vector<StatementAccount> accounts;  // by code
  std::map<std::string, Sums, std::less<>> sums;  // by account id

  // An account without counted lines has no row in the grouped sums; it gets zeros here, so
  // callers need no special case.
  Sums of(const StatementAccount& account) const {
    const auto found = sums.find(account.id);
    return found == sums.end() ? Sums{} : found->second;
  }
};

// Every account with its net movement before `split` and from `split` to `until`.
domain::Result<Chart> chart_sums(db::Executor& db, std::string_view split, std::string_view until,
                                 const BranchScope& scope) {
  CVL_TRY(narrow, limited(db, scope));
  Chart chart;
  CVL_TRY(accounts, db.query(kChart));
  for (const db::Row& a : accounts) {
    chart.accounts.push_back({a.text("id"), a.text("code"), a.text("name"), a.text("account_type"),
                              a.text("account_group"), a.optional_text("system_code")});
  }
  db::Params params = {{"split", split}, {"until", until}};
  if (narrow) params.push_back({"user_id", *scope.user_id});
  CVL_TRY(rows, db.query(narrow ? kSumsOfBranches : kSums, params));
  for (const db::Row& row : rows) {
    chart.sums[row.text("account_id")] = {row.int64("before_split"), row.int64("from_split")};
  }
  return chart;
}

domain::Status checked_date(std::string_view date, std::string_view name) {
  if (!domain::parse_iso_date(date)) {
    return DomainError::invalid({{std::string(name), "Enter a date as YYYY-MM-DD"}});
  }
  return domain::ok_status();
}

// The first day of the financial year holding `date` (a checked date).
std::string year_start(std::string_view date) {
  // The parse result is dereferenced unchecked, so callers must pass the date through checked_date
  // first.
  const auto day = domain::parse_iso_date(date);
  return domain::financial_year_of(std::chrono::year_month_day(*day)).start_date;
}

}  // namespace

domain::Result<Ledger> account_ledger(db::Executor& db, std::string_view account_id, std::string_view from,
                                      std::string_view to, const BranchScope& scope) {
  CVL_CHECK(checked_date(from, "from"));
  CVL_CHECK(checked_date(to, "to"));
  // Dates in YYYY-MM-DD form sort as text in calendar order, so a plain string comparison is
  // enough.
  if (from > to) return DomainError::invalid({{"from", "From must not be after To"}});
  CVL_TRY(known, db.query_int64(kAccountExists, {{"id", account_id}}));
  if (known == 0) return DomainError::not_found("No such account");
  CVL_TRY(narrow, limited(db, scope));

  db::Params before = {{"id", account_id}, {"from", from}};
  if (narrow) before.push_back({"user_id", *scope.user_id});
  // Copied after user_id has been added, so the opening and the entries get the same branch limit.
  db::Params within = before;
  within.push_back({"to", to});
  Ledger ledger;
  CVL_TRY(opening, db.query_int64(narrow ? kOpeningOfBranches : kOpening, before));
  ledger.opening = opening;
  CVL_TRY(rows, db.query(narrow ? kEntriesOfBranches : kEntries, within));
  // Each row's balance builds on the one before: an opening of 1000, a debit of 300 and a credit
  // of 500 give 1300 and then 800, which becomes the closing balance.
  std::int64_t balance = opening;
  ledger.entries.reserve(rows.size());
  for (const db::Row& row : rows) {
    LedgerEntry entry{row.text("voucher_id"), row.text("voucher_date"), row.text("voucher_no"),
                      row.optional_text("party_name"), row.text("narration"), row.int64("debit_paise"),
                      row.int64("credit_paise")};
    balance += entry.debit - entry.credit;
    entry.balance = balance;
    ledger.total_debit += entry.debit;
    ledger.total_credit += entry.credit;
    ledger.entries.push_back(std::move(entry));
  }
  ledger.closing = balance;
  return ledger;
}

domain::Result<TrialBalance> trial_balance(db::Executor& db, std::string_view as_of, const BranchScope& scope) {
  CVL_CHECK(checked_date(as_of, "asOf"));
  // The split day does not matter here because the two halves are added together again; they cover
  // everything up to and including as_of.
  CVL_TRY(chart, chart_sums(db, as_of, as_of, scope));
  TrialBalance trial;
  for (const StatementAccount& account : chart.accounts) {
    const Sums sums = chart.of(account);
    const std::int64_t net = sums.before + sums.from;
    if (net == 0) continue;
    // The net lands on one side only: -2500 becomes a credit of 2500 with a debit of 0.
    TrialBalanceRow row{account, net > 0 ? net : 0, net < 0 ? -net : 0};
    trial.total_debit += row.debit;
    trial.total_credit += row.credit;
    trial.rows.push_back(std::move(row));
  }
  return trial;
}

domain::Result<ProfitAndLoss> profit_and_loss(db::Executor& db, std::optional<std::string> from,
                                              std::string_view to, const BranchScope& scope) {
  CVL_CHECK(checked_date(to, "to"));
  if (from) CVL_CHECK(checked_date(*from, "from"));
  ProfitAndLoss statement;
  statement.from = from ? *from : year_start(to);
  statement.to = std::string(to);
  if (statement.from > statement.to) return DomainError::invalid({{"from", "From must not be after To"}});
  CVL_TRY(chart, chart_sums(db, statement.from, to, scope));
  std::int64_t sales = 0;
  std::int64_t direct = 0;
  for (const StatementAccount& account : chart.accounts) {
    const bool income = account.account_type == "INCOME";
    if (!income && account.account_type != "EXPENSE") continue;
    const std::int64_t net = chart.of(account).from;
    if (net == 0) continue;
    // Income normally nets to a credit, so its sign is turned: credits of 900 and debits of 100
    // net to -800 and show as 800. An expense keeps its debit-positive net.
    const std::int64_t amount = income ? -net : net;
    if (income) {
      statement.total_income += amount;
      if (account.account_group == "SALES") sales += amount;
    } else {
      statement.total_expense += amount;
      if (account.account_group == "DIRECT_EXPENSES") direct += amount;
    }
    statement.rows.push_back({account, amount});
  }
  // With sales of 10000, other income of 200, direct expenses of 6000 and other expenses of 1500,
  // gross profit is 4000 and net profit is 10200 - 7500 = 2700.
  statement.gross_profit = sales - direct;
  statement.net_profit = statement.total_income - statement.total_expense;
  return statement;
}

domain::Result<BalanceSheet> balance_sheet(db::Executor& db, std::string_view as_of, const BranchScope& scope) {
  CVL_CHECK(checked_date(as_of, "asOf"));
  CVL_TRY(chart, chart_sums(db, year_start(as_of), as_of, scope));
  BalanceSheet sheet;
  // Earlier years' income less expense: credit-positive, carried into retained earnings.
  std::int64_t earlier_result = 0;
  // This pass must finish before the next one, which adds earlier_result to the retained earnings
  // row. Subtracting turns the sign: earlier income of -800 and expense of 300 give a result of
  // 500.
  for (const StatementAccount& account : chart.accounts) {
    if (account.account_type != "INCOME" && account.account_type != "EXPENSE") continue;
    const Sums sums = chart.of(account);
    earlier_result -= sums.before;
    sheet.profit_and_loss -= sums.from;
  }
  bool retained_shown = false;
  for (const StatementAccount& account : chart.accounts) {
    const std::string& type = account.account_type;
    if (type != "ASSET" && type != "LIABILITY" && type != "EQUITY") continue;
    const Sums sums = chart.of(account);
    std::int64_t amount = type == "ASSET" ? sums.before + sums.from : -(sums.before + sums.from);
    const bool retained = account.system_code && *account.system_code == "RETAINED_EARNINGS";
    // Done before the zero test, so the account appears even when its own lines net to zero but
    // earlier years left a result.
    if (retained) {
      amount += earlier_result;
      retained_shown = true;
    }
    if (amount == 0) continue;
    if (type == "ASSET") sheet.total_assets += amount;
    if (type == "LIABILITY") sheet.total_liabilities += amount;
    if (type == "EQUITY") sheet.total_equity += amount;
    sheet.rows.push_back({account, amount});
  }
  // Without that account the earlier result would be missing from the rows and the totals, so the
  // sheet is refused; a result of 0 needs no account.
  if (!retained_shown && earlier_result != 0) {
    return DomainError::internal("the chart of accounts has no RETAINED_EARNINGS account");
  }
  // This year's result enters the equity total but has no row of its own. Cash of 1500 from sales
  // of 800 in earlier years and 700 this year gives assets of 1500 and equity of 800 + 700.
  sheet.total_equity += sheet.profit_and_loss;
  return sheet;
}

}  // namespace cvl::service::books
