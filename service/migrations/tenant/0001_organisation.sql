-- The tenant's company profile, branches and warehouses.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- Statuses are ACTIVE or INACTIVE; flags are 0 or 1; dates are YYYY-MM-DD text.

-- One row only (singleton).
CREATE TABLE company (
  id TEXT PRIMARY KEY,
  singleton INTEGER NOT NULL DEFAULT 1 UNIQUE CHECK (singleton = 1),
  legal_name TEXT NOT NULL,
  trade_name TEXT,
  gstin TEXT,
  pan TEXT,
  drug_licence_no TEXT,
  drug_licence_no2 TEXT,
  drug_licence_valid_to TEXT,
  address_line1 TEXT,
  address_line2 TEXT,
  city TEXT,
  pincode TEXT,
  state_code TEXT NOT NULL,
  state TEXT NOT NULL,
  phone TEXT,
  email TEXT,
  bank_name TEXT,
  bank_account_no TEXT,
  bank_ifsc TEXT,
  bank_branch TEXT,
  invoice_terms TEXT,
  invoice_footer TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE branches (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  gstin TEXT,
  address_line1 TEXT,
  address_line2 TEXT,
  city TEXT,
  state_code TEXT NOT NULL,
  state TEXT NOT NULL,
  pincode TEXT,
  phone TEXT,
  email TEXT,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  is_head_office INTEGER NOT NULL DEFAULT 0 CHECK (is_head_office IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX branches_code ON branches (lower(code));
CREATE UNIQUE INDEX branches_one_head_office ON branches (is_head_office) WHERE is_head_office = 1;

CREATE TABLE warehouses (
  id TEXT PRIMARY KEY,
  branch_id TEXT NOT NULL REFERENCES branches (id),
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  address_line1 TEXT,
  address_line2 TEXT,
  city TEXT,
  pincode TEXT,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  is_default INTEGER NOT NULL DEFAULT 0 CHECK (is_default IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX warehouses_code ON warehouses (lower(code));
CREATE UNIQUE INDEX warehouses_one_default ON warehouses (is_default) WHERE is_default = 1;
CREATE INDEX warehouses_by_branch ON warehouses (branch_id);
