-- The Idempotency-Key a business document was created with, written in the document's own
-- transaction: a repeat of the create, even after the service stopped between the commit and the
-- answer, finds the document instead of making a second one.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.

-- source_type: SALES_INVOICE (more documents may follow); request_hash: as the request log's
-- idempotency hash, so a key reused for another request is refused.
CREATE TABLE document_keys (
  user_id TEXT NOT NULL,
  idempotency_key TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  source_type TEXT NOT NULL,
  source_id TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY (user_id, idempotency_key)
);

CREATE INDEX document_keys_by_source ON document_keys (source_type, source_id);
