-- Workspaces, their provisioning jobs and their PostgreSQL credentials.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.

-- status: PROVISIONING, ACTIVE, FAILED, SUSPENDED.
-- storage_backend: sqlite or postgres; storage_location: where its data lives
-- (tenants/<code>.sqlite3, or the PostgreSQL database name).
CREATE TABLE tenants (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  status TEXT NOT NULL,
  storage_backend TEXT NOT NULL,
  storage_location TEXT NOT NULL DEFAULT '',
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

-- id: random (a UUID): the public progress request reaches a job by it alone.
-- status: PENDING, RUNNING, SUCCEEDED, FAILED. current_step and completed_steps hold the step
-- codes (CREATE_ROLE, CREATE_DATABASE, MIGRATE, INITIALIZE, HEALTH_CHECK); completed_steps lists
-- them in order, separated by commas. request: what INITIALIZE needs from the registration, as
-- JSON, with the owner's password already hashed.
CREATE TABLE provisioning_jobs (
  id TEXT PRIMARY KEY,
  tenant_code TEXT NOT NULL REFERENCES tenants (code),
  status TEXT NOT NULL,
  current_step TEXT,
  completed_steps TEXT NOT NULL DEFAULT '',
  error TEXT,
  request TEXT NOT NULL DEFAULT '{}',
  attempts INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  started_at TEXT,
  finished_at TEXT,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX provisioning_jobs_by_tenant ON provisioning_jobs (tenant_code);

-- A tenant's PostgreSQL login role; the password sealed with the service's secret key.
CREATE TABLE tenant_db_credentials (
  tenant_code TEXT PRIMARY KEY,
  role_name TEXT NOT NULL,
  password_sealed TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);
