-- The near-expiry window of the company, in days: a batch expiring within it is claimed back
-- from its supplier and alerted on like an expired one.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
ALTER TABLE company ADD COLUMN near_expiry_days BIGINT NOT NULL DEFAULT 90 CHECK (near_expiry_days BETWEEN 0 AND 365);
