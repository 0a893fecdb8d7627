-- Moving weighted-average cost per batch, and the value every stock movement carries.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
--
-- A batch keeps the stock it holds across all warehouses (stock_thousandths) and what that stock
-- cost (stock_value_paise). A receipt adds its own value; an issue takes its share of the value
-- (all of it when the batch empties), so the value of the stock ledger and the STOCK account agree
-- to the paise. landed_cost is the average (value / quantity, 4 dp) as of the last movement.
ALTER TABLE batches ADD COLUMN stock_thousandths BIGINT NOT NULL DEFAULT 0;
ALTER TABLE batches ADD COLUMN stock_value_paise BIGINT NOT NULL DEFAULT 0;

-- The signed value in paise a movement put into (positive) or took out of stock; 0 for
-- reservations. Earlier movements are valued as their postings were: quantity × unit cost,
-- rounded half away from zero to the paise.
ALTER TABLE stock_movements ADD COLUMN value_paise BIGINT NOT NULL DEFAULT 0;

UPDATE stock_movements SET value_paise = CASE
  WHEN quantity_thousandths * unit_cost >= 0 THEN (quantity_thousandths * unit_cost + 50000) / 100000
  ELSE 0 - ((0 - quantity_thousandths * unit_cost + 50000) / 100000) END
WHERE movement_type NOT IN ('RESERVATION', 'RESERVATION_RELEASE');

UPDATE batches SET
  stock_thousandths = coalesce((SELECT SUM(sb.on_hand_thousandths) FROM stock_balances sb WHERE sb.batch_id = batches.id), 0),
  stock_value_paise = coalesce((SELECT SUM(m.value_paise) FROM stock_movements m WHERE m.batch_id = batches.id), 0);
