/*
 * Carries out the storage steps common to the master records: fetching one row, explaining an
 * update that matched nothing, listing a page and changing a status. Callers supply the SQL, the
 * allowed values and the row-to-JSON functions; the code here checks the request, binds the
 * parameters and shapes the response. Request values are checked before the query that uses them,
 * and failures come back as ApiError results.
 */
#include "api/masters/master_records.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "api/tenant_routes.hpp"
#include "db/ids.hpp"

namespace cvl::service::api::masters {

using http::ApiError;
using http::Json;
using http::Result;


Result<db::Row> read_one(db::Executor& db, const db::Sql& select, const std::string& id, std::string_view what) {
  CVL_TRY(row, db.query_optional(select, {{"id", id}}));
  if (!row) return ApiError::not_found("No such " + std::string(what));
  return std::move(*row);
}

// Call it only after an update reported no rows: it looks the id up again and answers "stale"
// whenever the record exists, without comparing versions.
ApiError missing_or_stale(db::Executor& db, const db::Sql& exists, const std::string& id, std::string_view what) {
  CVL_TRY(found, db.query_optional(exists, {{"id", id}}));
  if (!found) return ApiError::not_found("No such " + std::string(what));
  return ApiError::stale_version();
}

Result<http::Response> list_page(db::Db& tenant, const http::Request& request, const ListQuery& query) {
  CVL_TRY(page, http::parse_page_request(request, query.sorts));
  std::optional<std::string> status;
  // An empty `status=` counts as no filter, not as a bad value.
  if (auto wanted = request.query_param("status"); wanted && !wanted->empty()) {
    if (std::find(query.statuses.begin(), query.statuses.end(), *wanted) == query.statuses.end()) {
      std::string choices;
      for (auto value : query.statuses) choices.append(choices.empty() ? "" : ", ").append(value);
      return ApiError::bad_request("status must be one of " + choices);
    }
    status = *wanted;
  }
  const std::optional<std::string> pattern =
      page.q.empty() ? std::nullopt : std::optional<std::string>(db::like_contains(page.q));
  db::Params count_params = {{"status", status}, {"pattern", pattern}};
  // The list's own filters go to both statements, so the total counts the same selection as the
  // rows. The count gets no limit or offset, as it covers all pages.
  count_params.insert(count_params.end(), query.filters.begin(), query.filters.end());
  CVL_TRY(total, tenant.query_int64(query.statements.count, count_params));
  const http::SqlPage sql_page = http::to_sql_page(page);
  db::Params page_params = {{"status", status},
                            {"pattern", pattern},
                            {"limit", sql_page.limit},
                            {"offset", sql_page.offset}};
  page_params.insert(page_params.end(), query.filters.begin(), query.filters.end());
  CVL_TRY(rows, tenant.query(http::page_statement(query.statements.select, page, query.sorts), page_params));
  // Starts as an array so that a page without rows answers [] and not null.
  Json items = Json::array();
  for (const db::Row& row : rows) items.push_back(query.to_json(row));
  return http::Response::json(200, http::page_envelope(std::move(items), page, total));
}

Result<http::Response> change_status(const http::Request& request, TenantContext& context, const StatusChange& change) {
  const std::string id(request.param("id"));
  std::string status;
  {
    const auto found = request.json.find("status");
    // The order matters: get_ref throws on a value that isn't a string, so the type is tested
    // first.
    const bool allowed = found != request.json.end() && found->is_string() &&
                         std::find(change.allowed.begin(), change.allowed.end(),
                                   found->get_ref<const std::string&>()) != change.allowed.end();
    if (!allowed) {
      std::string choices;
      for (auto value : change.allowed) choices.append(choices.empty() ? "" : ", ").append(value);
      return ApiError::validation({{"status", "Choose one of " + choices + "."}});
    }
    status = found->get<std::string>();
  }
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // No version is asked for here, but an update that raises it, as the manufacturers' one does,
    // makes a form opened earlier fail its own version check.
    CVL_TRY(changed, tx.execute(change.update, {{"id", id}, {"status", status}, {"now", db::now_text()}}));
    if (changed == 0) return ApiError::not_found("No such " + std::string(change.what));
    // Reads through `tx`, so the answer shows the new status before the commit.
    CVL_TRY(answer, change.answer(tx, id));
    return http::Response::json(200, answer);
  });
}

bool holds_any(const TenantContext& context, std::initializer_list<std::string_view> codes) {
  // An empty list of codes gives false.
  return std::any_of(codes.begin(), codes.end(), [&](std::string_view code) { return context.user().has_permission(code); });
}

}  // namespace cvl::service::api::masters
