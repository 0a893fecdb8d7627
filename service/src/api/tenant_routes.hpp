// Tenant-scoped routes. Every resource route runs inside the caller's own tenant database: the
// route table opens it once, before the handler, and hands the handler a context holding the
// database, the caller and the clock. A handler never opens a database of its own, so another
// tenant's ids are simply not found.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "db/db.hpp"
#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

struct TenantContext {
  db::Db& db;                    // the caller's tenant database
  const domain::Clock& clock;    // "today" for dates a request leaves out
  const http::Principal& caller;
  // The request's own context, as the router keeps it:
  const std::string& reference;
  std::string& log_note;
  std::optional<http::DocumentKey>& document_key;

  const http::Principal& user() const { return caller; }
  std::string today() const { return clock.today(); }
  bool holds_any(std::initializer_list<std::string_view> codes) const;
};

using TenantHandler = std::function<http::Result<http::Response>(const http::Request&, TenantContext&)>;

// A route of the tenant's resources: as http::Route, with a tenant handler. Never public.
struct TenantRoute {
  http::Method method;
  std::string path;
  http::Access access;
  TenantHandler handler;
  http::Body body = http::Body::ByMethod;
  http::IdempotencyKeys idempotency = http::IdempotencyKeys::Honoured;
};

class TenantRoutes {
 public:
  TenantRoutes(http::Router& router, db::TenantStore& store, const domain::Clock& clock = domain::Clock::system())
      : router_(router), store_(store), clock_(clock) {}

  void add(TenantRoute route);

 private:
  http::Router& router_;
  db::TenantStore& store_;
  const domain::Clock& clock_;
};

}  // namespace cvl::service::api
