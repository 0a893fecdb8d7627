-- The audit trail: who did what, when and from where. Rows are only ever inserted (the service
-- has no statement that updates or deletes one). Each row carries a SHA-256 over its own content
-- and the hash of the row before it, and audit_chain keeps the last sequence number and hash, so
-- a row changed, removed or inserted behind the service breaks the chain where the check finds it.
-- No `version` column: an audit row is never edited.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.
CREATE TABLE audit_events (
  id TEXT PRIMARY KEY,
  seq BIGINT NOT NULL UNIQUE,
  occurred_at TEXT NOT NULL,
  user_id TEXT,
  user_name TEXT,
  address TEXT,
  action TEXT NOT NULL,
  entity_type TEXT NOT NULL,
  entity_id TEXT,
  entity_no TEXT,
  detail TEXT,
  prev_hash TEXT NOT NULL,
  row_hash TEXT NOT NULL
);

CREATE INDEX audit_events_occurred ON audit_events (occurred_at);

-- One row ('HEAD'): the writer takes the next number by updating it, which also orders writers
-- one after another, so the chain never forks.
CREATE TABLE audit_chain (
  id TEXT PRIMARY KEY,
  last_seq BIGINT NOT NULL,
  last_hash TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

INSERT INTO audit_chain (id, last_seq, last_hash, version)
VALUES ('HEAD', 0, '0000000000000000000000000000000000000000000000000000000000000000', 1);

-- Reading the trail needs AUDIT_VIEW, which the owner's and the administrator's roles hold as
-- they hold every permission (a new workspace gets it with the rest when its roles are made).
INSERT INTO role_permissions (role_id, permission_code)
SELECT r.id, 'AUDIT_VIEW' FROM roles r
WHERE r.code IN ('DISTRIBUTOR_OWNER', 'ADMINISTRATOR')
  AND NOT EXISTS (SELECT 1 FROM role_permissions p WHERE p.role_id = r.id AND p.permission_code = 'AUDIT_VIEW');
