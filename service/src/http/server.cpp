#include "http/server.hpp"

#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <thread>

#include "http/connection_gate.hpp"
#include "http/json_body.hpp"

namespace cvl::service::http {

namespace {

Request to_request(const httplib::Request& wire) {
  Request request;
  request.method = wire.method;
  request.path = wire.path;
  for (const auto& [name, value] : wire.headers) {
    // The library files the peer's address among the headers; it is kept apart here.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT") continue;
    request.headers.emplace(name, value);
  }
  for (const auto& [name, value] : wire.params) request.query.emplace(name, value);
  request.remote_address = wire.remote_addr;
  return request;
}

void to_wire(const Response& response, httplib::Response& wire) {
  wire.status = response.status;
  for (const auto& [name, value] : response.headers) wire.set_header(name, value);
  if (!response.body.empty() || !response.content_type.empty()) {
    wire.set_content(response.body, response.content_type.empty() ? "application/octet-stream" : response.content_type);
  }
}

enum class BodyKind { None, Fits, TooLarge, Malformed, Unexpected };

// What the headers say of the body, before any of it is read. Only the methods that the library
// reads a body for may carry one: any other body would be left in the connection and read as
// the next request.
BodyKind body_kind(const httplib::Request& wire) {
  const bool chunked = wire.has_header("Transfer-Encoding");
  if (!chunked && !wire.has_header("Content-Length")) return BodyKind::None;
  const bool reads_body = wire.method == "POST" || wire.method == "PUT" || wire.method == "PATCH" ||
                          (wire.method == "DELETE" && wire.has_header("Content-Length"));
  if (!reads_body) return chunked || wire.get_header_value("Content-Length") != "0" ? BodyKind::Unexpected : BodyKind::None;
  if (chunked) return BodyKind::Fits;  // its size is checked while it is read
  const std::string text = wire.get_header_value("Content-Length");
  std::uint64_t length = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), length);
  if (error == std::errc::result_out_of_range) return BodyKind::TooLarge;
  if (error != std::errc() || end != text.data() + text.size()) return BodyKind::Malformed;
  if (length == 0) return BodyKind::None;
  return length > body_limit(wire.get_header_value("Content-Type")) ? BodyKind::TooLarge : BodyKind::Fits;
}

ApiError too_large(const httplib::Request& wire) {
  const bool file = body_limit(wire.get_header_value("Content-Type")) == kMaxUploadBytes;
  return ApiError::bad_request(std::string("The request body is larger than the service accepts (") +
                               (file ? "2 MiB" : "1 MiB") + ").");
}

ApiError refusal_for(BodyKind kind, const httplib::Request& wire) {
  if (kind == BodyKind::TooLarge) return too_large(wire);
  if (kind == BodyKind::Unexpected) return ApiError::bad_request("This request may not carry a body.");
  return ApiError::bad_request("The Content-Length header is not a number.");
}

// Tells the client to end the connection: the rest of a refused body is never read. (The
// library adds the header itself when the client asked for it.)
void close_after(const httplib::Request& request, httplib::Response& wire) {
  if (request.get_header_value("Connection") != "close") wire.set_header("Connection", "close");
}

// SO_REUSEADDR only: the library's default, SO_REUSEPORT, would let a second service listen on
// the same port and silently take half of the connections.
void reuse_address_only(socket_t socket) {
  int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

void install_handlers(httplib::Server& server, const Dispatcher& dispatcher) {
  const auto serve = [&dispatcher](const httplib::Request& wire, httplib::Response& out, std::string body) {
    Request request = to_request(wire);
    request.body = std::move(body);
    to_wire(dispatcher.handle(request), out);
  };
  const auto refuse = [&dispatcher](const httplib::Request& wire, httplib::Response& out, const ApiError& error) {
    to_wire(dispatcher.reject(to_request(wire), error), out);
    close_after(wire, out);
  };

  // Requests without a body are answered here, before the library's own routing; a body that
  // is declared too large, or that the request should not have, is refused before it is read.
  server.set_pre_routing_handler([serve, refuse](const httplib::Request& wire, httplib::Response& out) {
    // Left in place, Accept-Encoding would make the library compress every text or JSON answer
    // on the request's thread, Brotli at its slowest setting first (a third of a second for a
    // 200 kB script): answers go out as they are.
    const_cast<httplib::Request&>(wire).headers.erase("Accept-Encoding");
    const BodyKind kind = body_kind(wire);
    if (kind == BodyKind::Fits) return httplib::Server::HandlerResponse::Unhandled;
    if (kind == BodyKind::None) {
      serve(wire, out, {});
    } else {
      refuse(wire, out, refusal_for(kind, wire));
    }
    return httplib::Server::HandlerResponse::Handled;
  });
  // A client that waits for "100 Continue" before sending a refused body is told at once.
  server.set_expect_100_continue_handler([refuse](const httplib::Request& wire, httplib::Response& out) {
    const BodyKind kind = body_kind(wire);
    if (kind == BodyKind::None || kind == BodyKind::Fits) return 100;
    refuse(wire, out, refusal_for(kind, wire));
    out.set_header("Content-Length", std::to_string(out.body.size()));  // this answer skips the step that counts it
    return out.status;
  });

  // Bodies that fit are read here, and cut off once they pass the limit (a chunked body has no
  // length to check beforehand). The pattern matches every path, new lines included.
  const auto streamed = [serve, refuse](const httplib::Request& wire, httplib::Response& out,
                                        const httplib::ContentReader& reader) {
    std::string body;
    bool over_limit = false;
    const std::size_t limit = body_limit(wire.get_header_value("Content-Type"));
    const bool read = reader([&](const char* data, std::size_t length) {
      over_limit = body.size() + length > limit;
      if (!over_limit) body.append(data, length);
      return !over_limit;
    });
    if (!read) return refuse(wire, out, over_limit ? too_large(wire) : ApiError::bad_request("The request body could not be read."));
    serve(wire, out, std::move(body));
  };
  const std::string any = R"([\s\S]*)";
  server.Post(any, streamed).Put(any, streamed).Patch(any, streamed).Delete(any, streamed);

  // Requests the library refuses itself (malformed, address too long) get the same error body.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [&dispatcher](const httplib::Request& wire, httplib::Response& out) {
        if (!out.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const ApiError error = out.status == 413   ? too_large(wire)
                               : out.status == 414 ? ApiError::bad_request("The address is too long.")
                               : out.status == 404 ? ApiError::not_found()
                                                   : ApiError::bad_request({});
        to_wire(dispatcher.reject(to_request(wire), error), out);
        return httplib::Server::HandlerResponse::Handled;
      }));
  server.set_exception_handler([&dispatcher](const httplib::Request& wire, httplib::Response& out, std::exception_ptr) {
    to_wire(dispatcher.reject(to_request(wire), ApiError::internal("exception while reading or writing")), out);
  });
}

using SteadyClock = std::chrono::steady_clock;

// Waits until the socket is ready for `events` or the deadline passes.
bool wait_for(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    pollfd polled{fd, events, 0};
    const int ready = ::poll(&polled, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// One request's view of a gated connection: the bytes the gate read first, then the socket,
// every read under the request's deadline. What the request leaves unread stays with the
// connection for the next one.
class GateStream final : public httplib::Stream {
 public:
  GateStream(GateConnection& connection, SteadyClock::time_point read_deadline, std::chrono::milliseconds write_timeout)
      : connection_(connection), read_deadline_(read_deadline), write_timeout_(write_timeout) {}

  bool is_readable() const override {
    return offset_ < connection_.buffered.size() || wait_for(connection_.fd, POLLIN, read_deadline_);
  }
  bool is_writable() const override {
    return wait_for(connection_.fd, POLLOUT, SteadyClock::now() + write_timeout_);
  }

  ssize_t read(char* ptr, size_t size) override {
    std::string& buffered = connection_.buffered;
    if (offset_ >= buffered.size()) {
      buffered.clear();
      offset_ = 0;
      if (!wait_for(connection_.fd, POLLIN, read_deadline_)) return -1;
      char chunk[4096];
      const ssize_t n = ::recv(connection_.fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n <= 0) return n == 0 ? 0 : -1;
      buffered.append(chunk, static_cast<std::size_t>(n));
    }
    const std::size_t n = std::min(size, buffered.size() - offset_);
    std::memcpy(ptr, buffered.data() + offset_, n);
    offset_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    const ssize_t n = ::send(connection_.fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? 0 : -1;
    note_head(ptr, static_cast<std::size_t>(n));
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = connection_.address;
    port = connection_.port;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip.clear();
    port = 0;
  }
  socket_t socket() const override { return connection_.fd; }

  // Leaves the connection only the bytes no request consumed.
  void keep_unread() {
    connection_.buffered.erase(0, std::min(offset_, connection_.buffered.size()));
    offset_ = 0;
  }
  // Whether the answer told the client the connection ends here.
  bool answer_closes() const {
    std::string lower = head_;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return lower.find("\r\nconnection: close\r\n") != std::string::npos;
  }

 private:
  void note_head(const char* data, std::size_t size) {
    if (head_done_) return;
    head_.append(data, std::min<std::size_t>(size, 16 * 1024));
    head_done_ = head_.find("\r\n\r\n") != std::string::npos || head_.size() >= 16 * 1024;
  }

  GateConnection& connection_;
  SteadyClock::time_point read_deadline_;
  std::chrono::milliseconds write_timeout_;
  std::size_t offset_ = 0;
  std::string head_;
  bool head_done_ = false;
};

// Runs each accepted connection's task at once on the accepting thread, where it only hands the
// socket to the gate.
class HandOver final : public httplib::TaskQueue {
 public:
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override {}
};

// The library's server with its accepted sockets going through the gate, and each request
// served one at a time by the gate's workers.
class GatedServer final : public httplib::Server {
 public:
  explicit GatedServer(const ServerConfig& config) : config_(config) {
    new_task_queue = [] { return new HandOver; };
    gate_ = std::make_unique<ConnectionGate>(
        GateLimits{.header_timeout = config.header_timeout,
                   .idle_timeout = config.idle_timeout,
                   .connections_per_address = config.connections_per_address,
                   .workers = config.worker_threads},
        [this](GateConnection& connection) { return serve_one(connection); });
  }

  void stop_gate() { gate_->stop(); }

  // The library listens with a backlog of five: a burst of connections would overflow it while
  // the accepting thread waits for a core, and each dropped handshake costs its client a second.
  void widen_backlog() { ::listen(svr_sock_, SOMAXCONN); }

 private:
  bool process_and_close_socket(socket_t sock) override {
    gate_->admit(sock);
    return true;
  }

  bool serve_one(GateConnection& connection) {
    GateStream stream(connection, SteadyClock::now() + config_.body_timeout, config_.write_timeout);
    bool connection_closed = false;
    const bool served = process_request(stream, /*close_connection=*/false, connection_closed, nullptr);
    stream.keep_unread();
    return served && !connection_closed && !stream.answer_closes();
  }

  ServerConfig config_;
  std::unique_ptr<ConnectionGate> gate_;
};

}  // namespace

struct HttpServer::Impl {
  explicit Impl(const ServerConfig& config) : server(config) {}
  GatedServer server;
  std::thread listener;
  std::atomic<bool> listener_ended{false};
  std::string host;
  int port = 0;
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() { stop(); }

int HttpServer::port() const { return impl_->port; }

std::string HttpServer::url() const {
  const bool ipv6 = impl_->host.find(':') != std::string::npos;
  return "http://" + (ipv6 ? "[" + impl_->host + "]" : impl_->host) + ":" + std::to_string(impl_->port);
}

void HttpServer::stop() {
  if (!impl_->listener.joinable()) return;
  impl_->server.stop();
  impl_->listener.join();
  impl_->server.stop_gate();
}

cvl::Result<std::unique_ptr<HttpServer>> HttpServer::start(const ServerConfig& config, const Dispatcher& dispatcher) {
  auto impl = std::make_unique<Impl>(config);
  httplib::Server& server = impl->server;
  server.set_payload_max_length(kMaxUploadBytes);
  server.set_socket_options(reuse_address_only);
  // The head and the body of an answer are written separately; without TCP_NODELAY the body
  // waits for the client's delayed acknowledgement (some 40 ms on every request).
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(1000);
  server.set_keep_alive_timeout(std::chrono::ceil<std::chrono::seconds>(config.idle_timeout).count());
  install_handlers(server, dispatcher);

  impl->host = config.host;
  impl->port = config.port;
  const bool bound = config.port == 0 ? (impl->port = server.bind_to_any_port(config.host)) > 0
                                      : server.bind_to_port(config.host, config.port);
  if (!bound) {
    return cvl::Error{"cannot listen on " + config.host + ":" + std::to_string(config.port) +
                      " (the port is in use, or the host is not an address of this machine)"};
  }
  impl->server.widen_backlog();
  std::atomic<bool>& ended = impl->listener_ended;
  impl->listener = std::thread([&server, &ended] {
    server.listen_after_bind();
    ended = true;
  });
  // stop() only reaches a server that has begun listening.
  while (!server.is_running() && !ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return std::unique_ptr<HttpServer>(new HttpServer(std::move(impl)));
}

}  // namespace cvl::service::http
