// The HTTP server: listens, reads requests (refusing bodies over kMaxBodyBytes before reading
// them), and hands each to the Dispatcher on a pool of worker threads.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "http/dispatcher.hpp"
#include "lib/result.hpp"

namespace cvl::service::http {

struct ServerConfig {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::size_t worker_threads = 16;
};

class HttpServer {
 public:
  // Binds and starts serving on background threads. The dispatcher must outlive the server.
  static cvl::Result<std::unique_ptr<HttpServer>> start(const ServerConfig& config, const Dispatcher& dispatcher);

  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;
  ~HttpServer();  // stops

  int port() const;
  // "http://127.0.0.1:8080" ("http://[::1]:8080" for an IPv6 host).
  std::string url() const;
  // Stops accepting, finishes the requests in progress, and returns. Safe to call twice.
  void stop();

 private:
  struct Impl;
  explicit HttpServer(std::unique_ptr<Impl> impl);

  std::unique_ptr<Impl> impl_;
};

}  // namespace cvl::service::http
