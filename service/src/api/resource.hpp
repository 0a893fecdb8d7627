// A record resource declared once: its path and permissions, the fields of its form with their
// checks, its statements, the sorts and statuses its list offers, its JSON, and hooks for the
// steps only it has. Registering it adds five routes through TenantRoutes:
//
//   GET   {path}               paged list (page, size, sort, q, status and the resource's filters)
//   GET   {path}/{id}          one record
//   POST  {path}               create (201)
//   PUT   {path}/{id}          update, guarded by the body's `version`
//   PATCH {path}/{id}/status   status change
//
// A record whose code is numbered from a series when left blank names its CodeKind; its insert
// then binds :code. Writes run in one write transaction and answer the record as read back
// before the commit.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "api/masters/master_codes.hpp"
#include "api/masters/master_form.hpp"
#include "api/tenant_routes.hpp"
#include "db/db.hpp"
#include "db/ids.hpp"
#include "http/paging.hpp"
#include "http/records.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

// What every form holds: its checked texts by field name and the status it asks for (none when
// not sent: a create then takes the resource's first status, an update keeps the stored one).
struct RecordForm {
  masters::Texts texts;
  std::optional<std::string> status;
};

struct ResourceStatements {
  db::Sql select;  // the row by :id, with its version
  db::Sql exists;  // any row by :id (tells 404 from 409 after a guarded update)
  db::Sql insert;  // INSERT … ON CONFLICT DO NOTHING: the fields' columns, :id, :status, :now
  db::Sql update;  // UPDATE … WHERE id = :id AND version = :version; :status may be NULL (kept)
  db::Sql status;  // UPDATE … SET status = :status, updated_at = :now … WHERE id = :id
  db::Sql count;   // the list's count and select (no ORDER BY, no LIMIT): both bind :status,
  db::Sql list;    // :pattern (or NULL) and the resource's filters
  db::Sql code_taken;  // another record than :id with :code
};

// The shared steps; the template below only adapts a resource's form to them.
namespace resource {

struct Shape {
  std::string_view what;                 // "manufacturer": in 404 messages
  std::optional<masters::CodeKind> code;  // numbered when the typed code is blank
  const std::vector<masters::TextField>& fields;
  const ResourceStatements& sql;
  const http::SortWhitelist& sorts;
  const std::vector<std::string_view>& statuses;
};

// The record's JSON: id, the fields by name, status, version.
http::Json record_json(const Shape& shape, const db::Row& row);

using Steps = std::function<http::Status(db::Executor&, const db::Row* current)>;
using After = std::function<http::Status(db::Executor&, const std::string& id)>;
using Answer = std::function<http::Result<http::Json>(db::Executor&, const std::string& id)>;

http::Result<http::Response> create(TenantContext& context, const Shape& shape, const std::string& id,
                                    db::Params params, const std::string& typed_code, const Steps& check,
                                    const After& after, const Answer& answer);
http::Result<http::Response> update(const http::Request& request, TenantContext& context, const Shape& shape,
                                    db::Params params, const std::string& typed_code, const Steps& check,
                                    const After& after, const Answer& answer);
http::Result<http::Response> list(const http::Request& request, TenantContext& context, const Shape& shape,
                                  db::Params filters, const std::function<http::Json(const db::Row&)>& to_json);
http::Result<http::Response> change_status(const http::Request& request, TenantContext& context,
                                           const Shape& shape, const Answer& answer);

}  // namespace resource

template <class Form = RecordForm>
struct Resource {
  std::string_view path;  // "/manufacturers"
  std::string_view what;  // "manufacturer"
  http::Access reads;     // the list, and one record unless `one_reads` says otherwise
  std::optional<http::Access> one_reads = std::nullopt;
  http::Access writes;    // create, update and status
  std::optional<masters::CodeKind> code = std::nullopt;
  std::vector<masters::TextField> fields;  // read, bound by column and answered by name
  ResourceStatements sql;
  http::SortWhitelist sorts;
  std::vector<std::string_view> statuses;  // the list's status filter and the PATCH choices

  // Hooks, each optional:
  // the rest of the form (status among it) and the params it binds;
  std::function<void(const http::Json& body, Form&, http::FieldErrors&)> read = {};
  std::function<void(const Form&, db::Params&)> bind = {};
  // JSON beyond id, fields, status and version;
  std::function<void(const db::Row&, http::Json&)> more_json = {};
  // checks inside the write transaction before the write (the current row on update, else null);
  std::function<http::Status(db::Executor&, const Form&, const db::Row* current)> check = {};
  // child rows written after the record in the same transaction;
  std::function<http::Status(db::Executor&, const Form&, const std::string& id)> after = {};
  // the list's own filters (bound in both list statements), and what a list row answers;
  std::function<http::Result<db::Params>(const http::Request&)> filters = {};
  std::function<http::Json(const TenantContext&, const db::Row&, http::Json whole)> list_item = {};
  // the answer of one record when it is more than its row (child rows).
  std::function<http::Result<http::Json>(db::Executor&, const http::Json& record, const std::string& id)> envelope =
      {};

  resource::Shape shape() const { return {what, code, fields, sql, sorts, statuses}; }

  http::Json json(const db::Row& row) const {
    http::Json out = resource::record_json(shape(), row);
    if (more_json) more_json(row, out);
    return out;
  }

  http::Result<http::Json> answer(db::Executor& db, const std::string& id) const {
    CVL_TRY(row, db.query_optional(sql.select, {{"id", id}}));
    if (!row) return http::ApiError::not_found("No such " + std::string(what));
    http::Json record = json(*row);
    if (!envelope) return record;
    return envelope(db, record, id);
  }

  http::Result<Form> read_form(const http::Json& body) const {
    http::FieldErrors errors;
    Form form;
    form.texts = masters::read_texts(body, fields, errors);
    if (read) read(body, form, errors);
    if (!errors.empty()) return http::ApiError::validation(std::move(errors));
    return form;
  }

  db::Params params(const Form& form, const std::string& id) const {
    db::Params out;
    masters::add_text_params(out, fields, form.texts);
    out.push_back({"id", id});
    out.push_back({"now", db::now_text()});
    if (bind) bind(form, out);
    return out;
  }

  std::string typed_code(const Form& form) const {
    const auto found = form.texts.find("code");
    return found == form.texts.end() ? std::string() : found->second;
  }
};

// `resource` must outlive the router: the handlers keep a reference to it.
template <class Form>
void add_resource_routes(TenantRoutes& routes, const Resource<Form>& r) {
  using http::Method;
  using http::Request;
  using http::Result;
  const std::string path(r.path);
  const std::string one = path + "/{id}";
  const auto answer = [&r](db::Executor& db, const std::string& id) { return r.answer(db, id); };
  const auto steps = [&r](const Form& form) {
    return std::pair<resource::Steps, resource::After>{
        r.check ? resource::Steps([&r, &form](db::Executor& tx, const db::Row* current) {
          return r.check(tx, form, current);
        })
                : resource::Steps(),
        r.after ? resource::After([&r, &form](db::Executor& tx, const std::string& id) {
          return r.after(tx, form, id);
        })
                : resource::After()};
  };
  routes.add({.method = Method::Get,
              .path = path,
              .access = r.reads,
              .handler = [&r](const Request& request, TenantContext& context) -> Result<http::Response> {
                db::Params filters;
                if (r.filters) {
                  CVL_TRY(own, r.filters(request));
                  filters = std::move(own);
                }
                return resource::list(request, context, r.shape(), std::move(filters), [&](const db::Row& row) {
                  return r.list_item ? r.list_item(context, row, r.json(row)) : r.json(row);
                });
              }});
  routes.add({.method = Method::Get,
              .path = one,
              .access = r.one_reads.value_or(r.reads),
              .handler = [&r](const Request& request, TenantContext& context) -> Result<http::Response> {
                CVL_TRY(record, r.answer(context.db, std::string(request.param("id"))));
                return http::Response::json(200, record);
              }});
  routes.add({.method = Method::Post,
              .path = path,
              .access = r.writes,
              .handler = [&r, answer, steps](const Request& request, TenantContext& context) -> Result<http::Response> {
                CVL_TRY(form, r.read_form(request.json));
                const std::string id = db::new_id();
                db::Params params = r.params(form, id);
                params.push_back({"status", form.status.value_or(std::string(r.statuses.front()))});
                const auto [check, after] = steps(form);
                return resource::create(context, r.shape(), id, std::move(params), r.typed_code(form), check, after,
                                        answer);
              }});
  routes.add({.method = Method::Put,
              .path = one,
              .access = r.writes,
              .handler = [&r, answer, steps](const Request& request, TenantContext& context) -> Result<http::Response> {
                CVL_TRY(form, r.read_form(request.json));
                db::Params params = r.params(form, std::string(request.param("id")));
                params.push_back({"status", form.status});
                const auto [check, after] = steps(form);
                return resource::update(request, context, r.shape(), std::move(params), r.typed_code(form), check,
                                        after, answer);
              }});
  routes.add({.method = Method::Patch,
              .path = http::status_path(one),
              .access = r.writes,
              .handler = [&r, answer](const Request& request, TenantContext& context) {
                return resource::change_status(request, context, r.shape(), answer);
              }});
}

}  // namespace cvl::service::api
