-- The books lock: no document or voucher may be dated on or before this day (YYYY-MM-DD), so a
-- period whose returns are filed or whose books are closed stays as it was. Empty: no lock.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
ALTER TABLE company ADD COLUMN books_locked_until TEXT;
