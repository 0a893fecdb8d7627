/*
 * Runs the shared create, update, list and status steps for resources described by a Shape, which
 * supplies the SQL, fields, sorts and statuses. Each write puts its lookups, checks, statement and
 * child-row hook into one write transaction, then reads the record back through `answer`, so the
 * response shows what the statements stored. Hooks and answers get the transaction itself, so they
 * see its uncommitted rows. Lists run straight on the tenant database, counting first and then
 * fetching one page with the same filters.
 */
#include "api/resource.hpp"

#include <algorithm>
#include <utility>

#include "http/records.hpp"

namespace cvl::service::api::resource {

using http::ApiError;
using http::Json;
using http::Result;

namespace {

// Shaped as a validation error on `code`, so a form can show it beside that field.
ApiError code_taken() { return ApiError::validation({{"code", "This code is already in use"}}); }

ApiError not_found(const Shape& shape) { return ApiError::not_found("No such " + std::string(shape.what)); }

// Joins with ", " from the second value on: {"A", "B"} gives "A, B", and an empty list gives "".
std::string choices(const std::vector<std::string_view>& allowed) {
  std::string out;
  for (auto value : allowed) out.append(out.empty() ? "" : ", ").append(value);
  return out;
}

bool one_of(const std::vector<std::string_view>& allowed, std::string_view value) {
  return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

}  // namespace

Json record_json(const Shape& shape, const db::Row& row) {
  Json out = Json::object();
  out["id"] = row.text("id");
  masters::add_text_json(out, row, shape.fields);
  out["status"] = row.text("status");
  out["version"] = row.int64("version");
  return out;
}

Result<http::Response> create(TenantContext& context, const Shape& shape, const std::string& id, db::Params params,
                              const std::string& typed_code, const Steps& check, const After& after,
                              const Answer& answer) {
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // `check` gets a null row because nothing is stored yet; an update passes the current row
    // instead.
    if (check) {
      CVL_CHECK(check(tx, nullptr));
    }
    if (shape.code) {
      CVL_TRY(inserted, masters::insert_with_code(tx, *shape.code, shape.sql.insert, std::move(params), typed_code));
      if (!inserted) return code_taken();
    } else {
      // The insert ignores conflicts, so zero rows means that a unique value already exists, which
      // is answered as a taken code.
      CVL_TRY(inserted, tx.execute(shape.sql.insert, params));
      if (inserted == 0) return code_taken();
    }
    if (after) {
      CVL_CHECK(after(tx, id));
    }
    CVL_TRY(record, answer(tx, id));
    return http::Response::json(201, record);
  });
}

Result<http::Response> update(const http::Request& request, TenantContext& context, const Shape& shape,
                              db::Params params, const std::string& typed_code, const Steps& check,
                              const After& after, const Answer& answer) {
  const std::string id(request.param("id"));
  // A body without a version is refused before the write transaction opens.
  CVL_TRY(version, http::required_version(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_TRY(current, tx.query_optional(shape.sql.select, {{"id", id}}));
    if (!current) return not_found(shape);
    // Compares the caller's version with the row just read, so a stale form stops before the hooks
    // run. With 3 sent and 4 stored, nothing is written.
    CVL_CHECK(http::check_version(version, current->int64("version")));
    if (check) {
      CVL_CHECK(check(tx, &*current));
    }
    // A blank code skips the lookup. The query leaves out this record's own id, so saving a form
    // with its code unchanged is no clash.
    if (!typed_code.empty()) {
      CVL_TRY(taken, tx.query_optional(shape.sql.code_taken, {{"code", typed_code}, {"id", id}}));
      if (taken) return code_taken();
    }
    // The same version also guards the UPDATE's WHERE clause.
    params.push_back({"version", version});
    CVL_TRY(changed, tx.execute(shape.sql.update, params));
    if (changed == 0) {
      // The record is gone, or was changed since it was read.
      CVL_TRY(found, tx.query_optional(shape.sql.exists, {{"id", id}}));
      if (!found) return not_found(shape);
      return ApiError::stale_version();
    }
    if (after) {
      CVL_CHECK(after(tx, id));
    }
    CVL_TRY(record, answer(tx, id));
    return http::Response::json(200, record);
  });
}

Result<http::Response> list(const http::Request& request, TenantContext& context, const Shape& shape,
                            db::Params filters, const std::function<Json(const db::Row&)>& to_json) {
  CVL_TRY(page, http::parse_page_request(request, shape.sorts));
  std::optional<std::string> status;
  // An empty `status=` counts as no filter, while an unknown value is a bad request and not an
  // empty page.
  if (auto wanted = request.query_param("status"); wanted && !wanted->empty()) {
    if (!one_of(shape.statuses, *wanted)) {
      return ApiError::bad_request("status must be one of " + choices(shape.statuses));
    }
    status = std::string(*wanted);
  }
  const std::optional<std::string> pattern =
      page.q.empty() ? std::nullopt : std::optional<std::string>(db::like_contains(page.q));
  db::Params params = {{"status", status}, {"pattern", pattern}};
  params.insert(params.end(), filters.begin(), filters.end());
  // The count must run before limit and offset are added, as its statement has no such parameters
  // and the total covers all pages.
  CVL_TRY(total, context.db.query_int64(shape.sql.count, params));
  const http::SqlPage slice = http::to_sql_page(page);
  params.push_back({"limit", slice.limit});
  params.push_back({"offset", slice.offset});
  CVL_TRY(rows, context.db.query(http::page_statement(shape.sql.list, page, shape.sorts), params));
  Json items = Json::array();
  for (const db::Row& row : rows) items.push_back(to_json(row));
  return http::Response::json(200, http::page_envelope(std::move(items), page, total));
}

Result<http::Response> change_status(const http::Request& request, TenantContext& context, const Shape& shape,
                                     const Answer& answer) {
  const std::string id(request.param("id"));
  // A body that is not an object, a missing status and a status that is not text all end in the
  // same field error.
  const auto found = request.json.find("status");
  if (found == request.json.end() || !found->is_string() ||
      !one_of(shape.statuses, found->get_ref<const std::string&>())) {
    return ApiError::validation({{"status", "Choose one of " + choices(shape.statuses) + "."}});
  }
  const std::string status = found->get<std::string>();
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // No version is asked for here, so zero changed rows can only mean that the id does not exist.
    CVL_TRY(changed, tx.execute(shape.sql.status, {{"id", id}, {"status", status}, {"now", db::now_text()}}));
    if (changed == 0) return not_found(shape);
    CVL_TRY(record, answer(tx, id));
    return http::Response::json(200, record);
  });
}

}  // namespace cvl::service::api::resource
