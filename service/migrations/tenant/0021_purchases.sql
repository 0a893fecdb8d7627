-- Purchases: orders placed with suppliers, supplier bills received into stock (purchase
-- invoices with their GRN), goods returned to suppliers (debit notes) and supplier payments.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- Amounts in paise, prices, rates and costs in ten-thousandths, quantities and percents in
-- thousandths.

-- order_no from the PO series of the warehouse's branch, taken when the order is first saved.
-- estimated_paise: Σ quantity × rate of the lines (lines without a rate count nothing).
CREATE TABLE purchase_orders (
  id TEXT PRIMARY KEY,
  order_no TEXT NOT NULL,
  order_date TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'DRAFT' CHECK (status IN ('DRAFT', 'APPROVED', 'PARTIALLY_RECEIVED', 'RECEIVED',
    'CLOSED', 'CANCELLED')),
  branch_id TEXT NOT NULL REFERENCES branches (id),
  warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  supplier_id TEXT NOT NULL REFERENCES suppliers (id),
  supplier_name TEXT NOT NULL,
  expected_date TEXT,
  notes TEXT,
  estimated_paise BIGINT NOT NULL DEFAULT 0,
  approved_at TEXT,
  approved_by TEXT REFERENCES users (id),
  closed_at TEXT,
  closed_by TEXT REFERENCES users (id),
  created_by TEXT NOT NULL REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX purchase_orders_number ON purchase_orders (order_no);
CREATE INDEX purchase_orders_by_date ON purchase_orders (order_date, created_at);
CREATE INDEX purchase_orders_by_supplier ON purchase_orders (supplier_id, status);

-- quantity in the order line's pack (the product's purchase pack when ordered);
-- received_quantity in the same pack, from posted purchase invoices.
CREATE TABLE purchase_order_lines (
  id TEXT PRIMARY KEY,
  order_id TEXT NOT NULL REFERENCES purchase_orders (id),
  line_no BIGINT NOT NULL,
  product_id TEXT NOT NULL REFERENCES products (id),
  product_name TEXT NOT NULL,
  packing_id TEXT NOT NULL,
  units_per_pack BIGINT NOT NULL CHECK (units_per_pack > 0),
  quantity_thousandths BIGINT NOT NULL CHECK (quantity_thousandths > 0),
  free_quantity_thousandths BIGINT,
  rate BIGINT,
  received_quantity_thousandths BIGINT NOT NULL DEFAULT 0 CHECK (received_quantity_thousandths >= 0),
  version INTEGER NOT NULL DEFAULT 1,
  UNIQUE (order_id, line_no)
);

CREATE INDEX purchase_order_lines_product ON purchase_order_lines (product_id);

-- A draft has no numbers; posting takes the PUR and GRN numbers of the branch and year.
-- supplier_*: copied when saved. amount_paid_paise: allocated supplier payments;
-- amount_debited_paise: purchase returns (debit notes) against the bill. Outstanding is the
-- total less both.
CREATE TABLE purchase_invoices (
  id TEXT PRIMARY KEY,
  document_no TEXT,
  grn_no TEXT,
  status TEXT NOT NULL DEFAULT 'DRAFT' CHECK (status IN ('DRAFT', 'POSTED', 'CANCELLED')),
  branch_id TEXT NOT NULL REFERENCES branches (id),
  warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  supplier_id TEXT NOT NULL REFERENCES suppliers (id),
  supplier_name TEXT NOT NULL,
  supplier_gstin TEXT,
  supplier_state_code TEXT NOT NULL,
  purchase_order_id TEXT REFERENCES purchase_orders (id),
  supplier_invoice_no TEXT NOT NULL,
  supplier_invoice_date TEXT NOT NULL,
  received_date TEXT,
  supplier_invoice_total_paise BIGINT,
  notes TEXT,
  is_interstate INTEGER NOT NULL DEFAULT 0 CHECK (is_interstate IN (0, 1)),
  gross_paise BIGINT NOT NULL DEFAULT 0,
  discount_paise BIGINT NOT NULL DEFAULT 0,
  taxable_paise BIGINT NOT NULL DEFAULT 0,
  cgst_paise BIGINT NOT NULL DEFAULT 0,
  sgst_paise BIGINT NOT NULL DEFAULT 0,
  igst_paise BIGINT NOT NULL DEFAULT 0,
  cess_paise BIGINT NOT NULL DEFAULT 0,
  round_off_paise BIGINT NOT NULL DEFAULT 0,
  total_paise BIGINT NOT NULL DEFAULT 0,
  amount_paid_paise BIGINT NOT NULL DEFAULT 0 CHECK (amount_paid_paise >= 0),
  amount_debited_paise BIGINT NOT NULL DEFAULT 0 CHECK (amount_debited_paise >= 0),
  voucher_id TEXT REFERENCES vouchers (id),
  posted_at TEXT,
  posted_by TEXT REFERENCES users (id),
  created_by TEXT NOT NULL REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  CHECK (amount_paid_paise + amount_debited_paise <= total_paise OR status <> 'POSTED')
);

CREATE UNIQUE INDEX purchase_invoices_number ON purchase_invoices (document_no);
CREATE UNIQUE INDEX purchase_invoices_grn ON purchase_invoices (grn_no);
-- One supplier bill is received once.
CREATE UNIQUE INDEX purchase_invoices_supplier_bill ON purchase_invoices (supplier_id, lower(supplier_invoice_no))
  WHERE status = 'POSTED';
CREATE INDEX purchase_invoices_by_date ON purchase_invoices (supplier_invoice_date, created_at);
CREATE INDEX purchase_invoices_by_supplier ON purchase_invoices (supplier_id, supplier_invoice_date);
CREATE INDEX purchase_invoices_by_order ON purchase_invoices (purchase_order_id);

-- One row per bill line. quantity, free_quantity and rate per the line's pack; mrp per price
-- unit; base quantities in the product's base unit. unit_cost: landed cost per base unit
-- (taxable ÷ base quantity including free goods); batch_id set when posted. Input tax per head.
CREATE TABLE purchase_invoice_lines (
  id TEXT PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES purchase_invoices (id),
  line_no BIGINT NOT NULL,
  product_id TEXT NOT NULL REFERENCES products (id),
  product_name TEXT NOT NULL,
  hsn_code TEXT NOT NULL,
  packing_id TEXT,
  packing_label TEXT NOT NULL,
  units_per_pack BIGINT NOT NULL CHECK (units_per_pack > 0),
  purchase_order_item_id TEXT REFERENCES purchase_order_lines (id),
  batch_no TEXT NOT NULL,
  mfg_date TEXT,
  expiry_date TEXT NOT NULL,
  mrp BIGINT NOT NULL CHECK (mrp >= 0),
  quantity_thousandths BIGINT NOT NULL CHECK (quantity_thousandths >= 0),
  free_quantity_thousandths BIGINT,
  rate BIGINT NOT NULL CHECK (rate >= 0),
  discount_thousandths BIGINT,
  base_quantity_thousandths BIGINT NOT NULL,
  free_base_quantity_thousandths BIGINT NOT NULL DEFAULT 0,
  returned_base_quantity_thousandths BIGINT NOT NULL DEFAULT 0 CHECK (returned_base_quantity_thousandths >= 0),
  cgst_rate_thousandths BIGINT NOT NULL,
  sgst_rate_thousandths BIGINT NOT NULL,
  igst_rate_thousandths BIGINT NOT NULL,
  cess_rate_thousandths BIGINT NOT NULL,
  gross_paise BIGINT NOT NULL,
  discount_paise BIGINT NOT NULL,
  taxable_paise BIGINT NOT NULL,
  cgst_paise BIGINT NOT NULL,
  sgst_paise BIGINT NOT NULL,
  igst_paise BIGINT NOT NULL,
  cess_paise BIGINT NOT NULL,
  tax_paise BIGINT NOT NULL,
  line_total_paise BIGINT NOT NULL,
  unit_cost BIGINT NOT NULL DEFAULT 0,
  batch_id TEXT REFERENCES batches (id),
  version INTEGER NOT NULL DEFAULT 1,
  UNIQUE (invoice_id, line_no),
  CHECK (returned_base_quantity_thousandths <= base_quantity_thousandths + free_base_quantity_thousandths)
);

CREATE INDEX purchase_invoice_lines_product ON purchase_invoice_lines (product_id);
CREATE INDEX purchase_invoice_lines_batch ON purchase_invoice_lines (batch_id);
CREATE INDEX purchase_invoice_lines_order_line ON purchase_invoice_lines (purchase_order_item_id);

-- document_no from the PRN series. cost_paise: the stock value taken out (the batches' average
-- cost); the difference to the taxable value goes to PURCHASE_RETURNS.
CREATE TABLE purchase_returns (
  id TEXT PRIMARY KEY,
  document_no TEXT NOT NULL,
  return_date TEXT NOT NULL,
  branch_id TEXT NOT NULL REFERENCES branches (id),
  warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  purchase_invoice_id TEXT NOT NULL REFERENCES purchase_invoices (id),
  purchase_invoice_no TEXT NOT NULL,
  supplier_id TEXT NOT NULL REFERENCES suppliers (id),
  supplier_name TEXT NOT NULL,
  reason TEXT NOT NULL,
  taxable_paise BIGINT NOT NULL DEFAULT 0,
  cgst_paise BIGINT NOT NULL DEFAULT 0,
  sgst_paise BIGINT NOT NULL DEFAULT 0,
  igst_paise BIGINT NOT NULL DEFAULT 0,
  cess_paise BIGINT NOT NULL DEFAULT 0,
  total_paise BIGINT NOT NULL CHECK (total_paise >= 0),
  cost_paise BIGINT NOT NULL DEFAULT 0,
  voucher_id TEXT REFERENCES vouchers (id),
  created_by TEXT NOT NULL REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX purchase_returns_number ON purchase_returns (document_no);
CREATE INDEX purchase_returns_by_invoice ON purchase_returns (purchase_invoice_id);
CREATE INDEX purchase_returns_by_date ON purchase_returns (return_date, created_at);

CREATE TABLE purchase_return_lines (
  id TEXT PRIMARY KEY,
  purchase_return_id TEXT NOT NULL REFERENCES purchase_returns (id),
  line_no BIGINT NOT NULL,
  purchase_invoice_line_id TEXT NOT NULL REFERENCES purchase_invoice_lines (id),
  product_id TEXT NOT NULL REFERENCES products (id),
  product_name TEXT NOT NULL,
  batch_id TEXT NOT NULL REFERENCES batches (id),
  batch_no TEXT NOT NULL,
  base_quantity_thousandths BIGINT NOT NULL CHECK (base_quantity_thousandths > 0),
  taxable_paise BIGINT NOT NULL,
  cgst_paise BIGINT NOT NULL,
  sgst_paise BIGINT NOT NULL,
  igst_paise BIGINT NOT NULL,
  cess_paise BIGINT NOT NULL,
  tax_paise BIGINT NOT NULL,
  cost_paise BIGINT NOT NULL DEFAULT 0,
  version INTEGER NOT NULL DEFAULT 1,
  UNIQUE (purchase_return_id, line_no)
);

CREATE INDEX purchase_return_lines_invoice_line ON purchase_return_lines (purchase_invoice_line_id);

-- document_no from the PAY series. account_id: the cash or bank account paid from.
-- allocated_paise: the part allocated to purchase invoices; the rest is an advance to the
-- supplier (SUPPLIER_ADVANCES).
CREATE TABLE supplier_payments (
  id TEXT PRIMARY KEY,
  document_no TEXT NOT NULL,
  payment_date TEXT NOT NULL,
  branch_id TEXT NOT NULL REFERENCES branches (id),
  supplier_id TEXT NOT NULL REFERENCES suppliers (id),
  supplier_name TEXT NOT NULL,
  mode TEXT NOT NULL CHECK (mode IN ('CASH', 'UPI', 'CARD', 'BANK', 'CHEQUE')),
  reference_no TEXT,
  account_id TEXT NOT NULL REFERENCES ledger_accounts (id),
  amount_paise BIGINT NOT NULL CHECK (amount_paise > 0),
  allocated_paise BIGINT NOT NULL DEFAULT 0 CHECK (allocated_paise >= 0),
  notes TEXT,
  voucher_id TEXT REFERENCES vouchers (id),
  created_by TEXT NOT NULL REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  CHECK (allocated_paise <= amount_paise)
);

CREATE UNIQUE INDEX supplier_payments_number ON supplier_payments (document_no);
CREATE INDEX supplier_payments_by_supplier ON supplier_payments (supplier_id, payment_date);
CREATE INDEX supplier_payments_by_date ON supplier_payments (payment_date, created_at);

CREATE TABLE supplier_payment_allocations (
  id TEXT PRIMARY KEY,
  payment_id TEXT NOT NULL REFERENCES supplier_payments (id),
  purchase_invoice_id TEXT NOT NULL REFERENCES purchase_invoices (id),
  amount_paise BIGINT NOT NULL CHECK (amount_paise > 0),
  created_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX supplier_payment_allocations_payment ON supplier_payment_allocations (payment_id);
CREATE INDEX supplier_payment_allocations_invoice ON supplier_payment_allocations (purchase_invoice_id);
