// A deliberately plain HTTP/1.1 client over loopback: it sends the bytes it is given, exactly,
// so that tests can send what a browser would never send (dot segments, bad encodings, lying
// Content-Length headers).
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/message.hpp"

namespace cvl::service::testing {

struct RawResponse {
  int status = 0;  // 0: no answer (connection refused, closed early, timed out)
  http::Headers headers;
  std::string body;

  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
  http::Json json() const;  // discarded when the body is not JSON
};

// One connection to 127.0.0.1:`port`, kept for as many requests as the server allows; `from`
// picks the loopback address it comes from (127.0.0.2 is another client to the server).
class Connection {
 public:
  explicit Connection(int port, const char* from = "127.0.0.1");
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection();

  // Writes `bytes` and reads one response (status 0 when none comes within 10 s).
  RawResponse send(std::string_view bytes);
  // Writes `bytes` and reads nothing.
  bool write(std::string_view bytes);
  // Reads one response already on its way (status 0 when none comes within 10 s).
  RawResponse receive(bool head_only = false);
  // Whether the server has closed the connection (waits up to 10 s for it).
  bool closed_by_server();

 private:
  bool read_some();

  int fd_;
  bool connected_ = false;
  std::string received_;  // read but not yet consumed
};

// Writes `bytes` to 127.0.0.1:`port` on a fresh connection and reads one response.
RawResponse send_raw(int port, std::string_view bytes);

struct Call {
  std::string method = "GET";
  std::string target = "/";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool json_body = true;  // adds Content-Type: application/json when there is a body and none given
};

// Sends one well-formed request (Host, Content-Length and Connection: close added).
RawResponse send(int port, const Call& call);

// A JSON call with an optional bearer token and Idempotency-Key.
Call json_call(std::string method, std::string target, std::string body = {}, std::string token = {},
               std::string idempotency_key = {});

}  // namespace cvl::service::testing
