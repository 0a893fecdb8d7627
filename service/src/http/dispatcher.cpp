/*
 * Routes each request by path: /api goes to the router, then the mounted prefixes are tried, and
 * the rest goes to the web root. Failures become responses through respond(), which moves their
 * cause into the log note. handle() and reject() both end in finish(), so each request gets a
 * reference, the nosniff header and one log line.
 */
#include "http/dispatcher.hpp"

namespace cvl::service::http {

namespace {

bool under(std::string_view path, std::string_view prefix) {
  // The character after the prefix must be a slash: "/api/v1" is under "/api", "/apis" is not.
  // Since the paths differ, a match is longer than the prefix and the index is in range.
  return path == prefix || (path.starts_with(prefix) && path[prefix.size()] == '/');
}

Response respond(Result<Response> outcome, Context& context) {
  if (outcome) return std::move(outcome).value();
  const ApiError& error = outcome.error();
  if (!error.cause.empty()) {
    context.log_note.append(context.log_note.empty() ? "" : "; ").append(error.cause);
  }
  return error_response(error, context.reference);
}

}  // namespace

// The router is held by reference and must outlive the dispatcher.
Dispatcher::Dispatcher(const Router& router, std::optional<WebRoot> web_root, CorsPolicy cors, LogSink log)
    : router_(router), web_root_(std::move(web_root)), cors_(std::move(cors)), log_(std::move(log)) {}

Response Dispatcher::handle(Request& request) const {
  const auto started = std::chrono::steady_clock::now();
  Context context;
  context.reference = new_reference();
  Response response = answer(request, context);
  return finish(request, std::move(response), context, started);
}

Response Dispatcher::reject(const Request& request, const ApiError& error) const {
  const auto started = std::chrono::steady_clock::now();
  Context context;
  context.reference = new_reference();
  Response response = respond(error, context);
  // The request never reaches answer_api(), so the CORS headers are added here; without them a
  // browser would hide the error from the calling page.
  if (under(request.path, "/api")) cors_.decorate(request, response);
  return finish(request, std::move(response), context, started);
}

Response Dispatcher::finish(const Request& request, Response response, const Context& context,
                            std::chrono::steady_clock::time_point started) const {
  response.set_header("X-Content-Type-Options", "nosniff");
  const auto duration =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
  log_(format_log_line({request.method, request.path, response.status, duration, context.reference, context.log_note},
                       std::chrono::system_clock::now()));
  return response;
}

// mounts_ has no lock, so mount everything before requests are handled on other threads.
void Dispatcher::mount(std::string prefix, std::function<Result<Response>(const Request&)> handler) {
  mounts_.emplace_back(std::move(prefix), std::move(handler));
}

Response Dispatcher::answer(Request& request, Context& context) const {
  if (under(request.path, "/api")) return answer_api(request, context);
  // The first matching mount wins, in the order they were added.
  for (const auto& [prefix, handler] : mounts_) {
    if (under(request.path, prefix)) return respond(guarded([&] { return handler(request); }), context);
  }
  return answer_static(request, context);
}

Response Dispatcher::answer_api(Request& request, Context& context) const {
  if (auto preflight = cors_.preflight(request, context.reference)) return *preflight;
  // Errors are turned into responses first, so they carry the no-store and CORS headers too.
  Response response = respond(
      under(request.path, kApiPrefix) ? guarded([&] { return router_.dispatch(request, context); })
                                      : Result<Response>(ApiError::not_found()),
      context);
  response.set_header("Cache-Control", "no-store");
  cors_.decorate(request, response);
  return response;
}

Response Dispatcher::answer_static(const Request& request, Context& context) const {
  if (request.method != "GET" && request.method != "HEAD") {
    Response refused = error_response(ApiError::method_not_allowed(), context.reference);
    refused.set_header("Allow", "GET, HEAD");
    return refused;
  }
  if (!web_root_) return respond(ApiError::not_found("The web client is not served here."), context);
  return respond(guarded([&] { return web_root_->serve(request.path); }), context);
}

}  // namespace cvl::service::http
