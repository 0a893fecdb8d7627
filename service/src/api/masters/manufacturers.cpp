/*
 * Registers the manufacturer endpoints from one constant table. The table names the routes'
 * permissions, the form fields with their columns and checks, the SQL statements, the sort
 * whitelist and the two allowed statuses, and add_resource_routes receives it with the tenant's
 * routes. Two small hooks translate between the `active` flag of the JSON and the `status` column.
 * Field columns, SQL parameter names and selected columns have to stay in step, since they are
 * joined by name at run time.
 */
#include "api/masters/manufacturers.hpp"

#include "api/resource.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api {

namespace {

using namespace masters;

// Must keep the same WHERE as `.list` below, or the total of a page disagrees with its rows. A
// NULL :status or :pattern switches that condition off. The coalesce turns a missing short name
// into blank text, so its comparison gives false and not NULL. The doubled backslash reaches SQL
// as a single one, the escape character for literal % and _ in a search.
constexpr db::Sql kCountManufacturers =
    "SELECT COUNT(*) FROM manufacturers WHERE (:status IS NULL OR status = :status) AND "
    "(:pattern IS NULL OR lower(code) LIKE :pattern ESCAPE '\\' OR lower(name) LIKE :pattern ESCAPE '\\' OR "
    "lower(coalesce(short_name, '')) LIKE :pattern ESCAPE '\\')";

// The screens set the status by an `active` flag; PATCH …/status takes the status itself.
const Resource<> kManufacturers{
    .path = "/manufacturers",
    .what = "manufacturer",
    .reads = http::Access::any_of({"MANUFACTURER_VIEW", "MANUFACTURER_MANAGE", "PRODUCT_VIEW"}),
    .writes = http::Access::all_of({"MANUFACTURER_MANAGE"}),
    .code = CodeKind::Manufacturer,
    .fields = {
        {.name = "code", .column = "code", .max = kPatternMax, .pattern = code_shaped, .pattern_message = kCodeMessage},
        {.name = "name", .column = "name", .min = 1, .max = 200, .required_message = kRequiredMessage},
        {.name = "shortName", .column = "short_name", .max = 60},
        {.name = "gstin", .column = "gstin", .max = kPatternMax, .letters = Case::Upper,
         .pattern = tenancy::valid_gstin, .pattern_message = kGstinMessage},
        {.name = "phone", .column = "phone", .max = 30},
        {.name = "email", .column = "email", .max = 254, .pattern = tenancy::email_shaped,
         .pattern_message = kEmailMessage},
        {.name = "address", .column = "address", .max = 400},
    },
    .sql = {
        .select = "SELECT id, code, name, short_name, gstin, phone, email, address, status, version "
                  "FROM manufacturers WHERE id = :id",
        .exists = "SELECT id FROM manufacturers WHERE id = :id",
        .insert = "INSERT INTO manufacturers (id, code, name, short_name, gstin, phone, email, address, status, "
                  "created_at, updated_at, version) VALUES (:id, :code, :name, :short_name, :gstin, :phone, :email, "
                  ":address, :status, :now, :now, 1) ON CONFLICT DO NOTHING",
        // A blank code keeps the stored one.
        .update = "UPDATE manufacturers SET code = coalesce(:code, code), name = :name, short_name = :short_name, "
                  "gstin = :gstin, phone = :phone, email = :email, address = :address, "
                  "status = coalesce(:status, status), updated_at = :now, version = version + 1 "
                  "WHERE id = :id AND version = :version",
        .status = "UPDATE manufacturers SET status = :status, updated_at = :now, version = version + 1 "
                  "WHERE id = :id",
        .count = kCountManufacturers,
        .list = "SELECT id, code, name, short_name, gstin, phone, email, address, status, version FROM manufacturers "
                "WHERE (:status IS NULL OR status = :status) AND (:pattern IS NULL OR lower(code) LIKE :pattern "
                "ESCAPE '\\' OR lower(name) LIKE :pattern ESCAPE '\\' OR lower(coalesce(short_name, '')) LIKE "
                ":pattern ESCAPE '\\')",
        .code_taken = "SELECT id FROM manufacturers WHERE lower(code) = lower(:code) AND id <> :id",
    },
    .sorts = {{{"code", "lower(code)"}, {"name", "lower(name)"}, {"status", "status"}}, "name",
              http::SortDirection::Ascending, "lower(name) ASC, id ASC"},
    .statuses = {"ACTIVE", "INACTIVE"},
    .read = [](const http::Json& body, RecordForm& form, http::FieldErrors& errors) {
      // A missing or null flag leaves form.status untouched, so an update that omits it can keep
      // the stored status through coalesce(:status, status).
      if (const auto active = body.find("active"); active != body.end() && !active->is_null()) {
        // The guard above has already handled missing and null, so the `true` passed here only
        // serves a value that is not a boolean: it reads as ACTIVE while the error is recorded.
        form.status = read_flag(body, "active", true, errors) ? "ACTIVE" : "INACTIVE";
      }
    },
    .more_json = [](const db::Row& row, http::Json& out) { out["active"] = row.text("status") == "ACTIVE"; },
};

}  // namespace

void add_manufacturer_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  // The table has static storage, so it outlives this call; `routes` does not.
  add_resource_routes(routes, kManufacturers);
}

}  // namespace cvl::service::api
