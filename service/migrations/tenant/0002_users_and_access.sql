-- Users, roles and their permissions, branch and warehouse limits, sessions and reset codes.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.

CREATE TABLE roles (
  id TEXT PRIMARY KEY,
  code TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  description TEXT,
  is_system INTEGER NOT NULL DEFAULT 0 CHECK (is_system IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE TABLE role_permissions (
  role_id TEXT NOT NULL REFERENCES roles (id) ON DELETE CASCADE,
  permission_code TEXT NOT NULL,
  PRIMARY KEY (role_id, permission_code)
);

-- status: ACTIVE, INACTIVE, LOCKED. password_hash: argon2id in libsodium's string form.
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  username TEXT NOT NULL,
  email TEXT NOT NULL,
  full_name TEXT NOT NULL,
  phone TEXT,
  password_hash TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'ACTIVE',
  failed_logins INTEGER NOT NULL DEFAULT 0,
  is_owner INTEGER NOT NULL DEFAULT 0 CHECK (is_owner IN (0, 1)),
  default_branch_id TEXT REFERENCES branches (id),
  default_warehouse_id TEXT REFERENCES warehouses (id),
  last_login_at TEXT,
  password_changed_at TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE UNIQUE INDEX users_username ON users (lower(username));
CREATE UNIQUE INDEX users_email ON users (lower(email));
CREATE UNIQUE INDEX users_one_owner ON users (is_owner) WHERE is_owner = 1;

-- A role still assigned cannot be deleted (no cascade from roles).
CREATE TABLE user_roles (
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  role_id TEXT NOT NULL REFERENCES roles (id),
  PRIMARY KEY (user_id, role_id)
);

CREATE INDEX user_roles_by_role ON user_roles (role_id);

CREATE TABLE user_branches (
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  branch_id TEXT NOT NULL REFERENCES branches (id),
  PRIMARY KEY (user_id, branch_id)
);

CREATE TABLE user_warehouses (
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  warehouse_id TEXT NOT NULL REFERENCES warehouses (id),
  PRIMARY KEY (user_id, warehouse_id)
);

-- One signed-in client. refresh_token_hash is the current refresh token's hash; every token it
-- had before is kept in used_refresh_tokens, so presenting one again is recognised as reuse.
CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  refresh_token_hash TEXT NOT NULL UNIQUE,
  client_type TEXT NOT NULL,
  ip_address TEXT,
  user_agent TEXT,
  created_at TEXT NOT NULL,
  last_used_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  revoked_at TEXT,
  revoked_reason TEXT,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX sessions_by_user ON sessions (user_id);

CREATE TABLE used_refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions (id) ON DELETE CASCADE,
  used_at TEXT NOT NULL
);

CREATE INDEX used_refresh_tokens_by_session ON used_refresh_tokens (session_id);

-- Single use, 30 minutes; only the hash of the code is kept.
CREATE TABLE password_reset_codes (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users (id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  used_at TEXT,
  version INTEGER NOT NULL DEFAULT 1
);

CREATE INDEX password_reset_codes_by_user ON password_reset_codes (user_id);
