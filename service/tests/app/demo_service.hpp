// The demo workspace served by the real program for tests of what happens to postings while it
// runs: seed-demo's passwords, `serve` on a free port as a child process, and a workload of
// counter and account bills posted over loopback.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "db/postgres_db.hpp"
#include "db/tenant_store.hpp"
#include "domain/calendar_date.hpp"
#include "http/message.hpp"
#include "support/raw_client.hpp"

namespace cvl::service::app::demo_service {

namespace fs = std::filesystem;
using http::Json;

inline std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Outcome {
  int code = -1;
  std::string out;
  std::string err;
};

// Runs the program to its end, its output kept in files of `scratch`.
inline Outcome run(const fs::path& scratch, const std::vector<std::string>& arguments) {
  const fs::path out = scratch / "stdout.txt";
  const fs::path err = scratch / "stderr.txt";
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out_fd, STDOUT_FILENO);
    ::dup2(err_fd, STDERR_FILENO);
    std::vector<char*> argv{const_cast<char*>(CVL_SERVICE_BINARY)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(CVL_SERVICE_BINARY, argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(out), read_file(err)};
}

// seed-demo's password for `username`, from its "  USER  PASSWORD  ROLE" table.
inline std::string seeded_password(const fs::path& scratch, const fs::path& data, const std::string& username) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out_fd = ::open((scratch / "seed.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(out_fd, STDOUT_FILENO);
    const std::string data_text = data.string();
    char* argv[] = {const_cast<char*>(CVL_SERVICE_BINARY), const_cast<char*>("seed-demo"),
                    const_cast<char*>("--data"), const_cast<char*>(data_text.c_str()), nullptr};
    ::execv(CVL_SERVICE_BINARY, argv);
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  std::istringstream lines(read_file(scratch / "seed.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string user, password;
    words >> user >> password;
    if (user == username && line.starts_with("  ")) return password;
  }
  return {};
}

// `serve` on a free port; killed with `signal` when asked, or SIGTERM at the end.
class Service {
 public:
  explicit Service(const fs::path& data) {
    const std::string data_text = data.string();
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      const int quiet = ::open("/dev/null", O_WRONLY);
      if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      char* argv[] = {const_cast<char*>(CVL_SERVICE_BINARY), const_cast<char*>("serve"), const_cast<char*>("--data"),
                      const_cast<char*>(data_text.c_str()), const_cast<char*>("--port"), const_cast<char*>("0"),
                      nullptr};
      ::execv(CVL_SERVICE_BINARY, argv);
      ::_exit(127);
    }
    ::close(out[1]);
    std::string line;  // "corvandel-service listening on http://127.0.0.1:PORT"
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    const auto colon = line.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
  }
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;
  ~Service() { stop(SIGTERM); }

  void stop(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
};

inline std::string sign_in(int port, const std::string& password) {
  const Json body = {{"tenantCode", "demo"}, {"username", "owner"}, {"password", password}, {"clientType", "WEB"}};
  const auto answer = testing::send(port, testing::json_call("POST", "/api/v1/auth/login", body.dump()));
  EXPECT_EQ(answer.status, 200) << answer.body;
  return answer.json().value("accessToken", "");
}

inline std::shared_ptr<db::Db> open_demo(const fs::path& data) {
  auto store = db::open_sqlite_store(db::SqliteStorage{data, {}});
  if (!store) return nullptr;
  auto tenant = (*store)->open(*db::TenantCode::parse("demo"));
  return tenant ? *tenant : nullptr;
}

// What the posting loop sends: counter bills and account bills paid at the counter (which post a
// receipt and its allocation in the same transaction), a few lines each of well-stocked products.
struct Workload {
  std::string warehouse_id;
  std::string customer_id;
  std::vector<std::string> products;

  Json bill(int n) const {
    Json items = Json::array();
    for (int i = 0; i < 3; ++i) {
      items.push_back({{"productId", products[static_cast<std::size_t>(n * 3 + i) % products.size()]}, {"quantity", "1"}});
    }
    Json body = {{"warehouseId", warehouse_id}, {"items", items}, {"notes", "Crash run " + std::to_string(n)}};
    if (n % 2 == 0) {
      body["invoiceType"] = "RETAIL";
    } else {
      body["invoiceType"] = "WHOLESALE";
      body["customerId"] = customer_id;
    }
    return body;
  }
};

inline Workload workload(db::Db& tenant) {
  Workload out;
  out.warehouse_id = tenant.query_one("SELECT id FROM warehouses WHERE is_default = 1")->text("id");
  out.customer_id = tenant.query_one("SELECT id FROM customers WHERE code = 'C00002'")->text("id");
  auto rows = tenant.query(
      "SELECT b.product_id FROM stock_balances b JOIN batches t ON t.id = b.batch_id WHERE t.expiry_date > :today "
      "AND t.status = 'ACTIVE' GROUP BY b.product_id HAVING SUM(b.on_hand_thousandths) > 200000 "
      "ORDER BY b.product_id LIMIT 60",
      {{"today", domain::today_utc()}});
  for (const auto& row : *rows) out.products.push_back(row.text("product_id"));
  return out;
}

// Prices the bill, then posts it paid in full with `key`; answers the status (0: no answer).
inline int post_paid(int port, const std::string& token, Json body, const std::string& key) {
  const auto priced = testing::send(port, testing::json_call("POST", "/api/v1/sales-invoices/preview", body.dump(), token));
  if (priced.status != 200) return priced.status;
  // The kill can cut an answer after its status line: no answer, as when the connection fails.
  const Json preview = priced.json();
  if (!preview.is_object() || !preview.contains("totalAmount")) return 0;
  body["payments"] = Json::array({{{"mode", "CASH"}, {"amount", preview["totalAmount"]}}});
  body["post"] = true;
  return testing::send(port, testing::json_call("POST", "/api/v1/sales-invoices", body.dump(), token, key)).status;
}

// seed-demo in scratch/service: its data folder, the owner's password and the posting workload of
// its demo workspace (an empty password after a failure reported here).
struct SeededDemo {
  fs::path data;
  std::string password;
  Workload work;
};

inline SeededDemo seeded_demo(const fs::path& scratch) {
  SeededDemo demo{scratch / "service", {}, {}};
  demo.password = seeded_password(scratch, demo.data, "owner");
  if (demo.password.empty()) {
    ADD_FAILURE() << read_file(scratch / "seed.txt");
    return demo;
  }
  if (auto tenant = open_demo(demo.data)) demo.work = workload(*tenant);
  return demo;
}

// Why the operator commands' PostgreSQL cases cannot run on the server at `url` (no URL given, or
// the program's own corvandel_* storage there already); none when they can.
inline std::optional<std::string> postgres_unusable(const char* url) {
  if (url == nullptr || *url == '\0') return "CVL_TEST_POSTGRES_URL is not set";
  auto server = db::open_postgres(db::PostgresTarget{url, "postgres", {}, {}});
  if (!server) return "the PostgreSQL test server: " + server.error().message;
  auto exists = server->query_int64("SELECT COUNT(*) FROM pg_database WHERE datname = 'corvandel_control'");
  if (!exists || *exists != 0) return "corvandel_control exists on this server";
  return std::nullopt;
}

}  // namespace cvl::service::app::demo_service
