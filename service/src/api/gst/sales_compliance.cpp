/*
 * Lets a user see the compliance state of a sales invoice, fetch its e-invoice and e-way bill
 * payloads, and record or cancel either document. Every handler starts with visible_invoice, which
 * checks the caller's warehouse access and yields the id used from then on. The reads then call
 * one gst function and return its result. The four writes go through recorded, which supplies the
 * transaction, the parsed body and the current time, so each of them only names the gst function
 * to run.
 */
#include "api/gst/sales_compliance.hpp"

#include "api/inventory/inventory_common.hpp"
#include "api/tenant_routes.hpp"
#include "gst/compliance_records.hpp"
#include "gst/portal_payloads.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Result;

// Only the warehouse is needed, because access to an invoice is decided by access to its
// warehouse.
constexpr db::Sql kWarehouse = "SELECT warehouse_id FROM sales_invoices WHERE id = :id";

// The invoice's id when the caller may see it (its warehouse is one of theirs).
Result<std::string> visible_invoice(const http::Request& request, TenantContext& context) {
  const std::string id(request.param("id"));
  CVL_TRY(row, context.db.query_optional(kWarehouse, {{"id", id}}));
  // The row is tested first because the second condition reads from it. A missing invoice and one
  // in a warehouse closed to the caller get the same 404, so the reply does not reveal that the
  // invoice exists.
  if (!row || !stock::allowed_warehouse(context.db, context.user().user_id, row->text("warehouse_id"))) {
    return ApiError::not_found("No such sales invoice");
  }
  return id;
}

Result<http::Response> state(const http::Request& request, TenantContext& context) {
  CVL_TRY(id, visible_invoice(request, context));
  CVL_TRY(out, gst::compliance_state(context.db, id));
  return http::Response::json(200, out);
}

// Sends text that is already serialised exactly as the gst function built it, without parsing it
// into Json and writing it out again.
Result<http::Response> portal_json(std::string text) {
  return http::Response{.status = 200, .content_type = "application/json", .body = std::move(text), .headers = {}};
}

Result<http::Response> einvoice_payload(const http::Request& request, TenantContext& context) {
  CVL_TRY(id, visible_invoice(request, context));
  CVL_TRY(text, gst::einvoice_payload(context.db, id));
  return portal_json(std::move(text));
}

Result<http::Response> eway_payload(const http::Request& request, TenantContext& context) {
  CVL_TRY(id, visible_invoice(request, context));
  // The transport details come from the query string because this is a GET. They are passed on as
  // read, with no check here, so any rule about them belongs to eway_bill_payload.
  const gst::TransportDetails transport{.mode = inventory::query_text(request, "transportMode"),
                                        .distance_km = inventory::query_text(request, "distanceKm"),
                                        .vehicle_no = inventory::query_text(request, "vehicleNo"),
                                        .transporter_id = inventory::query_text(request, "transporterId"),
                                        .transporter_name = inventory::query_text(request, "transporterName")};
  CVL_TRY(text, gst::eway_bill_payload(context.db, id, transport));
  return portal_json(std::move(text));
}

// A record or cancellation: one transaction, answered with no content.
template <class Write>
Result<http::Response> recorded(const http::Request& request, TenantContext& context, Write&& write) {
  // Checked before the transaction is opened, so a refused caller never starts a write.
  CVL_TRY(id, visible_invoice(request, context));
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    // A failed write returns its own error from here, and the 204 below is reached only on
    // success. The clock is the context's, so a caller of add_sales_compliance_routes can supply
    // the time used.
    CVL_CHECK(write(tx, id, request.json, context.clock.now()));
    return http::Response::no_content();
  });
}

Result<http::Response> record_einvoice(const http::Request& request, TenantContext& context) {
  // Capturing context by reference is sound because recorded runs the lambda before it returns.
  // The user id is passed so that the record can carry who made it; the cancellations pass none.
  return recorded(request, context, [&](db::Transaction& tx, const std::string& id, const http::Json& body, auto now) {
    return gst::record_einvoice(tx, id, body, now, context.user().user_id);
  });
}

Result<http::Response> cancel_einvoice(const http::Request& request, TenantContext& context) {
  return recorded(request, context, [](db::Transaction& tx, const std::string& id, const http::Json& body, auto now) {
    return gst::cancel_einvoice(tx, id, body, now);
  });
}

Result<http::Response> record_eway_bill(const http::Request& request, TenantContext& context) {
  return recorded(request, context, [&](db::Transaction& tx, const std::string& id, const http::Json& body, auto now) {
    return gst::record_eway_bill(tx, id, body, now, context.user().user_id);
  });
}

Result<http::Response> cancel_eway_bill(const http::Request& request, TenantContext& context) {
  return recorded(request, context, [](db::Transaction& tx, const std::string& id, const http::Json& body, auto now) {
    return gst::cancel_eway_bill(tx, id, body, now);
  });
}

}  // namespace

void add_sales_compliance_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  using http::Method;
  // Either permission opens the reads, whereas the writes need GST_MANAGE.
  const auto view = http::Access::any_of({"SALES_VIEW", "GST_VIEW"});
  const auto manage = http::Access::all_of({"GST_MANAGE"});
  // The {id} segment is what visible_invoice reads with request.param("id"), so the two names must
  // stay the same.
  const std::string base = "/sales-invoices/{id}";
  routes.add({.method = Method::Get, .path = base + "/compliance", .access = view, .handler = state});
  routes.add({.method = Method::Get, .path = base + "/e-invoice/payload", .access = view, .handler = einvoice_payload});
  routes.add({.method = Method::Get, .path = base + "/eway-bill/payload", .access = view, .handler = eway_payload});
  routes.add({.method = Method::Post, .path = base + "/e-invoice", .access = manage, .handler = record_einvoice});
  routes.add({.method = Method::Post, .path = base + "/e-invoice/cancel", .access = manage, .handler = cancel_einvoice});
  routes.add({.method = Method::Post, .path = base + "/eway-bill", .access = manage, .handler = record_eway_bill});
  routes.add({.method = Method::Post, .path = base + "/eway-bill/cancel", .access = manage, .handler = cancel_eway_bill});
}

}  // namespace cvl::service::api
