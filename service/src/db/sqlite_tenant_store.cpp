// Tenants on SQLite: the control database and one file per tenant under the data folder.
#include <sys/stat.h>

#include "db/migrations.hpp"
#include "db/tenant_store.hpp"

namespace cvl::service::db {
namespace {

// An existing folder is accepted as it is and keeps its permissions. Only a folder created here is
// narrowed to its owner.
Status make_private_folder(const std::filesystem::path& folder) {
  std::error_code error;
  if (std::filesystem::is_directory(folder, error)) return ok_status();
  std::filesystem::create_directories(folder, error);
  if (error) return Error{"cannot create the folder " + folder.string() + ": " + error.message()};
  ::chmod(folder.c_str(), 0700);
  return ok_status();
}

// The base class keeps the control database and the cache of open tenants. This class only turns a
// code into a file and creates, connects to or deletes that file.
class SqliteTenantStore final : public TenantStore {
 public:
  SqliteTenantStore(Db control, SqliteStorage storage)
      : TenantStore(std::move(control)), storage_(std::move(storage)) {}

 private:
  std::filesystem::path file_of(const TenantCode& code) const {
    return storage_.data_dir / location_impl(code);
  }

  Status create_role_impl(const TenantCode& /*code*/) override { return ok_status(); }

  Status create_database_impl(const TenantCode& code) override {
    // The tenants folder is made with the first tenant, not when the store opens, so this step
    // cannot count on it being there.
    if (auto folder = make_private_folder(storage_.data_dir / "tenants"); !folder) return folder;
    // CreateIfMissing lets a resumed job run over a file that already exists. The handle is
    // dropped on return, and migrating opens the file again through the base class.
    auto db = open_sqlite(file_of(code), FileMode::CreateIfMissing, storage_.sqlite);
    if (!db) return std::move(db).error();
    return ok_status();
  }

  Result<Db> connect_impl(const TenantCode& code) override {
    // OpenExisting keeps a mistyped or dropped code from quietly creating an empty database.
    auto db = open_sqlite(file_of(code), FileMode::OpenExisting, storage_.sqlite);
    // The error is reworded to name the tenant instead of a path, but stays NotFound so callers
    // can still tell it apart. Other failures pass through unchanged.
    if (!db && db.error().not_found()) {
      return Error{"tenant " + code.str() + " has no database", ErrorKind::NotFound};
    }
    return db;
  }

  Status drop_impl(const TenantCode& code) override {
    const std::filesystem::path file = file_of(code);
    std::error_code error;
    // The main file goes last, so a drop that fails halfway never leaves a log beside a missing
    // database, where a new file of that name would meet it. Removing a file that is not there
    // sets no error, so a drop can be repeated.
    for (const char* suffix : {"-wal", "-shm", ""}) {
      std::filesystem::remove(file.string() + suffix, error);
      if (error) return Error{"cannot remove " + file.string() + suffix + ": " + error.message()};
    }
    return ok_status();
  }

  std::string location_impl(const TenantCode& code) const override {
    return "tenants/" + code.str() + ".sqlite3";
  }

  SqliteStorage storage_;
};

}  // namespace

Result<std::unique_ptr<TenantStore>> open_sqlite_store(const SqliteStorage& storage) {
  if (auto folder = make_private_folder(storage.data_dir); !folder) return std::move(folder).error();
  auto control = open_sqlite(storage.data_dir / "control.sqlite3", FileMode::CreateIfMissing,
                             storage.sqlite);
  if (!control) return std::move(control).error();
  // The control schema is brought up to date before a store exists, so no caller can reach a
  // control database with missing tables.
  if (auto migrated = Migrator::apply(*control, embedded_migrations(Schema::Control)); !migrated) {
    return std::move(migrated).error();
  }
  return std::unique_ptr<TenantStore>(
      std::make_unique<SqliteTenantStore>(std::move(control).value(), storage));
}

}  // namespace cvl::service::db
