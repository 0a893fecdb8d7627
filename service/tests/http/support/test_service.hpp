// The real HTTP server on a free loopback port, in this process, with routes a test adds, a
// fake token verifier, an in-memory idempotency store and a log that the test can read.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "http/server.hpp"
#include "support/raw_client.hpp"
#include "support/temp_folder.hpp"

namespace cvl::service::testing {

// Tokens are looked up in a table; "token-failing" stands for a verifier whose storage is down.
class FakeVerifier final : public http::TokenVerifier {
 public:
  void add(std::string token, http::Principal principal);
  http::Result<http::Principal> verify(std::string_view access_token) const override;

 private:
  std::map<std::string, http::Principal, std::less<>> principals_;
};

struct TestServiceOptions {
  std::vector<std::string> cors_origins = {};
  std::optional<std::filesystem::path> web_root = {};
  std::chrono::milliseconds idempotency_wait{5000};
  http::ServerConfig server = {.worker_threads = 8};  // host and port are chosen by the test service
};

class TestService {
 public:
  explicit TestService(const std::function<void(http::Router&)>& add_routes, TestServiceOptions options = {});
  ~TestService();

  int port() const { return server_->port(); }
  RawResponse send(const Call& call) const { return testing::send(port(), call); }
  RawResponse get(const std::string& target) const;

  FakeVerifier& verifier() { return verifier_; }
  std::vector<std::string> log_lines() const;

 private:
  FakeVerifier verifier_;
  http::MemoryIdempotencyStore idempotency_;
  http::Router router_;
  mutable std::mutex log_mutex_;
  std::vector<std::string> log_;
  std::unique_ptr<http::Dispatcher> dispatcher_;
  std::unique_ptr<http::HttpServer> server_;
};

using cvl::testing::TempFolder;
inline void write_file(const std::filesystem::path& file, std::string_view content) {
  cvl::testing::write_text(file, content);
}

}  // namespace cvl::service::testing
