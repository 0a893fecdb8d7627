// Backups of one workspace, taken while the service runs and posts, and restored into the same
// or a fresh data folder.
//
// A backup file is "CORVANDEL-BACKUP 1\n", a manifest as one line of JSON and "\n", then the
// payload: the tenant's SQLite database as the online backup API copied it, or the tenant's
// PostgreSQL database as pg_dump's custom format wrote it. The manifest names the tenant, the
// backend, the schema version, when it was taken, and the payload's size and SHA-256.
//
// Restore refuses a damaged file, a file of a newer schema than this build knows, a file of
// another backend, a file of another workspace unless told (--other-tenant), and a workspace
// that exists unless told (--replace; stop the service first, it keeps its open files).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/command_line.hpp"
#include "app/serve.hpp"
#include "cvl/result.hpp"
#include "db/tenant_store.hpp"

namespace cvl::service::app {

struct BackupManifest {
  std::string tenant_code;
  std::string tenant_name;
  std::string backend;  // "sqlite" or "postgres"
  std::int64_t schema_version = 0;
  std::string created_at;
  std::int64_t payload_bytes = 0;
  std::string payload_sha256;  // lower-case hexadecimal
};

cvl::Result<BackupManifest> backup_tenant(db::TenantStore& store, const StorageOptions& storage,
                                          const db::TenantCode& code, const std::filesystem::path& out);

struct RestoreChoices {
  std::optional<std::string> as_tenant;  // none: the backup's own workspace
  bool other_tenant = false;             // a workspace other than the backup's is meant
  bool replace = false;                  // an existing workspace may be overwritten
};

// Answers the manifest of what was restored and the workspace it now lives in.
cvl::Result<BackupManifest> restore_tenant(db::TenantStore& store, const StorageOptions& storage,
                                           const std::filesystem::path& in, const RestoreChoices& choices);

// Reads and checks the manifest of a backup file without touching any storage.
cvl::Result<BackupManifest> read_backup_manifest(const std::filesystem::path& in);

CommandSpec backup_command();
CommandSpec restore_command();

}  // namespace cvl::service::app
