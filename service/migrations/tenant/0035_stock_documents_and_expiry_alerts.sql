-- Expiry alerts, stock transfers and stock counts.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- Quantities are integers in thousandths of a base unit (3 dp).

-- An alert per warehouse and batch with stock that is expired (EXPIRED) or within the company's
-- near-expiry window (NEAR_EXPIRY). At most one alert of a warehouse and batch is live (OPEN or
-- ACKNOWLEDGED) at a time: the refresh finds it rather than raising another. quantity is the
-- stock on hand as of the last refresh.
CREATE TABLE expiry_alerts (
  id TEXT PRIMARY KEY,
  alert_type TEXT NOT NULL CHECK (alert_type IN ('EXPIRED', 'NEAR_EXPIRY')),
  product_id TEXT NOT NULL REFERENCES products (id),
  batch_id TEXT NOT NULL REFERENCES batches (id),
  warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  expiry_date TEXT NOT NULL,
  quantity_thousandths BIGINT NOT NULL DEFAULT 0,
  status TEXT NOT NULL DEFAULT 'OPEN' CHECK (status IN ('OPEN', 'ACKNOWLEDGED', 'RESOLVED')),
  raised_at TEXT NOT NULL,
  acknowledged_at TEXT,
  acknowledged_by TEXT REFERENCES users (id),
  resolved_at TEXT,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX expiry_alerts_live ON expiry_alerts (warehouse_id, batch_id) WHERE status <> 'RESOLVED';
CREATE INDEX expiry_alerts_status ON expiry_alerts (status, expiry_date);

-- Batches moved between two warehouses: DRAFT (stock reserved at the source), DISPATCHED (out of
-- the source, in transit), RECEIVED (in at the destination) or CANCELLED (a draft abandoned, its
-- reservation released). document_no from the TRF series of the source warehouse's branch.
CREATE TABLE stock_transfers (
  id TEXT PRIMARY KEY,
  document_no TEXT NOT NULL,
  transfer_date TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('DRAFT', 'DISPATCHED', 'RECEIVED', 'CANCELLED')),
  branch_id TEXT NOT NULL REFERENCES branches (id),
  from_warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  to_warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  notes TEXT,
  created_by TEXT NOT NULL REFERENCES users (id),
  dispatched_at TEXT,
  dispatched_by TEXT REFERENCES users (id),
  received_at TEXT,
  received_by TEXT REFERENCES users (id),
  cancelled_at TEXT,
  cancelled_by TEXT REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  CHECK (from_warehouse_id <> to_warehouse_id)
);

CREATE UNIQUE INDEX stock_transfers_document_no ON stock_transfers (document_no);
CREATE INDEX stock_transfers_register ON stock_transfers (transfer_date, created_at);
CREATE INDEX stock_transfers_in_transit ON stock_transfers (status) WHERE status = 'DISPATCHED';

CREATE TABLE stock_transfer_lines (
  id TEXT PRIMARY KEY,
  transfer_id TEXT NOT NULL REFERENCES stock_transfers (id),
  line_no INTEGER NOT NULL,
  product_id TEXT NOT NULL REFERENCES products (id),
  batch_id TEXT NOT NULL REFERENCES batches (id),
  quantity_thousandths BIGINT NOT NULL CHECK (quantity_thousandths > 0),
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX stock_transfer_lines_order ON stock_transfer_lines (transfer_id, line_no);

-- A count sheet: OPEN while counting, then POSTED (its differences posted as one STOCK_COUNT
-- adjustment, adjustment_id) or CANCELLED. opened_at is the moment of the snapshot. Posting moves
-- each batch by counted − snapshot, so what moved after the snapshot stays counted once.
-- document_no from the CNT series of the warehouse's branch.
CREATE TABLE stock_counts (
  id TEXT PRIMARY KEY,
  document_no TEXT NOT NULL,
  count_date TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('OPEN', 'POSTED', 'CANCELLED')),
  branch_id TEXT NOT NULL REFERENCES branches (id),
  warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  product_id TEXT REFERENCES products (id),
  opened_at TEXT NOT NULL,
  adjustment_id TEXT REFERENCES stock_adjustments (id),
  created_by TEXT NOT NULL REFERENCES users (id),
  posted_at TEXT,
  cancelled_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX stock_counts_document_no ON stock_counts (document_no);
CREATE INDEX stock_counts_register ON stock_counts (count_date, created_at);

-- One line per batch with stock on hand in the warehouse at opening, with that quantity.
CREATE TABLE stock_count_lines (
  id TEXT PRIMARY KEY,
  count_id TEXT NOT NULL REFERENCES stock_counts (id),
  line_no INTEGER NOT NULL,
  product_id TEXT NOT NULL REFERENCES products (id),
  batch_id TEXT NOT NULL REFERENCES batches (id),
  system_quantity_thousandths BIGINT NOT NULL,
  counted_quantity_thousandths BIGINT CHECK (counted_quantity_thousandths >= 0),
  counted_at TEXT,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX stock_count_lines_order ON stock_count_lines (count_id, line_no);
CREATE UNIQUE INDEX stock_count_lines_batch ON stock_count_lines (count_id, batch_id);
