-- Bodies queued from now on are sealed with the service's secret box (they may hold sign-in
-- codes); rows queued before keep their plain body (body_sealed = 0) and are still sent.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
ALTER TABLE mail_outbox ADD COLUMN body_sealed INTEGER NOT NULL DEFAULT 0 CHECK (body_sealed IN (0, 1));
