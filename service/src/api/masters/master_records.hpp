// Storage steps shared by the party masters (customers, suppliers, manufacturers): the caller's
// tenant database, one record by id, paged lists with a status filter, and status changes. Every
// query runs in the caller's own tenant database, so another tenant's ids are simply not found.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/tenant_routes.hpp"
#include "db/db.hpp"
#include "db/tenant_store.hpp"
#include "http/paging.hpp"
#include "http/router.hpp"

namespace cvl::service::api::masters {


// The row `select` (bound :id) finds, else 404 "No such {what}".
http::Result<db::Row> read_one(db::Executor& db, const db::Sql& select, const std::string& id, std::string_view what);

// A guarded UPDATE changed nothing: the record is gone (404) or was changed since (409).
http::ApiError missing_or_stale(db::Executor& db, const db::Sql& exists, const std::string& id, std::string_view what);

// A list's count and select statements. Both bind :status (the filter, or a typed NULL), :pattern
// (db::like_contains of `q`, or a typed NULL) and `filters`; the select has no ORDER BY or LIMIT:
// the page's order comes from the list's sort whitelist.
struct ListStatements {
  db::Sql count;
  db::Sql select;
};

struct ListQuery {
  const http::SortWhitelist& sorts;
  ListStatements statements;
  std::vector<std::string_view> statuses;  // what `status` may filter on; anything else → 400
  db::Params filters;                      // further bound filters of the list
  std::function<http::Json(const db::Row&)> to_json;
};

http::Result<http::Response> list_page(db::Db& tenant, const http::Request& request, const ListQuery& query);

// PATCH …/status: `status` one of `allowed`; `update` binds :id, :status and :now. Answers what
// `answer` makes of the changed record (in the same transaction).
struct StatusChange {
  std::vector<std::string_view> allowed;
  db::Sql update;
  std::string_view what;
  std::function<http::Result<http::Json>(db::Executor&, const std::string&)> answer;
};

http::Result<http::Response> change_status(const http::Request& request, TenantContext& context, const StatusChange& change);

// A handler that runs `handler` with the store, turning a thrown exception into a 500.
template <class Handler>
http::Handler tenant_handler(db::TenantStore& store, Handler handler) {
  return [&store, handler](const http::Request& request, TenantContext& context) -> http::Result<http::Response> {
    return http::guarded([&] { return handler(request, context); });
  };
}

// Whether the caller holds any of `codes`.
bool holds_any(const TenantContext& context, std::initializer_list<std::string_view> codes);

}  // namespace cvl::service::api::masters
