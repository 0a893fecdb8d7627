// Hostile input on every route of the API, walked from the route table itself (so a route added
// later is walked too): no token, a token without the permission, another workspace's ids, a
// body that is not JSON, one of the wrong shape or types, one too large, strings with SQL and
// HTML metacharacters and invalid UTF-8. Every answer is a clear 4xx with a detail, never a 5xx,
// and a refused request stores nothing (every table's row count unchanged); a hostile string
// that is a valid value is stored and read back literally.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "api/api_routes.hpp"
#include "db/ids.hpp"
#include "http/json_body.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api::testing {
namespace {

constexpr std::string_view kNoSuchId = "00000000-0000-4000-8000-000000000000";
const std::string kSqlText = "'; DROP TABLE customers; --";
const std::string kHtmlText = "<script>alert(\"x\")</script>";
const std::string kBadUtf8 = std::string("Name \xff\xfe\xc3", 9);

// Field names the API reads, for bodies of the wrong types and of hostile strings.
const std::vector<std::string> kKeys = {
    "name",          "code",         "status",      "version",     "items",        "lines",      "quantity",
    "amount",        "rate",         "mode",        "notes",       "reason",       "productId",  "customerId",
    "supplierId",    "warehouseId",  "batchId",     "batchNo",     "expiryDate",   "mrp",        "invoiceDate",
    "invoiceType",   "voucherDate",  "accountId",   "payments",    "allocations",  "discountPct", "legalName",
    "fullName",      "username",     "password",    "email",       "phone",        "gstin",      "stateCode",
    "roleIds",       "branchIds",    "from",        "to",          "referenceNo",  "documentNo", "date",
};

class HostileInputTest : public ApiTest {
 protected:
  void add_routes(http::Router& router) override { add_api_routes(router, store()); }

  http::Response send(const std::string& method, const std::string& path, std::string body,
                      const std::string& token) {
    http::Request request;
    request.method = method;
    request.path = "/api/v1" + path;
    request.body = std::move(body);
    request.remote_address = "127.0.0.1";
    request.headers.emplace("Content-Type", "application/json");
    if (!token.empty()) request.headers.emplace("Authorization", "Bearer " + token);
    request.headers.emplace("Idempotency-Key", "hostile-" + std::to_string(++sent_));
    return dispatcher_->handle(request);
  }

  // Every table's row count in the workspace: the cells of its leaf pages (SQLite's dbstat), so
  // that a table added later is counted too.
  std::map<std::string, std::int64_t> row_counts(db::Db& tenant) {
    std::map<std::string, std::int64_t> counts;
    auto rows = tenant.query(
        "SELECT s.name, SUM(s.ncell) AS cells FROM dbstat s JOIN sqlite_master m ON m.name = s.name "
        "AND m.type = 'table' WHERE s.pagetype = 'leaf' GROUP BY s.name");
    EXPECT_TRUE(rows.ok()) << rows.error().message;
    if (!rows) return counts;
    for (const auto& row : *rows) counts[row.text("name")] = row.int64("cells");
    return counts;
  }

  // Ids of beta's records that an acme caller must never reach.
  std::vector<std::string> beta_ids() {
    std::vector<std::string> ids;
    auto rows = beta_->query(
        "SELECT (SELECT id FROM users LIMIT 1) AS id UNION ALL SELECT (SELECT id FROM roles LIMIT 1) "
        "UNION ALL SELECT (SELECT id FROM branches LIMIT 1) UNION ALL SELECT (SELECT id FROM warehouses LIMIT 1) "
        "UNION ALL SELECT (SELECT id FROM ledger_accounts LIMIT 1) UNION ALL SELECT (SELECT id FROM tax_profiles LIMIT 1) "
        "UNION ALL SELECT (SELECT id FROM customers LIMIT 1) UNION ALL SELECT (SELECT id FROM products LIMIT 1)");
    EXPECT_TRUE(rows.ok()) << rows.error().message;
    if (!rows) return ids;
    for (const auto& row : *rows) {
      if (!row.is_null("id")) ids.push_back(row.text("id"));
    }
    return ids;
  }

  static std::string filled(const std::string& pattern, const std::string& segment) {
    std::string path;
    for (std::size_t i = 0; i < pattern.size();) {
      if (pattern[i] == '{') {
        path += segment;
        i = pattern.find('}', i) + 1;
        continue;
      }
      path += pattern[i++];
    }
    return path;
  }

  // A route that reads a JSON body (one that ignores any body is walked without).
  static bool takes_body(const http::Route& route) {
    if (route.body == http::Body::None) return false;
    if (route.body != http::Body::ByMethod) return true;
    return route.method == http::Method::Post || route.method == http::Method::Put ||
           route.method == http::Method::Patch;
  }

  std::uint64_t sent_ = 0;
};

// What a 4xx must carry: the error body with a detail a person can read.
::testing::AssertionResult clear_refusal(const http::Response& answer) {
  if (answer.status < 400 || answer.status >= 500) {
    return ::testing::AssertionFailure() << "answered " << answer.status << ": " << answer.body.substr(0, 300);
  }
  const Json body = Json::parse(answer.body, nullptr, false);
  if (!body.is_object() || !body.contains("detail") || !body["detail"].is_string() ||
      body["detail"].get<std::string>().empty()) {
    return ::testing::AssertionFailure() << answer.status << " without a detail: " << answer.body.substr(0, 300);
  }
  return ::testing::AssertionSuccess();
}

TEST_P(HostileInputTest, EveryRouteRefusesHostileInputClearlyAndStoresNothing) {
  const std::string nobody = [&] {
    add_user(*acme_, "nobody", "", "No Roles");
    return sign_in("acme", "nobody");
  }();
  const std::vector<std::string> foreign_ids = beta_ids();
  ASSERT_GE(foreign_ids.size(), 5u);

  Json wrong_types = Json::object();
  Json hostile_strings = Json::object();
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    const Json odd[] = {Json::array({Json::object()}), Json{{"nested", {1, 2}}}, true, -1e300, Json::array()};
    wrong_types[kKeys[i]] = odd[i % std::size(odd)];
    hostile_strings[kKeys[i]] = i % 2 == 0 ? kSqlText : kHtmlText;
  }
  const std::string invalid_utf8 = "{\"name\":\"" + kBadUtf8 + "\",\"code\":\"" + kBadUtf8 + "\"}";
  const std::string oversized = "{\"name\":\"" + std::string(http::kMaxBodyBytes, 'x') + "\"}";

  std::map<std::string, std::int64_t> before = row_counts(*acme_);
  std::size_t walked = 0;
  for (const http::Route* route : router_->routes()) {
    if (route->access.is_public()) continue;  // the sign-in routes: tested with their own service
    const std::string method(http::method_name(route->method));
    const std::string where = method + " " + route->path;
    const std::string path = filled(route->path, std::string(kNoSuchId));
    ++walked;

    // Each refusal below stores nothing; a request the route accepts (a hostile string that is
    // a valid value) moves the baseline on.
    const auto refused = [&](const std::string& what, const http::Response& answer) {
      if (answer.status < 400) {
        before = row_counts(*acme_);
        return;
      }
      EXPECT_TRUE(clear_refusal(answer)) << where << " with " << what;
      EXPECT_EQ(row_counts(*acme_), before) << where << " with " << what << " stored something";
    };

    const http::Response anonymous = send(method, path, "{}", "");
    EXPECT_EQ(anonymous.status, 401) << where << " without a token";
    refused("no token", anonymous);
    if (!route->access.codes().empty()) {
      const http::Response forbidden = send(method, path, "{}", nobody);
      EXPECT_EQ(forbidden.status, 403) << where << " for a user without the permission";
      refused("no permission", forbidden);
    }
    if (route->path.find('{') != std::string::npos) {
      for (const std::string& id : foreign_ids) {
        const http::Response foreign = send(method, filled(route->path, id), "{}", acme_token_);
        EXPECT_GE(foreign.status, 400) << where << " reached beta's record " << id << ": " << foreign.body.substr(0, 200);
        refused("beta's id", foreign);
      }
    }
    if (!takes_body(*route)) {
      refused("no body", send(method, path, "", acme_token_));
      continue;
    }
    for (const auto& [what, body] : std::vector<std::pair<std::string, std::string>>{
             {"a body that is not JSON", "{\"name\": "},
             {"a JSON array", "[1, 2, 3]"},
             {"wrong types", wrong_types.dump()},
             {"invalid UTF-8", invalid_utf8},
             {"an oversized body", oversized},
             {"hostile strings", hostile_strings.dump()},
         }) {
      const http::Response answer = send(method, path, body, acme_token_);
      EXPECT_LT(answer.status, 500) << where << " with " << what << ": " << answer.body.substr(0, 300);
      if (what != "hostile strings") {
        EXPECT_GE(answer.status, 400) << where << " accepted " << what;
      }
      refused(what, answer);
    }
  }
  // The walk saw the API, not an empty router.
  EXPECT_GT(walked, 100u);
}

TEST_P(HostileInputTest, AHostileStringThatIsAValidValueIsStoredAndReadBackLiterally) {
  const std::string name = kSqlText + " " + kHtmlText;
  const auto created = call("POST", "/customers",
                            Json{{"name", name}, {"customerType", "PHARMACY"}, {"phone", "9876543210"}, {"stateCode", "27"}}, acme_token_);
  ASSERT_EQ(created.status, 201) << created.body;
  const auto read = get("/customers/" + created.json()["customer"]["id"].get<std::string>(), acme_token_);
  ASSERT_EQ(read.status, 200) << read.body;
  EXPECT_EQ(read.json()["customer"]["name"], name);
  EXPECT_EQ(*acme_->query_int64("SELECT COUNT(*) FROM customers WHERE name = :name", {{"name", name}}), 1);
}

CVL_SQLITE_ONLY(HostileInputTest);

}  // namespace
}  // namespace cvl::service::api::testing
