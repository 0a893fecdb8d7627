-- Stock: balances per warehouse and batch, the permanent movement ledger behind them, and the
-- stock adjustments (opening stock, corrections) that post into both.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- Quantities are integers in thousandths of a base unit (3 dp); costs in ten-thousandths of a
-- rupee per base unit (4 dp).

-- One row per warehouse and batch that ever held stock. on_hand never goes below zero and
-- reserved never above on_hand (the service's guarded updates keep to this; the checks are the
-- last line). first_received_at orders equal expiries "oldest first".
CREATE TABLE stock_balances (
  id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL REFERENCES products (id),
  warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  batch_id TEXT NOT NULL REFERENCES batches (id),
  on_hand_thousandths BIGINT NOT NULL DEFAULT 0 CHECK (on_hand_thousandths >= 0),
  reserved_thousandths BIGINT NOT NULL DEFAULT 0 CHECK (reserved_thousandths >= 0),
  first_received_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  CHECK (reserved_thousandths <= on_hand_thousandths)
);

CREATE UNIQUE INDEX stock_balances_warehouse_batch ON stock_balances (warehouse_id, batch_id);
CREATE INDEX stock_balances_product ON stock_balances (product_id, warehouse_id);
CREATE INDEX stock_balances_batch ON stock_balances (batch_id);

-- Every change to stock, never updated or deleted. quantity is signed (positive adds stock);
-- RESERVATION rows carry a negative quantity (stock taken from what is available) and
-- RESERVATION_RELEASE rows a positive one, and change reserved rather than on hand.
-- movement_date is the document's date; created_at the moment of posting.
CREATE TABLE stock_movements (
  id TEXT PRIMARY KEY,
  movement_type TEXT NOT NULL CHECK (movement_type IN ('PURCHASE_RECEIPT', 'PURCHASE_RETURN', 'SALES_ISSUE',
    'SALES_RETURN', 'TRANSFER_OUT', 'TRANSFER_IN', 'STOCK_ADJUSTMENT', 'OPENING_STOCK', 'RESERVATION',
    'RESERVATION_RELEASE')),
  product_id TEXT NOT NULL REFERENCES products (id),
  batch_id TEXT NOT NULL REFERENCES batches (id),
  warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  quantity_thousandths BIGINT NOT NULL CHECK (quantity_thousandths <> 0),
  unit_cost BIGINT NOT NULL DEFAULT 0 CHECK (unit_cost >= 0),
  movement_date TEXT NOT NULL,
  created_at TEXT NOT NULL,
  source_type TEXT,
  source_id TEXT,
  reference_no TEXT,
  created_by TEXT NOT NULL REFERENCES users (id),
  version INTEGER NOT NULL DEFAULT 1
);

-- The ledger pages newest first, over everything or one warehouse or one type.
CREATE INDEX stock_movements_created ON stock_movements (created_at, id);
CREATE INDEX stock_movements_warehouse ON stock_movements (warehouse_id, created_at, id);
CREATE INDEX stock_movements_type ON stock_movements (movement_type, created_at, id);
-- Reconciliation sums per warehouse and batch.
CREATE INDEX stock_movements_balance ON stock_movements (warehouse_id, batch_id);
CREATE INDEX stock_movements_source ON stock_movements (source_type, source_id);

-- Posted at once and permanent. adjustment_type OPENING, ADJUSTMENT or STOCK_COUNT (made by a
-- posted stock count). document_no from the ADJ series of the warehouse's branch.
CREATE TABLE stock_adjustments (
  id TEXT PRIMARY KEY,
  document_no TEXT NOT NULL,
  adjustment_date TEXT NOT NULL,
  adjustment_type TEXT NOT NULL CHECK (adjustment_type IN ('OPENING', 'ADJUSTMENT', 'STOCK_COUNT')),
  branch_id TEXT NOT NULL REFERENCES branches (id),
  warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  reason TEXT NOT NULL,
  voucher_id TEXT,
  source_type TEXT,
  source_id TEXT,
  created_by TEXT NOT NULL REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX stock_adjustments_document_no ON stock_adjustments (document_no);
CREATE INDEX stock_adjustments_register ON stock_adjustments (adjustment_date, created_at);
CREATE INDEX stock_adjustments_warehouse ON stock_adjustments (warehouse_id, adjustment_date);

-- quantity signed as posted; unit_cost per base unit.
CREATE TABLE stock_adjustment_lines (
  id TEXT PRIMARY KEY,
  adjustment_id TEXT NOT NULL REFERENCES stock_adjustments (id),
  line_no INTEGER NOT NULL,
  product_id TEXT NOT NULL REFERENCES products (id),
  batch_id TEXT NOT NULL REFERENCES batches (id),
  quantity_thousandths BIGINT NOT NULL CHECK (quantity_thousandths <> 0),
  unit_cost BIGINT NOT NULL DEFAULT 0 CHECK (unit_cost >= 0),
  created_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX stock_adjustment_lines_order ON stock_adjustment_lines (adjustment_id, line_no);
