-- In-app notifications and stored answers for Idempotency-Key replays.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.

CREATE TABLE notifications (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  subject TEXT NOT NULL,
  body TEXT NOT NULL DEFAULT '',
  entity_type TEXT,
  entity_id TEXT,
  created_at TEXT NOT NULL,
  read_at TEXT,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX notifications_by_user ON notifications (user_id, read_at, created_at);

-- A key is scoped to the user who sent it (empty on public requests), so no one replays another
-- user's answer. status: IN_PROGRESS while the first request runs, then COMPLETED with its
-- answer. request_hash: hex SHA-256 over the method, the path and the body.
CREATE TABLE idempotency_keys (
  user_id TEXT NOT NULL,
  idempotency_key TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  status TEXT NOT NULL,
  response_status INTEGER,
  response_content_type TEXT,
  response_body TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1,
  PRIMARY KEY (user_id, idempotency_key)
);

CREATE INDEX idempotency_keys_by_age ON idempotency_keys (created_at);
