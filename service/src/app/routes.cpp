/*
 * Registers a public GET route whose handler ignores both request and context, so its fixed answer
 * depends on neither storage nor sign-in.
 */
#include "app/routes.hpp"

namespace cvl::service::app {

void add_health_route(http::Router& router) {
  router.add({.method = http::Method::Get,
              .path = "/health",
              .access = http::Access::public_route(),
              .handler = [](const http::Request&, http::Context&) -> http::Result<http::Response> {
                return http::Response::json(200, {{"status", "ok"}});
              }});
}

}  // namespace cvl::service::app
