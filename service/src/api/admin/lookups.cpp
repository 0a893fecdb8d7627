#include "api/admin/lookups.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "api/tenant_routes.hpp"
#include "db/ids.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using http::Result;

// The lists in the order of their `list_no` in kLookups.
enum List : std::int64_t {
  kBranches = 1,
  kWarehouses,
  kManufacturers,
  kCategories,
  kDosageForms,
  kSchedules,
  kTaxProfiles,
  kUnits,
  kPriceLists,
  kCustomerTypes,
};

constexpr std::array<const char*, 10> kListNames = {
    "branches", "warehouses", "manufacturers", "categories", "dosageForms",
    "schedules", "taxProfiles", "units",     "priceLists", "customerTypes",
};

// Every list in one statement: lookups are read by every editor that opens, so the answer costs
// one round trip. Each arm yields (list_no, id, code, name, branch_id, sort_number); the rows are
// put in order by listed_before() rather than by one ORDER BY over the whole union, which costs
// SQLite a sorter for every arm. The branch test (the owner, or no limits, or a listed branch)
// is repeated in each arm that needs it; lookups.hpp states the rule.
constexpr db::Sql kLookups =
    "SELECT CAST(1 AS BIGINT) AS list_no, b.id AS id, b.code AS code, b.name AS name, "
    "CAST(NULL AS TEXT) AS branch_id, CAST(0 AS BIGINT) AS sort_number "
    "FROM branches b WHERE b.status = 'ACTIVE' AND ("
    "EXISTS (SELECT 1 FROM users u WHERE u.id = :user_id AND u.is_owner = 1) "
    "OR NOT EXISTS (SELECT 1 FROM user_branches ub WHERE ub.user_id = :user_id) "
    "OR EXISTS (SELECT 1 FROM user_branches ub WHERE ub.user_id = :user_id AND ub.branch_id = b.id)) "
    "UNION ALL "
    "SELECT 2, w.id, w.code, w.name, w.branch_id, 0 "
    "FROM warehouses w JOIN branches b ON b.id = w.branch_id "
    "WHERE w.status = 'ACTIVE' AND b.status = 'ACTIVE' AND ("
    "EXISTS (SELECT 1 FROM users u WHERE u.id = :user_id AND u.is_owner = 1) "
    "OR ((NOT EXISTS (SELECT 1 FROM user_branches ub WHERE ub.user_id = :user_id) "
    "OR EXISTS (SELECT 1 FROM user_branches ub WHERE ub.user_id = :user_id AND ub.branch_id = b.id)) "
    "AND (NOT EXISTS (SELECT 1 FROM user_warehouses uw WHERE uw.user_id = :user_id) "
    "OR EXISTS (SELECT 1 FROM user_warehouses uw WHERE uw.user_id = :user_id AND uw.warehouse_id = w.id)))) "
    "UNION ALL "
    "SELECT 3, m.id, m.code, m.name, NULL, 0 FROM manufacturers m WHERE m.status = 'ACTIVE' "
    "UNION ALL "
    "SELECT 4, c.id, NULL, c.name, NULL, 0 FROM categories c WHERE c.status = 'ACTIVE' "
    "UNION ALL "
    "SELECT 5, d.code, d.code, d.name, NULL, d.sort_order FROM dosage_forms d WHERE d.status = 'ACTIVE' "
    "UNION ALL "
    "SELECT 6, s.code, s.code, s.name, NULL, s.sort_order FROM drug_schedules s "
    "WHERE s.status = 'ACTIVE' "
    "UNION ALL "
    "SELECT 7, t.id, t.code, t.name, NULL, coalesce((SELECT r.igst_thousandths FROM tax_rates r "
    "WHERE r.tax_profile_id = t.id AND r.effective_from <= :today ORDER BY r.effective_from DESC LIMIT 1), "
    "1000000) FROM tax_profiles t WHERE t.status = 'ACTIVE' "
    "UNION ALL "
    "SELECT 8, n.code, n.code, n.name, NULL, n.sort_order FROM units n WHERE n.status = 'ACTIVE' "
    "UNION ALL "
    "SELECT 9, p.id, p.code, p.name, NULL, 0 FROM price_lists p WHERE p.status = 'ACTIVE' "
    "UNION ALL "
    "SELECT 10, k.code, k.code, k.name, NULL, k.sort_order FROM customer_types k "
    "WHERE k.status = 'ACTIVE'";

// Today's UTC calendar date, for the tax rate in force.
std::string today_text() { return db::timestamp_utc(std::chrono::system_clock::now()).substr(0, 10); }

// Byte order after ASCII lower-casing, as lower() orders on both backends.
bool less_ignoring_ascii_case(std::string_view a, std::string_view b) {
  const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; };
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) {
    return static_cast<unsigned char>(lower(x)) < static_cast<unsigned char>(lower(y));
  });
}

// Within a list: its sort number (sort order, or the tax rate), then the name ignoring case, then
// the id, so that the order never depends on the backend.
bool listed_before(const db::Row& a, const db::Row& b) {
  const std::int64_t a_number = a.int64("sort_number");
  const std::int64_t b_number = b.int64("sort_number");
  if (a_number != b_number) return a_number < b_number;
  const std::string& a_name = a.text("name");
  const std::string& b_name = b.text("name");
  if (less_ignoring_ascii_case(a_name, b_name)) return true;
  if (less_ignoring_ascii_case(b_name, a_name)) return false;
  return a.text("id") < b.text("id");
}

// A JSON string. Plain text is copied as it is; anything else (quotes, backslashes, control
// characters, non-ASCII text) goes through the JSON library, which also replaces invalid UTF-8.
void append_string(std::string& out, const std::string& text) {
  const bool plain =
      std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7F && c != '"' && c != '\\'; });
  if (plain) {
    out += '"';
    out += text;
    out += '"';
  } else {
    out += Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}

void append_field(std::string& out, std::string_view key, const std::string& text) {
  out += '"';
  out += key;
  out += "\":";
  append_string(out, text);
}

void append_item(std::string& out, std::int64_t list, const db::Row& row) {
  switch (list) {
    case kDosageForms:
      append_string(out, row.text("code"));
      return;
    case kSchedules:
    case kUnits:
    case kCustomerTypes:
      append_field(out += '{', "code", row.text("code"));
      append_field(out += ',', "name", row.text("name"));
      break;
    case kBranches:
    case kWarehouses:
      append_field(out += '{', "id", row.text("id"));
      append_field(out += ',', "code", row.text("code"));
      append_field(out += ',', "name", row.text("name"));
      if (list == kWarehouses) append_field(out += ',', "branchId", row.text("branch_id"));
      break;
    default:  // manufacturers, categories, tax profiles, price lists
      append_field(out += '{', "id", row.text("id"));
      append_field(out += ',', "name", row.text("name"));
      break;
  }
  out += '}';
}

// The answer is written straight into its text: every editor that opens reads it, and a document
// tree of a hundred small objects would cost more than the query itself.
Result<http::Response> lookups(TenantContext& context) {
  CVL_TRY(rows, context.db.query(kLookups, {{"user_id", context.user().user_id}, {"today", today_text()}}));
  std::array<std::vector<const db::Row*>, kListNames.size()> lists;
  for (const db::Row& row : rows) {
    lists.at(static_cast<std::size_t>(row.int64("list_no") - 1)).push_back(&row);
  }
  http::Response response;
  response.status = 200;
  response.content_type = "application/json";
  std::string& out = response.body;
  out.reserve(256 + rows.size() * 96);
  out += '{';
  for (std::size_t i = 0; i < lists.size(); ++i) {
    std::sort(lists[i].begin(), lists[i].end(),
              [](const db::Row* a, const db::Row* b) { return listed_before(*a, *b); });
    if (i > 0) out += ',';
    out += '"';
    out += kListNames[i];
    out += "\":[";
    for (std::size_t j = 0; j < lists[i].size(); ++j) {
      if (j > 0) out += ',';
      append_item(out, static_cast<std::int64_t>(i + 1), *lists[i][j]);
    }
    out += ']';
  }
  out += '}';
  return response;
}

}  // namespace

void add_lookup_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  routes.add({.method = http::Method::Get,
              .path = "/lookups",
              .access = http::Access::signed_in(),
              .handler = [](const http::Request&, TenantContext& context) { return lookups(context); }});
}

}  // namespace cvl::service::api
