-- Pricing masters: the government notification behind a tax rate, price-list overrides per
-- product and customer special prices.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- Prices are integers in ten-thousandths of a rupee (4 dp) per price pack; percentages are
-- integers in thousandths of a percent (3 dp).
--
-- Effective-dated rates keep only their start: a rate runs from effective_from until the day
-- before the next rate of the same kind starts (the next tax rate of the profile, the next
-- override of the same product on the list, the next special price of the same customer and
-- product), and the latest one stays open. Scheduling a new rate therefore closes the one in
-- force the day before; the service only accepts a start after the latest existing one.

ALTER TABLE tax_rates ADD COLUMN notification_ref TEXT;

CREATE TABLE price_list_items (
  id TEXT PRIMARY KEY,
  price_list_id TEXT NOT NULL REFERENCES price_lists (id),
  product_id TEXT NOT NULL REFERENCES products (id),
  rate BIGINT NOT NULL CHECK (rate >= 0),
  discount_thousandths BIGINT NOT NULL DEFAULT 0 CHECK (discount_thousandths BETWEEN 0 AND 100000),
  effective_from TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  UNIQUE (price_list_id, product_id, effective_from)
);

CREATE INDEX price_list_items_product ON price_list_items (product_id);

-- A customer's own rate for a product, the first choice when a document is priced.
CREATE TABLE customer_special_prices (
  id TEXT PRIMARY KEY,
  customer_id TEXT NOT NULL REFERENCES customers (id),
  product_id TEXT NOT NULL REFERENCES products (id),
  rate BIGINT NOT NULL CHECK (rate >= 0),
  discount_thousandths BIGINT NOT NULL DEFAULT 0 CHECK (discount_thousandths BETWEEN 0 AND 100000),
  effective_from TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  UNIQUE (customer_id, product_id, effective_from)
);

CREATE INDEX customer_special_prices_product ON customer_special_prices (product_id);
