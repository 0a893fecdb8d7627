// build/bin/corvandel-service as a user runs it: help, usage errors, and serve from start to a
// clean stop on a signal. The operator commands' own behaviour: tests/app/.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "db/postgres_db.hpp"
#include "support/test_service.hpp"

namespace cvl::service::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The service program in a child process, its output read through pipes.
class Child {
 public:
  explicit Child(const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) std::abort();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::dup2(err[1], STDERR_FILENO);
      ::close(out[0]);
      ::close(err[0]);
      std::vector<char*> argv{const_cast<char*>(CVL_SERVICE_BINARY)};
      for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      ::execv(CVL_SERVICE_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    out_ = out[0];
    err_ = err[0];
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
    ::close(err_);
  }

  // The first line on standard output, waiting at most `timeout`.
  std::string first_line(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (stdout_.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      if (read_some(out_, stdout_, 50ms) == Read::End) break;
    }
    return stdout_.substr(0, stdout_.find('\n'));
  }

  void signal(int number) const { ::kill(pid_, number); }

  // Waits for the exit (killing the child after `timeout`) and collects the rest of its output.
  int wait(std::chrono::milliseconds timeout = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      read_some(out_, stdout_, 10ms);
      read_some(err_, stderr_, 10ms);
    }
    pid_ = -1;
    while (read_some(out_, stdout_, 0ms) == Read::Some) {
    }
    while (read_some(err_, stderr_, 0ms) == Read::Some) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& out() const { return stdout_; }
  const std::string& err() const { return stderr_; }

 private:
  enum class Read { Some, Nothing, End };

  static Read read_some(int fd, std::string& into, std::chrono::milliseconds timeout) {
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return Read::Nothing;
    char buffer[4096];
    const auto got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) return Read::End;
    into.append(buffer, static_cast<std::size_t>(got));
    return Read::Some;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
  std::string stdout_;
  std::string stderr_;
};

struct Outcome {
  int exit_code;
  std::string out;
  std::string err;
};

Outcome run(const std::vector<std::string>& arguments) {
  Child child(arguments);
  const int code = child.wait();
  return {code, child.out(), child.err()};
}

TEST(CommandLineTest, HelpListsEveryCommandAndItsOptions) {
  const auto help = run({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  for (const std::string name : {"serve", "seed-demo", "provision", "outbox"}) {
    EXPECT_NE(help.out.find("  " + name + " "), std::string::npos) << help.out;
  }
  EXPECT_EQ(help.out.find("not available", 0), std::string::npos) << help.out;

  struct Case {
    std::string command;
    std::string option;
  };
  for (const Case& c : {Case{"serve", "--cors-origin ORIGIN"}, Case{"provision", "--resume JOB"},
                        Case{"provision", "--postgres URL"}, Case{"outbox", "--data DIR"},
                        Case{"seed-demo", "--data DIR"}}) {
    const auto command_help = run({c.command, "--help"});
    EXPECT_EQ(command_help.exit_code, 0);
    EXPECT_NE(command_help.out.find(c.option), std::string::npos) << command_help.out;
  }
}

TEST(CommandLineTest, BadArgumentsAreUsageErrors) {
  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{}, "usage: corvandel-service COMMAND"},
      {{"frobnicate"}, "corvandel-service: unknown command \"frobnicate\""},
      {{"serve"}, "serve: --data DIR is required"},
      {{"serve", "--data", "d"}, "serve: --port N is required"},
      {{"serve", "--data", "d", "--port", "70000"}, "--port must be a number from 0 to 65535, not \"70000\""},
      {{"serve", "--data", "d", "--port", "80a"}, "--port must be a number from 0 to 65535, not \"80a\""},
      {{"serve", "--data", "d", "--port", "1", "--port", "2"}, "--port is given more than once"},
      {{"serve", "--data", "d", "--port", "1", "--bogus", "3"}, "unknown option --bogus"},
      {{"serve", "--data", "d", "--port", "1", "extra"}, "unexpected argument \"extra\""},
      {{"serve", "--data", "--port", "1"}, "--data needs a value (DIR)"},
      {{"serve", "--data=", "--port", "1"}, "--data needs a value (DIR)"},
      {{"serve", "--data", "d", "--port", "1", "--cors-origin", "*"}, "--cors-origin: an origin is scheme://host"},
      {{"serve", "--data", "d", "--port", "1", "--cors-origin", "https://a.example/app"}, "--cors-origin: an origin is"},
      {{"seed-demo"}, "seed-demo: --data DIR is required"},
      {{"provision", "--resume"}, "provision: --resume needs a value (JOB)"},
      {{"provision", "--resume", "job-1"}, "provision: --data DIR is required"},
      {{"outbox", "--data", "d", "--all"}, "outbox: unknown option --all"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto outcome = run(c.arguments);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
  }
}

class ServeTest : public ::testing::Test {
 protected:
  void SetUp() override { write_file(temp_.path() / "web" / "index.html", "<!doctype html>"); }

  std::vector<std::string> serve_arguments(std::vector<std::string> extra = {}) const {
    std::vector<std::string> arguments = {"serve", "--data", (temp_.path() / "data").string(), "--port", "0",
                                          "--web-root", (temp_.path() / "web").string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }

  // The port in "corvandel-service listening on http://127.0.0.1:PORT", or 0.
  static int port_of(const std::string& line) {
    constexpr std::string_view kPrefix = "corvandel-service listening on http://127.0.0.1:";
    if (!line.starts_with(kPrefix)) return 0;
    const std::string digits = line.substr(kPrefix.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(digits);
  }

  TempFolder temp_;
};

TEST_F(ServeTest, ServesUntilASignalThenStopsCleanly) {
  for (const int stop_signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(stop_signal);
    Child service(serve_arguments({"--cors-origin", "https://app.example.com"}));
    const std::string line = service.first_line(10s);
    const int port = port_of(line);
    ASSERT_NE(port, 0) << line;
    EXPECT_TRUE(fs::is_regular_file(temp_.path() / "data" / "control.sqlite3"));

    EXPECT_EQ(send(port, json_call("GET", "/api/v1/health")).json(), http::Json({{"status", "ok"}}));
    EXPECT_EQ(send(port, json_call("GET", "/sales-invoices")).body, "<!doctype html>");
    Call cross_origin = json_call("GET", "/api/v1/health");
    cross_origin.headers.emplace_back("Origin", "https://app.example.com");
    EXPECT_EQ(send(port, cross_origin).header("Access-Control-Allow-Origin"), "https://app.example.com");

    service.signal(stop_signal);
    EXPECT_EQ(service.wait(), 0);
    EXPECT_NE(service.err().find("GET /api/v1/health 200 "), std::string::npos) << service.err();
    EXPECT_EQ(send(port, json_call("GET", "/api/v1/health")).status, 0);  // nobody listens any more
  }
}

TEST_F(ServeTest, ServesDesktopReleasesFromTheFolderGiven) {
  const fs::path shelf = temp_.path() / "releases" / "linux" / "x86_64";
  write_file(shelf / "release.json", R"({"version":"0.2.0","notes":"","pub_date":"","file":"corvandel-0.2.0"})");
  write_file(shelf / "corvandel-0.2.0", "program");
  write_file(shelf / "corvandel-0.2.0.minisig", "signature");
  Child service(serve_arguments({"--releases", (temp_.path() / "releases").string()}));
  const int port = port_of(service.first_line(10s));
  ASSERT_NE(port, 0) << service.err();
  const auto offer = send(port, json_call("GET", "/desktop/linux/x86_64/0.1.0")).json();
  // The download address names the host the request named (here the test client's Host: 127.0.0.1).
  EXPECT_EQ(offer["url"], "https://127.0.0.1/desktop/linux/x86_64/files/corvandel-0.2.0");
  EXPECT_EQ(send(port, json_call("GET", "/desktop/linux/x86_64/files/corvandel-0.2.0")).body, "program");
  EXPECT_EQ(send(port, json_call("GET", "/desktop/linux/x86_64/0.2.0")).status, 204);
  service.signal(SIGTERM);
  EXPECT_EQ(service.wait(), 0);
}

TEST_F(ServeTest, StartUpProblemsFailWithTheirCause) {
  // Hold a port so that the service cannot have it.
  Child holder(serve_arguments());
  const int taken = port_of(holder.first_line(10s));
  ASSERT_NE(taken, 0);

  struct Case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const Case cases[] = {
      {{"serve", "--data", (temp_.path() / "data").string(), "--port", std::to_string(taken), "--web-root",
        (temp_.path() / "web").string()},
       "cannot listen on 127.0.0.1:" + std::to_string(taken)},
      {{"serve", "--data", (temp_.path() / "data").string(), "--port", "0",
        "--web-root=" + (temp_.path() / "nowhere").string()},
       "web root"},
      {{"serve", "--data", (temp_.path() / "data").string(), "--port", "0", "--web-root", temp_.path().string()},
       "has no index.html"},
      {serve_arguments({"--host", "203.0.113.9"}), "cannot listen on 203.0.113.9:0"},
      // Port 1 on loopback refuses at once; the message names the cause, not the URL.
      {serve_arguments({"--postgres", "postgresql://someone:hush@127.0.0.1:1/x"}),
       "cannot open the PostgreSQL storage: cannot connect to PostgreSQL"},
      {serve_arguments({"--postgres", "not a url=1"}), "cannot open the PostgreSQL storage"},
      {serve_arguments({"--releases", (temp_.path() / "nowhere").string()}), "the releases folder"},
  };
  write_file(temp_.path() / "blocker", "a file where a folder should be");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    const auto outcome = run(c.arguments);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.err.find(c.message), std::string::npos) << outcome.err;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.find("hush"), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
  }
  const auto no_folder = run({"serve", "--data", (temp_.path() / "blocker").string(), "--port", "0"});
  EXPECT_EQ(no_folder.exit_code, 1);
  EXPECT_NE(no_folder.err.find("cannot use"), std::string::npos) << no_folder.err;

  holder.signal(SIGTERM);
  EXPECT_EQ(holder.wait(), 0);
}

// On PostgreSQL the service keeps its control database on the server, named from the default
// prefix, and seals role passwords with a key it makes in the data folder on the first start.
TEST_F(ServeTest, StartsOnPostgresWithAKeyMadeOnFirstStart) {
  const char* url = std::getenv("CVL_TEST_POSTGRES_URL");
  if (url == nullptr || *url == '\0') GTEST_SKIP() << "CVL_TEST_POSTGRES_URL is not set";
  auto server = db::open_postgres(db::PostgresTarget{url, "postgres", {}, {}});
  ASSERT_TRUE(server.ok()) << server.error().message;
  constexpr db::Sql kControlExists = "SELECT COUNT(*) FROM pg_database WHERE datname = 'corvandel_control'";
  auto existed = server->query_int64(kControlExists);
  ASSERT_TRUE(existed.ok()) << existed.error().message;

  const fs::path key_file = temp_.path() / "data" / "secret.key";
  std::string first_key;
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    Child service(serve_arguments({"--postgres", url}));
    const int port = port_of(service.first_line(20s));
    ASSERT_NE(port, 0) << service.err();
    EXPECT_EQ(send(port, json_call("GET", "/api/v1/health")).status, 200);
    service.signal(SIGTERM);
    EXPECT_EQ(service.wait(), 0) << service.err();

    ASSERT_TRUE(fs::is_regular_file(key_file));
    EXPECT_EQ(fs::status(key_file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    std::string key = cvl::testing::read_text(key_file);
    if (start == 0) first_key = key;
    EXPECT_EQ(key, first_key);  // a restart keeps the key, or sealed passwords could not be opened
  }
  EXPECT_FALSE(fs::exists(temp_.path() / "data" / "control.sqlite3"));
  EXPECT_EQ(server->query_int64(kControlExists).value(), 1);

  if (*existed == 0) {  // leave a server that had no service on it as it was
    constexpr db::Sql kDropControl = "DROP DATABASE corvandel_control WITH (FORCE)";
    auto dropped = server->execute(kDropControl);
    EXPECT_TRUE(dropped.ok()) << dropped.error().message;
  }
}

}  // namespace
}  // namespace cvl::service::testing
