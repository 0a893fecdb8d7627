// The built program: `serve` answers registration and provisioning on its own storage.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/raw_client.hpp"
#include "support/temp_folder.hpp"

namespace cvl::service::tenancy {
namespace {

using http::Json;

// `corvandel-service serve` on a free port, stopped with SIGTERM at the end.
class ServeProcess {
 public:
  explicit ServeProcess(const std::string& data_folder) {
    int out[2];
    if (::pipe(out) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      const int quiet = ::open("/dev/null", O_WRONLY);  // the request log
      if (quiet >= 0) ::dup2(quiet, STDERR_FILENO);
      ::close(out[0]);
      ::close(out[1]);
      ::execl(CVL_SERVICE_BINARY, CVL_SERVICE_BINARY, "serve", "--data", data_folder.c_str(), "--port", "0",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    // The first line names the address: "corvandel-service listening on http://127.0.0.1:PORT".
    std::string line;
    char c = 0;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    out_ = out[0];  // kept open while the server runs, so that it never writes to a closed pipe
    const auto colon = line.rfind(':');
    if (colon != std::string::npos) port_ = std::atoi(line.c_str() + colon + 1);
  }
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;
  ~ServeProcess() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ::close(out_);
  }

  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
  int port_ = 0;
};

// Registers serve-pharma (owner "sam", password "Serve1234") and waits for its provisioning job.
Json provision_workspace(int port) {
  const Json body = {{"legalName", "Serve Pharma"}, {"stateCode", "29"},      {"phone", "9876543210"},
                     {"tenantCode", "serve-pharma"}, {"adminFullName", "Sam"}, {"adminEmail", "sam@serve.example"},
                     {"adminUsername", "sam"},        {"adminPassword", "Serve1234"}};
  const auto registered =
      testing::send(port, testing::json_call("POST", "/api/v1/public/tenants/register", body.dump()));
  EXPECT_EQ(registered.status, 202) << registered.body;
  const std::string job_id = registered.json().value("jobId", "");

  Json job;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    job = testing::send(port, testing::json_call("GET", "/api/v1/public/tenants/provisioning/" + job_id)).json();
    if (job.value("status", "") == "SUCCEEDED" || job.value("status", "") == "FAILED") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return job;
}

TEST(ServeTenancyTest, RegistersAndProvisionsAWorkspace) {
  cvl::testing::TempFolder temp;
  ServeProcess serve((temp.path() / "data").string());
  ASSERT_GT(serve.port(), 0);
  const Json job = provision_workspace(serve.port());
  EXPECT_EQ(job.value("status", ""), "SUCCEEDED") << job.dump();
  EXPECT_TRUE(std::filesystem::exists(temp.path() / "data" / "tenants" / "serve-pharma.sqlite3"));
}

// A client that lost the answer to a create repeats it with the same key, possibly after the
// service restarted: the first answer comes back and nothing is created twice.
TEST(ServeTenancyTest, IdempotentAnswersOutliveARestart) {
  cvl::testing::TempFolder temp;
  const std::string data = (temp.path() / "data").string();
  const Json branch = {{"code", "NSK"}, {"name", "Nashik depot"}, {"stateCode", "29"}, {"city", "Nashik"}};
  std::string token;
  testing::RawResponse first;
  {
    ServeProcess serve(data);
    ASSERT_EQ(provision_workspace(serve.port()).value("status", ""), "SUCCEEDED");
    const Json login = {{"tenantCode", "serve-pharma"}, {"username", "sam"}, {"password", "Serve1234"},
                        {"clientType", "WEB"}};
    token = testing::send(serve.port(), testing::json_call("POST", "/api/v1/auth/login", login.dump()))
                .json()
                .value("accessToken", "");
    first = testing::send(serve.port(), testing::json_call("POST", "/api/v1/branches", branch.dump(), token, "key-1"));
    ASSERT_EQ(first.status, 201) << first.body;
  }
  ServeProcess again(data);
  const auto repeat =
      testing::send(again.port(), testing::json_call("POST", "/api/v1/branches", branch.dump(), token, "key-1"));
  EXPECT_EQ(repeat.status, 201) << repeat.body;
  EXPECT_EQ(repeat.body, first.body);
  const auto list = testing::send(again.port(), testing::json_call("GET", "/api/v1/branches?q=NSK", {}, token));
  EXPECT_EQ(list.json()["totalItems"], 1) << list.body;
}

}  // namespace
}  // namespace cvl::service::tenancy
