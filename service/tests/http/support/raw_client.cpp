/*
 * Talks HTTP to a server on loopback with plain sockets and splits each answer into status,
 * headers and body. A Connection gathers bytes in received_ until a response is complete, removes
 * that response and keeps what follows for the next receive. send(port, call) turns a Call into
 * request bytes, and send_raw sends them over a connection that lasts for one exchange. A failure
 * to connect or to read a response head shows up as status 0, not as an exception.
 */
#include "support/raw_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace cvl::service::testing {

namespace {

// Takes the head without its closing blank line. The status is three characters from index 9, so
// "HTTP/1.1 404 Not Found" gives 404, and a status line under 12 characters is refused. Lines
// without a colon are skipped.
bool parse_head(std::string_view head, RawResponse& response) {
  const auto line_end = head.find("\r\n");
  const auto status_line = head.substr(0, line_end);
  if (!status_line.starts_with("HTTP/1.") || status_line.size() < 12) return false;
  response.status = std::atoi(std::string(status_line.substr(9, 3)).c_str());
  std::size_t at = line_end + 2;
  while (at < head.size()) {
    const auto end = head.find("\r\n", at);
    const auto line = head.substr(at, end - at);
    const auto colon = line.find(':');
    if (colon != std::string_view::npos) {
      auto value = line.substr(colon + 1);
      while (value.starts_with(' ')) value.remove_prefix(1);
      response.headers.emplace(std::string(line.substr(0, colon)), std::string(value));
    }
    if (end == std::string_view::npos) break;
    at = end + 2;
  }
  return true;
}

}  // namespace

std::string RawResponse::header(std::string_view name) const {
  // A missing header and an empty one both give an empty string; has_header tells them apart.
  auto found = headers.find(name);
  return found == headers.end() ? std::string() : found->second;
}

bool RawResponse::has_header(std::string_view name) const { return headers.find(name) != headers.end(); }

http::Json RawResponse::json() const { return http::Json::parse(body, nullptr, false); }

Connection::Connection(int port, const char* from) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
  // The limit applies to each recv or send call, so an answer that arrives in pieces can take
  // longer in total.
  timeval timeout{10, 0};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  sockaddr_in source{};
  // The source port stays 0, which lets the system choose one.
  source.sin_family = AF_INET;
  ::inet_pton(AF_INET, from, &source.sin_addr);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

Connection::~Connection() { ::close(fd_); }

bool Connection::read_some() {
  char buffer[16384];
  const auto got = ::recv(fd_, buffer, sizeof buffer, 0);
  if (got <= 0) return false;
  received_.append(buffer, static_cast<std::size_t>(got));
  return true;
}

bool Connection::write(std::string_view bytes) {
  if (!connected_) return false;
  // The server may answer and close before taking everything.
  for (std::string_view rest = bytes; !rest.empty();) {
    const auto written = ::send(fd_, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (written <= 0) return false;
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// Reads and discards whatever still arrives, so a response must be received before this is called.
// End of stream or a reset counts as closed; a timeout gives false.
bool Connection::closed_by_server() {
  if (!connected_) return true;
  for (;;) {
    char buffer[4096];
    const auto got = ::recv(fd_, buffer, sizeof buffer, 0);
    if (got > 0) continue;  // an answer on its way out, such as 408
    return got == 0 || errno == ECONNRESET;
  }
}

RawResponse Connection::send(std::string_view bytes) {
  if (!connected_) return {};
  // The result is not checked: an answer sent before the server stopped reading can still be
  // received.
  write(bytes);
  return receive(bytes.starts_with("HEAD "));
}

RawResponse Connection::receive(bool head_only) {
  RawResponse response;
  if (!connected_) return response;

  std::size_t head_end = received_.find("\r\n\r\n");
  while (head_end == std::string::npos && read_some()) head_end = received_.find("\r\n\r\n");
  if (head_end == std::string::npos || !parse_head(std::string_view(received_).substr(0, head_end), response)) {
    response.status = 0;
    return response;
  }
  // The blank line takes 4 bytes: with head_end 40 and Content-Length 10, the body runs from 44 up
  // to 54.
  const std::size_t body_start = head_end + 4;
  const std::size_t length = response.has_header("Content-Length")
                                 ? std::strtoull(response.header("Content-Length").c_str(), nullptr, 10)
                                 : 0;
  // An answer to HEAD may state a Content-Length but has no body, so waiting for those bytes would
  // run into the timeout.
  const std::size_t wanted = head_only ? 0 : length;
  while (received_.size() - body_start < wanted && read_some()) {
  }
  response.body = received_.substr(body_start, wanted);
  // If the connection ended early, the body is short and body_start + wanted lies past the end,
  // hence the min.
  received_.erase(0, std::min(received_.size(), body_start + wanted));
  return response;
}

RawResponse send_raw(int port, std::string_view bytes) { return Connection(port).send(bytes); }

RawResponse send(int port, const Call& call) {
  std::string bytes = call.method + " " + call.target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  bool has_type = false;
  for (const auto& [name, value] : call.headers) {
    bytes += name + ": " + value + "\r\n";
    has_type = has_type || http::equals_ignoring_case(name, "Content-Type");
  }
  if (!call.body.empty() && !has_type && call.json_body) bytes += "Content-Type: application/json\r\n";
  // POST, PUT and PATCH state Content-Length: 0 even for an empty body; other methods leave the
  // header out then.
  if (!call.body.empty() || call.method == "POST" || call.method == "PUT" || call.method == "PATCH") {
    bytes += "Content-Length: " + std::to_string(call.body.size()) + "\r\n";
  }
  bytes += "Connection: close\r\n\r\n" + call.body;
  return send_raw(port, bytes);
}

Call json_call(std::string method, std::string target, std::string body, std::string token,
               std::string idempotency_key) {
  Call call;
  call.method = std::move(method);
  call.target = std::move(target);
  call.body = std::move(body);
  if (!token.empty()) call.headers.emplace_back("Authorization", "Bearer " + token);
  if (!idempotency_key.empty()) call.headers.emplace_back("Idempotency-Key", idempotency_key);
  return call;
}

}  // namespace cvl::service::testing
