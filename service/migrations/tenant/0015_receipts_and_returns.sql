-- Sales returns with their credit notes. Receipts keep the columns they were made with: the part of
-- a receipt not allocated to invoices is an advance, posted to CUSTOMER_ADVANCES.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- Amounts in paise, quantities in thousandths.

-- document_no: SRN number; credit_note_no: CRN number, both taken when the return is posted.
-- applied_paise: the part of the credit that settled the invoice's outstanding amount;
-- refund_paise: the part paid back (refund_mode set); the rest stays as customer credit.
CREATE TABLE sales_returns (
  id TEXT PRIMARY KEY,
  document_no TEXT NOT NULL,
  credit_note_no TEXT NOT NULL,
  return_date TEXT NOT NULL,
  branch_id TEXT NOT NULL REFERENCES branches (id),
  warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  sales_invoice_id TEXT NOT NULL REFERENCES sales_invoices (id),
  invoice_no TEXT NOT NULL,
  customer_id TEXT REFERENCES customers (id),
  customer_name TEXT NOT NULL,
  reason TEXT NOT NULL,
  taxable_paise BIGINT NOT NULL DEFAULT 0,
  cgst_paise BIGINT NOT NULL DEFAULT 0,
  sgst_paise BIGINT NOT NULL DEFAULT 0,
  igst_paise BIGINT NOT NULL DEFAULT 0,
  cess_paise BIGINT NOT NULL DEFAULT 0,
  total_paise BIGINT NOT NULL CHECK (total_paise >= 0),
  restocked_cost_paise BIGINT NOT NULL DEFAULT 0,
  applied_paise BIGINT NOT NULL DEFAULT 0 CHECK (applied_paise >= 0),
  refund_paise BIGINT NOT NULL DEFAULT 0 CHECK (refund_paise >= 0),
  refund_mode TEXT CHECK (refund_mode IN ('CASH', 'UPI', 'CARD', 'BANK', 'CHEQUE')),
  voucher_id TEXT REFERENCES vouchers (id),
  created_by TEXT NOT NULL REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX sales_returns_number ON sales_returns (document_no);
CREATE UNIQUE INDEX sales_returns_credit_note ON sales_returns (credit_note_no);
CREATE INDEX sales_returns_by_invoice ON sales_returns (sales_invoice_id);
CREATE INDEX sales_returns_by_date ON sales_returns (return_date, created_at);

-- One row per invoice line returned. restocked: the goods went back into their batch (resaleable
-- and not expired on the return date).
CREATE TABLE sales_return_lines (
  id TEXT PRIMARY KEY,
  sales_return_id TEXT NOT NULL REFERENCES sales_returns (id),
  line_no BIGINT NOT NULL,
  sales_invoice_line_id TEXT NOT NULL REFERENCES sales_invoice_lines (id),
  product_id TEXT NOT NULL REFERENCES products (id),
  product_name TEXT NOT NULL,
  batch_id TEXT NOT NULL REFERENCES batches (id),
  batch_no TEXT NOT NULL,
  base_quantity_thousandths BIGINT NOT NULL CHECK (base_quantity_thousandths > 0),
  resaleable INTEGER NOT NULL DEFAULT 0 CHECK (resaleable IN (0, 1)),
  restocked INTEGER NOT NULL DEFAULT 0 CHECK (restocked IN (0, 1)),
  inspection_note TEXT,
  taxable_paise BIGINT NOT NULL,
  cgst_paise BIGINT NOT NULL,
  sgst_paise BIGINT NOT NULL,
  igst_paise BIGINT NOT NULL,
  cess_paise BIGINT NOT NULL,
  tax_paise BIGINT NOT NULL,
  unit_cost BIGINT NOT NULL DEFAULT 0,
  cost_paise BIGINT NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 1,
  UNIQUE (sales_return_id, line_no)
);

CREATE INDEX sales_return_lines_invoice_line ON sales_return_lines (sales_invoice_line_id);
