/*
 * Keeps price lists and their dated product overrides. A list's body is parsed into a ListForm
 * with its errors collected, then written inside a transaction and read back for the answer.
 * Updates carry the version the caller last saw, which is compared with the stored one and again
 * guarded in the UPDATE itself. Overrides have no logic of their own here: their handlers hand a
 * set of SQL statements and texts to the shared dated-rate functions, which rely on the column
 * names, bind names and row order of those statements.
 */
#include "api/pricing/price_lists.hpp"

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "api/pricing/dated_rates.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "domain/decimal.hpp"
#include "http/records.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api {

namespace {

using dated_rates::FieldLabel;
using dated_rates::invalid;
using domain::Decimal;
using domain::DecimalError;
using domain::DecimalRule;
using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;

// item_count counts stored overrides without looking at dates, so past and future rates of one
// product each count. The id settles the order of codes that are equal in lower case.
constexpr db::Sql kSelectLists =
    "SELECT l.id, l.code, l.name, l.basis, l.adjustment_thousandths, l.status, l.version, "
    "(SELECT COUNT(*) FROM price_list_items i WHERE i.price_list_id = l.id) AS item_count "
    "FROM price_lists l ORDER BY lower(l.code), l.id";
// Must select the same columns as kSelectLists, because list_json reads rows from both.
constexpr db::Sql kSelectList =
    "SELECT l.id, l.code, l.name, l.basis, l.adjustment_thousandths, l.status, l.version, "
    "(SELECT COUNT(*) FROM price_list_items i WHERE i.price_list_id = l.id) AS item_count "
    "FROM price_lists l WHERE l.id = :id";
constexpr db::Sql kListExists = "SELECT id FROM price_lists WHERE id = :id";
// A conflict inserts nothing instead of failing, and create_list takes zero rows to mean that the
// code is in use.
constexpr db::Sql kInsertList =
    "INSERT INTO price_lists (id, code, name, basis, adjustment_thousandths, status, created_at, updated_at, "
    "version) VALUES (:id, :code, :name, :basis, :adjustment, :status, :now, :now, 1) ON CONFLICT DO NOTHING";
// Ignores case, so "Retail" and "RETAIL" clash. Leaving out the list's own id lets an update keep
// its code or change just its case.
constexpr db::Sql kListCodeTaken = "SELECT id FROM price_lists WHERE lower(code) = lower(:code) AND id <> :id";
constexpr db::Sql kUpdateList =
    "UPDATE price_lists SET code = :code, name = :name, basis = :basis, adjustment_thousandths = :adjustment, "
    "status = :status, updated_at = :now, version = version + 1 WHERE id = :id AND version = :version";

constexpr db::Sql kSelectItems =
    "SELECT i.id, i.product_id, p.name AS product_name, p.code AS product_code, i.rate, i.discount_thousandths, "
    "i.effective_from FROM price_list_items i JOIN products p ON p.id = i.product_id "
    "WHERE i.price_list_id = :owner_id ORDER BY lower(p.name), p.id, i.effective_from DESC";
constexpr db::Sql kSelectItem =
    "SELECT i.id, i.product_id, p.name AS product_name, p.code AS product_code, i.rate, i.discount_thousandths, "
    "i.effective_from FROM price_list_items i JOIN products p ON p.id = i.product_id WHERE i.id = :id";
// Guarded by the product's latest start on the list, so the check and the write are one statement.
constexpr db::Sql kInsertItem =
    "INSERT INTO price_list_items (id, price_list_id, product_id, rate, discount_thousandths, effective_from, "
    "created_at, updated_at, version) SELECT :id, l.id, :product_id, :rate, :discount, :effective_from, :now, :now, 1 "
    "FROM price_lists l WHERE l.id = :owner_id AND NOT EXISTS (SELECT 1 FROM price_list_items i "
    "WHERE i.price_list_id = l.id AND i.product_id = :product_id AND i.effective_from >= :effective_from) "
    "ON CONFLICT DO NOTHING";
// An aggregate without GROUP BY returns one row even when nothing matches, with a NULL `latest`;
// the caller can therefore use query_one.
constexpr db::Sql kLatestItemStart =
    "SELECT max(effective_from) AS latest FROM price_list_items WHERE price_list_id = :owner_id "
    "AND product_id = :product_id";
constexpr db::Sql kDeleteItem = "DELETE FROM price_list_items WHERE id = :id AND price_list_id = :owner_id";

constexpr FieldLabel kListLabels[] = {{"code", "Code"},       {"name", "Name"},     {"basis", "Based on"},
                                      {"adjustmentPct", "Adjustment (%)"}, {"active", "Active"},
                                      {"version", "Version"}};
// Compared exactly as written here. A new basis must also be added to the message in read_basis.
constexpr std::array<std::string_view, 5> kBases = {"MRP", "PTR", "PTS", "SELLING", "PURCHASE"};
// Three integer digits let the parser accept up to 999.999 either way; read_adjustment applies the
// real limits.
constexpr DecimalRule kAdjustment{.scale = 3, .integer_digits = 3, .allow_negative = true};


Json list_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"code", row.text("code")},
          {"name", row.text("name")},
          {"basis", row.text("basis")},
          {"adjustmentPct", Decimal::of_units(row.int64("adjustment_thousandths"), 3).to_string()},
          {"active", row.text("status") == "ACTIVE"},
          {"itemCount", row.int64("item_count")},
          {"version", row.int64("version")}};
}

// Accepts the database or an open transaction. Inside a transaction it sees that transaction's own
// writes, which is how create and update read back what they saved.
Result<db::Row> read_list(db::Executor& db, const std::string& id) {
  CVL_TRY(row, db.query_optional(kSelectList, {{"id", id}}));
  if (!row) return ApiError::not_found("No such price list");
  return std::move(*row);
}

// ---- The list's form.

struct ListForm {
  // The defaults below stand for fields the body leaves out, on an update as well as on a create.
  // A PUT without `basis` therefore saves PTR rather than keeping the stored basis; likewise the
  // adjustment becomes 0 and the list active.
  std::string code;
  std::string name;
  std::string basis = "PTR";
  std::int64_t adjustment = 0;  // thousandths of a percent
  bool active = true;
};

bool blank(const Json& value) {
  return value.is_null() || (value.is_string() && http::trim_blanks(value.get_ref<const std::string&>()).empty());
}

// Returns the text even when it is too long, so the result is usable only if no error was added.
// The limit counts by tenancy::text_length and not by bytes, so it must not be replaced with
// size().
std::string required_text(const Json& body, const char* field, std::size_t max, FieldErrors& errors) {
  const auto found = body.find(field);
  // A value of another type returns at once, so it gets one error, and below this point a value
  // that is neither absent nor null is known to be text.
  if (found != body.end() && !found->is_null() && !found->is_string()) {
    errors.emplace(field, "Must be text");
    return {};
  }
  std::string text = found == body.end() || found->is_null()
                         ? std::string()
                         : std::string(http::trim_blanks(found->get_ref<const std::string&>()));
  if (text.empty()) {
    errors.emplace(field, "Required");
  } else if (tenancy::text_length(text) > max) {
    errors.emplace(field, "Must be at most " + std::to_string(max) + " characters");
  }
  return text;
}

// Absent and null keep the form's default. There is no trimming or case folding, so "ptr" and an
// empty text are refused.
void read_basis(const Json& body, ListForm& form, FieldErrors& errors) {
  const auto found = body.find("basis");
  if (found == body.end() || found->is_null()) return;
  if (found->is_string()) {
    for (std::string_view basis : kBases) {
      if (found->get_ref<const std::string&>() == basis) {
        form.basis = basis;
        return;
      }
    }
  }
  errors.emplace("basis", "Choose MRP, PTR, PTS, SELLING or PURCHASE");
}

// Blank keeps the default of 0. 12.5 is stored as 12500 thousandths; -100 and 100 are still
// accepted, 100.001 is not.
void read_adjustment(const Json& body, ListForm& form, FieldErrors& errors) {
  const auto found = body.find("adjustmentPct");
  if (found == body.end() || blank(*found)) return;
  const domain::ParsedDecimal parsed = domain::decimal_from_json(*found, kAdjustment);
  if (!parsed && parsed.error == DecimalError::TooManyDecimals) {
    errors.emplace("adjustmentPct", "Up to 3 decimals");
  } else if (!parsed || *parsed.value < Decimal::of_units(-100, 0) || *parsed.value > Decimal::of_units(100, 0)) {
    errors.emplace("adjustmentPct", "-100 to 100");
  } else {
    form.adjustment = parsed.value->units();
  }
}

// Only a JSON boolean is taken; "true" and 1 are field errors.
void read_active(const Json& body, ListForm& form, FieldErrors& errors) {
  const auto found = body.find("active");
  if (found == body.end() || found->is_null()) return;
  if (!found->is_boolean()) {
    errors.emplace("active", "Must be true or false");
    return;
  }
  form.active = found->get<bool>();
}

// The form's fields, and the `version` too when `with_version` (an update).
Result<std::pair<ListForm, std::int64_t>> read_list_form(const Json& body, bool with_version) {
  FieldErrors errors;
  ListForm form;
  form.code = required_text(body, "code", 20, errors);
  form.name = required_text(body, "name", 120, errors);
  read_basis(body, form, errors);
  read_adjustment(body, form, errors);
  read_active(body, form, errors);
  // Stays 0 when no version is asked for; create_list does not use it.
  std::int64_t version = 0;
  if (with_version) {
    // The version's errors join those of the other fields, so a bad version and a missing name are
    // reported together.
    auto sent = http::required_version(body);
    if (sent) {
      version = *sent;
    } else {
      errors.insert(sent.error().errors.begin(), sent.error().errors.end());
    }
  }
  if (!errors.empty()) return invalid(std::move(errors), kListLabels);
  return std::pair{std::move(form), version};
}

// One initialiser list per statement: appending to a Params trips GCC 12's maybe-uninitialized
// warning on the moved values.
db::Params insert_params(const ListForm& form, const std::string& id) {
  return {{"id", id},
          {"code", form.code},
          {"name", form.name},
          {"basis", form.basis},
          {"adjustment", form.adjustment},
          {"status", form.active ? "ACTIVE" : "INACTIVE"},
          {"now", db::now_text()}};
}

// The version is bound for the WHERE clause; the new value is computed in SQL as version + 1.
db::Params update_params(const ListForm& form, const std::string& id, std::int64_t version) {
  return {{"id", id},
          {"code", form.code},
          {"name", form.name},
          {"basis", form.basis},
          {"adjustment", form.adjustment},
          {"status", form.active ? "ACTIVE" : "INACTIVE"},
          {"now", db::now_text()},
          {"version", version}};
}

// Used by both create and update, so a code in use gives the same field error however it was
// found.
ApiError code_taken() { return invalid({{"code", "This code is already in use"}}, kListLabels); }

// ---- Lists.

Result<http::Response> all_lists(const http::Request&, TenantContext& context) {
  CVL_TRY(rows, context.db.query(kSelectLists));
  // Starts as an array so that a tenant without lists gets [] and not null.
  Json out = Json::array();
  for (const db::Row& row : rows) out.push_back(list_json(row));
  return http::Response::json(200, out);
}

Result<http::Response> one_list(const http::Request& request, TenantContext& context) {
  CVL_TRY(row, read_list(context.db, std::string(request.param("id"))));
  return http::Response::json(200, list_json(row));
}

Result<http::Response> create_list(const http::Request& request, TenantContext& context) {
  CVL_TRY(checked, read_list_form(request.json, false));
  // The id is made here and not taken from the caller. The row is read back in the same
  // transaction, which supplies the item count and version that the form does not have.
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    const std::string id = db::new_id();
    CVL_TRY(inserted, tx.execute(kInsertList, insert_params(checked.first, id)));
    if (inserted == 0) return code_taken();
    CVL_TRY(row, read_list(tx, id));
    return http::Response::json(201, list_json(row));
  });
}

Result<http::Response> update_list(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(checked, read_list_form(request.json, true));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // The order decides which error the caller sees: an unknown list first, then a stale version,
    // then a code in use.
    CVL_TRY(current, read_list(tx, id));
    CVL_CHECK(http::check_version(checked.second, current.int64("version")));
    // kUpdateList has no conflict clause, so a code held by another list is looked for before the
    // write to give a field error instead of a database error.
    CVL_TRY(taken, tx.query_optional(kListCodeTaken, {{"code", checked.first.code}, {"id", id}}));
    if (taken) return code_taken();
    CVL_TRY(changed, tx.execute(kUpdateList, update_params(checked.first, id, checked.second)));
    // The version is matched once more in the UPDATE itself, so a change made after the read above
    // still ends as a stale version and overwrites nothing.
    if (changed == 0) return ApiError::stale_version();
    CVL_TRY(row, read_list(tx, id));
    return http::Response::json(200, list_json(row));
  });
}

// ---- Overrides.

const dated_rates::ProductRateSet kOverrides{.owner_exists = kListExists,
                                             .no_owner = "No such price list",
                                             .select_all = kSelectItems,
                                             .select_one = kSelectItem,
                                             .insert = kInsertItem,
                                             .latest_start = kLatestItemStart,
                                             .remove = kDeleteItem,
                                             .rate_param = "itemId",
                                             .what = "rate for this product",
                                             .no_rate = "No such price-list override"};

// This handler and the next two differ from the shared functions only in passing kOverrides, which
// lives as long as the program and so can be passed by reference.
Result<http::Response> list_items(const http::Request& request, TenantContext& context) {
  return dated_rates::list_product_rates(request, context, kOverrides);
}

Result<http::Response> add_item(const http::Request& request, TenantContext& context) {
  return dated_rates::add_product_rate(request, context, kOverrides);
}

Result<http::Response> remove_item(const http::Request& request, TenantContext& context) {
  return dated_rates::remove_product_rate(request, context, kOverrides);
}

}  // namespace

// Registers the list and override routes, all behind the same pricing permission. The shared
// functions read the owner from the parameter `id`, so the override paths must keep that name for
// the price list.
void add_price_list_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Method;
  const auto pricing = http::Access::all_of({"PRICING_MANAGE"});
  routes.add({.method = Method::Get, .path = "/price-lists", .access = pricing, .handler = all_lists});
  routes.add({.method = Method::Get, .path = "/price-lists/{id}", .access = pricing, .handler = one_list});
  routes.add({.method = Method::Post, .path = "/price-lists", .access = pricing, .handler = create_list});
  routes.add(
      {.method = Method::Put, .path = "/price-lists/{id}", .access = pricing, .handler = update_list});
  routes.add({.method = Method::Get,
              .path = "/price-lists/{id}/items",
              .access = pricing,
              .handler = list_items});
  routes.add(
      {.method = Method::Post, .path = "/price-lists/{id}/items", .access = pricing, .handler = add_item});
  // The name in braces must equal kOverrides.rate_param; remove_product_rate uses that text to
  // find the override's id in the path.
  routes.add({.method = Method::Delete,
              .path = "/price-lists/{id}/items/{itemId}",
              .access = pricing,
              .handler = remove_item});
}

}  // namespace cvl::service::api
