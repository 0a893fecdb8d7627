/*
 * Answers the HTTP requests for delivery runs, their stops and their set-up by calling the
 * delivery module and turning its results into responses. Reads use the tenant's database
 * directly, while writes run inside a write transaction. A change to an existing run goes through
 * one helper, which works out the caller's scope, applies the change and reads the run back in
 * that same transaction. An error from any step ends the handler early and becomes its result. The
 * registration function at the end ties each handler to a path and to the permissions it needs.
 */
#include "api/delivery/delivery.hpp"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "api/inventory/inventory_common.hpp"
#include "api/messaging/notify.hpp"
#include "api/tenant_routes.hpp"
#include "delivery/delivery_orders.hpp"
#include "delivery/delivery_setup.hpp"

namespace cvl::service::api {

namespace {

using delivery::DeliveryScope;
using delivery::SetupKind;
using http::Json;
using http::Request;
using http::Response;
using http::Result;

// The values list() accepts for its status filter; a status the runs can take must stand here too,
// or it cannot be asked for.
constexpr std::array<std::string_view, 4> kOrderStatuses = {"PLANNED", "DISPATCHED", "COMPLETED", "CANCELLED"};

std::string order_id(const Request& request) { return std::string(request.param("id")); }
std::string item_id(const Request& request) { return std::string(request.param("itemId")); }

// Reads through the executor it is given, so inside a transaction the answer includes changes that
// are not yet committed. Only plan() passes another status, 201.
Result<Response> order_answer(db::Executor& db, const DeliveryScope& scope, const std::string& id, int status = 200) {
  CVL_TRY(out, delivery::order_json(db, scope, id));
  return Response::json(status, out);
}

// Stops at the first notification that fails and returns an internal error. move() runs this
// inside its change, so that error also ends the move before the run is answered. An empty list of
// notices succeeds.
http::Status raise(db::Executor& tx, const std::vector<delivery::Notice>& notices) {
  for (const delivery::Notice& notice : notices) {
    auto raised = notify(tx, {.user_id = notice.user_id,
                              .type = "DELIVERY",
                              .subject = notice.subject,
                              .body = notice.body,
                              .entity_type = "delivery_order",
                              .entity_id = notice.order_id});
    if (!raised) return http::ApiError::internal("raising a delivery notification: " + raised.error().message);
  }
  return http::ok_status();
}

// Runs a change of one run in a write transaction and answers the run as it then stands.
template <class Change>
Result<Response> changed(TenantContext& context, const std::string& id, Change&& change) {
  // The scope is read inside the transaction, so the check, the change and the answer all use one
  // executor. A change that returns an error leaves the lambda before order_answer, so a refused
  // change is never answered with 200.
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<Response> {
    CVL_TRY(scope, delivery::delivery_scope(tx, context.user()));
    CVL_CHECK(change(tx, scope));
    return order_answer(tx, scope, id);
  });
}

Result<Response> pending(const Request& request, TenantContext& context) {
  CVL_TRY(out, delivery::pending_invoices(context.db, context.user(), inventory::query_text(request, "branchId"),
                                          inventory::query_text(request, "routeId")));
  return Response::json(200, out);
}

// Both filters are checked before any query runs, so a bad status or date is refused without
// touching the database.
Result<Response> list(const Request& request, TenantContext& context) {
  CVL_TRY(status, inventory::query_choice(request, "status", kOrderStatuses));
  CVL_TRY(from, inventory::query_date(request, "from"));
  CVL_TRY(scope, delivery::delivery_scope(context.db, context.user()));
  CVL_TRY(out, delivery::list_orders(context.db, scope, status, from));
  return Response::json(200, out);
}

Result<Response> get_one(const Request& request, TenantContext& context) {
  CVL_TRY(scope, delivery::delivery_scope(context.db, context.user()));
  return order_answer(context.db, scope, order_id(request));
}

Result<Response> plan(const Request& request, TenantContext& context) {
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<Response> {
    // changed() cannot serve here because it needs the run's id beforehand, and the id only exists
    // once plan_order has returned it.
    CVL_TRY(id, delivery::plan_order(tx, request.json, context.user()));
    CVL_TRY(scope, delivery::delivery_scope(tx, context.user()));
    return order_answer(tx, scope, id, 201);
  });
}

// The scope is left unused: assign_order takes the user instead, as do cancel_order and
// remove_stop below. It still decides how the run is read back for the answer.
Result<Response> assign(const Request& request, TenantContext& context) {
  return changed(context, order_id(request), [&](db::Executor& tx, const DeliveryScope&) {
    return delivery::assign_order(tx, order_id(request), request.json, context.user());
  });
}

// Builds the handler for one kind of move. `how` is captured by value because the handler is
// called long after move() has returned; the inner lambda may capture by reference because it runs
// before the handler returns.
TenantHandler move(delivery::OrderMove how) {
  return [how](const Request& request, TenantContext& context) -> Result<Response> {
    // The return type is spelled out because CVL_TRY may return an error from this body while the
    // last line returns a Status, and a lambda cannot deduce one type from two.
    return changed(context, order_id(request), [&](db::Executor& tx, const DeliveryScope& scope) -> http::Status {
      CVL_TRY(notices, delivery::move_order(tx, scope, order_id(request), how, context.user()));
      return raise(tx, notices);
    });
  };
}

Result<Response> cancel(const Request& request, TenantContext& context) {
  return changed(context, order_id(request), [&](db::Executor& tx, const DeliveryScope&) {
    return delivery::cancel_order(tx, order_id(request), request.json, context.user());
  });
}

// Answers the run as it stands without the stop, not an empty response, so the client needs no
// second request.
Result<Response> remove(const Request& request, TenantContext& context) {
  return changed(context, order_id(request), [&](db::Executor& tx, const DeliveryScope&) {
    return delivery::remove_stop(tx, order_id(request), item_id(request), context.user());
  });
}

Result<Response> record(const Request& request, TenantContext& context) {
  return changed(context, order_id(request), [&](db::Executor& tx, const DeliveryScope& scope) {
    return delivery::record_stop(tx, scope, order_id(request), item_id(request), request.json, context.user());
  });
}

// Passes the raw request.body, where the other changes with input pass request.json, because the
// proof is sent as plain image bytes.
Result<Response> upload_proof(const Request& request, TenantContext& context) {
  return changed(context, order_id(request), [&](db::Executor& tx, const DeliveryScope& scope) {
    return delivery::save_proof(tx, scope, order_id(request), item_id(request), request.body, context.user());
  });
}

Result<Response> get_proof(const Request& request, TenantContext& context) {
  CVL_TRY(scope, delivery::delivery_scope(context.db, context.user()));
  CVL_TRY(proof, delivery::load_proof(context.db, scope, order_id(request), item_id(request)));
  // The response is put together by hand because the body is binary, not JSON.
  Response response;
  response.status = 200;
  response.content_type = proof.content_type;
  // The bytes are moved out to avoid copying the image, so proof.bytes must not be read after this
  // line.
  response.body = std::move(proof.bytes);
  // What a caller may see depends on their scope, so neither shared caches nor the browser should
  // keep the image.
  response.set_header("Cache-Control", "private, no-store");
  // Makes the browser hold to the declared content type, so uploaded bytes are not guessed to be
  // something else, such as a page with script.
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("Content-Disposition", "inline");
  return response;
}

// Takes neither user nor scope into account: whoever passes the route's access check gets the same
// list for the kind.
TenantHandler setup_list(SetupKind kind) {
  return [kind](const Request&, TenantContext& context) -> Result<Response> {
    CVL_TRY(out, delivery::list_setup(context.db, kind));
    return Response::json(200, out);
  };
}

Result<Response> route_one(const Request& request, TenantContext& context) {
  CVL_TRY(out, delivery::route_json(context.db, std::string(request.param("id"))));
  return Response::json(200, out);
}

TenantHandler setup_save(SetupKind kind, bool create) {
  return [kind, create](const Request& request, TenantContext& context) -> Result<Response> {
    // An empty id tells save_setup to create a record, a filled one to change that record. The
    // path has an {id} only on the PUT route, so it is read only when `create` is false.
    const std::optional<std::string> id =
        create ? std::nullopt : std::optional<std::string>(std::string(request.param("id")));
    return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<Response> {
      CVL_TRY(saved, delivery::save_setup(tx, kind, id, request.json));
      // A delivery route is answered with its stops, so it has its own reader; agents and vehicles
      // share the general one. Both read through tx and so see the record just saved.
      CVL_TRY(out, kind == SetupKind::Route ? delivery::route_json(tx, saved)
                                            : delivery::setup_record_json(tx, kind, saved));
      return Response::json(create ? 201 : 200, out);
    });
  };
}

}  // namespace

void add_delivery_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Access;
  using http::Method;
  // DELIVERY_UPDATE alone is enough to see runs and record stops, but not to read the set-up
  // lists, which `setup_read` keeps to viewers and managers.
  const auto any = Access::any_of({"DELIVERY_VIEW", "DELIVERY_MANAGE", "DELIVERY_UPDATE"});
  const auto manage = Access::all_of({"DELIVERY_MANAGE"});
  const auto record_access = Access::any_of({"DELIVERY_UPDATE", "DELIVERY_MANAGE"});
  const auto setup_read = Access::any_of({"DELIVERY_VIEW", "DELIVERY_MANAGE"});
  // The names in braces must match those order_id() and item_id() ask for.
  const std::string stop = "/delivery/orders/{id}/items/{itemId}";

  routes.add({.method = Method::Get, .path = "/delivery/pending-invoices", .access = manage, .handler = pending});
  routes.add({.method = Method::Get, .path = "/delivery/orders", .access = any, .handler = list});
  routes.add({.method = Method::Get, .path = "/delivery/orders/{id}", .access = any, .handler = get_one});
  routes.add({.method = Method::Post, .path = "/delivery/orders", .access = manage, .handler = plan});
  routes.add({.method = Method::Post, .path = "/delivery/orders/{id}/assign", .access = manage, .handler = assign});
  // Dispatch and complete carry no body: the move is fixed when the route is registered, and the
  // handler reads only the id.
  routes.add({.method = Method::Post,
              .path = "/delivery/orders/{id}/dispatch",
              .access = manage,
              .handler = move(delivery::OrderMove::Dispatch),
              .body = http::Body::None});
  routes.add({.method = Method::Post,
              .path = "/delivery/orders/{id}/complete",
              .access = record_access,
              .handler = move(delivery::OrderMove::Complete),
              .body = http::Body::None});
  routes.add({.method = Method::Post, .path = "/delivery/orders/{id}/cancel", .access = manage, .handler = cancel});
  routes.add({.method = Method::Delete, .path = stop, .access = manage, .handler = remove});
  routes.add({.method = Method::Post, .path = stop + "/status", .access = record_access, .handler = record});
  // Declared without a body although image bytes arrive, since the handler takes request.body
  // itself and never looks at request.json.
  routes.add({.method = Method::Post,
              .path = stop + "/proof",
              .access = record_access,
              .handler = upload_proof,
              .body = http::Body::None,
              .idempotency = http::IdempotencyKeys::Ignored});
  routes.add({.method = Method::Get,
              .path = stop + "/proof",
              .access = Access::all_of({"DELIVERY_VIEW"}),
              .handler = get_proof});

  const std::pair<const char*, SetupKind> kinds[] = {
      {"/delivery/routes", SetupKind::Route}, {"/delivery/agents", SetupKind::Agent},
      {"/delivery/vehicles", SetupKind::Vehicle}};
  for (const auto& [path, kind] : kinds) {
    // Made a std::string so that "/{id}" can be appended; two C strings cannot be joined with +.
    const std::string base = path;
    routes.add({.method = Method::Get, .path = base, .access = setup_read, .handler = setup_list(kind)});
    routes.add({.method = Method::Post, .path = base, .access = manage, .handler = setup_save(kind, true)});
    routes.add({.method = Method::Put, .path = base + "/{id}", .access = manage, .handler = setup_save(kind, false)});
  }
  // Registered outside the loop because only delivery routes can be fetched singly, so the loop's
  // three kinds give nine routes and this adds a tenth.
  routes.add({.method = Method::Get, .path = "/delivery/routes/{id}", .access = setup_read, .handler = route_one});
}

}  // namespace cvl::service::api
