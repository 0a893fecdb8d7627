/*
 * Runs an HTTP server inside the test process for as long as a TestService lives. The constructor
 * lets the test add routes, then builds the dispatcher over the router and starts the server on
 * the dispatcher. Log lines arrive through a callback and are copied out under the same mutex, so
 * a test can read them while requests are running.
 */
#include "support/test_service.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace cvl::service::testing {

namespace fs = std::filesystem;

void FakeVerifier::add(std::string token, http::Principal principal) {
  principals_[std::move(token)] = std::move(principal);
}

http::Result<http::Principal> FakeVerifier::verify(std::string_view access_token) const {
  // Checked before the table, so this token fails even if a test has added it.
  if (access_token == "token-failing") return http::ApiError::internal("session table unavailable");
  auto found = principals_.find(access_token);
  if (found == principals_.end()) return http::ApiError::unauthenticated("Your session has ended. Sign in again.");
  return found->second;
}

TestService::TestService(const std::function<void(http::Router&)>& add_routes, TestServiceOptions options)
    : router_(http::RouterOptions{.verifier = &verifier_,
                                  .idempotency = &idempotency_,
                                  .idempotency_wait = options.idempotency_wait}) {
  add_routes(router_);
  std::optional<http::WebRoot> web_root;
  if (options.web_root) {
    auto opened = http::WebRoot::open(*options.web_root);
    EXPECT_TRUE(opened.ok()) << (opened.ok() ? "" : opened.error().message);
    if (opened) web_root = std::move(opened).value();
  }
  dispatcher_ = std::make_unique<http::Dispatcher>(router_, std::move(web_root), http::CorsPolicy(options.cors_origins),
                                                   [this](std::string_view line) {
                                                     std::lock_guard lock(log_mutex_);
                                                     log_.emplace_back(line);
                                                   });
  http::ServerConfig config = options.server;
  config.host = "127.0.0.1";
  // Port 0 lets the system pick a free port; port() reports the one in use.
  config.port = 0;
  auto started = http::HttpServer::start(config, *dispatcher_);
  if (!started) {
    ADD_FAILURE() << started.error().message;
    // ADD_FAILURE does not stop the test, and port() would then dereference an empty server_.
    std::abort();
  }
  server_ = std::move(started).value();
}

// Stops the server while the dispatcher, router and log it works with still exist.
TestService::~TestService() { server_->stop(); }

RawResponse TestService::get(const std::string& target) const {
  Call call;
  call.target = target;
  return send(call);
}

std::vector<std::string> TestService::log_lines() const {
  std::lock_guard lock(log_mutex_);
  return log_;
}

}  // namespace cvl::service::testing
