#include "db/tenant_store.hpp"

#include "db/migrations.hpp"

namespace cvl::service::db {
namespace {

constexpr Sql kActiveTenants = "SELECT code FROM tenants WHERE status = 'ACTIVE' ORDER BY code";

// The tenant's database brought up to this build's migrations.
Result<std::shared_ptr<Db>> upgraded(std::shared_ptr<Db> db) {
  auto migrated = Migrator::apply(*db, embedded_migrations(Schema::Tenant));
  if (!migrated) return std::move(migrated).error();
  return db;
}

}  // namespace

Result<std::vector<TenantCode>> TenantStore::active_tenants() {
  auto rows = control_.query(kActiveTenants);
  if (!rows) return std::move(rows).error();
  std::vector<TenantCode> codes;
  for (const Row& row : *rows) {
    if (auto code = TenantCode::parse(row.text("code"))) codes.push_back(*code);
  }
  return codes;
}

Status TenantStore::migrate(const TenantCode& code) {
  auto db = open(code);  // a first open migrates
  if (!db) return std::move(db).error();
  auto migrated = Migrator::apply(**db, embedded_migrations(Schema::Tenant));
  if (!migrated) return std::move(migrated).error();
  return ok_status();
}

Result<std::shared_ptr<const TenantStore::Upgrade>> TenantStore::upgrade_of(const TenantCode& code) {
  {
    std::lock_guard lock(mutex_);
    if (auto found = upgrading_.find(code.str()); found != upgrading_.end()) return found->second;
  }
  // Connecting happens outside the lock, so one slow tenant holds up no other; when two threads
  // race, the first one's upgrade is kept and the other connection closed.
  auto db = connect_impl(code);
  if (!db) return std::move(db).error();
  auto shared = std::make_shared<Db>(std::move(db).value());
  std::lock_guard lock(mutex_);
  auto [at, added] = upgrading_.try_emplace(code.str(), nullptr);
  if (!added) return at->second;
  // The thread holds only the database, never the store, which may be going away meanwhile.
  at->second = std::make_shared<const Upgrade>(Upgrade{std::async(std::launch::async, upgraded, shared).share()});
  return at->second;
}

Result<std::shared_ptr<Db>> TenantStore::open_waiting(const TenantCode& code,
                                                      std::optional<std::chrono::milliseconds> wait) {
  {
    std::lock_guard lock(mutex_);
    if (auto found = open_.find(code.str()); found != open_.end()) return found->second;
  }
  auto upgrade = upgrade_of(code);
  if (!upgrade) return std::move(upgrade).error();
  const std::shared_future<Opened>& outcome = (*upgrade)->outcome;
  if (wait && outcome.wait_for(*wait) != std::future_status::ready) {
    return Error{"workspace " + code.str() + " is being upgraded", ErrorKind::Unavailable};
  }
  const Opened& opened = outcome.get();
  std::lock_guard lock(mutex_);
  // The first caller to see the upgrade end publishes it; a failed one is tried afresh next time.
  if (auto found = upgrading_.find(code.str()); found != upgrading_.end() && found->second == *upgrade) {
    upgrading_.erase(found);
    if (opened) open_.try_emplace(code.str(), *opened);
  }
  if (!opened) return opened.error();
  if (auto found = open_.find(code.str()); found != open_.end()) return found->second;
  return *opened;
}

Status TenantStore::drop(const TenantCode& code) {
  std::shared_ptr<Db> closing;
  std::shared_ptr<const Upgrade> upgrade;
  {
    std::lock_guard lock(mutex_);
    if (auto found = open_.find(code.str()); found != open_.end()) {
      closing = std::move(found->second);
      open_.erase(found);
    }
    if (auto found = upgrading_.find(code.str()); found != upgrading_.end()) {
      upgrade = std::move(found->second);
      upgrading_.erase(found);
    }
  }
  if (upgrade && !closing) {
    const Opened& finished = upgrade->outcome.get();  // not published yet
    if (finished) closing = *finished;
  }
  if (closing) closing->retire();
  return drop_impl(code);
}

}  // namespace cvl::service::db
