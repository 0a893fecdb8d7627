#include "api/masters/suppliers.hpp"

#include <cstdint>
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

const std::vector<TextField>& supplier_fields() {
  static const std::vector<TextField> fields = {
      {.name = "code", .column = "code", .max = kPatternMax, .pattern = code_shaped, .pattern_message = kCodeMessage},
      {.name = "name", .column = "name", .min = 1, .max = 200, .required_message = kRequiredMessage},
      {.name = "contactPerson", .column = "contact_person", .max = 120},
      {.name = "phone", .column = "phone", .max = 30},
      {.name = "email", .column = "email", .max = 254, .pattern = tenancy::email_shaped, .pattern_message = kEmailMessage},
      {.name = "stateCode", .column = "state_code", .min = 2, .max = 2, .pattern = tenancy::state_code_shaped,
       .pattern_message = kStateMessage, .required_message = kStateMessage},
      {.name = "gstin", .column = "gstin", .max = kPatternMax, .letters = Case::Upper, .pattern = tenancy::valid_gstin,
       .pattern_message = kGstinMessage},
      {.name = "pan", .column = "pan", .max = kPatternMax, .letters = Case::Upper, .pattern = tenancy::valid_pan,
       .pattern_message = kPanMessage},
      {.name = "drugLicenceNo", .column = "drug_licence_no", .max = 100},
      {.name = "drugLicenceNo2", .column = "drug_licence_no2", .max = 100},
      {.name = "drugLicenceValidTo", .column = "drug_licence_valid_to", .max = kPatternMax, .pattern = date_shaped,
       .pattern_message = kDateMessage},
      {.name = "addressLine1", .column = "address_line1", .max = 200},
      {.name = "addressLine2", .column = "address_line2", .max = 200},
      {.name = "city", .column = "city", .max = 100},
      {.name = "pincode", .column = "pincode", .max = 10},
      {.name = "notes", .column = "notes", .max = 1000},
  };
  return fields;
}

const std::vector<std::string_view> kStatuses = {"ACTIVE", "BLOCKED", "INACTIVE"};

struct SupplierForm {
  Texts texts;
  std::string state;
  std::optional<std::int64_t> credit_days;
  std::optional<std::string> status;
};

Result<SupplierForm> read_supplier(const Json& body) {
  FieldErrors errors;
  SupplierForm form;
  form.texts = read_texts(body, supplier_fields(), errors);
  form.state = check_state_and_gstin(form.texts.at("stateCode"), form.texts.at("gstin"), "stateCode", "gstin", errors);
  form.credit_days = read_credit_days(body, errors);
  form.status = read_choice(body, "status", kStatuses, "Choose Active, Blocked or Inactive", errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return form;
}

constexpr db::Sql kSelectSupplier =
    "SELECT id, code, name, contact_person, phone, email, status, state_code, state, gstin, pan, credit_days, "
    "drug_licence_no, drug_licence_no2, drug_licence_valid_to, address_line1, address_line2, city, pincode, notes, "
    "version FROM suppliers WHERE id = :id";

constexpr db::Sql kSupplierExists = "SELECT id FROM suppliers WHERE id = :id";

constexpr db::Sql kInsertSupplier =
    "INSERT INTO suppliers (id, code, name, contact_person, phone, email, status, state_code, state, gstin, pan, "
    "credit_days, drug_licence_no, drug_licence_no2, drug_licence_valid_to, address_line1, address_line2, city, "
    "pincode, notes, created_at, updated_at, version) VALUES (:id, :code, :name, :contact_person, :phone, :email, "
    ":status, :state_code, :state, :gstin, :pan, :credit_days, :drug_licence_no, :drug_licence_no2, "
    ":drug_licence_valid_to, :address_line1, :address_line2, :city, :pincode, :notes, :now, :now, 1) "
    "ON CONFLICT DO NOTHING";

// A blank code keeps the stored one.
constexpr db::Sql kUpdateSupplier =
    "UPDATE suppliers SET code = coalesce(:code, code), name = :name, contact_person = :contact_person, "
    "phone = :phone, email = :email, status = coalesce(:status, status), state_code = :state_code, state = :state, "
    "gstin = :gstin, pan = :pan, credit_days = :credit_days, drug_licence_no = :drug_licence_no, "
    "drug_licence_no2 = :drug_licence_no2, drug_licence_valid_to = :drug_licence_valid_to, "
    "address_line1 = :address_line1, address_line2 = :address_line2, city = :city, pincode = :pincode, "
    "notes = :notes, updated_at = :now, version = version + 1 WHERE id = :id AND version = :version";

constexpr db::Sql kCodeTaken = "SELECT id FROM suppliers WHERE lower(code) = lower(:code) AND id <> :id";

constexpr db::Sql kSupplierStatus =
    "UPDATE suppliers SET status = :status, updated_at = :now, version = version + 1 WHERE id = :id";

constexpr db::Sql kCountSuppliers =
    "SELECT COUNT(*) FROM suppliers WHERE (:status IS NULL OR status = :status) AND "
    "(:pattern IS NULL OR lower(name) LIKE :pattern ESCAPE '\\' OR lower(code) LIKE :pattern ESCAPE '\\' OR "
    "lower(coalesce(gstin, '')) LIKE :pattern ESCAPE '\\' OR lower(coalesce(phone, '')) LIKE :pattern ESCAPE '\\')";

constexpr db::Sql kListSuppliers =
    "SELECT id, code, name, contact_person, phone, email, status, state_code, state, gstin, pan, credit_days, "
    "drug_licence_no, drug_licence_no2, drug_licence_valid_to, address_line1, address_line2, city, pincode, notes, "
    "version FROM suppliers WHERE (:status IS NULL OR status = :status) AND "
    "(:pattern IS NULL OR lower(name) LIKE :pattern ESCAPE '\\' OR lower(code) LIKE :pattern ESCAPE '\\' OR "
    "lower(coalesce(gstin, '')) LIKE :pattern ESCAPE '\\' OR lower(coalesce(phone, '')) LIKE :pattern ESCAPE '\\')";

Json supplier_json(const db::Row& row) {
  Json out = Json::object();
  out["id"] = row.text("id");
  add_text_json(out, row, supplier_fields());
  out["state"] = row.text("state");
  out["creditDays"] = int_or_null(row, "credit_days");
  out["status"] = row.text("status");
  out["version"] = row.int64("version");
  return out;
}

// What the screens that only choose a supplier for a document read.
Json supplier_option_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"code", row.text("code")},
          {"name", row.text("name")},
          {"stateCode", row.text("state_code")},
          {"state", row.text("state")},
          {"gstin", text_or_null(row, "gstin")},
          {"status", row.text("status")}};
}

Result<Json> supplier_record(db::Executor& db, const std::string& id) {
  CVL_TRY(row, read_one(db, kSelectSupplier, id, "supplier"));
  return supplier_json(row);
}

db::Params supplier_params(const SupplierForm& form, const std::string& id) {
  db::Params params;
  add_text_params(params, supplier_fields(), form.texts);
  params.push_back({"id", id});
  params.push_back({"state", form.state});
  params.push_back({"credit_days", form.credit_days});
  params.push_back({"now", db::now_text()});
  return params;
}

const CodedMaster& supplier_master() {
  static const CodedMaster master{.kind = CodeKind::Supplier,
                                  .what = "supplier",
                                  .select = kSelectSupplier,
                                  .exists = kSupplierExists,
                                  .code_taken = kCodeTaken,
                                  .insert = kInsertSupplier,
                                  .update = kUpdateSupplier,
                                  .answer = supplier_record};
  return master;
}

Result<http::Response> create_supplier(const http::Request& request, TenantContext& context) {
  CVL_TRY(form, read_supplier(request.json));
  const std::string id = db::new_id();
  db::Params params = supplier_params(form, id);
  params.push_back({"status", form.status.value_or("ACTIVE")});
  return create_coded(context, supplier_master(), id, std::move(params), form.texts.at("code"));
}

Result<http::Response> update_supplier(const http::Request& request, TenantContext& context) {
  CVL_TRY(form, read_supplier(request.json));
  db::Params params = supplier_params(form, std::string(request.param("id")));
  params.push_back({"status", form.status});
  return update_coded(request, context, supplier_master(), std::move(params), form.texts.at("code"));
}

const http::SortWhitelist& supplier_sorts() {
  static const http::SortWhitelist whitelist(
      {{"code", "lower(code)"}, {"name", "lower(name)"}, {"status", "status"}}, "name",
      http::SortDirection::Ascending, "lower(name) ASC, id ASC");
  return whitelist;
}

Result<http::Response> list_suppliers(const http::Request& request, TenantContext& context) {
  const bool whole_rows = context.holds_any({"SUPPLIER_VIEW", "SUPPLIER_MANAGE"});
  return list_page(context.db, request,
                   ListQuery{.sorts = supplier_sorts(),
                             .statements = {kCountSuppliers, kListSuppliers},
                             .statuses = kStatuses,
                             .filters = {},
                             .to_json = whole_rows ? supplier_json : supplier_option_json});
}

Result<http::Response> get_supplier(const http::Request& request, TenantContext& context) {
  CVL_TRY(record, supplier_record(context.db, std::string(request.param("id"))));
  return http::Response::json(200, record);
}

Result<http::Response> patch_supplier_status(const http::Request& request, TenantContext& context) {
  static const StatusChange change{
      .allowed = kStatuses, .update = kSupplierStatus, .what = "supplier", .answer = supplier_record};
  return change_status(request, context, change);
}

}  // namespace

void add_supplier_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Access;
  using http::Method;
  const auto manage = Access::all_of({"SUPPLIER_MANAGE"});
  routes.add({.method = Method::Get,
              .path = "/suppliers",
              .access = Access::any_of({"SUPPLIER_VIEW", "SUPPLIER_MANAGE", "PURCHASE_VIEW", "PURCHASE_CREATE",
                                        "PAYMENT_VIEW", "PAYMENT_CREATE", "ACCOUNTING_VIEW", "REPORT_VIEW"}),
              .handler = list_suppliers});
  routes.add({.method = Method::Get,
              .path = "/suppliers/{id}",
              .access = Access::any_of({"SUPPLIER_VIEW", "SUPPLIER_MANAGE"}),
              .handler = get_supplier});
  routes.add({.method = Method::Post, .path = "/suppliers", .access = manage, .handler = create_supplier});
  routes.add({.method = Method::Put, .path = "/suppliers/{id}", .access = manage, .handler = update_supplier});
  routes.add({.method = Method::Patch,
              .path = "/suppliers/{id}/status",
              .access = manage,
              .handler = patch_supplier_status});
}

}  // namespace cvl::service::api
