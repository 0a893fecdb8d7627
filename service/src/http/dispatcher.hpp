// Everything a request goes through, apart from the wire: a support reference, CORS for /api/,
// the router for /api/v1, the web client's files for the rest, error bodies for errors, and
// one log line. Nothing thrown inside a handler escapes: it becomes a 500 with a generic text.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "http/cors.hpp"
#include "http/message.hpp"
#include "http/request_log.hpp"
#include "http/router.hpp"
#include "http/static_files.hpp"

namespace cvl::service::http {

class Dispatcher {
 public:
  // Without a web root, paths outside /api/ answer 404.
  Dispatcher(const Router& router, std::optional<WebRoot> web_root, CorsPolicy cors, LogSink log);

  Response handle(Request& request) const;

  // Paths under prefix (outside /api/) are answered by a handler of their own instead of the web
  // root: the update host's releases.
  void mount(std::string prefix, std::function<Result<Response>(const Request&)> handler);

  // Answers a request the server refused before reading it whole (a body over the size limit,
  // a malformed request): the error body, CORS headers for /api/, and the log line.
  Response reject(const Request& request, const ApiError& error) const;

 private:
  Response answer(Request& request, Context& context) const;
  Response finish(const Request& request, Response response, const Context& context,
                  std::chrono::steady_clock::time_point started) const;
  Response answer_api(Request& request, Context& context) const;
  Response answer_static(const Request& request, Context& context) const;

  const Router& router_;
  std::optional<WebRoot> web_root_;
  CorsPolicy cors_;
  LogSink log_;
  std::vector<std::pair<std::string, std::function<Result<Response>(const Request&)>>> mounts_;
};

}  // namespace cvl::service::http
