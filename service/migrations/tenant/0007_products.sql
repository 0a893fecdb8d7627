-- Products with their packings, barcodes and quantity schemes, and the batches stock is held in.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- Prices are integers in ten-thousandths of a rupee (4 dp), per price pack unless said otherwise;
-- quantities and percentages are integers in thousandths (3 dp).

-- code: 1-30 letters, digits or hyphens, unique in any case; a blank one is numbered from
-- code_series PRODUCT. search_text is lower(name) + LF + lower(generic_name) + LF + lower(code)
-- (ASCII lower-casing, as the search patterns are built), kept by the service on every write;
-- the list sorts by it for "name", so a page by name is read in index order.
CREATE TABLE products (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  generic_name TEXT,
  brand_name TEXT,
  manufacturer_id TEXT REFERENCES manufacturers (id),
  composition TEXT,
  category_id TEXT REFERENCES categories (id),
  dosage_form TEXT NOT NULL REFERENCES dosage_forms (code),
  strength TEXT,
  hsn_code TEXT NOT NULL,
  tax_profile_id TEXT NOT NULL REFERENCES tax_profiles (id),
  schedule_code TEXT NOT NULL REFERENCES drug_schedules (code),
  base_unit TEXT NOT NULL REFERENCES units (code),
  mrp BIGINT NOT NULL CHECK (mrp >= 0),
  ptr BIGINT CHECK (ptr >= 0),
  pts BIGINT CHECK (pts >= 0),
  purchase_price BIGINT CHECK (purchase_price >= 0),
  selling_price BIGINT CHECK (selling_price >= 0),
  max_discount_thousandths BIGINT CHECK (max_discount_thousandths BETWEEN 0 AND 100000),
  reorder_level_thousandths BIGINT CHECK (reorder_level_thousandths >= 0),
  is_batch_tracked INTEGER NOT NULL DEFAULT 1 CHECK (is_batch_tracked IN (0, 1)),
  search_text TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'ACTIVE' CHECK (status IN ('ACTIVE', 'INACTIVE')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX products_code ON products (lower(code));
-- The search scans this narrow covering index rather than the wide rows.
CREATE INDEX products_search ON products (search_text, status, manufacturer_id, category_id, id);
CREATE INDEX products_manufacturer ON products (manufacturer_id);
CREATE INDEX products_category ON products (category_id);

-- The packs a product is counted, priced, bought and sold in, in the form's order (position).
-- Exactly one row per product carries each of the three flags, and one has units_per_pack = 1.
CREATE TABLE product_packings (
  id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL REFERENCES products (id),
  position INTEGER NOT NULL,
  unit_code TEXT NOT NULL REFERENCES units (code),
  label TEXT NOT NULL,
  units_per_pack BIGINT NOT NULL CHECK (units_per_pack > 0),
  is_price_unit INTEGER NOT NULL DEFAULT 0 CHECK (is_price_unit IN (0, 1)),
  is_default_sale INTEGER NOT NULL DEFAULT 0 CHECK (is_default_sale IN (0, 1)),
  is_default_purchase INTEGER NOT NULL DEFAULT 0 CHECK (is_default_purchase IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX product_packings_product ON product_packings (product_id, position);

-- barcode_key is the barcode lower-cased: a barcode belongs to one product of the tenant, in any
-- case, and a scan finds it through this key.
CREATE TABLE product_barcodes (
  barcode_key TEXT PRIMARY KEY,
  barcode TEXT NOT NULL,
  product_id TEXT NOT NULL REFERENCES products (id),
  position INTEGER NOT NULL,
  created_at TEXT NOT NULL
);

CREATE INDEX product_barcodes_product ON product_barcodes (product_id, position);

-- Quantity schemes: min_qty and free_qty in sale packs; customer_type NULL = every customer;
-- valid_to NULL = open-ended; active 0/1.
CREATE TABLE product_schemes (
  id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL REFERENCES products (id),
  name TEXT NOT NULL,
  min_qty_thousandths BIGINT NOT NULL CHECK (min_qty_thousandths > 0),
  free_qty_thousandths BIGINT NOT NULL DEFAULT 0 CHECK (free_qty_thousandths >= 0),
  discount_thousandths BIGINT NOT NULL DEFAULT 0 CHECK (discount_thousandths BETWEEN 0 AND 100000),
  customer_type TEXT REFERENCES customer_types (code),
  valid_from TEXT NOT NULL,
  valid_to TEXT,
  active INTEGER NOT NULL DEFAULT 1 CHECK (active IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX product_schemes_product ON product_schemes (product_id, valid_from);

-- A stock lot, made by purchase receipts and opening stock; one per product and batch number
-- (in any case). mrp is per price pack as printed on the lot; landed_cost per base unit (4 dp).
-- status ACTIVE, QUARANTINED or BLOCKED; status_reason explains the last change.
CREATE TABLE batches (
  id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL REFERENCES products (id),
  batch_no TEXT NOT NULL,
  mfg_date TEXT,
  expiry_date TEXT NOT NULL,
  mrp BIGINT NOT NULL CHECK (mrp >= 0),
  landed_cost BIGINT NOT NULL DEFAULT 0 CHECK (landed_cost >= 0),
  status TEXT NOT NULL DEFAULT 'ACTIVE' CHECK (status IN ('ACTIVE', 'QUARANTINED', 'BLOCKED')),
  status_reason TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX batches_product_batch_no ON batches (product_id, lower(batch_no));
CREATE INDEX batches_product_expiry ON batches (product_id, expiry_date);
