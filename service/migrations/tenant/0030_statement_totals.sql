-- The statements (trial balance, profit and loss, balance sheet) and account ledgers sum the
-- lines of each account up to a day from this index alone, without reading the lines; it
-- replaces the narrower (account, date) index. The financial years count their vouchers by year.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
CREATE INDEX voucher_lines_account_totals ON voucher_lines (account_id, voucher_date, debit_paise, credit_paise);
DROP INDEX voucher_lines_by_account;
CREATE INDEX vouchers_by_year ON vouchers (financial_year_id);
