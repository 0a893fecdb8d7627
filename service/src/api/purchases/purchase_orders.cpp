/*
 * Answers requests to list, read, create, edit and decide on purchase orders. The list is built
 * here from its own SQL, which holds the warehouse limit; the other handlers pass the user on to
 * the purchases functions with each call. Every write runs in one transaction that ends by reading
 * the order back through order_json, so a failure in either step returns an error in place of the
 * order. The status changes share a single handler maker, told apart by an OrderAction.
 */
#include "api/purchases/purchase_orders.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "api/inventory/inventory_common.hpp"
#include "api/tenant_routes.hpp"
#include "db/sql.hpp"
#include "http/figures.hpp"
#include "http/paging.hpp"
#include "http/records.hpp"
#include "purchases/purchase_orders.hpp"
#include "purchases/request_fields.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace {

namespace figures = http::figures;
using http::ApiError;
using http::Json;
using http::Result;

// The values offered to query_choice for the `status` filter. A status added to the orders has to
// be added here before the list can be filtered by it.
constexpr std::array<std::string_view, 6> kStatuses = {"DRAFT",    "APPROVED", "PARTIALLY_RECEIVED",
                                                       "RECEIVED", "CLOSED",   "CANCELLED"};

// One text for the count and the list, so both see the same orders. Each optional filter has the
// form "parameter is null, or the column matches", so a filter left out costs no separate
// statement. The search looks at the order number and the supplier's name, both lowered.
#define CVL_ORDERS_WHERE                                                                                     \
  "FROM purchase_orders o JOIN warehouses w ON w.id = o.warehouse_id WHERE " CVL_WAREHOUSE_ALLOWED(          \
      "o.warehouse_id") " AND (:status IS NULL OR o.status = :status) AND (:supplier_id IS NULL OR "         \
                        "o.supplier_id = :supplier_id) AND (:pattern IS NULL OR lower(o.order_no) LIKE "     \
                        ":pattern ESCAPE '\\' OR lower(o.supplier_name) LIKE :pattern ESCAPE '\\') "

constexpr db::Sql kCount = "SELECT COUNT(*) " CVL_ORDERS_WHERE;
constexpr db::Sql kList =
    "SELECT o.id, o.order_no, o.order_date, o.status, o.supplier_id, o.supplier_name, o.warehouse_id, "
    "w.code AS warehouse_code, o.expected_date, o.estimated_paise, o.version " CVL_ORDERS_WHERE;

const http::SortWhitelist& sorts() {
  // Creation time, order number and id follow the chosen sort as tie-breakers. Many orders can
  // share one date, and without a fixed order among them a row could appear on two pages or on
  // none.
  static const http::SortWhitelist whitelist({{"orderDate", "o.order_date"}, {"orderNo", "o.order_no"}}, "orderDate",
                                             http::SortDirection::Descending, "o.created_at DESC, o.order_no DESC, o.id DESC");
  return whitelist;
}

Result<http::Response> list(const http::Request& request, TenantContext& context) {
  CVL_TRY(page, http::parse_page_request(request, sorts()));
  CVL_TRY(status, inventory::query_choice(request, "status", kStatuses));
  // Null when there is no search text, which turns off the search condition in CVL_ORDERS_WHERE.
  const std::optional<std::string> pattern =
      page.q.empty() ? std::nullopt : std::optional<std::string>(db::like_contains(page.q));
  db::Params params = {{"user_id", context.user().user_id},
                       {"status", status},
                       {"supplier_id", inventory::query_text(request, "supplierId")},
                       {"pattern", pattern}};
  // Runs before add_page_params: the total covers all matching orders, not just the page, and
  // kCount has no page placeholders.
  CVL_TRY(total, context.db.query_int64(kCount, params));
  inventory::add_page_params(params, page);
  CVL_TRY(rows, context.db.query(http::page_statement(kList, page, sorts()), params));
  Json items = Json::array();
  for (const db::Row& row : rows) {
    // An order may have no expected date; it is then sent as null, so the key is present in each
    // item.
    auto expected = row.optional_text("expected_date");
    items.push_back({{"id", row.text("id")},
                     {"orderNo", row.text("order_no")},
                     {"orderDate", row.text("order_date")},
                     {"status", row.text("status")},
                     {"supplierId", row.text("supplier_id")},
                     {"supplierName", row.text("supplier_name")},
                     {"warehouseId", row.text("warehouse_id")},
                     {"warehouseCode", row.text("warehouse_code")},
                     {"expectedDate", expected ? Json(*expected) : Json(nullptr)},
                     {"estimatedTotal", figures::paise_text(row.int64("estimated_paise"))},
                     {"version", row.int64("version")}});
  }
  return http::Response::json(200, http::page_envelope(std::move(items), page, total));
}

// The user goes along with the id, because no visibility check is made in this handler.
Result<http::Response> get_one(const http::Request& request, TenantContext& context) {
  CVL_TRY(out, purchases::order_json(context.db, std::string(request.param("id")), context.user()));
  return http::Response::json(200, out);
}

Result<http::Response> create(const http::Request& request, TenantContext& context) {
  CVL_TRY(body, purchases::read_order_request(request.json));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // The order's date comes from the request's clock through context.today(), not from the body.
    // create_order hands back the new id, which the next step needs to read the order on the same,
    // still uncommitted transaction.
    CVL_TRY(id, purchases::create_order(tx, body, context.today(), context.user()));
    CVL_TRY(out, purchases::order_json(tx, id, context.user()));
    return http::Response::json(201, out);
  });
}

Result<http::Response> update(const http::Request& request, TenantContext& context) {
  // Read from the raw JSON, apart from the order's own fields, so a missing version is refused
  // before the rest of the body is looked at and before a transaction is opened.
  CVL_TRY(version, http::required_version(request.json));
  CVL_TRY(body, purchases::read_order_request(request.json));
  const std::string id(request.param("id"));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // Gets the client's version along with the new contents; if it refuses, the lambda returns
    // that error and no reply is read.
    CVL_CHECK(purchases::update_order(tx, id, version, body, context.user()));
    CVL_TRY(out, purchases::order_json(tx, id, context.user()));
    return http::Response::json(200, out);
  });
}

// Makes one handler for each action, so approving, cancelling and closing follow the same steps:
// change the status, then read the order back. Which changes are allowed is left to
// change_order_status.
TenantHandler action_handler(purchases::OrderAction action) {
  // The action is captured by value because the handler is called long after this function has
  // returned; a reference to the parameter would dangle.
  return [action](const http::Request& request, TenantContext& context) -> Result<http::Response> {
    const std::string id(request.param("id"));
    return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
      CVL_CHECK(purchases::change_order_status(tx, id, action, context.user()));
      CVL_TRY(out, purchases::order_json(tx, id, context.user()));
      return http::Response::json(200, out);
    });
  };
}

}  // namespace

void add_purchase_order_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Access;
  using http::Method;
  // Three levels: reading, writing orders, and deciding on them. Cancelling an order takes the
  // `decide` level, so the right to create orders is not enough for it.
  const auto view = Access::all_of({"PURCHASE_VIEW"});
  const auto edit = Access::all_of({"PURCHASE_CREATE"});
  const auto decide = Access::all_of({"PURCHASE_POST"});
  routes.add({.method = Method::Get, .path = "/purchase-orders", .access = view, .handler = list});
  routes.add({.method = Method::Get, .path = "/purchase-orders/{id}", .access = view, .handler = get_one});
  routes.add({.method = Method::Post, .path = "/purchase-orders", .access = edit, .handler = create});
  routes.add({.method = Method::Put, .path = "/purchase-orders/{id}", .access = edit, .handler = update});
  // Pairs each path with its action, so a further status change needs a row here and an
  // OrderAction value, but no new handler.
  const std::pair<const char*, purchases::OrderAction> actions[] = {{"/purchase-orders/{id}/approve",
                                                                     purchases::OrderAction::Approve},
                                                                    {"/purchase-orders/{id}/cancel",
                                                                     purchases::OrderAction::Cancel},
                                                                    {"/purchase-orders/{id}/close",
                                                                     purchases::OrderAction::Close}};
  for (const auto& [path, action] : actions) {
    // These requests carry no body: the path alone says which order and which change.
    routes.add({.method = Method::Post,
                .path = path,
                .access = decide,
                .handler = action_handler(action),
                .body = http::Body::None});
  }
}

}  // namespace cvl::service::api
