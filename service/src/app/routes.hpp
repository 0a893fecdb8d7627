// Routes of the service itself, not of any resource.
#pragma once

#include "http/router.hpp"

namespace cvl::service::app {

// GET /health → {"status":"ok"}, public.
void add_health_route(http::Router& router);

}  // namespace cvl::service::app
