// Reports over the books: the cash and bank books (an account's lines with a running balance),
// the day book (every voucher line of the period), the trial balance as of a date and the profit
// and loss of a period, straight from the voucher lines of the caller's branches.
#include "reports/catalogue.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::reports {

namespace {

// Starts with " AND ", so it must follow an existing WHERE condition, and the statement must join
// vouchers as v. The branch conditions test the voucher, not the line, so they keep or drop all
// lines of a voucher together.
#define CVL_BOOKS_LINES CVL_WHEN_SET("v.branch_id", "branch_id") " AND " CVL_BRANCH_ALLOWED("v.branch_id")

constexpr db::Sql kCashAccount = "SELECT id FROM ledger_accounts WHERE system_code = 'CASH'";
constexpr db::Sql kDefaultBank = "SELECT id FROM ledger_accounts WHERE is_default_bank = 1";
// A chosen account that is not a bank account gives no row, which bank_book turns into an error on
// accountId.
constexpr db::Sql kBankAccount =
    "SELECT id FROM ledger_accounts WHERE id = :id AND (account_group = 'BANK' OR system_code = 'BANK' OR "
    "is_default_bank = 1)";

// Strictly before :from, while kAccountLines includes :from, so no line is counted twice or lost
// between them. With :from 2024-04-01, a line of 2024-03-31 is in the opening balance and one of
// 2024-04-01 is in the rows. CVL_SUM makes it 0 when there are no earlier lines.
constexpr db::Sql kOpening =
    "SELECT " CVL_SUM("l.debit_paise - l.credit_paise") " AS opening FROM voucher_lines l JOIN vouchers v ON v.id = "
    "l.voucher_id WHERE l.account_id = :account_id AND l.voucher_date < :from" CVL_BOOKS_LINES;

// The constant balance only fills the declared column; account_book overwrites it. The ORDER BY
// decides what each running balance means, and created_at, voucher_no and line_no settle the order
// within a day. A line's own narration wins over the voucher's.
constexpr db::Sql kAccountLines =
    "SELECT v.voucher_date, v.voucher_no, v.voucher_type, coalesce(l.narration, v.narration) AS narration, "
    "l.debit_paise AS receipts, l.credit_paise AS payments, 0 AS balance FROM voucher_lines l JOIN vouchers v ON "
    "v.id = l.voucher_id WHERE l.account_id = :account_id AND l.voucher_date BETWEEN :from AND :to" CVL_BOOKS_LINES
    " ORDER BY v.voucher_date, v.created_at, v.voucher_no, l.line_no";

// Shows the voucher's narration, where the account books prefer the line's own.
constexpr db::Sql kDayBook =
    "SELECT v.voucher_date, v.voucher_no, v.voucher_type, a.code || ' ' || a.name AS account, v.narration, "
    "l.debit_paise AS debit, l.credit_paise AS credit FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id "
    "JOIN ledger_accounts a ON a.id = l.account_id WHERE l.voucher_date BETWEEN :from AND :to" CVL_BOOKS_LINES
    " ORDER BY v.voucher_date, v.created_at, v.voucher_no, l.line_no";

// Positive when debits exceed credits. It is an aggregate over the alias l, so it belongs in
// grouped statements, in the select list or HAVING.
#define CVL_NET CVL_SUM("l.debit_paise - l.credit_paise")

// Puts each account's net on one side: a net of -500 gives debit 0 and credit 500. Accounts that
// net to zero are left out. There is no :from, as balances build up from the first voucher.
constexpr db::Sql kTrialBalance =
    "SELECT a.code AS account_code, a.name AS account_name, a.account_type, CASE WHEN " CVL_NET " > 0 THEN " CVL_NET
    " ELSE 0 END AS debit, CASE WHEN " CVL_NET " < 0 THEN 0 - " CVL_NET " ELSE 0 END AS credit FROM voucher_lines l "
    "JOIN vouchers v ON v.id = l.voucher_id JOIN ledger_accounts a ON a.id = l.account_id WHERE l.voucher_date <= :to"
    CVL_BOOKS_LINES " GROUP BY a.id, a.code, a.name, a.account_type HAVING " CVL_NET " <> 0 ORDER BY a.code";

// Income accounts count credits less debits, expense accounts debits less credits.
constexpr db::Sql kProfitAndLoss =
    "SELECT CASE WHEN a.account_type = 'INCOME' THEN 'Income' ELSE 'Expense' END AS section, a.code AS account_code, "
    "a.name AS account_name, a.system_code, CASE WHEN a.account_type = 'INCOME' THEN 0 - " CVL_NET " ELSE " CVL_NET
    " END AS amount FROM voucher_lines l JOIN vouchers v ON v.id = l.voucher_id JOIN ledger_accounts a ON a.id = "
    "l.account_id WHERE a.account_type IN ('INCOME', 'EXPENSE') AND l.voucher_date BETWEEN :from AND :to"
    CVL_BOOKS_LINES " GROUP BY a.id, a.code, a.name, a.system_code, a.account_type HAVING " CVL_NET
    " <> 0 ORDER BY a.account_type DESC, a.code";

// account_book reads receipts, payments and balance by position (4, 5 and 6), so a column added or
// moved here must be matched there. The balance is not totalled, because adding up running
// balances means nothing.
std::vector<Column> account_book_columns() {
  using enum ColumnType;
  return {{"voucherDate", "Date", Date, false, 11},   {"voucherNo", "Voucher no.", Text, false, 20},
          {"voucherType", "Type", Text, false, 12},   {"narration", "Narration", Text, false, 40},
          {"receipts", "Receipts", Money, true, 14},  {"payments", "Payments", Money, true, 14},
          {"balance", "Balance", Money, false, 15}};
}

// The account's lines of the period with the balance after each, opening and closing balances.
domain::Result<Table> account_book(db::Executor& tx, Parameters parameters, const std::string& account_id) {
  // The parameters are a copy, so this leaves the caller's untouched. It must come before the
  // queries, as both statements bind :account_id from it.
  parameters.account_id = account_id;
  CVL_TRY(opening, tx.query_int64(kOpening, parameters.bound_for(kOpening)));
  CVL_TRY(rows, rows_of(tx, kAccountLines, parameters, account_book_columns()));
  std::int64_t balance = opening;
  for (Cells& row : rows) {
    // An opening balance of 1000, a receipt of 500 and then a payment of 200 give balances of 1500
    // and 1300, and 1300 as closing. With no rows the closing balance equals the opening one.
    // std::get throws if a cell does not hold an integer.
    balance += std::get<std::int64_t>(row[4]) - std::get<std::int64_t>(row[5]);
    row[6] = balance;
  }
  return Table{.rows = std::move(rows),
               .summary = {{"openingBalance", opening, ColumnType::Money}, {"closingBalance", balance, ColumnType::Money}}};
}

// The account comes from the chart of accounts, and account_book overwrites any account_id in the
// parameters.
domain::Result<Table> cash_book(db::Executor& tx, const Parameters& parameters) {
  CVL_TRY(cash, tx.query_optional(kCashAccount));
  if (!cash) return domain::DomainError::conflict("The chart of accounts has no cash account.");
  return account_book(tx, parameters, cash->text("id"));
}

domain::Result<Table> bank_book(db::Executor& tx, const Parameters& parameters) {
  if (parameters.account_id) {
    // Bound by hand because the statement names :id, which bound_for does not supply.
    CVL_TRY(bank, tx.query_optional(kBankAccount, {{"id", *parameters.account_id}}));
    if (!bank) return domain::DomainError::invalid({{"accountId", "Choose a bank account"}});
    return account_book(tx, parameters, bank->text("id"));
  }
  CVL_TRY(bank, tx.query_optional(kDefaultBank));
  if (!bank) return domain::DomainError::invalid({{"accountId", "There is no default bank account: choose one"}});
  return account_book(tx, parameters, bank->text("id"));
}

// trial_balance adds up debit and credit by position, 3 and 4, so the order here matters.
std::vector<Column> trial_balance_columns() {
  using enum ColumnType;
  return {{"accountCode", "Code", Text, false, 8},    {"accountName", "Account", Text, false, 32},
          {"accountType", "Type", Text, false, 11},   {"debit", "Debit", Money, true, 16},
          {"credit", "Credit", Money, true, 16}};
}

domain::Result<Table> trial_balance(db::Executor& tx, const Parameters& parameters) {
  CVL_TRY(rows, rows_of(tx, kTrialBalance, parameters, trial_balance_columns()));
  std::int64_t debit = 0;
  std::int64_t credit = 0;
  for (const Cells& row : rows) {
    // Sums the one-sided nets of the accounts, so the flag below compares the two column totals.
    // An empty table counts as balanced, 0 against 0.
    debit += std::get<std::int64_t>(row[3]);
    credit += std::get<std::int64_t>(row[4]);
  }
  return Table{.rows = std::move(rows), .summary = {{"balanced", debit == credit, ColumnType::Boolean}}};
}

std::vector<Column> profit_and_loss_columns() {
  using enum ColumnType;
  return {{"section", "Section", Text, false, 9},
          {"accountCode", "Code", Text, false, 8},
          {"accountName", "Account", Text, false, 32},
          {"amount", "Amount", Money, false, 16}};
}

// Gross profit: net sales (sales less sales returns) less the cost of the goods sold; net profit:
// all income less all expense.
domain::Result<Table> profit_and_loss(db::Executor& tx, const Parameters& parameters) {
  // Queried directly rather than through rows_of, since system_code is needed below but is not a
  // declared column and would be lost in the cells. Income rows come first, as the statement sorts
  // account_type descending.
  CVL_TRY(lines, tx.query(kProfitAndLoss, parameters.bound_for(kProfitAndLoss)));
  const std::vector<Column> columns = profit_and_loss_columns();
  Table table;
  std::int64_t income = 0, expense = 0, trading = 0;
  for (const db::Row& line : lines) {
    const std::int64_t amount = line.int64("amount");
    // Compares with the literal the statement writes for section, so the two must change together.
    const bool is_income = line.text("section") == "Income";
    (is_income ? income : expense) += amount;
    // Accounts without a system code get an empty one: they count towards income or expense but
    // not gross profit.
    const std::string code = line.optional_text("system_code").value_or("");
    // Returns are added, not subtracted, because an income account with a debit balance already
    // has a negative amount. Sales of 10000, returns of -1000 and a cost of 6000 give a gross
    // profit of 3000. This holds only while SALES_RETURNS is an INCOME account and COGS an EXPENSE
    // account.
    if (code == "SALES" || code == "SALES_RETURNS") trading += amount;
    if (code == "COGS") trading -= amount;
    table.rows.push_back(cells_of(line, columns));
  }
  table.summary = {{"totalIncome", income, ColumnType::Money},
                   {"totalExpense", expense, ColumnType::Money},
                   {"grossProfit", trading, ColumnType::Money},
                   {"netProfit", income - expense, ColumnType::Money}};
  return table;
}

constexpr std::string_view kBooks = "Accounts";
constexpr std::string_view kStatements = "FINANCIAL_REPORT_VIEW";

}  // namespace

// The day book runs as a plain statement; the others need a function for running balances, summary
// figures or the choice of account. The trial balance takes no From because it is as of a date.
// Columns come from the same functions that the computations use, which keeps cell positions and
// declarations in step.
std::vector<Definition> books_reports() {
  using enum Filter;
  using enum ColumnType;
  return {
      {.code = "cash-book",
       .title = "Cash book",
       .group = kBooks,
       .filters = {From, To, BranchId},
       .columns = account_book_columns(),
       .compute = cash_book,
       .permission = kStatements},
      {.code = "bank-book",
       .title = "Bank book",
       .group = kBooks,
       .filters = {From, To, BranchId, AccountId},
       .columns = account_book_columns(),
       .compute = bank_book,
       .permission = kStatements},
      {.code = "day-book",
       .title = "Day book",
       .group = kBooks,
       .filters = {From, To, BranchId},
       .columns = {{"voucherDate", "Date", Date, false, 11},
                   {"voucherNo", "Voucher no.", Text, false, 20},
                   {"voucherType", "Type", Text, false, 12},
                   {"account", "Account", Text, false, 28},
                   {"narration", "Narration", Text, false, 34},
                   {"debit", "Debit", Money, true, 14},
                   {"credit", "Credit", Money, true, 14}},
       .sql = kDayBook,
       .permission = kStatements},
      {.code = "profit-and-loss",
       .title = "Profit and loss",
       .group = kBooks,
       .filters = {From, To, BranchId},
       .columns = profit_and_loss_columns(),
       .compute = profit_and_loss,
       .permission = kStatements},
      {.code = "trial-balance",
       .title = "Trial balance",
       .group = kBooks,
       .filters = {To, BranchId},
       .columns = trial_balance_columns(),
       .compute = trial_balance,
       .permission = kStatements},
  };
}

}  // namespace cvl::service::reports
