/*
 * Serves supplier records by describing them as data: kSuppliers hands the shared resource code
 * the permissions, text fields, SQL, sort keys and statuses, plus a few hooks. On a write, read
 * fills a SupplierForm from the body and collects errors, then bind supplies the values that the
 * field table does not cover. On a read, more_json puts those same values into the answer, and
 * list_item cuts a row down for callers without supplier permissions. Field columns, SQL
 * placeholders, selected columns and hooks are tied together by name, so a new column has to be
 * added to each of them.
 */
#include "api/masters/suppliers.hpp"

#include <cstdint>
#include <optional>
#include <string>

#include "api/resource.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api {

namespace {

using http::Json;
using namespace masters;

// Holds what the field table cannot: state is derived from the state code rather than typed in,
// and credit_days is a number that may be absent. The text fields themselves sit in the base
// form's texts.
struct SupplierForm : RecordForm {
  std::string state;
  std::optional<std::int64_t> credit_days;
};

// What the screens that only choose a supplier for a document read.
Json supplier_option_json(const db::Row& row) {
  // Reads its values from a row selected with the full column list, so a key added here needs its
  // column there too.
  return {{"id", row.text("id")},
          {"code", row.text("code")},
          {"name", row.text("name")},
          {"stateCode", row.text("state_code")},
          {"state", row.text("state")},
          {"gstin", text_or_null(row, "gstin")},
          {"status", row.text("status")}};
}

// A macro rather than a constant, because adjacent string literals are joined at compile time into
// one statement. The trailing space matters: WHERE follows directly. One record and the list share
// these columns, so the hooks below find the same names in both.
#define CVL_SUPPLIER_COLUMNS                                                                                 \
  "SELECT id, code, name, contact_person, phone, email, status, state_code, state, gstin, pan, credit_days, " \
  "drug_licence_no, drug_licence_no2, drug_licence_valid_to, address_line1, address_line2, city, pincode, "   \
  "notes, version FROM suppliers "
// Shared by count and list so that the total agrees with the rows. A null :status or :pattern
// switches its test off. The columns are lower-cased but the pattern is not, so it must arrive in
// lower case. The doubled backslash reaches SQL as one, which lets a pattern match % or _
// literally.
#define CVL_SUPPLIER_FILTER                                                                                  \
  "WHERE (:status IS NULL OR status = :status) AND (:pattern IS NULL OR lower(name) LIKE :pattern ESCAPE "  \
  "'\\' OR lower(code) LIKE :pattern ESCAPE '\\' OR lower(coalesce(gstin, '')) LIKE :pattern ESCAPE '\\' OR " \
  "lower(coalesce(phone, '')) LIKE :pattern ESCAPE '\\')"

// Initializers must stay in the member order of Resource. The update matches both id and version,
// so a stale version changes no row: a form loaded at version 3 misses once another save has made
// it 4. The status statement ignores the version but still raises it, which makes forms opened
// earlier stale as well. The insert skips a conflicting row instead of failing, so a clash shows
// as no row inserted.
const Resource<SupplierForm> kSuppliers{
    .path = "/suppliers",
    .what = "supplier",
    .reads = http::Access::any_of({"SUPPLIER_VIEW", "SUPPLIER_MANAGE", "PURCHASE_VIEW", "PURCHASE_CREATE",
                                   "PAYMENT_VIEW", "PAYMENT_CREATE", "ACCOUNTING_VIEW", "REPORT_VIEW"}),
    .one_reads = http::Access::any_of({"SUPPLIER_VIEW", "SUPPLIER_MANAGE"}),
    .writes = http::Access::all_of({"SUPPLIER_MANAGE"}),
    .code = CodeKind::Supplier,
    .fields = {
        {.name = "code", .column = "code", .max = kPatternMax, .pattern = code_shaped, .pattern_message = kCodeMessage},
        {.name = "name", .column = "name", .min = 1, .max = 200, .required_message = kRequiredMessage},
        {.name = "contactPerson", .column = "contact_person", .max = 120},
        {.name = "phone", .column = "phone", .max = 30},
        {.name = "email", .column = "email", .max = 254, .pattern = tenancy::email_shaped,
         .pattern_message = kEmailMessage},
        {.name = "stateCode", .column = "state_code", .min = 2, .max = 2, .pattern = tenancy::state_code_shaped,
         .pattern_message = kStateMessage, .required_message = kStateMessage},
        {.name = "gstin", .column = "gstin", .max = kPatternMax, .letters = Case::Upper,
         .pattern = tenancy::valid_gstin, .pattern_message = kGstinMessage},
        {.name = "pan", .column = "pan", .max = kPatternMax, .letters = Case::Upper, .pattern = tenancy::valid_pan,
         .pattern_message = kPanMessage},
        {.name = "drugLicenceNo", .column = "drug_licence_no", .max = 100},
        {.name = "drugLicenceNo2", .column = "drug_licence_no2", .max = 100},
        {.name = "drugLicenceValidTo", .column = "drug_licence_valid_to", .max = kPatternMax,
         .pattern = date_shaped, .pattern_message = kDateMessage},
        {.name = "addressLine1", .column = "address_line1", .max = 200},
        {.name = "addressLine2", .column = "address_line2", .max = 200},
        {.name = "city", .column = "city", .max = 100},
        {.name = "pincode", .column = "pincode", .max = 10},
        {.name = "notes", .column = "notes", .max = 1000},
    },
    .sql = {
        .select = CVL_SUPPLIER_COLUMNS "WHERE id = :id",
        .exists = "SELECT id FROM suppliers WHERE id = :id",
        .insert = "INSERT INTO suppliers (id, code, name, contact_person, phone, email, status, state_code, state, "
                  "gstin, pan, credit_days, drug_licence_no, drug_licence_no2, drug_licence_valid_to, "
                  "address_line1, address_line2, city, pincode, notes, created_at, updated_at, version) VALUES "
                  "(:id, :code, :name, :contact_person, :phone, :email, :status, :state_code, :state, :gstin, :pan, "
                  ":credit_days, :drug_licence_no, :drug_licence_no2, :drug_licence_valid_to, :address_line1, "
                  ":address_line2, :city, :pincode, :notes, :now, :now, 1) ON CONFLICT DO NOTHING",
        // A blank code keeps the stored one.
        .update = "UPDATE suppliers SET code = coalesce(:code, code), name = :name, contact_person = :contact_person, "
                  "phone = :phone, email = :email, status = coalesce(:status, status), state_code = :state_code, "
                  "state = :state, gstin = :gstin, pan = :pan, credit_days = :credit_days, "
                  "drug_licence_no = :drug_licence_no, drug_licence_no2 = :drug_licence_no2, "
                  "drug_licence_valid_to = :drug_licence_valid_to, address_line1 = :address_line1, "
                  "address_line2 = :address_line2, city = :city, pincode = :pincode, notes = :notes, "
                  "updated_at = :now, version = version + 1 WHERE id = :id AND version = :version",
        .status = "UPDATE suppliers SET status = :status, updated_at = :now, version = version + 1 WHERE id = :id",
        .count = "SELECT COUNT(*) FROM suppliers " CVL_SUPPLIER_FILTER,
        .list = CVL_SUPPLIER_COLUMNS CVL_SUPPLIER_FILTER,
        .code_taken = "SELECT id FROM suppliers WHERE lower(code) = lower(:code) AND id <> :id",
    },
    .sorts = {{{"code", "lower(code)"}, {"name", "lower(name)"}, {"status", "status"}}, "name",
              http::SortDirection::Ascending, "lower(name) ASC, id ASC"},
    .statuses = {"ACTIVE", "BLOCKED", "INACTIVE"},
    .read = [](const Json& body, SupplierForm& form, http::FieldErrors& errors) {
      // The keys passed to at() must be names from the field table above. Both values are checked
      // together because the GSTIN has to agree with the state code, and the state stored beside
      // them comes from this call, not from the body.
      form.state =
          check_state_and_gstin(form.texts.at("stateCode"), form.texts.at("gstin"), "stateCode", "gstin", errors);
      form.credit_days = read_credit_days(body, errors);
      // The same three statuses stand in .statuses; change both together. When the update receives
      // a null status, its coalesce keeps the stored one.
      form.status = read_choice(body, "status", {"ACTIVE", "BLOCKED", "INACTIVE"}, "Choose Active, Blocked or Inactive",
                                errors);
    },
    .bind = [](const SupplierForm& form, db::Params& params) {
      // These names fill :state and :credit_days in the insert and the update. Neither has an
      // entry in the field table, so dropping a line here would leave its placeholder without a
      // value.
      params.push_back({"state", form.state});
      params.push_back({"credit_days", form.credit_days});
    },
    .more_json = [](const db::Row& row, Json& out) {
      out["state"] = row.text("state");
      out["creditDays"] = int_or_null(row, "credit_days");
    },
    .list_item = [](const TenantContext& context, const db::Row& row, Json whole) {
      // The list admits more permissions than reading one supplier does, so the narrowing happens
      // row by row here. A caller holding just PAYMENT_CREATE gets the name and GSTIN, but not the
      // phone, notes or credit days.
      return context.holds_any({"SUPPLIER_VIEW", "SUPPLIER_MANAGE"}) ? whole : supplier_option_json(row);
    },
};

#undef CVL_SUPPLIER_COLUMNS
#undef CVL_SUPPLIER_FILTER

}  // namespace

void add_supplier_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  add_resource_routes(routes, kSuppliers);
}

}  // namespace cvl::service::api
