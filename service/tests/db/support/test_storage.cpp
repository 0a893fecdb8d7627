/*
 * Gives each test storage of its own and removes it afterwards. SetUp makes a key, a random prefix
 * and a temporary folder; the store and the bare databases are then SQLite files in that folder or
 * PostgreSQL databases named with the prefix. TearDown finds PostgreSQL databases and roles by
 * that prefix alone, so whatever a test creates on the server must carry it. The helpers that
 * return a store or database directly report failure by throwing, since ASSERT works only in void
 * functions.
 */
#include "support/test_storage.hpp"

#include <libpq-fe.h>
#include <sodium.h>

#include <cstdlib>
#include <vector>

namespace cvl::service::db::testing {
namespace {

std::string random_hex(std::size_t bytes) {
  // Can be called repeatedly: sodium_init returns 1 when already initialised, and only a negative
  // value is a failure.
  if (sodium_init() < 0) std::abort();
  std::vector<unsigned char> raw(bytes);
  randombytes_buf(raw.data(), raw.size());
  // Two digits a byte plus the closing NUL that sodium_bin2hex writes: 6 bytes need 13 characters,
  // and pop_back leaves 12.
  std::string hex(bytes * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), raw.data(), raw.size());
  hex.pop_back();
  return hex;
}

// A superuser connection to the test server for what the code under test does not do itself.
class TestServer {
 public:
  // Needs the URL to be set.
  TestServer() : link_(PQconnectdb(postgres_url()->c_str())) {
    if (PQstatus(link_) != CONNECTION_OK) ADD_FAILURE() << PQerrorMessage(link_);
    PQsetNoticeProcessor(link_, [](void*, const char*) {}, nullptr);
  }
  // A copy would close the same connection twice.
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;
  ~TestServer() { PQfinish(link_); }

  std::vector<std::string> names(const char* query, const std::string& prefix) {
    const std::string pattern = prefix + "%";
    const char* values[] = {pattern.c_str()};
    PGresult* result = PQexecParams(link_, query, 1, nullptr, values, nullptr, nullptr, 0);
    std::vector<std::string> found;
    for (int row = 0; row < PQntuples(result); ++row) found.emplace_back(PQgetvalue(result, row, 0));
    // The names were copied into strings above, because PQclear frees the values they came from.
    PQclear(result);
    return found;
  }

  // For commands that return no rows. A failure is recorded without stopping, so TearDown goes on
  // to the remaining names.
  void run(const std::string& command) {
    PGresult* result = PQexec(link_, command.c_str());
    if (PQresultStatus(result) != PGRES_COMMAND_OK) ADD_FAILURE() << command << ": " << PQerrorMessage(link_);
    PQclear(result);
  }

 private:
  PGconn* link_;
};

}  // namespace

std::optional<std::string> postgres_url() {
  const char* url = std::getenv("CVL_TEST_POSTGRES_URL");
  // Set but empty counts as not set.
  if (url == nullptr || *url == '\0') return std::nullopt;
  return std::string(url);
}

TenantCode code(std::string_view text) {
  auto parsed = TenantCode::parse(text);
  if (!parsed) throw std::logic_error("bad tenant code in a test: " + std::string(text));
  return std::move(parsed).value();
}

std::string backend_test_name(const ::testing::TestParamInfo<Backend>& info) {
  return std::string(backend_name(info.param));
}

void BackendTest::SetUp() {
  // Skipping returns from SetUp with prefix_ still empty, and TearDown runs all the same. Its own
  // URL check then matters: an empty prefix would give the pattern %, which matches every name.
  if (backend() == Backend::Postgres && !postgres_url()) {
    GTEST_SKIP() << "CVL_TEST_POSTGRES_URL is not set";
  }
  auto box = SodiumSecretBox::from_key(SodiumSecretBox::generate_key());
  ASSERT_TRUE(box.ok());
  secrets_ = std::move(box).value();
  prefix_ = "cvlt" + random_hex(6);
  folder_ = std::make_unique<TempFolder>();
}

void BackendTest::TearDown() {
  // Closes the store's connections before its databases are dropped.
  store_.reset();
  if (backend() != Backend::Postgres || !postgres_url()) return;
  TestServer server;
  // Databases go before roles, because PostgreSQL refuses to drop a role that still owns one.
  // FORCE ends connections that are still open.
  for (const auto& name : server.names("SELECT datname FROM pg_database WHERE datname LIKE $1", prefix_)) {
    server.run("DROP DATABASE \"" + name + "\" WITH (FORCE)");
  }
  for (const auto& name : server.names("SELECT rolname FROM pg_roles WHERE rolname LIKE $1", prefix_)) {
    server.run("DROP ROLE \"" + name + "\"");
  }
}

Result<std::unique_ptr<TenantStore>> BackendTest::open_store() {
  if (backend() == Backend::Sqlite) return open_sqlite_store(SqliteStorage{folder_->path() / "data", {}});
  PostgresStorage storage;
  storage.server_url = *postgres_url();
  storage.name_prefix = prefix_;
  // Each store gets the same secrets_, so one can open passwords that another sealed.
  return open_postgres_store(storage, secrets_);
}

TenantStore& BackendTest::store() {
  if (!store_) {
    auto opened = open_store();
    if (!opened) throw std::runtime_error("cannot open the test store: " + opened.error().message);
    store_ = std::move(opened).value();
  }
  return *store_;
}

Db BackendTest::bare_db() {
  const std::string name = prefix_ + "_bare" + std::to_string(++bare_count_);
  if (backend() == Backend::Sqlite) {
    auto db = open_sqlite(folder_->path() / (name + ".sqlite3"), FileMode::CreateIfMissing);
    if (!db) throw std::runtime_error(db.error().message);
    return std::move(db).value();
  }
  // PostgreSQL accepts an encoding or locale that differs from the template's only when copying
  // template0.
  TestServer().run("CREATE DATABASE \"" + name +
                   "\" TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
  auto db = open_postgres(PostgresTarget{*postgres_url(), name, {}, {}});
  if (!db) throw std::runtime_error(db.error().message);
  return std::move(db).value();
}

std::shared_ptr<Db> BackendTest::provisioned(std::string_view tenant_code) {
  const TenantCode tenant = code(tenant_code);
  // The list is built in full, left to right, before the loop starts, so all three steps run even
  // if one fails, and the first failure is the one reported.
  for (const Status& step : {store().create_role(tenant), store().create_database(tenant),
                             store().migrate(tenant)}) {
    if (!step) throw std::runtime_error("provisioning " + tenant.str() + ": " + step.error().message);
  }
  auto db = store().open(tenant);
  if (!db) throw std::runtime_error(db.error().message);
  return std::move(db).value();
}

}  // namespace cvl::service::db::testing
