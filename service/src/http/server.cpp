#include "http/server.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <charconv>
#include <cstdint>
#include <thread>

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
  return length > kMaxBodyBytes ? BodyKind::TooLarge : BodyKind::Fits;
}

ApiError too_large() {
  return ApiError::bad_request("The request body is larger than the service accepts (1 MiB).");
}

ApiError refusal_for(BodyKind kind) {
  if (kind == BodyKind::TooLarge) return too_large();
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
      refuse(wire, out, refusal_for(kind));
    }
    return httplib::Server::HandlerResponse::Handled;
  });
  // A client that waits for "100 Continue" before sending a refused body is told at once.
  server.set_expect_100_continue_handler([refuse](const httplib::Request& wire, httplib::Response& out) {
    const BodyKind kind = body_kind(wire);
    if (kind == BodyKind::None || kind == BodyKind::Fits) return 100;
    refuse(wire, out, refusal_for(kind));
    out.set_header("Content-Length", std::to_string(out.body.size()));  // this answer skips the step that counts it
    return out.status;
  });

  // Bodies that fit are read here, and cut off once they pass the limit (a chunked body has no
  // length to check beforehand). The pattern matches every path, new lines included.
  const auto streamed = [serve, refuse](const httplib::Request& wire, httplib::Response& out,
                                        const httplib::ContentReader& reader) {
    std::string body;
    bool over_limit = false;
    const bool read = reader([&](const char* data, std::size_t length) {
      over_limit = body.size() + length > kMaxBodyBytes;
      if (!over_limit) body.append(data, length);
      return !over_limit;
    });
    if (!read) return refuse(wire, out, over_limit ? too_large() : ApiError::bad_request("The request body could not be read."));
    serve(wire, out, std::move(body));
  };
  const std::string any = R"([\s\S]*)";
  server.Post(any, streamed).Put(any, streamed).Patch(any, streamed).Delete(any, streamed);

  // Requests the library refuses itself (malformed, address too long) get the same error body.
  server.set_error_handler(httplib::Server::HandlerWithResponse(
      [&dispatcher](const httplib::Request& wire, httplib::Response& out) {
        if (!out.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        const ApiError error = out.status == 413   ? too_large()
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

}  // namespace

struct HttpServer::Impl {
  httplib::Server server;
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
}

cvl::Result<std::unique_ptr<HttpServer>> HttpServer::start(const ServerConfig& config, const Dispatcher& dispatcher) {
  auto impl = std::make_unique<Impl>();
  httplib::Server& server = impl->server;
  const std::size_t threads = config.worker_threads;
  server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
  server.set_payload_max_length(kMaxBodyBytes);
  server.set_socket_options(reuse_address_only);
  // The head and the body of an answer are written separately; without TCP_NODELAY the body
  // waits for the client's delayed acknowledgement (some 40 ms on every request).
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(1000);
  install_handlers(server, dispatcher);

  impl->host = config.host;
  impl->port = config.port;
  const bool bound = config.port == 0 ? (impl->port = server.bind_to_any_port(config.host)) > 0
                                      : server.bind_to_port(config.host, config.port);
  if (!bound) {
    return cvl::Error{"cannot listen on " + config.host + ":" + std::to_string(config.port) +
                      " (the port is in use, or the host is not an address of this machine)"};
  }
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
