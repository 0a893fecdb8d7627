// The HTTP server: listens, reads requests (refusing bodies over kMaxBodyBytes before reading
// them), and hands each to the Dispatcher on a pool of worker threads. A connection reaches a
// worker only once a request's head has arrived (see connection_gate.hpp), so slow or idle
// clients cannot take the workers from everyone else.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "http/dispatcher.hpp"
#include "cvl/result.hpp"

namespace cvl::service::http {

struct ServerConfig {
  std::string host = "127.0.0.1";
  int port = 0;  // 0: any free port
  std::size_t worker_threads = 16;
  // From the accept (or a kept-alive request's first byte) to the end of the request's head.
  std::chrono::milliseconds header_timeout{10'000};
  // From the end of the head to the end of the body.
  std::chrono::milliseconds body_timeout{30'000};
  // A kept-alive connection with no request in it is closed after this.
  std::chrono::milliseconds idle_timeout{10'000};
  // Each write of the answer must get going within this.
  std::chrono::milliseconds write_timeout{10'000};
  // Connections one address may hold open at once; more are answered 503 and closed. An office
  // behind one router (or a proxy in front of the service) is one address to the service, with a
  // kept-alive connection per desktop and phone: a few hundred must fit.
  std::size_t connections_per_address = 512;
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
