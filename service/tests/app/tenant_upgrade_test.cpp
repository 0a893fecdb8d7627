// An upgrade of a workspace that takes a while: the real program serves the demo workspace with
// its latest migration still to run, held up by another process's write transaction (as a long
// upgrade holds it). Requests meanwhile are answered 503 with Retry-After, never 500, and once the
// upgrade can run the same requests are served from the upgraded database.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "db/sqlite_db.hpp"
#include "demo_service.hpp"
#include "support/raw_client.hpp"
#include "support/temp_folder.hpp"

namespace cvl::service::app {
namespace {

namespace fs = std::filesystem;
using http::Json;
using namespace demo_service;

testing::RawResponse sign_in_call(int port, const std::string& password) {
  const Json body = {{"tenantCode", "demo"}, {"username", "owner"}, {"password", password}, {"clientType", "WEB"}};
  return testing::send(port, testing::json_call("POST", "/api/v1/auth/login", body.dump()));
}

TEST(TenantUpgradeTest, RequestsDuringALongUpgradeAreToldToRetryAndServedOnceItEnds) {
  cvl::testing::TempFolder temp;
  const SeededDemo demo = seeded_demo(temp.path());
  ASSERT_FALSE(demo.password.empty());
  const fs::path tenant_file = demo.data / "tenants" / "demo.sqlite3";

  // Undo the product search numbers' migration, so that the next start has it to run.
  auto tenant = db::open_sqlite(tenant_file, db::FileMode::OpenExisting);
  ASSERT_TRUE(tenant.ok()) << tenant.error().message;
  {
    auto undo = tenant->begin(db::Access::ReadWrite);
    ASSERT_TRUE(undo.ok());
    ASSERT_TRUE(undo->execute("DROP INDEX products_by_search_no").ok());
    ASSERT_TRUE(undo->execute("ALTER TABLE products DROP COLUMN search_no").ok());
    ASSERT_TRUE(undo->execute("DELETE FROM schema_migrations WHERE version = 72").ok());
    ASSERT_TRUE(undo->commit().ok());
  }
  std::optional<db::Transaction> holder;
  {
    auto held = tenant->begin(db::Access::ReadWrite);
    ASSERT_TRUE(held.ok()) << held.error().message;
    holder.emplace(std::move(held).value());
  }

  Service service(demo.data);
  ASSERT_GT(service.port(), 0);
  const auto waiting = sign_in_call(service.port(), demo.password);
  EXPECT_EQ(waiting.status, 503) << waiting.body;
  EXPECT_EQ(waiting.json().value("code", ""), "UNAVAILABLE");
  EXPECT_EQ(waiting.header("Retry-After"), "5");

  holder.reset();  // rolls back: the upgrade may take the write lock
  std::string token;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (token.empty() && std::chrono::steady_clock::now() < deadline) {
    const auto answer = sign_in_call(service.port(), demo.password);
    ASSERT_TRUE(answer.status == 200 || answer.status == 503) << answer.status << " " << answer.body;
    if (answer.status == 200) token = answer.json().value("accessToken", "");
    if (token.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_FALSE(token.empty()) << "the upgrade did not end";

  const std::string part =
      tenant->query_one("SELECT replace(substr(name, 1, 5), ' ', '%20') AS part FROM products ORDER BY code LIMIT 1")
          ->text("part");
  const auto found = testing::send(service.port(), testing::json_call("GET", "/api/v1/products?size=5&q=" + part, "", token));
  ASSERT_EQ(found.status, 200) << found.body;
  EXPECT_GT(found.json().value("totalItems", 0), 0);
  EXPECT_EQ(tenant->query_int64("SELECT COUNT(*) FROM schema_migrations WHERE version = 72").value(), 1);
  EXPECT_EQ(tenant->query_int64("SELECT COUNT(*) FROM products WHERE search_no IS NULL").value(), 0);
}

}  // namespace
}  // namespace cvl::service::app
