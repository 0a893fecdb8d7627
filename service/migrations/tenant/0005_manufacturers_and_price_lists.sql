-- Manufacturers and price lists, the masters that products and customers point to.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- Statuses are ACTIVE or INACTIVE (the API's `active` flag reads status = 'ACTIVE').
-- Percentages are integers in thousandths of a percent (-5.5 % = -5500).

-- code: 1-20 letters, digits or hyphens; a blank one is numbered from code_series MANUFACTURER.
CREATE TABLE manufacturers (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  short_name TEXT,
  gstin TEXT,
  phone TEXT,
  email TEXT,
  address TEXT,
  status TEXT NOT NULL DEFAULT 'ACTIVE' CHECK (status IN ('ACTIVE', 'INACTIVE')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX manufacturers_code ON manufacturers (lower(code));

-- basis names the product price a list starts from; adjustment is applied to it (-100 % to
-- 100 %), and a price so derived is never above the product's MRP.
CREATE TABLE price_lists (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  basis TEXT NOT NULL DEFAULT 'PTR' CHECK (basis IN ('MRP', 'PTR', 'PTS', 'SELLING', 'PURCHASE')),
  adjustment_thousandths BIGINT NOT NULL DEFAULT 0
    CHECK (adjustment_thousandths BETWEEN -100000 AND 100000),
  status TEXT NOT NULL DEFAULT 'ACTIVE' CHECK (status IN ('ACTIVE', 'INACTIVE')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX price_lists_code ON price_lists (lower(code));
