-- Customers with their addresses, and suppliers.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- Statuses are ACTIVE, BLOCKED (no new documents) or INACTIVE. Amounts are integers in paise,
-- percentages integers in thousandths of a percent (12.5 % = 12500).

-- code: 1-20 letters, digits or hyphens; a blank one is numbered from code_series CUSTOMER.
-- credit_limit NULL and 0 both mean no limit; credit_days NULL means none agreed.
CREATE TABLE customers (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  customer_type TEXT NOT NULL REFERENCES customer_types (code),
  contact_person TEXT,
  gstin TEXT,
  pan TEXT,
  drug_licence_no TEXT,
  drug_licence_no2 TEXT,
  drug_licence_valid_to TEXT,
  phone TEXT,
  whatsapp_opt_in INTEGER NOT NULL DEFAULT 0 CHECK (whatsapp_opt_in IN (0, 1)),
  email TEXT,
  state_code TEXT NOT NULL,
  state TEXT NOT NULL,
  credit_limit BIGINT CHECK (credit_limit >= 0),
  credit_days BIGINT CHECK (credit_days BETWEEN 0 AND 365),
  price_list_id TEXT REFERENCES price_lists (id),
  default_discount_thousandths BIGINT CHECK (default_discount_thousandths BETWEEN 0 AND 100000),
  status TEXT NOT NULL DEFAULT 'ACTIVE' CHECK (status IN ('ACTIVE', 'BLOCKED', 'INACTIVE')),
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX customers_code ON customers (lower(code));
CREATE INDEX customers_status_name ON customers (status, name);

-- position keeps the order the form sent; at most one default address per type.
CREATE TABLE customer_addresses (
  id TEXT PRIMARY KEY,
  customer_id TEXT NOT NULL REFERENCES customers (id),
  position BIGINT NOT NULL,
  address_type TEXT NOT NULL CHECK (address_type IN ('BILLING', 'SHIPPING')),
  line1 TEXT NOT NULL,
  line2 TEXT,
  city TEXT,
  pincode TEXT,
  state_code TEXT NOT NULL,
  state TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0 CHECK (is_default IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX customer_addresses_customer ON customer_addresses (customer_id, position);

-- code: as for customers, numbered from code_series SUPPLIER.
CREATE TABLE suppliers (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  contact_person TEXT,
  phone TEXT,
  email TEXT,
  status TEXT NOT NULL DEFAULT 'ACTIVE' CHECK (status IN ('ACTIVE', 'BLOCKED', 'INACTIVE')),
  state_code TEXT NOT NULL,
  state TEXT NOT NULL,
  gstin TEXT,
  pan TEXT,
  credit_days BIGINT CHECK (credit_days BETWEEN 0 AND 365),
  drug_licence_no TEXT,
  drug_licence_no2 TEXT,
  drug_licence_valid_to TEXT,
  address_line1 TEXT,
  address_line2 TEXT,
  city TEXT,
  pincode TEXT,
  notes TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX suppliers_code ON suppliers (lower(code));
CREATE INDEX suppliers_status_name ON suppliers (status, name);
