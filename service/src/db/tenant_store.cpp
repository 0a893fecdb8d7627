#include "db/tenant_store.hpp"

#include "db/migrations.hpp"

namespace cvl::service::db {

Result<std::shared_ptr<Db>> TenantStore::connect_and_migrate(const TenantCode& code) {
  auto db = connect_impl(code);
  if (!db) return std::move(db).error();
  auto shared = std::make_shared<Db>(std::move(db).value());
  auto migrated = Migrator::apply(*shared, embedded_migrations(Schema::Tenant));
  if (!migrated) return std::move(migrated).error();
  return shared;
}

Status TenantStore::migrate(const TenantCode& code) {
  auto db = open(code);  // a first open migrates
  if (!db) return std::move(db).error();
  auto migrated = Migrator::apply(**db, embedded_migrations(Schema::Tenant));
  if (!migrated) return std::move(migrated).error();
  return ok_status();
}

Result<std::shared_ptr<Db>> TenantStore::open(const TenantCode& code) {
  {
    std::lock_guard lock(mutex_);
    if (auto found = open_.find(code.str()); found != open_.end()) return found->second;
  }
  // Connecting and migrating happen outside the lock, so one slow tenant holds up no other;
  // when two threads race, the first one's Db is kept.
  auto db = connect_and_migrate(code);
  if (!db) return std::move(db).error();
  std::lock_guard lock(mutex_);
  return open_.try_emplace(code.str(), std::move(db).value()).first->second;
}

Status TenantStore::drop(const TenantCode& code) {
  std::shared_ptr<Db> closing;
  {
    std::lock_guard lock(mutex_);
    if (auto found = open_.find(code.str()); found != open_.end()) {
      closing = std::move(found->second);
      open_.erase(found);
    }
  }
  if (closing) closing->retire();
  return drop_impl(code);
}

}  // namespace cvl::service::db
