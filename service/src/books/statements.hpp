// Account ledgers and the financial statements, read from the posted voucher lines; callable
// without HTTP (the report catalogue uses them too). Every figure is in paise.
//
// Rules kept here:
// - Balances are signed: positive is a debit balance, negative a credit balance.
// - The statements sum the lines per account in the database, over the index on (account,
//   date, debit, credit), so a year of a million lines is never read into memory.
// - Profit and loss: an income row's amount is its credits less its debits, an expense row's its
//   debits less its credits. Gross profit is the SALES group (sales less returns) less the
//   DIRECT_EXPENSES group (cost of goods sold from the COGS lines, purchase returns, stock
//   adjustments); net profit is all income less all expense. A period left open at the start
//   begins on the first day of the financial year of its end.
// - Balance sheet as of a day: assets at their debit balances, liabilities and equity at their
//   credit balances; the income and expense of the financial year holding the day make the
//   profit and loss account (in the equity total), and the result of every earlier year is
//   carried to the RETAINED_EARNINGS account, as a closed year's result is.
// - A trial balance lists every account with a balance, on its debit or credit side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "domain/failure.hpp"

namespace cvl::service::books {

// The vouchers a reader counts: every branch's, or only those of the branches a user is limited
// to (a user of no listed branch, or the owner, sees them all).
struct BranchScope {
  std::optional<std::string> user_id;
  static BranchScope all() { return {}; }
  static BranchScope of_user(std::string id) { return {std::move(id)}; }
};

struct StatementAccount {
  std::string id;
  std::string code;
  std::string name;
  std::string account_type;   // ASSET, LIABILITY, EQUITY, INCOME, EXPENSE
  std::string account_group;  // stored or implied (books/chart.hpp)
  std::optional<std::string> system_code;
};

struct LedgerEntry {
  std::string voucher_id;
  std::string date;
  std::string voucher_no;
  std::optional<std::string> party_name;
  std::string narration;  // the line's own, else the voucher's
  std::int64_t debit = 0;
  std::int64_t credit = 0;
  std::int64_t balance = 0;  // running, after this entry
};

struct Ledger {
  std::int64_t opening = 0;  // before `from`
  std::vector<LedgerEntry> entries;
  std::int64_t total_debit = 0;
  std::int64_t total_credit = 0;
  std::int64_t closing = 0;
};

// One account's entries dated `from` to `to` (YYYY-MM-DD), in date and voucher order. 404 for an
// unknown account.
domain::Result<Ledger> account_ledger(db::Executor& db, std::string_view account_id, std::string_view from,
                                      std::string_view to, const BranchScope& scope);

struct TrialBalanceRow {
  StatementAccount account;
  std::int64_t debit = 0;
  std::int64_t credit = 0;
};

struct TrialBalance {
  std::vector<TrialBalanceRow> rows;  // by account code
  std::int64_t total_debit = 0;
  std::int64_t total_credit = 0;
  bool balanced() const { return total_debit == total_credit; }
};

domain::Result<TrialBalance> trial_balance(db::Executor& db, std::string_view as_of, const BranchScope& scope);

struct StatementRow {
  StatementAccount account;
  std::int64_t amount = 0;
};

struct ProfitAndLoss {
  std::vector<StatementRow> rows;  // INCOME and EXPENSE accounts with movement, by code
  std::string from;
  std::string to;
  std::int64_t total_income = 0;
  std::int64_t total_expense = 0;
  std::int64_t gross_profit = 0;
  std::int64_t net_profit = 0;  // negative for a loss
};

// `from` absent: the start of the financial year holding `to`.
domain::Result<ProfitAndLoss> profit_and_loss(db::Executor& db, std::optional<std::string> from,
                                              std::string_view to, const BranchScope& scope);

struct BalanceSheet {
  std::vector<StatementRow> rows;  // ASSET, LIABILITY and EQUITY accounts with a balance, by code
  std::int64_t profit_and_loss = 0;  // this year's result so far, part of total_equity
  std::int64_t total_liabilities = 0;
  std::int64_t total_equity = 0;
  std::int64_t total_assets = 0;
  bool balanced() const { return total_assets == total_liabilities + total_equity; }
};

domain::Result<BalanceSheet> balance_sheet(db::Executor& db, std::string_view as_of, const BranchScope& scope);

}  // namespace cvl::service::books
