-- WhatsApp invoice delivery: the tenant's sending settings (one row, made by the first save)
-- and one row per attempt to deliver an invoice.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.

-- access_token_sealed and app_secret_sealed hold the secrets sealed with the service's key
-- ("sb1:…"); they are never answered.
CREATE TABLE whatsapp_settings (
  id TEXT PRIMARY KEY,
  singleton INTEGER NOT NULL DEFAULT 1 UNIQUE CHECK (singleton = 1),
  enabled INTEGER NOT NULL DEFAULT 0 CHECK (enabled IN (0, 1)),
  auto_send INTEGER NOT NULL DEFAULT 1 CHECK (auto_send IN (0, 1)),
  phone_number_id TEXT,
  business_account_id TEXT,
  template_name TEXT,
  template_language TEXT NOT NULL DEFAULT 'en',
  access_token_sealed TEXT,
  app_secret_sealed TEXT,
  verified_phone TEXT,
  verified_at TEXT,
  last_verify_error TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

-- status: QUEUED, SENDING, ACCEPTED, SENT, DELIVERED, READ, FAILED, UNCERTAIN, SKIPPED.
-- source: AUTO (after posting), MANUAL, RESEND. next_attempt_at: when a QUEUED message is due
-- (also the end of the lease of a SENDING one). wa_message_id: WhatsApp's id of the accepted
-- message, which receipts refer to.
CREATE TABLE whatsapp_messages (
  id TEXT PRIMARY KEY,
  invoice_id TEXT NOT NULL REFERENCES sales_invoices (id),
  status TEXT NOT NULL CHECK (status IN ('QUEUED', 'SENDING', 'ACCEPTED', 'SENT', 'DELIVERED', 'READ',
                                         'FAILED', 'UNCERTAIN', 'SKIPPED')),
  source TEXT NOT NULL CHECK (source IN ('AUTO', 'MANUAL', 'RESEND')),
  recipient TEXT,
  requested_by TEXT NOT NULL REFERENCES users (id),
  attempts BIGINT NOT NULL DEFAULT 0,
  next_attempt_at TEXT,
  wa_message_id TEXT,
  last_error TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX whatsapp_messages_invoice ON whatsapp_messages (invoice_id, created_at);
CREATE INDEX whatsapp_messages_due ON whatsapp_messages (status, next_attempt_at);
CREATE INDEX whatsapp_messages_wa_id ON whatsapp_messages (wa_message_id);

-- At most one message of an invoice waiting or being sent: two requests at once cannot both
-- queue one (the second insert does nothing).
CREATE UNIQUE INDEX whatsapp_messages_one_pending ON whatsapp_messages (invoice_id)
  WHERE status IN ('QUEUED', 'SENDING');
