-- When a queued mail may next be tried (NULL: at once). The sender sets it to the end of a lease
-- while it holds the mail, so that two service processes never send it together, and to the
-- retry time after a failed attempt.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
ALTER TABLE mail_outbox ADD COLUMN next_attempt_at TEXT;
