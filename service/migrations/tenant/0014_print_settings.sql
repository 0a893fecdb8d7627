-- The tenant's invoice print format. No row until the first save: readers fall back to the
-- built-in defaults, so a new workspace prints without any setup.
-- Common SQL for SQLite and PostgreSQL: see src/db/migrations.hpp for the rules.

-- One row only (singleton).
CREATE TABLE print_settings (
  id TEXT PRIMARY KEY,
  singleton INTEGER NOT NULL DEFAULT 1 UNIQUE CHECK (singleton = 1),
  default_format TEXT NOT NULL CHECK (default_format IN ('A4', 'THERMAL_80', 'THERMAL_58')),
  header_note TEXT,
  show_batch_expiry INTEGER NOT NULL CHECK (show_batch_expiry IN (0, 1)),
  show_hsn INTEGER NOT NULL CHECK (show_hsn IN (0, 1)),
  show_gst_summary INTEGER NOT NULL CHECK (show_gst_summary IN (0, 1)),
  show_terms INTEGER NOT NULL CHECK (show_terms IN (0, 1)),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  version INTEGER NOT NULL DEFAULT 1
);
