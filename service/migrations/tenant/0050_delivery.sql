-- Delivery: routes with their customer stops, agents, vehicles, and delivery runs of posted
-- sales invoices with their stops, proofs and history.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.

-- branch_id NULL: the default branch (the head office).
CREATE TABLE delivery_routes (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL,
  name TEXT NOT NULL,
  branch_id TEXT REFERENCES branches (id),
  description TEXT,
  status TEXT NOT NULL DEFAULT 'ACTIVE' CHECK (status IN ('ACTIVE', 'INACTIVE')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX delivery_routes_code ON delivery_routes (lower(code));

-- stop_no: 1, 2, … in visiting order, rewritten whole on every save so it has no gaps.
CREATE TABLE delivery_route_stops (
  id TEXT PRIMARY KEY,
  route_id TEXT NOT NULL REFERENCES delivery_routes (id),
  stop_no BIGINT NOT NULL,
  customer_id TEXT NOT NULL REFERENCES customers (id),
  notes TEXT,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX delivery_route_stops_order ON delivery_route_stops (route_id, stop_no);
CREATE UNIQUE INDEX delivery_route_stops_customer ON delivery_route_stops (route_id, customer_id);

-- user_id: the login that lets the agent record the stops of their own runs; one agent per login.
CREATE TABLE delivery_agents (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  phone TEXT,
  user_id TEXT REFERENCES users (id),
  license_no TEXT,
  status TEXT NOT NULL DEFAULT 'ACTIVE' CHECK (status IN ('ACTIVE', 'INACTIVE')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX delivery_agents_user ON delivery_agents (user_id) WHERE user_id IS NOT NULL;

CREATE TABLE delivery_vehicles (
  id TEXT PRIMARY KEY,
  registration_no TEXT NOT NULL,
  description TEXT,
  capacity_note TEXT,
  status TEXT NOT NULL DEFAULT 'ACTIVE' CHECK (status IN ('ACTIVE', 'INACTIVE')),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX delivery_vehicles_registration ON delivery_vehicles (lower(registration_no));

-- A run: PLANNED → DISPATCHED → COMPLETED, or CANCELLED from PLANNED or DISPATCHED.
CREATE TABLE delivery_orders (
  id TEXT PRIMARY KEY,
  document_no TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'PLANNED'
    CHECK (status IN ('PLANNED', 'DISPATCHED', 'COMPLETED', 'CANCELLED')),
  branch_id TEXT NOT NULL REFERENCES branches (id),
  route_id TEXT REFERENCES delivery_routes (id),
  agent_id TEXT REFERENCES delivery_agents (id),
  vehicle_id TEXT REFERENCES delivery_vehicles (id),
  delivery_date TEXT NOT NULL,
  notes TEXT,
  cancel_reason TEXT,
  created_by TEXT NOT NULL REFERENCES users (id),
  dispatched_by TEXT REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX delivery_orders_number ON delivery_orders (document_no);
CREATE INDEX delivery_orders_by_date ON delivery_orders (delivery_date, created_at);
CREATE INDEX delivery_orders_by_agent ON delivery_orders (agent_id);

-- A stop: PENDING until recorded (DELIVERED, PARTIAL, FAILED), or REMOVED from a planned run.
CREATE TABLE delivery_order_items (
  id TEXT PRIMARY KEY,
  order_id TEXT NOT NULL REFERENCES delivery_orders (id),
  sequence BIGINT NOT NULL,
  invoice_id TEXT NOT NULL REFERENCES sales_invoices (id),
  status TEXT NOT NULL DEFAULT 'PENDING'
    CHECK (status IN ('PENDING', 'DELIVERED', 'PARTIAL', 'FAILED', 'REMOVED')),
  received_by TEXT,
  delivered_at TEXT,
  proof_note TEXT,
  failure_reason TEXT,
  recorded_by TEXT REFERENCES users (id),
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX delivery_order_items_order ON delivery_order_items (order_id, sequence);
CREATE INDEX delivery_order_items_invoice ON delivery_order_items (invoice_id);

-- The one live run an invoice is on: the primary key lets two planners racing for the same
-- invoice never both hold it. Released when the stop fails, is removed or its run is cancelled.
CREATE TABLE delivery_invoice_claims (
  invoice_id TEXT PRIMARY KEY REFERENCES sales_invoices (id),
  order_id TEXT NOT NULL REFERENCES delivery_orders (id),
  item_id TEXT NOT NULL REFERENCES delivery_order_items (id),
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX delivery_invoice_claims_order ON delivery_invoice_claims (order_id);

-- Proof of delivery (a photo or signature image) of one stop; a new upload replaces the old.
CREATE TABLE delivery_proofs (
  item_id TEXT PRIMARY KEY REFERENCES delivery_order_items (id),
  content_type TEXT NOT NULL CHECK (content_type IN ('image/jpeg', 'image/png', 'image/webp')),
  byte_count BIGINT NOT NULL,
  content BYTEA NOT NULL,
  uploaded_by TEXT NOT NULL REFERENCES users (id),
  uploaded_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

-- position: 1, 2, … within the order, the history's order.
CREATE TABLE delivery_events (
  id TEXT PRIMARY KEY,
  order_id TEXT NOT NULL REFERENCES delivery_orders (id),
  position BIGINT NOT NULL,
  event_type TEXT NOT NULL,
  invoice_no TEXT,
  note TEXT,
  user_id TEXT REFERENCES users (id),
  created_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX delivery_events_order ON delivery_events (order_id, position);
