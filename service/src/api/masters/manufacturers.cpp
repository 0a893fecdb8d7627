#include "api/masters/manufacturers.hpp"

#include <optional>
#include <string>
#include <vector>

#include "api/masters/master_codes.hpp"
#include "api/masters/master_form.hpp"
#include "api/masters/master_records.hpp"
#include "api/masters/master_writes.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "http/paging.hpp"
#include "http/records.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;
using namespace masters;

const std::vector<TextField>& manufacturer_fields() {
  static const std::vector<TextField> fields = {
      {.name = "code", .column = "code", .max = kPatternMax, .pattern = code_shaped, .pattern_message = kCodeMessage},
      {.name = "name", .column = "name", .min = 1, .max = 200, .required_message = kRequiredMessage},
      {.name = "shortName", .column = "short_name", .max = 60},
      {.name = "gstin", .column = "gstin", .max = kPatternMax, .letters = Case::Upper, .pattern = tenancy::valid_gstin,
       .pattern_message = kGstinMessage},
      {.name = "phone", .column = "phone", .max = 30},
      {.name = "email", .column = "email", .max = 254, .pattern = tenancy::email_shaped, .pattern_message = kEmailMessage},
      {.name = "address", .column = "address", .max = 400},
  };
  return fields;
}

struct ManufacturerForm {
  Texts texts;
  std::optional<std::string> status;  // from `active`; none when not sent
};

Result<ManufacturerForm> read_manufacturer(const Json& body) {
  FieldErrors errors;
  ManufacturerForm form;
  form.texts = read_texts(body, manufacturer_fields(), errors);
  if (const auto active = body.find("active"); active != body.end() && !active->is_null()) {
    form.status = read_flag(body, "active", true, errors) ? "ACTIVE" : "INACTIVE";
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return form;
}

constexpr db::Sql kSelectManufacturer =
    "SELECT id, code, name, short_name, gstin, phone, email, address, status, version FROM manufacturers "
    "WHERE id = :id";

constexpr db::Sql kManufacturerExists = "SELECT id FROM manufacturers WHERE id = :id";

constexpr db::Sql kInsertManufacturer =
    "INSERT INTO manufacturers (id, code, name, short_name, gstin, phone, email, address, status, created_at, "
    "updated_at, version) VALUES (:id, :code, :name, :short_name, :gstin, :phone, :email, :address, :status, :now, "
    ":now, 1) ON CONFLICT DO NOTHING";

// A blank code keeps the stored one.
constexpr db::Sql kUpdateManufacturer =
    "UPDATE manufacturers SET code = coalesce(:code, code), name = :name, short_name = :short_name, gstin = :gstin, "
    "phone = :phone, email = :email, address = :address, status = coalesce(:status, status), updated_at = :now, "
    "version = version + 1 WHERE id = :id AND version = :version";

constexpr db::Sql kCodeTaken = "SELECT id FROM manufacturers WHERE lower(code) = lower(:code) AND id <> :id";

constexpr db::Sql kManufacturerStatus =
    "UPDATE manufacturers SET status = :status, updated_at = :now, version = version + 1 WHERE id = :id";

constexpr db::Sql kCountManufacturers =
    "SELECT COUNT(*) FROM manufacturers WHERE (:status IS NULL OR status = :status) AND "
    "(:pattern IS NULL OR lower(code) LIKE :pattern ESCAPE '\\' OR lower(name) LIKE :pattern ESCAPE '\\' OR "
    "lower(coalesce(short_name, '')) LIKE :pattern ESCAPE '\\')";

constexpr db::Sql kListManufacturers =
    "SELECT id, code, name, short_name, gstin, phone, email, address, status, version FROM manufacturers "
    "WHERE (:status IS NULL OR status = :status) AND "
    "(:pattern IS NULL OR lower(code) LIKE :pattern ESCAPE '\\' OR lower(name) LIKE :pattern ESCAPE '\\' OR "
    "lower(coalesce(short_name, '')) LIKE :pattern ESCAPE '\\')";

Json manufacturer_json(const db::Row& row) {
  Json out = Json::object();
  out["id"] = row.text("id");
  add_text_json(out, row, manufacturer_fields());
  out["active"] = row.text("status") == "ACTIVE";
  out["status"] = row.text("status");
  out["version"] = row.int64("version");
  return out;
}

Result<Json> manufacturer_record(db::Executor& db, const std::string& id) {
  CVL_TRY(row, read_one(db, kSelectManufacturer, id, "manufacturer"));
  return manufacturer_json(row);
}

db::Params manufacturer_params(const ManufacturerForm& form, const std::string& id) {
  db::Params params;
  add_text_params(params, manufacturer_fields(), form.texts);
  params.push_back({"id", id});
  params.push_back({"now", db::now_text()});
  return params;
}

const CodedMaster& manufacturer_master() {
  static const CodedMaster master{.kind = CodeKind::Manufacturer,
                                  .what = "manufacturer",
                                  .select = kSelectManufacturer,
                                  .exists = kManufacturerExists,
                                  .code_taken = kCodeTaken,
                                  .insert = kInsertManufacturer,
                                  .update = kUpdateManufacturer,
                                  .answer = manufacturer_record};
  return master;
}

Result<http::Response> create_manufacturer(const http::Request& request, TenantContext& context) {
  CVL_TRY(form, read_manufacturer(request.json));
  const std::string id = db::new_id();
  db::Params params = manufacturer_params(form, id);
  params.push_back({"status", form.status.value_or("ACTIVE")});
  return create_coded(context, manufacturer_master(), id, std::move(params), form.texts.at("code"));
}

Result<http::Response> update_manufacturer(const http::Request& request, TenantContext& context) {
  CVL_TRY(form, read_manufacturer(request.json));
  db::Params params = manufacturer_params(form, std::string(request.param("id")));
  params.push_back({"status", form.status});
  return update_coded(request, context, manufacturer_master(), std::move(params), form.texts.at("code"));
}

const http::SortWhitelist& manufacturer_sorts() {
  static const http::SortWhitelist whitelist(
      {{"code", "lower(code)"}, {"name", "lower(name)"}, {"status", "status"}}, "name",
      http::SortDirection::Ascending, "lower(name) ASC, id ASC");
  return whitelist;
}

Result<http::Response> list_manufacturers(const http::Request& request, TenantContext& context) {
  return list_page(context.db, request,
                   ListQuery{.sorts = manufacturer_sorts(),
                             .statements = {kCountManufacturers, kListManufacturers},
                             .statuses = {"ACTIVE", "INACTIVE"},
                             .filters = {},
                             .to_json = manufacturer_json});
}

Result<http::Response> get_manufacturer(const http::Request& request, TenantContext& context) {
  CVL_TRY(record, manufacturer_record(context.db, std::string(request.param("id"))));
  return http::Response::json(200, record);
}

Result<http::Response> patch_manufacturer_status(const http::Request& request, TenantContext& context) {
  static const StatusChange change{.allowed = {"ACTIVE", "INACTIVE"},
                                   .update = kManufacturerStatus,
                                   .what = "manufacturer",
                                   .answer = manufacturer_record};
  return change_status(request, context, change);
}

}  // namespace

void add_manufacturer_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Access;
  using http::Method;
  const auto reads = Access::any_of({"MANUFACTURER_VIEW", "MANUFACTURER_MANAGE", "PRODUCT_VIEW"});
  const auto manage = Access::all_of({"MANUFACTURER_MANAGE"});
  routes.add({.method = Method::Get, .path = "/manufacturers", .access = reads,
              .handler = list_manufacturers});
  routes.add({.method = Method::Get, .path = "/manufacturers/{id}", .access = reads,
              .handler = get_manufacturer});
  routes.add({.method = Method::Post, .path = "/manufacturers", .access = manage,
              .handler = create_manufacturer});
  routes.add({.method = Method::Put, .path = "/manufacturers/{id}", .access = manage,
              .handler = update_manufacturer});
  routes.add({.method = Method::Patch, .path = "/manufacturers/{id}/status", .access = manage,
              .handler = patch_manufacturer_status});
}

}  // namespace cvl::service::api
