-- Notification delivery: the log of messages sent outside the application, the subject key that
-- keeps the daily alerts to one per subject per day, the lease rows of scheduled jobs, and the
-- indexes the dashboard's figures read through.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.

-- subject_key: what an alert is about ("EXPIRY:<batch id>"); NULL for event notifications.
ALTER TABLE notifications ADD COLUMN subject_key TEXT;
CREATE INDEX notifications_by_subject ON notifications (user_id, subject_key, created_at);

-- One row per message sent on EMAIL, SMS or WHATSAPP (in-app notifications are their own log).
-- status: PENDING until the channel has it, SENT once it has, READ when WhatsApp reports it
-- read, FAILED with last_error. outbox_id: the control database's mail_outbox row of an e-mail;
-- wa_message_id: WhatsApp's id of an accepted message, which receipts refer to.
CREATE TABLE notification_deliveries (
  id TEXT PRIMARY KEY,
  channel TEXT NOT NULL CHECK (channel IN ('EMAIL', 'SMS', 'WHATSAPP')),
  type TEXT NOT NULL,
  recipient TEXT NOT NULL,
  subject TEXT,
  body TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('PENDING', 'SENT', 'FAILED', 'READ')),
  last_error TEXT,
  attempts BIGINT NOT NULL DEFAULT 0,
  outbox_id TEXT,
  wa_message_id TEXT,
  requested_by TEXT NOT NULL REFERENCES users (id),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX notification_deliveries_created ON notification_deliveries (created_at);
CREATE INDEX notification_deliveries_wa_id ON notification_deliveries (wa_message_id);

-- One row per scheduled job and day. The process whose holder id is in the row runs it until
-- lease_until; a RUNNING row whose lease has ended was left by a process that stopped mid-run
-- and is taken over by the next one. DONE rows are never run again.
CREATE TABLE scheduled_runs (
  job TEXT NOT NULL,
  run_date TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('RUNNING', 'DONE')),
  holder TEXT NOT NULL,
  lease_until TEXT NOT NULL,
  attempts BIGINT NOT NULL DEFAULT 1,
  started_at TEXT NOT NULL,
  finished_at TEXT,
  version INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (job, run_date)
);

-- The dashboard: posted documents by date and branch, and the open (unpaid) documents.
CREATE INDEX sales_invoices_posted_by_date ON sales_invoices (status, invoice_date, branch_id);
CREATE INDEX sales_invoices_open ON sales_invoices (branch_id, due_date)
  WHERE status = 'POSTED' AND total_paise > amount_paid_paise + amount_credited_paise;
CREATE INDEX purchase_invoices_posted_by_date ON purchase_invoices (status, supplier_invoice_date, branch_id);
CREATE INDEX purchase_invoices_open ON purchase_invoices (branch_id, supplier_invoice_date)
  WHERE status = 'POSTED' AND total_paise > amount_paid_paise + amount_debited_paise;
CREATE INDEX sales_returns_by_branch_date ON sales_returns (return_date, branch_id);
