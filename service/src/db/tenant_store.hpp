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

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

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
  // The codes of the active tenants, in code order: the work that spans tenants walks these.
  Result<std::vector<TenantCode>> active_tenants();

  Status create_role(const TenantCode& code) { return create_role_impl(code); }
  Status create_database(const TenantCode& code) { return create_database_impl(code); }
  Status migrate(const TenantCode& code);

  // The tenant's database, shared by every caller in this process. The first open in a process
  // also applies tenant migrations the database does not have yet. NotFound when the tenant's
  // storage does not exist.
  //
  // An upgrade can take longer than a request should wait (or than the busy timeout of callers
  // contending for the write lock), so it runs once per tenant on a thread of its own: every
  // caller meanwhile waits for that one upgrade, open() until it ends, open_within() at most
  // `wait`, after which it answers Unavailable while the upgrade goes on.
  Result<std::shared_ptr<Db>> open(const TenantCode& code) { return open_waiting(code, std::nullopt); }
  Result<std::shared_ptr<Db>> open_within(const TenantCode& code, std::chrono::milliseconds wait) {
    return open_waiting(code, wait);
  }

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
  using Opened = Result<std::shared_ptr<Db>>;
  // One tenant's upgrade on its own thread; callers compare them by address.
  struct Upgrade {
    std::shared_future<Opened> outcome;
  };

  Result<std::shared_ptr<Db>> open_waiting(const TenantCode& code, std::optional<std::chrono::milliseconds> wait);
  // The tenant's upgrade under way, started by this call if none is.
  Result<std::shared_ptr<const Upgrade>> upgrade_of(const TenantCode& code);

  Db control_;
  std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Db>> open_;
  // Declared last, so that it goes first: a store being destroyed waits for its upgrades to end.
  std::map<std::string, std::shared_ptr<const Upgrade>> upgrading_;
};

// How long a request waits for its workspace's upgrade before it is answered "unavailable".
inline constexpr std::chrono::milliseconds kRequestUpgradeWait{2500};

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
