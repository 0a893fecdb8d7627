-- What the GST returns and the portal files need beyond the posted documents: the unit quantity
-- code of every sales line, the buyer's address parts, the company's e-invoicing switch and
-- e-way bill threshold, tax categories, and the e-invoice and e-way bill records the portals return.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.

-- The portal's unit quantity code (UQC) for each unit of the reference list; a unit not listed
-- here is reported as OTH.
CREATE TABLE unit_quantity_codes (
  unit_code TEXT PRIMARY KEY,
  uqc TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

INSERT INTO unit_quantity_codes (unit_code, uqc) VALUES
  ('TAB', 'TBS'), ('CAP', 'NOS'), ('STRIP', 'PAC'), ('BOX', 'BOX'), ('BOTTLE', 'BTL'), ('VIAL', 'NOS'),
  ('AMP', 'NOS'), ('TUBE', 'TUB'), ('SACHET', 'PAC'), ('ML', 'MLT'), ('GM', 'GMS'), ('PCS', 'PCS');

-- unit_code: the UQC of the product's base unit when the invoice was posted (quantities of a
-- line are in base units). Lines posted before this column existed take the UQC of their
-- product's base unit as it stands now: the unit may have changed since the bill.
ALTER TABLE sales_invoice_lines ADD COLUMN unit_code TEXT NOT NULL DEFAULT 'OTH';

UPDATE sales_invoice_lines SET unit_code = COALESCE((SELECT u.uqc FROM products p
  JOIN unit_quantity_codes u ON u.unit_code = p.base_unit WHERE p.id = sales_invoice_lines.product_id), 'OTH');

-- The buyer's billing address in parts, copied when saved beside the joined customer_address.
ALTER TABLE sales_invoices ADD COLUMN customer_address_line1 TEXT;
ALTER TABLE sales_invoices ADD COLUMN customer_address_line2 TEXT;
ALTER TABLE sales_invoices ADD COLUMN customer_city TEXT;
ALTER TABLE sales_invoices ADD COLUMN customer_pincode TEXT;

-- einvoice_enabled: e-invoicing applies (aggregate turnover above the threshold of the law).
-- eway_bill_threshold_paise: consignment value above which an e-way bill is required.
ALTER TABLE company ADD COLUMN einvoice_enabled INTEGER NOT NULL DEFAULT 0 CHECK (einvoice_enabled IN (0, 1));
ALTER TABLE company ADD COLUMN eway_bill_threshold_paise BIGINT NOT NULL DEFAULT 5000000;

-- TAXABLE, NIL_RATED, EXEMPT or NON_GST. A profile whose every rate is 0 % is nil-rated.
ALTER TABLE tax_profiles ADD COLUMN tax_category TEXT NOT NULL DEFAULT 'TAXABLE'
  CHECK (tax_category IN ('TAXABLE', 'NIL_RATED', 'EXEMPT', 'NON_GST'));

UPDATE tax_profiles SET tax_category = 'NIL_RATED' WHERE EXISTS (SELECT 1 FROM tax_rates r WHERE
  r.tax_profile_id = tax_profiles.id) AND NOT EXISTS (SELECT 1 FROM tax_rates r WHERE r.tax_profile_id =
  tax_profiles.id AND (r.igst_thousandths <> 0 OR r.cgst_thousandths <> 0 OR r.sgst_thousandths <> 0 OR
  r.cess_thousandths <> 0));

-- The e-invoice recorded for a sales invoice: one per invoice for good (a cancelled IRN's
-- document number cannot get another). ack_date and cancelled_at are instants (UTC).
CREATE TABLE e_invoices (
  id TEXT PRIMARY KEY,
  sales_invoice_id TEXT NOT NULL UNIQUE REFERENCES sales_invoices (id),
  irn TEXT NOT NULL UNIQUE,
  ack_no TEXT NOT NULL,
  ack_date TEXT NOT NULL,
  signed_qr_code TEXT,
  status TEXT NOT NULL DEFAULT 'GENERATED' CHECK (status IN ('GENERATED', 'CANCELLED')),
  cancel_reason TEXT,
  cancelled_at TEXT,
  created_by TEXT NOT NULL REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

-- E-way bills of a sales invoice: at most one live (GENERATED) at a time; a cancelled one stays
-- on record. distance_km in whole kilometres; ewb_date and valid_until are instants (UTC).
CREATE TABLE eway_bills (
  id TEXT PRIMARY KEY,
  sales_invoice_id TEXT NOT NULL REFERENCES sales_invoices (id),
  ewb_no TEXT NOT NULL UNIQUE,
  ewb_date TEXT,
  transport_mode TEXT NOT NULL CHECK (transport_mode IN ('ROAD', 'RAIL', 'AIR', 'SHIP')),
  distance_km BIGINT NOT NULL CHECK (distance_km >= 0),
  vehicle_no TEXT,
  transporter_id TEXT,
  transporter_name TEXT,
  valid_until TEXT,
  status TEXT NOT NULL DEFAULT 'GENERATED' CHECK (status IN ('GENERATED', 'CANCELLED')),
  cancel_reason TEXT,
  cancelled_at TEXT,
  created_by TEXT NOT NULL REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX eway_bills_by_invoice ON eway_bills (sales_invoice_id, created_at);
CREATE UNIQUE INDEX eway_bills_one_live ON eway_bills (sales_invoice_id) WHERE status = 'GENERATED';

