-- Mail waiting to be sent, for every tenant: an SMTP sender takes it from here, and
-- `corvandel-service outbox` shows it while none is configured.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
-- status: QUEUED, SENT, FAILED. tenant_code: the tenant the mail is about (empty for none).
CREATE TABLE mail_outbox (
  id TEXT PRIMARY KEY,
  tenant_code TEXT NOT NULL DEFAULT '',
  recipient TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'QUEUED',
  attempts INTEGER NOT NULL DEFAULT 0,
  last_error TEXT,
  created_at TEXT NOT NULL,
  sent_at TEXT,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX mail_outbox_by_status ON mail_outbox (status, created_at);
