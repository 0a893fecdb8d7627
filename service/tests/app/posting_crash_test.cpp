// Crash safety of posting: the real program serves a SQLite data folder while a thread posts
// invoices over loopback, and is killed with SIGKILL in the middle. Restarted on the same data,
// every invoice it acknowledged is there with its number, stock issues and balanced voucher;
// nothing is half-written; stock balances equal their movements; numbers have no gaps; and the
// request that was in flight, sent again with its Idempotency-Key, is posted exactly once.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "db/tenant_store.hpp"
#include "domain/calendar_date.hpp"
#include "http/message.hpp"
#include "posting_checks.hpp"
#include "support/raw_client.hpp"
#include "support/temp_folder.hpp"

namespace cvl::service::app {
namespace {

namespace fs = std::filesystem;
using http::Json;

std::string read_file(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// seed-demo's password for `username`, from its "  USER  PASSWORD  ROLE" table.
std::string seeded_password(const fs::path& scratch, const fs::path& data, const std::string& username) {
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

std::string sign_in(int port, const std::string& password) {
  const Json body = {{"tenantCode", "demo"}, {"username", "owner"}, {"password", password}, {"clientType", "WEB"}};
  const auto answer = testing::send(port, testing::json_call("POST", "/api/v1/auth/login", body.dump()));
  EXPECT_EQ(answer.status, 200) << answer.body;
  return answer.json().value("accessToken", "");
}

std::shared_ptr<db::Db> open_demo(const fs::path& data) {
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

Workload workload(db::Db& tenant) {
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
int post_paid(int port, const std::string& token, Json body, const std::string& key) {
  const auto priced = testing::send(port, testing::json_call("POST", "/api/v1/sales-invoices/preview", body.dump(), token));
  if (priced.status != 200) return priced.status;
  // The kill can cut an answer after its status line: no answer, as when the connection fails.
  const Json preview = priced.json();
  if (!preview.is_object() || !preview.contains("totalAmount")) return 0;
  body["payments"] = Json::array({{{"mode", "CASH"}, {"amount", preview["totalAmount"]}}});
  body["post"] = true;
  return testing::send(port, testing::json_call("POST", "/api/v1/sales-invoices", body.dump(), token, key)).status;
}

TEST(PostingCrashTest, AKilledServiceLosesNoAcknowledgedPostingAndLeavesNothingHalfWritten) {
  cvl::testing::TempFolder temp;
  const fs::path data = temp.path() / "service";
  const std::string password = seeded_password(temp.path(), data, "owner");
  ASSERT_FALSE(password.empty()) << read_file(temp.path() / "seed.txt");
  const Workload work = [&] {
    auto tenant = open_demo(data);
    return workload(*tenant);
  }();
  ASSERT_GE(work.products.size(), 30u);

  std::atomic<int> acknowledged{0};
  std::atomic<bool> loop_ended{false};
  std::atomic<int> in_flight{-1};
  std::mutex mutex;
  std::vector<int> acknowledged_bills;  // bill numbers answered 201
  {
    Service service(data);
    ASSERT_GT(service.port(), 0);
    const std::string token = sign_in(service.port(), password);
    ASSERT_FALSE(token.empty());
    std::thread poster([&] {
      for (int n = 0; n < 100'000; ++n) {
        in_flight = n;
        const int status = post_paid(service.port(), token, work.bill(n), "crash-" + std::to_string(n));
        if (status != 201) {
          if (status != 0) ADD_FAILURE() << "bill " << n << " answered " << status;  // 0: the service is gone
          loop_ended = true;
          return;
        }
        std::lock_guard lock(mutex);
        acknowledged_bills.push_back(n);
        ++acknowledged;
      }
    });
    while (acknowledged < 25 && !loop_ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    service.stop(SIGKILL);
    poster.join();
  }
  ASSERT_GE(acknowledged_bills.size(), 25u);

  Service restarted(data);
  ASSERT_GT(restarted.port(), 0);
  auto tenant = open_demo(data);
  ASSERT_TRUE(tenant);
  for (int n : acknowledged_bills) {
    auto row = tenant->query_optional("SELECT status, document_no FROM sales_invoices WHERE notes = :notes",
                                      {{"notes", "Crash run " + std::to_string(n)}});
    ASSERT_TRUE(row.ok());
    ASSERT_TRUE(row->has_value()) << "acknowledged bill " << n << " was lost";
    EXPECT_EQ((*row)->text("status"), "POSTED");
  }

  // The bill in flight at the kill, sent again as a client would retry it: the invoice holds its
  // Idempotency-Key, so the retry either finds the bill the killed service committed or posts it
  // now. Exactly one copy either way.
  const std::string token = sign_in(restarted.port(), password);
  const int retried = in_flight.load();
  EXPECT_EQ(post_paid(restarted.port(), token, work.bill(retried), "crash-" + std::to_string(retried)), 201);
  EXPECT_EQ(*tenant->query_int64("SELECT COUNT(*) FROM sales_invoices WHERE notes = :notes",
                                 {{"notes", "Crash run " + std::to_string(retried)}}),
            1)
      << "the bill in flight was lost or posted twice";
  EXPECT_EQ(post_paid(restarted.port(), token, work.bill(retried + 1), "crash-after"), 201);

  // The key stays with its invoice across restarts: the same request again answers with that
  // invoice, and another request under the same key is refused.
  restarted.stop(SIGTERM);
  Service again(data);
  const std::string again_token = sign_in(again.port(), password);
  EXPECT_EQ(post_paid(again.port(), again_token, work.bill(retried + 1), "crash-after"), 201);
  EXPECT_EQ(*tenant->query_int64("SELECT COUNT(*) FROM sales_invoices WHERE notes = :notes",
                                 {{"notes", "Crash run " + std::to_string(retried + 1)}}),
            1);
  EXPECT_EQ(post_paid(again.port(), again_token, work.bill(retried + 2), "crash-after"), 422);

  EXPECT_EQ(testing::unbalanced_vouchers(*tenant), std::vector<std::string>{});
  EXPECT_EQ(testing::half_written_invoices(*tenant), std::vector<std::string>{});
  EXPECT_EQ(testing::stock_off_ledger(*tenant), std::vector<std::string>{});
  EXPECT_EQ(testing::numbering_gaps(*tenant), std::vector<std::string>{});
  // Each account bill paid at the counter has its receipt, allocated to it in full.
  EXPECT_EQ(*tenant->query_int64("SELECT COUNT(*) FROM receipts r WHERE r.customer_id IS NOT NULL AND "
                                 "r.allocated_paise <> COALESCE((SELECT SUM(a.amount_paise) FROM receipt_allocations a "
                                 "WHERE a.receipt_id = r.id), 0)"),
            0);
}

}  // namespace
}  // namespace cvl::service::app
