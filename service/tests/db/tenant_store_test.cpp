// The tenant store on both backends: provisioning steps that can run again, tenants that cannot
// see each other, and storage that outlives the process.
#include <gtest/gtest.h>

#include <libpq-fe.h>

#include "db/ids.hpp"
#include "db/migrations.hpp"
#include "support/test_storage.hpp"

namespace cvl::service::db {
namespace {

using testing::BackendTest;
using testing::code;

// One :now fills both created_at and updated_at.
constexpr Sql kInsertBranch =
    "INSERT INTO branches (id, code, name, state_code, state, is_head_office, created_at, updated_at)"
    " VALUES (:id, :code, :name, '29', 'Karnataka', 1, :now, :now)";
constexpr Sql kBranchNames = "SELECT name FROM branches ORDER BY name";
constexpr Sql kMigrationCount = "SELECT COUNT(*) FROM schema_migrations";

// The caller passes the id so that a test can use the same one for two tenants. The code is HO for
// every branch, and no test adds two branches to one tenant.
Status insert_branch(Db& db, const std::string& id, const std::string& name) {
  auto inserted = db.execute(kInsertBranch, {{"id", id}, {"code", "HO"}, {"name", name},
                                             {"now", "2026-04-01T00:00:00.000Z"}});
  if (!inserted) return std::move(inserted).error();
  return ok_status();
}

std::vector<std::string> branch_names(Db& db) {
  std::vector<std::string> names;
  auto rows = db.query(kBranchNames);
  // EXPECT, because ASSERT cannot be used in a function that returns a value. The check below then
  // returns the empty list before a failed result is dereferenced.
  EXPECT_TRUE(rows.ok()) << rows.error().message;
  if (!rows) return names;
  for (const Row& row : *rows) names.push_back(row.text("name"));
  return names;
}

class TenantStoreTest : public BackendTest {};

TEST_P(TenantStoreTest, ProvisioningStepsCanRunAgainAtEveryPoint) {
  const TenantCode acme = code("acme-pharma");
  auto before = store().open(acme);
  ASSERT_FALSE(before.ok());
  // A tenant without storage must be reported as not found, which callers can tell from storage
  // that fails to open.
  EXPECT_TRUE(before.error().not_found()) << before.error().message;
  EXPECT_FALSE(store().migrate(acme).ok());  // no database yet

  // Each step twice in a row, then the whole job again, as a resumed job would.
  for (int pass = 0; pass < 2; ++pass) {
    CVL_ASSERT_OK(store().create_role(acme));
    CVL_ASSERT_OK(store().create_role(acme));
    CVL_ASSERT_OK(store().create_database(acme));
    CVL_ASSERT_OK(store().create_database(acme));
    CVL_ASSERT_OK(store().migrate(acme));
    CVL_ASSERT_OK(store().migrate(acme));
  }
  auto db = store().open(acme);
  ASSERT_TRUE(db.ok()) << db.error().message;
  // After four migrate calls the count still equals the embedded list, so nothing was recorded
  // twice.
  EXPECT_EQ((*db)->query_int64(kMigrationCount).value(),
            static_cast<std::int64_t>(embedded_migrations(Schema::Tenant).size()));
  // A write shows that the database is usable and not merely present.
  CVL_ASSERT_OK(insert_branch(**db, new_id(), "Head office"));
}

TEST_P(TenantStoreTest, TenantsNeverSeeEachOthersData) {
  auto acme = provisioned("acme");
  auto zenith = provisioned("zenith");
  // With the same id on both sides, shared storage would show up as a clash on insert or as a
  // second name in a list below.
  const std::string same_id = new_id();
  CVL_ASSERT_OK(insert_branch(*acme, same_id, "Acme head office"));
  CVL_ASSERT_OK(insert_branch(*zenith, same_id, "Zenith head office"));
  EXPECT_EQ(branch_names(*acme), std::vector<std::string>{"Acme head office"});
  EXPECT_EQ(branch_names(*zenith), std::vector<std::string>{"Zenith head office"});
  EXPECT_NE(store().location(code("acme")), store().location(code("zenith")));
}

TEST_P(TenantStoreTest, DataOutlivesTheStoreAndDropRemovesIt) {
  {
    // The scope releases this handle, but the fixture's own store stays open, so the second store
    // works beside it.
    auto acme = provisioned("acme");
    CVL_ASSERT_OK(insert_branch(*acme, new_id(), "Head office"));
  }
  auto restarted = open_store();  // a second process over the same storage
  ASSERT_TRUE(restarted.ok()) << restarted.error().message;
  auto reopened = (*restarted)->open(code("acme"));
  ASSERT_TRUE(reopened.ok()) << reopened.error().message;
  EXPECT_EQ(branch_names(**reopened), std::vector<std::string>{"Head office"});
  // Opening the storage again must not record the control migrations a second time.
  EXPECT_EQ((*restarted)->control().query_int64(kMigrationCount).value(),
            static_cast<std::int64_t>(embedded_migrations(Schema::Control).size()));
  // Releases the tenant handle and then the second store, so neither still holds the database open
  // when the other store drops it. Both Results hold null pointers from here on.
  reopened->reset();
  restarted->reset();

  CVL_ASSERT_OK(store().drop(code("acme")));
  // Dropping a tenant that is already gone succeeds, so an interrupted drop can be repeated.
  CVL_ASSERT_OK(store().drop(code("acme")));
  auto gone = store().open(code("acme"));
  ASSERT_FALSE(gone.ok());
  EXPECT_TRUE(gone.error().not_found()) << gone.error().message;
  // The code can be used again after a drop, and the new database must not bring back the old
  // branch.
  auto again = provisioned("acme");
  EXPECT_TRUE(branch_names(*again).empty());
}

CVL_BOTH_BACKENDS(TenantStoreTest);

TEST(TenantCode, AcceptsOnlyLowerCaseLettersDigitsAndHyphens) {
  // The length limits are 3 and 40: abc and forty x pass, while ab and forty-one x are refused
  // below. A hyphen may end a code but not start it.
  for (const std::string& good : std::vector<std::string>{"abc", "acme-pharma", "a1-", "007", std::string(40, 'x')}) {
    EXPECT_TRUE(TenantCode::parse(good).ok()) << good;
  }
  // On SQLite the code becomes a file name, as in tenants/acme.sqlite3, so dots and slashes must
  // not get through. The explicit length 5 keeps the NUL inside the last string; without it the
  // text would end at abc, which is valid.
  for (const std::string& bad : std::vector<std::string>{"", "ab", std::string(41, 'x'), "-abc", "Acme", "a b", "../x", "a/b",
                                "x'; drop", "ac_me", "acmé", "a.b", std::string("abc\0d", 5)}) {
    EXPECT_FALSE(TenantCode::parse(bad).ok()) << bad;
  }
}

// PostgreSQL's own walls between tenants: a role per tenant, its password never in clear text.
class PostgresTenantStoreTest : public BackendTest {};

TEST_P(PostgresTenantStoreTest, RolePasswordIsSealedAndRolesReachOnlyTheirOwnDatabase) {
  auto acme = provisioned("acme");
  // The handle is dropped at once; zenith only has to exist as a database that acme's role must
  // not reach.
  provisioned("zenith");
  auto stored = store().control().query_one(
      "SELECT role_name, password_sealed FROM tenant_db_credentials WHERE tenant_code = 'acme'");
  ASSERT_TRUE(stored.ok()) << stored.error().message;
  const std::string sealed = stored->text("password_sealed");
  EXPECT_TRUE(sealed.starts_with("sb1:")) << "stored in clear text";
  // secrets_ is the box the store was opened with, so it can open what the store sealed.
  auto password = secrets_->open(sealed);
  ASSERT_TRUE(password.ok());
  EXPECT_EQ(password->size(), 32U);

  auto owner = acme->query_one(
      "SELECT tableowner FROM pg_tables WHERE tablename = 'users'");
  ASSERT_TRUE(owner.ok()) << owner.error().message;
  // The tables belong to the tenant's role and not to the user named in the server URL.
  EXPECT_EQ(owner->text("tableowner"), stored->text("role_name"));

  const std::string role = stored->text("role_name");
  const std::string own_database = store().location(code("acme"));
  const std::string other_database = store().location(code("zenith"));
  const std::string server_url = *testing::postgres_url();
  for (const auto& [database, allowed] : {std::pair{own_database, true}, std::pair{other_database, false}}) {
    // The first dbname carries the whole server URL, which libpq expands because the last argument
    // of the call is 1. Later keys override earlier ones, so the second dbname, the user and the
    // password replace those from the URL while host and port stay.
    const char* keys[] = {"dbname", "dbname", "user", "password", nullptr};
    const char* values[] = {server_url.c_str(), database.c_str(), role.c_str(),
                            password->c_str(), nullptr};
    PGconn* link = PQconnectdbParams(keys, values, 1);
    // For zenith's database a refused connection is the expected result, so the status is compared
    // with allowed.
    EXPECT_EQ(PQstatus(link) == CONNECTION_OK, allowed) << database << ": " << PQerrorMessage(link);
    // libpq needs this for a failed connection too, or its memory is not freed.
    PQfinish(link);
  }
}

TEST_P(PostgresTenantStoreTest, CreateDatabaseNeedsTheRoleFirst) {
  // The refusal must also leave nothing behind that stops the two steps below from working in the
  // right order.
  EXPECT_FALSE(store().create_database(code("acme")).ok());
  CVL_ASSERT_OK(store().create_role(code("acme")));
  CVL_ASSERT_OK(store().create_database(code("acme")));
}

CVL_POSTGRES_ONLY(PostgresTenantStoreTest);

}  // namespace
}  // namespace cvl::service::db
