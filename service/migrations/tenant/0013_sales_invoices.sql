-- Sales invoices with their priced batch lines, and the customer receipts that payments taken
-- while posting become (with their allocations to invoices).
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- Amounts in paise, prices and costs in ten-thousandths, quantities and percents in thousandths.

-- A draft has no number; a posted invoice keeps its number for good, cancelled or not.
-- customer_*: the buyer's details copied at saving (a walk-in has no customer_id).
-- seller_snapshot: the company and branch details as JSON text, fixed when posted.
CREATE TABLE sales_invoices (
  id TEXT PRIMARY KEY,
  document_no TEXT,
  invoice_type TEXT NOT NULL CHECK (invoice_type IN ('WHOLESALE', 'RETAIL')),
  status TEXT NOT NULL DEFAULT 'DRAFT' CHECK (status IN ('DRAFT', 'POSTED', 'CANCELLED')),
  payment_status TEXT NOT NULL DEFAULT 'UNPAID' CHECK (payment_status IN ('UNPAID', 'PARTIAL', 'PAID')),
  branch_id TEXT NOT NULL REFERENCES branches (id),
  warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  customer_id TEXT REFERENCES customers (id),
  customer_name TEXT NOT NULL,
  customer_phone TEXT,
  customer_gstin TEXT,
  customer_dl_no TEXT,
  customer_address TEXT,
  customer_state TEXT NOT NULL,
  customer_state_code TEXT NOT NULL,
  is_interstate INTEGER NOT NULL DEFAULT 0 CHECK (is_interstate IN (0, 1)),
  prices_include_tax INTEGER NOT NULL DEFAULT 0 CHECK (prices_include_tax IN (0, 1)),
  invoice_date TEXT NOT NULL,
  due_date TEXT,
  notes TEXT,
  whatsapp_preference TEXT NOT NULL DEFAULT 'DEFAULT' CHECK (whatsapp_preference IN ('DEFAULT', 'AUTO', 'NEVER')),
  gross_paise BIGINT NOT NULL DEFAULT 0,
  discount_paise BIGINT NOT NULL DEFAULT 0,
  taxable_paise BIGINT NOT NULL DEFAULT 0,
  cgst_paise BIGINT NOT NULL DEFAULT 0,
  sgst_paise BIGINT NOT NULL DEFAULT 0,
  igst_paise BIGINT NOT NULL DEFAULT 0,
  cess_paise BIGINT NOT NULL DEFAULT 0,
  round_off_paise BIGINT NOT NULL DEFAULT 0,
  total_paise BIGINT NOT NULL DEFAULT 0,
  cost_paise BIGINT NOT NULL DEFAULT 0,
  amount_paid_paise BIGINT NOT NULL DEFAULT 0 CHECK (amount_paid_paise >= 0),
  amount_credited_paise BIGINT NOT NULL DEFAULT 0 CHECK (amount_credited_paise >= 0),
  seller_snapshot TEXT,
  voucher_id TEXT REFERENCES vouchers (id),
  cancel_reason TEXT,
  cancelled_at TEXT,
  cancelled_by TEXT REFERENCES users (id),
  posted_at TEXT,
  posted_by TEXT REFERENCES users (id),
  created_by TEXT NOT NULL REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX sales_invoices_number ON sales_invoices (document_no);
CREATE INDEX sales_invoices_by_date ON sales_invoices (invoice_date, created_at);
CREATE INDEX sales_invoices_by_customer ON sales_invoices (customer_id, invoice_date);
CREATE INDEX sales_invoices_by_warehouse ON sales_invoices (warehouse_id);

-- One row per batch issued; request_index groups the rows of one requested line.
CREATE TABLE sales_invoice_lines (
  id TEXT PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES sales_invoices (id),
  line_no BIGINT NOT NULL,
  request_index BIGINT NOT NULL,
  product_id TEXT NOT NULL REFERENCES products (id),
  product_name TEXT NOT NULL,
  packing_id TEXT NOT NULL,
  packing_label TEXT NOT NULL,
  hsn_code TEXT NOT NULL,
  batch_id TEXT NOT NULL REFERENCES batches (id),
  batch_no TEXT NOT NULL,
  expiry_date TEXT NOT NULL,
  mrp BIGINT NOT NULL,
  quantity_thousandths BIGINT NOT NULL,
  free_quantity_thousandths BIGINT NOT NULL DEFAULT 0,
  base_quantity_thousandths BIGINT NOT NULL,
  free_base_quantity_thousandths BIGINT NOT NULL DEFAULT 0,
  returned_base_quantity_thousandths BIGINT NOT NULL DEFAULT 0 CHECK (returned_base_quantity_thousandths >= 0),
  rate BIGINT NOT NULL,
  discount_thousandths BIGINT NOT NULL DEFAULT 0,
  scheme_id TEXT,
  gross_paise BIGINT NOT NULL,
  discount_paise BIGINT NOT NULL,
  taxable_paise BIGINT NOT NULL,
  cgst_rate_thousandths BIGINT NOT NULL,
  sgst_rate_thousandths BIGINT NOT NULL,
  igst_rate_thousandths BIGINT NOT NULL,
  cess_rate_thousandths BIGINT NOT NULL,
  cgst_paise BIGINT NOT NULL,
  sgst_paise BIGINT NOT NULL,
  igst_paise BIGINT NOT NULL,
  cess_paise BIGINT NOT NULL,
  tax_paise BIGINT NOT NULL,
  line_total_paise BIGINT NOT NULL,
  unit_cost BIGINT NOT NULL DEFAULT 0,
  cost_paise BIGINT NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 1,
  UNIQUE (invoice_id, line_no)
);

CREATE INDEX sales_invoice_lines_product ON sales_invoice_lines (product_id);
CREATE INDEX sales_invoice_lines_batch ON sales_invoice_lines (batch_id);

-- A customer receipt. A walk-in receipt (no customer) is settled inside its sale's voucher.
-- allocated_paise: the part allocated to invoices; the rest is an advance.
CREATE TABLE receipts (
  id TEXT PRIMARY KEY,
  document_no TEXT NOT NULL,
  receipt_date TEXT NOT NULL,
  branch_id TEXT NOT NULL REFERENCES branches (id),
  customer_id TEXT REFERENCES customers (id),
  customer_name TEXT,
  mode TEXT NOT NULL CHECK (mode IN ('CASH', 'UPI', 'CARD', 'BANK', 'CHEQUE')),
  reference_no TEXT,
  amount_paise BIGINT NOT NULL CHECK (amount_paise > 0),
  allocated_paise BIGINT NOT NULL DEFAULT 0 CHECK (allocated_paise >= 0),
  status TEXT NOT NULL DEFAULT 'POSTED' CHECK (status IN ('POSTED', 'CANCELLED')),
  voucher_id TEXT REFERENCES vouchers (id),
  created_by TEXT NOT NULL REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX receipts_number ON receipts (document_no);
CREATE INDEX receipts_by_customer ON receipts (customer_id, receipt_date);

CREATE TABLE receipt_allocations (
  id TEXT PRIMARY KEY,
  receipt_id TEXT NOT NULL REFERENCES receipts (id),
  sales_invoice_id TEXT NOT NULL REFERENCES sales_invoices (id),
  amount_paise BIGINT NOT NULL CHECK (amount_paise > 0),
  created_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX receipt_allocations_receipt ON receipt_allocations (receipt_id);
CREATE INDEX receipt_allocations_invoice ON receipt_allocations (sales_invoice_id);
