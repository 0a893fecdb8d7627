-- Reference lists, tax profiles and rates, the chart of accounts, financial years and number
-- series. INITIALIZE fills them with the starting data.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- Percentages are integers in thousandths of a percent (12.5 % = 12500).

CREATE TABLE units (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE dosage_forms (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

-- Drug schedules of the Drugs and Cosmetics Rules; in_schedule_register: sales listed in the
-- schedule register report (H1, X).
CREATE TABLE drug_schedules (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  in_schedule_register INTEGER NOT NULL DEFAULT 0 CHECK (in_schedule_register IN (0, 1)),
  sort_order INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE customer_types (
  code TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  sort_order INTEGER NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE categories (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX categories_name ON categories (lower(name));

CREATE TABLE tax_profiles (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

-- A rate applies from effective_from (inclusive) until the next rate of the profile starts.
CREATE TABLE tax_rates (
  id TEXT PRIMARY KEY,
  tax_profile_id TEXT NOT NULL REFERENCES tax_profiles (id),
  effective_from TEXT NOT NULL,
  igst_thousandths BIGINT NOT NULL,
  cgst_thousandths BIGINT NOT NULL,
  sgst_thousandths BIGINT NOT NULL,
  cess_thousandths BIGINT NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  UNIQUE (tax_profile_id, effective_from)
);

-- account_type: ASSET, LIABILITY, EQUITY, INCOME, EXPENSE. system_code: CASH, BANK, DEBTORS, …
-- for the accounts the service posts to; is_control: only postings by documents reach it.
CREATE TABLE ledger_accounts (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  account_type TEXT NOT NULL,
  parent_id TEXT REFERENCES ledger_accounts (id),
  system_code TEXT UNIQUE,
  is_control INTEGER NOT NULL DEFAULT 0 CHECK (is_control IN (0, 1)),
  is_default_bank INTEGER NOT NULL DEFAULT 0 CHECK (is_default_bank IN (0, 1)),
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX ledger_accounts_code ON ledger_accounts (lower(code));
CREATE UNIQUE INDEX ledger_accounts_one_default_bank ON ledger_accounts (is_default_bank)
  WHERE is_default_bank = 1;

-- April to March; code like FY2026-27; status OPEN or CLOSED.
CREATE TABLE financial_years (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  start_date TEXT NOT NULL,
  end_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'OPEN',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

-- Gap-free document numbers per branch, document kind (INV, RCT, CRN, SRN, PUR, GRN, PRN, PO,
-- PAY, TRF, ADJ, CNT, DLV, JV) and financial year; taken inside the posting transaction with
-- UPDATE … SET next_number = next_number + 1 … RETURNING next_number - 1.
CREATE TABLE number_series (
  id TEXT PRIMARY KEY,
  branch_id TEXT NOT NULL REFERENCES branches (id),
  document_kind TEXT NOT NULL,
  financial_year_id TEXT NOT NULL REFERENCES financial_years (id),
  prefix TEXT NOT NULL,
  next_number BIGINT NOT NULL DEFAULT 1,
  digits INTEGER NOT NULL DEFAULT 6,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  UNIQUE (branch_id, document_kind, financial_year_id)
);

-- Codes of masters left blank (P00001 products, C00001 customers, S00001 suppliers, M00001
-- manufacturers): kind is PRODUCT, CUSTOMER, SUPPLIER or MANUFACTURER.
CREATE TABLE code_series (
  kind TEXT PRIMARY KEY,
  prefix TEXT NOT NULL,
  next_number BIGINT NOT NULL DEFAULT 1,
  digits INTEGER NOT NULL DEFAULT 5,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);
