// Where tenants' data lives, on one backend: the control database and one database per tenant.
//
// Provisioning creates a tenant's storage in three steps, each safe to run again after a failure
// or a success (a resumed job simply runs its remaining steps, or all of them):
//   create_role      CREATE_ROLE      PostgreSQL: the tenant's login role, with a generated
//                                     password kept sealed in the control database. SQLite: nothing.
//   create_database  CREATE_DATABASE  PostgreSQL: the tenant's database, owned by that role, closed
//                                     to other roles. SQLite: the file tenants/<code>.sqlite3.
//   migrate          MIGRATE          the tenant migrations.
//
// SQLite keeps everything under the data folder: control.sqlite3 and tenants/<code>.sqlite3.
// PostgreSQL names everything from a prefix (default "corvandel"): the control database
// <prefix>_control, and for tenant "acme" the database and role <prefix>_t_acme. The server URL's
// role creates them, so it needs CREATEDB and CREATEROLE (a superuser in the test cluster).
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "db/db.hpp"
#include "db/postgres_db.hpp"
#include "db/secret_box.hpp"
#include "db/sqlite_db.hpp"
#include "db/tenant_code.hpp"

namespace cvl::service::db {

class TenantStore {
 public:
  virtual ~TenantStore() = default;
  TenantStore(const TenantStore&) = delete;
  TenantStore& operator=(const TenantStore&) = delete;

  Backend backend() const { return control_.backend(); }
  // The control database, migrated when the store opened.
  Db& control() { return control_; }

  Status create_role(const TenantCode& code) { return create_role_impl(code); }
  Status create_database(const TenantCode& code) { return create_database_impl(code); }
  Status migrate(const TenantCode& code);

  // The tenant's database, shared by every caller in this process. The first open in a process
  // also applies tenant migrations the database does not have yet. NotFound when the tenant's
  // storage does not exist.
  Result<std::shared_ptr<Db>> open(const TenantCode& code);

  // Removes the tenant's storage (an abandoned registration; tests). Safe when it is not there.
  Status drop(const TenantCode& code);

  // Where the tenant lives, for the tenants table: "tenants/acme.sqlite3", "corvandel_t_acme".
  std::string location(const TenantCode& code) const { return location_impl(code); }

 protected:
  explicit TenantStore(Db control) : control_(std::move(control)) {}

  virtual Status create_role_impl(const TenantCode& code) = 0;
  virtual Status create_database_impl(const TenantCode& code) = 0;
  virtual Result<Db> connect_impl(const TenantCode& code) = 0;  // NotFound when missing
  virtual Status drop_impl(const TenantCode& code) = 0;
  virtual std::string location_impl(const TenantCode& code) const = 0;

 private:
  Result<std::shared_ptr<Db>> connect_and_migrate(const TenantCode& code);

  Db control_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Db>> open_;
};

struct SqliteStorage {
  std::filesystem::path data_dir;
  SqliteSettings sqlite;
};

struct PostgresStorage {
  std::string server_url;
  std::string name_prefix = "corvandel";  // a lower-case letter, then up to 19 of [a-z0-9_]
  PostgresSettings postgres;
};

Result<std::unique_ptr<TenantStore>> open_sqlite_store(const SqliteStorage& storage);

// `secrets` seals the tenants' role passwords.
Result<std::unique_ptr<TenantStore>> open_postgres_store(const PostgresStorage& storage,
                                                         std::shared_ptr<const SecretBox> secrets);

}  // namespace cvl::service::db
