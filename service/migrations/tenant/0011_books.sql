-- The books: vouchers and their lines, posted by documents and by manual entries, plus the
-- account details the chart of accounts shows.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- Amounts are integers in paise.

-- account_group: one of the groups of the account's type (CASH, BANK, SUNDRY_DEBTORS, …); NULL
-- on accounts made before groups were kept, for which the service derives one from the system
-- code and type. Bank details apply to accounts of group BANK.
ALTER TABLE ledger_accounts ADD COLUMN account_group TEXT;
ALTER TABLE ledger_accounts ADD COLUMN description TEXT;
ALTER TABLE ledger_accounts ADD COLUMN bank_name TEXT;
ALTER TABLE ledger_accounts ADD COLUMN bank_account_number TEXT;
ALTER TABLE ledger_accounts ADD COLUMN bank_ifsc TEXT;
ALTER TABLE ledger_accounts ADD COLUMN bank_branch TEXT;

-- voucher_type: SALES, PURCHASE, RECEIPT, PAYMENT, CREDIT_NOTE, DEBIT_NOTE, JOURNAL, CONTRA,
-- STOCK, REVERSAL. source_*: the document that posted it (NULL for a manual voucher; a reversal
-- carries its original's). status: POSTED, or REVERSED once reversal_of of another voucher names
-- it. total_paise: the sum of the debits, which equals the sum of the credits.
CREATE TABLE vouchers (
  id TEXT PRIMARY KEY,
  voucher_no TEXT NOT NULL,
  voucher_type TEXT NOT NULL,
  voucher_date TEXT NOT NULL,
  branch_id TEXT NOT NULL REFERENCES branches (id),
  financial_year_id TEXT NOT NULL REFERENCES financial_years (id),
  narration TEXT NOT NULL,
  source_type TEXT,
  source_id TEXT,
  source_no TEXT,
  status TEXT NOT NULL DEFAULT 'POSTED' CHECK (status IN ('POSTED', 'REVERSED')),
  reversal_of TEXT REFERENCES vouchers (id),
  reversal_reason TEXT,
  total_paise BIGINT NOT NULL CHECK (total_paise > 0),
  created_by TEXT NOT NULL REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX vouchers_number ON vouchers (voucher_no);
-- A voucher is reversed at most once, even by two reversals racing each other.
CREATE UNIQUE INDEX vouchers_one_reversal ON vouchers (reversal_of) WHERE reversal_of IS NOT NULL;
CREATE INDEX vouchers_day_book ON vouchers (voucher_date, voucher_type);
CREATE INDEX vouchers_by_source ON vouchers (source_type, source_id);

-- One side per line. voucher_date repeats the voucher's so that account and party ledgers read
-- by date from their own index.
CREATE TABLE voucher_lines (
  id TEXT PRIMARY KEY,
  voucher_id TEXT NOT NULL REFERENCES vouchers (id),
  line_no BIGINT NOT NULL,
  account_id TEXT NOT NULL REFERENCES ledger_accounts (id),
  party_type TEXT CHECK (party_type IN ('CUSTOMER', 'SUPPLIER')),
  party_id TEXT,
  narration TEXT,
  debit_paise BIGINT NOT NULL DEFAULT 0,
  credit_paise BIGINT NOT NULL DEFAULT 0,
  voucher_date TEXT NOT NULL,
  CHECK ((debit_paise > 0 AND credit_paise = 0) OR (debit_paise = 0 AND credit_paise > 0)),
  CHECK ((party_type IS NULL) = (party_id IS NULL)),
  UNIQUE (voucher_id, line_no)
);

CREATE INDEX voucher_lines_by_account ON voucher_lines (account_id, voucher_date);
CREATE INDEX voucher_lines_by_party ON voucher_lines (party_id, voucher_date);
