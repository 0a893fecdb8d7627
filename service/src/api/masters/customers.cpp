/*
 * Describes the customer resource as one table, kCustomers, which pairs form fields, SQL,
 * permissions and a set of hooks, and hands it to the shared resource code to be turned into
 * routes. A request body becomes a CustomerForm: plain texts follow the field table, while the
 * read hook adds amounts, flags and addresses and gathers errors by field path. The check hook
 * then looks up the customer type and price list, the bind hook supplies the values outside the
 * field table, and the after hook brings the address rows into line with the form. Going out,
 * more_json and the envelope hook turn rows back into JSON, and list rows are cut down for callers
 * who may only choose a customer. Field columns, SQL parameter names and the scales of the amounts
 * must agree between the two directions.
 */
#include "api/masters/customers.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "api/resource.hpp"
#include "db/ids.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;
using namespace masters;

// Checked before any item is read, so an oversized list costs one error and not one per address:
// 100 are accepted, 101 are refused.
constexpr std::size_t kMaxAddresses = 100;
// Amounts are stored as integers at this scale, so 1500.50 is kept as 150050. Writing and reading
// both use the constant; changing it would alter the meaning of the rows already stored.
constexpr int kAmountScale = 2;
// Three decimals, matching the column that counts thousandths: 12.5 percent is kept as 12500.
constexpr int kPercentScale = 3;

// ---- The form beyond its texts: amounts, flags and addresses.

const std::vector<TextField>& address_fields() {
  // One table serves reading, binding and output. Each column name is at once the SQL parameter in
  // the address INSERT and UPDATE and the column read back from the SELECT, so a new field has to
  // be added to those three statements too.
  static const std::vector<TextField> fields = {
      {.name = "line1", .column = "line1", .min = 1, .max = 200, .required_message = kRequiredMessage},
      {.name = "line2", .column = "line2", .max = 200},
      {.name = "city", .column = "city", .max = 100},
      {.name = "pincode", .column = "pincode", .max = 10},
      {.name = "stateCode", .column = "state_code", .min = 2, .max = 2, .pattern = tenancy::state_code_shaped,
       .pattern_message = kStateMessage, .required_message = kStateMessage},
  };
  return fields;
}

// The only bound on size is the digit rule. The largest value, 999999999999.99, is 99999999999999
// in stored units, which fits a 64-bit integer with ample room.
const DecimalField kCreditLimit{.name = "creditLimit",
                                .rule = {.scale = kAmountScale, .integer_digits = 12},
                                .max = std::nullopt,
                                .message = "Amount with up to 2 decimals"};
// Three integer digits alone would let 999.999 through; the maximum of 100 is what narrows it. Too
// many decimals has a message of its own, so that the user is not told the range is wrong.
const DecimalField kDefaultDiscount{.name = "defaultDiscountPct",
                                    .rule = {.scale = kPercentScale, .integer_digits = 3},
                                    .max = domain::Decimal::of_units(100, 0),
                                    .message = "0-100",
                                    .decimals_message = "0-100 with up to 3 decimals"};

// One address as read from the body. The type stays empty when it was missing or not one of the
// choices, and the state is the result of the state code check, not something the client sends.
struct AddressForm {
  std::optional<std::string> id;  // as sent; kept only when it is one of this customer's
  std::string type;
  Texts texts;
  std::string state;
  bool is_default = false;
};

// Adds to the shared record form what does not fit a plain text field. An empty optional means
// that no value was given, which is kept apart from a value of zero.
struct CustomerForm : RecordForm {
  std::string state;
  bool whatsapp_opt_in = false;
  std::optional<std::int64_t> credit_days;
  std::optional<domain::Decimal> credit_limit;
  std::optional<domain::Decimal> default_discount;
  std::vector<AddressForm> addresses;
};

// Reads the address list into the form. A fault in the list as a whole ends the reading, while a
// fault in one item is noted under its index and the loop goes on, so one response can report
// several addresses. Addresses with errors are still added to the form, and items that are not
// objects are skipped, so the form may be saved only when no errors were recorded.
void read_addresses(const Json& body, CustomerForm& form, FieldErrors& errors) {
  const auto found = body.find("addresses");
  // A missing or null list counts as an empty one. Since save_addresses deletes what the form does
  // not keep, an update sent without the list removes the customer's stored addresses.
  if (found == body.end() || found->is_null()) return;
  if (!found->is_array()) {
    errors.emplace("addresses", "Must be a list of addresses");
    return;
  }
  if (found->size() > kMaxAddresses) {
    errors.emplace("addresses", "At most " + std::to_string(kMaxAddresses) + " addresses");
    return;
  }
  std::set<std::string> defaults;  // types that already have their default address
  for (std::size_t i = 0; i < found->size(); ++i) {
    const Json& item = (*found)[i];
    // Error keys carry the position in the sent list, counted from zero: a bad first line in the
    // third address is reported under addresses[2].line1.
    const std::string prefix = "addresses[" + std::to_string(i) + "].";
    if (!item.is_object()) {
      errors.emplace("addresses[" + std::to_string(i) + "]", "Must be an address");
      continue;
    }
    AddressForm address;
    // An id that is not a string is ignored without an error, and the address is then saved as a
    // new one.
    if (const auto id = item.find("id"); id != item.end() && id->is_string()) address.id = id->get<std::string>();
    address.type = read_choice(item, "addressType", {"BILLING", "SHIPPING"}, "Choose Billing or Shipping", errors, prefix)
                       .value_or("");
    // read_choice can come back empty without recording an error, as when the field is absent. The
    // type is required here, so that case gets its error now, unless one is already recorded for
    // the field.
    if (address.type.empty() && !errors.contains(prefix + "addressType")) {
      errors.emplace(prefix + "addressType", "Choose Billing or Shipping");
    }
    address.texts = read_texts(item, address_fields(), errors, prefix);
    // An address has no GSTIN of its own, so an empty one is passed and only the state code
    // matters.
    address.state = check_state_and_gstin(address.texts.at("stateCode"), "", prefix + "stateCode", prefix + "gstin", errors);
    address.is_default = read_flag(item, "isDefault", false, errors, prefix);
    // The insert fails when the type is already in the set, which marks the second default.
    // Defaults for BILLING at index 0 and SHIPPING at index 1 are fine; another SHIPPING default
    // at index 2 is refused under addresses[2].isDefault. Having no default at all is allowed.
    if (address.is_default && !address.type.empty() && !defaults.insert(address.type).second) {
      errors.emplace(prefix + "isDefault", "Only one default address per type");
    }
    form.addresses.push_back(std::move(address));
  }
}

// ---- Addresses, written after the customer in the same transaction.

constexpr db::Sql kSelectAddresses =
    "SELECT id, address_type, line1, line2, city, pincode, state_code, state, is_default "
    "FROM customer_addresses WHERE customer_id = :id ORDER BY position, id";

// The ids this customer owns now; save_addresses trusts a sent id only if it is among them.
constexpr db::Sql kAddressIds = "SELECT id FROM customer_addresses WHERE customer_id = :id";

// An active type or price list, or the one the record has now (deactivated since).
constexpr db::Sql kCustomerTypeUsable =
    "SELECT code FROM customer_types WHERE code = :code AND (status = 'ACTIVE' OR code = :current)";
// The second half of the condition lets a customer keep a price list that was deactivated after it
// was chosen, while nobody else can newly pick it.
constexpr db::Sql kPriceListUsable =
    "SELECT id FROM price_lists WHERE id = :id AND (status = 'ACTIVE' OR id = :current)";

// Timestamps share one value and the version starts at 1.
constexpr db::Sql kInsertAddress =
    "INSERT INTO customer_addresses (id, customer_id, position, address_type, line1, line2, city, pincode, "
    "state_code, state, is_default, created_at, updated_at, version) VALUES (:id, :customer_id, :position, "
    ":address_type, :line1, :line2, :city, :pincode, :state_code, :state, :is_default, :now, :now, 1)";

// Leaves created_at alone and raises the version without comparing it. The customer_id in the
// condition keeps the statement from touching an address of another customer.
constexpr db::Sql kUpdateAddress =
    "UPDATE customer_addresses SET position = :position, address_type = :address_type, line1 = :line1, "
    "line2 = :line2, city = :city, pincode = :pincode, state_code = :state_code, state = :state, "
    "is_default = :is_default, updated_at = :now, version = version + 1 WHERE id = :id AND customer_id = :customer_id";

// Tied to the customer as well as the id, like the update.
constexpr db::Sql kDeleteAddress = "DELETE FROM customer_addresses WHERE id = :id AND customer_id = :customer_id";

// Expects a row of kSelectAddresses. The flag is stored as an integer and goes out as a JSON
// boolean.
Json address_json(const db::Row& row) {
  Json out = Json::object();
  out["id"] = row.text("id");
  out["addressType"] = row.text("address_type");
  add_text_json(out, row, address_fields());
  out["state"] = row.text("state");
  out["isDefault"] = row.int64("is_default") != 0;
  return out;
}

// A checked decimal's integer units at the column's scale (the form's rule keeps it in range).
std::optional<std::int64_t> units_at(const std::optional<domain::Decimal>& value, int scale) {
  // No value stays no value, so a blank amount is not turned into a stored zero.
  if (!value) return std::nullopt;
  // Rescaling 12.5 to scale 3 gives 12500 units, and 2500 to scale 2 gives 250000. The result is
  // dereferenced without a test, so the scale passed must be the one in the field's own rule.
  return value->rescaled(scale)->units();
}

// The customer type and price list must be usable; `current_*` are the record's own (empty on
// create).
http::Status check_references(db::Executor& tx, const CustomerForm& form, const std::string& current_type,
                              const std::string& current_price_list) {
  // Both lookups run before returning, so a form with a wrong type and a wrong price list gets
  // both errors at once. A database failure returns straight away instead.
  FieldErrors errors;
  CVL_TRY(type, tx.query_optional(kCustomerTypeUsable, {{"code", form.texts.at("customerType")}, {"current", current_type}}));
  if (!type) errors.emplace("customerType", "Choose a customer type from the list");
  // The price list is optional, so a blank one skips the lookup; the customer type is a required
  // field and is looked up each time.
  if (const std::string& price_list = form.texts.at("priceListId"); !price_list.empty()) {
    CVL_TRY(found, tx.query_optional(kPriceListUsable, {{"id", price_list}, {"current", current_price_list}}));
    if (!found) errors.emplace("priceListId", "Choose a price list from the list");
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  return http::ok_status();
}

// Replaces the customer's addresses with the form's, keeping the ids of its own addresses.
http::Status save_addresses(db::Executor& tx, const std::string& customer_id, const CustomerForm& form,
                            const std::string& now) {
  // Taken before anything is written, so ids made in the loop below are not in this set and the
  // final deletion cannot reach them.
  std::set<std::string> stored;
  CVL_TRY(rows, tx.query(kAddressIds, {{"id", customer_id}}));
  for (const db::Row& row : rows) stored.insert(row.text("id"));

  std::set<std::string> kept;
  for (std::size_t i = 0; i < form.addresses.size(); ++i) {
    const AddressForm& address = form.addresses[i];
    // A sent id is reused only if it belongs to this customer and has not been used earlier in the
    // list. With A and B stored and B, no id, B, X sent, the first B is updated, the other three
    // are inserted under new ids, and A is deleted. Without the last test the second B would
    // overwrite the first.
    const bool keep = address.id && stored.contains(*address.id) && !kept.contains(*address.id);
    const std::string id = keep ? *address.id : db::new_id();
    if (keep) kept.insert(id);
    db::Params params;
    add_text_params(params, address_fields(), address.texts);
    params.push_back({"id", id});
    params.push_back({"customer_id", customer_id});
    // The index in the form becomes the stored position, which kSelectAddresses sorts by, so
    // addresses come back in the order they were sent.
    params.push_back({"position", static_cast<std::int64_t>(i)});
    params.push_back({"address_type", address.type});
    params.push_back({"state", address.state});
    params.push_back({"is_default", address.is_default});
    params.push_back({"now", now});
    // Both statements take the same named parameters, so one list serves either.
    CVL_CHECK(tx.execute(keep ? kUpdateAddress : kInsertAddress, params));
  }
  // Whatever was stored and not claimed by the form goes. An empty form list therefore deletes
  // them all.
  for (const std::string& id : stored) {
    if (kept.contains(id)) continue;
    CVL_CHECK(tx.execute(kDeleteAddress, {{"id", id}, {"customer_id", customer_id}}));
  }
  return http::ok_status();
}

// What the pages that only choose a customer for a document read.
Json customer_option_json(const db::Row& row) {
  // Leaves out tax numbers, licences, credit terms and notes; a field added here becomes visible
  // to callers who lack the customer permissions.
  return {{"id", row.text("id")},       {"code", row.text("code")},
          {"name", row.text("name")},   {"phone", text_or_null(row, "phone")},
          {"stateCode", row.text("state_code")}, {"state", row.text("state")},
          {"status", row.text("status")}};
}

// ---- The resource.

#define CVL_CUSTOMER_COLUMNS                                                                               \
  "SELECT id, code, name, customer_type, contact_person, gstin, pan, drug_licence_no, drug_licence_no2, "  \
  "drug_licence_valid_to, phone, whatsapp_opt_in, email, state_code, state, credit_limit, credit_days, "    \
  "price_list_id, default_discount_thousandths, status, notes, version FROM customers "
// q finds the text in the name, code, GSTIN or phone; `type` filters on the customer type.
#define CVL_CUSTOMER_FILTER                                                                                \
  "WHERE (:status IS NULL OR status = :status) AND (:type IS NULL OR customer_type = :type) AND "          \
  "(:pattern IS NULL OR lower(name) LIKE :pattern ESCAPE '\\' OR lower(code) LIKE :pattern ESCAPE '\\' OR " \
  "lower(coalesce(gstin, '')) LIKE :pattern ESCAPE '\\' OR lower(coalesce(phone, '')) LIKE :pattern ESCAPE '\\')"

// Used both for the resource's statuses and for checking the body, so the two cannot drift apart.
const std::vector<std::string_view> kStatuses = {"ACTIVE", "BLOCKED", "INACTIVE"};

// The references are checked against the current row on update, so that a customer whose type
// or price list was since retired can still be saved unchanged; addresses go in after the row.
const Resource<CustomerForm> kCustomers{
    .path = "/customers",
    .what = "customer",
    .reads = http::Access::any_of({"CUSTOMER_VIEW", "CUSTOMER_MANAGE", "SALES_VIEW", "SALES_CREATE",
                                   "RECEIPT_CREATE", "PAYMENT_VIEW", "ACCOUNTING_VIEW", "REPORT_VIEW",
                                   "DELIVERY_MANAGE"}),
    .one_reads = http::Access::any_of({"CUSTOMER_VIEW", "CUSTOMER_MANAGE"}),
    .writes = http::Access::all_of({"CUSTOMER_MANAGE"}),
    .code = CodeKind::Customer,
    .fields = {
        {.name = "code", .column = "code", .max = kPatternMax, .pattern = code_shaped, .pattern_message = kCodeMessage},
        {.name = "name", .column = "name", .min = 1, .max = 200, .required_message = kRequiredMessage},
        {.name = "customerType", .column = "customer_type", .min = 1, .max = 40,
         .required_message = kRequiredMessage},
        {.name = "contactPerson", .column = "contact_person", .max = 120},
        {.name = "gstin", .column = "gstin", .max = kPatternMax, .letters = Case::Upper,
         .pattern = tenancy::valid_gstin, .pattern_message = kGstinMessage},
        {.name = "pan", .column = "pan", .max = kPatternMax, .letters = Case::Upper, .pattern = tenancy::valid_pan,
         .pattern_message = kPanMessage},
        {.name = "drugLicenceNo", .column = "drug_licence_no", .max = 100},
        {.name = "drugLicenceNo2", .column = "drug_licence_no2", .max = 100},
        {.name = "drugLicenceValidTo", .column = "drug_licence_valid_to", .max = kPatternMax,
         .pattern = date_shaped, .pattern_message = kDateMessage},
        {.name = "phone", .column = "phone", .max = 30},
        {.name = "email", .column = "email", .max = 254, .pattern = tenancy::email_shaped,
         .pattern_message = kEmailMessage},
        {.name = "stateCode", .column = "state_code", .min = 2, .max = 2, .pattern = tenancy::state_code_shaped,
         .pattern_message = kStateMessage, .required_message = kStateMessage},
        {.name = "priceListId", .column = "price_list_id", .max = kPatternMax},
        {.name = "notes", .column = "notes", .max = 1000},
    },
    .sql = {
        .select = CVL_CUSTOMER_COLUMNS "WHERE id = :id",
        .exists = "SELECT id FROM customers WHERE id = :id",
        .insert = "INSERT INTO customers (id, code, name, customer_type, contact_person, gstin, pan, drug_licence_no, "
                  "drug_licence_no2, drug_licence_valid_to, phone, whatsapp_opt_in, email, state_code, state, "
                  "credit_limit, credit_days, price_list_id, default_discount_thousandths, status, notes, created_at, "
                  "updated_at, version) VALUES (:id, :code, :name, :customer_type, :contact_person, :gstin, :pan, "
                  ":drug_licence_no, :drug_licence_no2, :drug_licence_valid_to, :phone, :whatsapp_opt_in, :email, "
                  ":state_code, :state, :credit_limit, :credit_days, :price_list_id, :default_discount, :status, "
                  ":notes, :now, :now, 1) ON CONFLICT DO NOTHING",
        // A blank code keeps the stored one.
        .update = "UPDATE customers SET code = coalesce(:code, code), name = :name, customer_type = :customer_type, "
                  "contact_person = :contact_person, gstin = :gstin, pan = :pan, drug_licence_no = :drug_licence_no, "
                  "drug_licence_no2 = :drug_licence_no2, drug_licence_valid_to = :drug_licence_valid_to, "
                  "phone = :phone, whatsapp_opt_in = :whatsapp_opt_in, email = :email, state_code = :state_code, "
                  "state = :state, credit_limit = :credit_limit, credit_days = :credit_days, "
                  "price_list_id = :price_list_id, default_discount_thousandths = :default_discount, "
                  "status = coalesce(:status, status), notes = :notes, updated_at = :now, version = version + 1 "
                  "WHERE id = :id AND version = :version",
        .status = "UPDATE customers SET status = :status, updated_at = :now, version = version + 1 WHERE id = :id",
        .count = "SELECT COUNT(*) FROM customers " CVL_CUSTOMER_FILTER,
        .list = CVL_CUSTOMER_COLUMNS CVL_CUSTOMER_FILTER,
        .code_taken = "SELECT id FROM customers WHERE lower(code) = lower(:code) AND id <> :id",
    },
    // A blank credit limit sorts as 0 (both mean no limit), so both backends agree on its place.
    .sorts = {{{"code", "lower(code)"},
               {"name", "lower(name)"},
               {"creditLimit", "coalesce(credit_limit, 0)"},
               {"status", "status"}},
              "name", http::SortDirection::Ascending, "lower(name) ASC, id ASC"},
    .statuses = kStatuses,
    .read = [](const Json& body, CustomerForm& form, FieldErrors& errors) {
      // Needs the texts to be filled in already. The code and the GSTIN are checked in one call,
      // with errors placed on their own fields, and the returned state is stored beside the code.
      form.state =
          check_state_and_gstin(form.texts.at("stateCode"), form.texts.at("gstin"), "stateCode", "gstin", errors);
      form.whatsapp_opt_in = read_flag(body, "whatsappOptIn", false, errors);
      form.credit_days = read_credit_days(body, errors);
      form.credit_limit = read_decimal(body, kCreditLimit, errors);
      form.default_discount = read_decimal(body, kDefaultDiscount, errors);
      // Unlike an address type, a missing status is no error here: it stays empty, and the
      // UPDATE's coalesce then keeps the stored status.
      form.status = read_choice(body, "status", kStatuses, "Choose Active, Blocked or Inactive", errors);
      read_addresses(body, form, errors);
    },
    .bind = [](const CustomerForm& form, db::Params& params) {
      // These names must match the placeholders in the INSERT and UPDATE. Note that
      // default_discount is the parameter while the column is default_discount_thousandths.
      params.push_back({"state", form.state});
      params.push_back({"whatsapp_opt_in", form.whatsapp_opt_in});
      params.push_back({"credit_limit", units_at(form.credit_limit, kAmountScale)});
      params.push_back({"credit_days", form.credit_days});
      params.push_back({"default_discount", units_at(form.default_discount, kPercentScale)});
    },
    .more_json = [](const db::Row& row, Json& out) {
      out["whatsappOptIn"] = row.int64("whatsapp_opt_in") != 0;
      out["state"] = row.text("state");
      // Reverses units_at, so the scale has to be the one used when binding: 250000 read at scale
      // 2 is 2500.
      out["creditLimit"] = decimal_or_null(row, "credit_limit", kAmountScale);
      out["creditDays"] = int_or_null(row, "credit_days");
      out["defaultDiscountPct"] = decimal_or_null(row, "default_discount_thousandths", kPercentScale);
    },
    .check = [](db::Executor& tx, const CustomerForm& form, const db::Row* current) -> http::Status {
      // A null row means a create, where there is no earlier type or price list to fall back on.
      if (!current) return check_references(tx, form, "", "");
      return check_references(tx, form, current->text("customer_type"),
                              current->optional_text("price_list_id").value_or(""));
    },
    .after = [](db::Executor& tx, const CustomerForm& form, const std::string& id) {
      // One timestamp is taken for the whole list, so addresses saved together carry the same
      // time.
      return save_addresses(tx, id, form, db::now_text());
    },
    .filters = [](const http::Request& request) -> Result<db::Params> {
      // An absent or empty type parameter binds as NULL, which the filter's ":type IS NULL" test
      // reads as no filtering.
      std::optional<std::string> type;
      if (auto wanted = request.query_param("type"); wanted && !wanted->empty()) type = *wanted;
      return db::Params{{"type", type}};
    },
    .list_item = [](const TenantContext& context, const db::Row& row, Json whole) {
      // The list is open to sales, receipt, report and other permissions that cannot open a single
      // customer. Those callers get the short form, so the pair named here should stay in step
      // with one_reads.
      return context.holds_any({"CUSTOMER_VIEW", "CUSTOMER_MANAGE"}) ? whole : customer_option_json(row);
    },
    // The detail envelope {customer, addresses}.
    .envelope = [](db::Executor& db, const Json& customer, const std::string& id) -> Result<Json> {
      CVL_TRY(addresses, db.query(kSelectAddresses, {{"id", id}}));
      // Starts as an array so that a customer without addresses gives an empty list rather than
      // null.
      Json list = Json::array();
      for (const db::Row& address : addresses) list.push_back(address_json(address));
      return Json{{"customer", customer}, {"addresses", std::move(list)}};
    },
};

#undef CVL_CUSTOMER_COLUMNS
#undef CVL_CUSTOMER_FILTER

}  // namespace

// Registers the whole resource in one call. The table it passes is a namespace-level constant, so
// it outlives the local routes object.
void add_customer_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  add_resource_routes(routes, kCustomers);
}

}  // namespace cvl::service::api
