/*
 * Serves a tenant's GST return figures and GST settings over HTTP by handing the work to the gst
 * functions and wrapping what they return. Each return handler first turns the from and to query
 * parameters into a period and ends with that error if they cannot be read. The settings update is
 * the one handler here that opens a write transaction, which it shares with its audit note.
 * add_gst_return_routes ties every handler to its path and permission.
 */
#include "api/gst/gst_returns.hpp"

#include "api/audit_note.hpp"
#include "api/tenant_routes.hpp"
#include "gst/gstr1.hpp"
#include "gst/gstr1_portal.hpp"
#include "gst/gstr2b_matching.hpp"
#include "gst/gst_settings.hpp"
#include "gst/gstr3b.hpp"

namespace cvl::service::api {

namespace {

using http::Result;

constexpr db::Sql kCompanyGstin = "SELECT gstin FROM company";

Result<gst::Period> period_of(const http::Request& request) {
  return gst::read_period(request.query_param("from"), request.query_param("to"));
}

Result<http::Response> gstr1(const http::Request& request, TenantContext& context) {
  CVL_TRY(period, period_of(request));
  CVL_TRY(figures, gst::gstr1(context.db, period));
  return http::Response{
      .status = 200, .content_type = "application/json", .body = gst::gstr1_json(figures), .headers = {}};
}

Result<http::Response> gstr3b(const http::Request& request, TenantContext& context) {
  CVL_TRY(period, period_of(request));
  CVL_TRY(figures, gst::gstr3b(context.db, period));
  return http::Response::json(200, gst::gstr3b_json(figures));
}

Result<http::Response> gstr1_portal(const http::Request& request, TenantContext& context) {
  CVL_TRY(period, period_of(request));
  CVL_TRY(figures, gst::gstr1(context.db, period));
  CVL_TRY(company, context.db.query_optional(kCompanyGstin));
  // A missing company row and a NULL gstin both become an empty string, so an unset GSTIN does not
  // by itself fail the download.
  const std::string gstin = company ? company->optional_text("gstin").value_or("") : "";
  return http::Response{.status = 200,
                        .content_type = "application/json",
                        .body = gst::gstr1_portal_file(figures, gstin),
                        .headers = {}};
}

Result<http::Response> gstr2b_match(const http::Request& request, TenantContext& context) {
  CVL_TRY(period, period_of(request));
  // The matcher gets the request body as it arrived, not request.json, and the handler looks at
  // none of it itself.
  CVL_TRY(out, gst::match_gstr2b(context.db, period, request.body));
  return http::Response::json(200, out);
}

Result<http::Response> settings(const http::Request&, TenantContext& context) {
  CVL_TRY(out, gst::gst_settings(context.db));
  return http::Response::json(200, out);
}

Result<http::Response> update_settings(const http::Request& request, TenantContext& context) {
  // The new settings and their audit note share one transaction, so a change is not committed
  // without its SETTINGS_CHANGED record.
  return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
    CVL_CHECK(gst::update_gst_settings(tx, request.json));
    CVL_CHECK(record_change(tx, context, {.action = "SETTINGS_CHANGED", .entity_type = "GST_SETTINGS"}));
    // Read through tx rather than context.db, so the reply shows the values just written, before
    // they are committed.
    CVL_TRY(out, gst::gst_settings(tx));
    return http::Response::json(200, out);
  });
}

}  // namespace

void add_gst_return_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Method;
  // Shared by every route below except PUT /gst/settings, which asks for GST_MANAGE instead.
  const auto view = http::Access::all_of({"GST_VIEW"});
  routes.add({.method = Method::Get, .path = "/gst/gstr1", .access = view, .handler = gstr1});
  routes.add({.method = Method::Get, .path = "/gst/gstr3b", .access = view, .handler = gstr3b});
  routes.add({.method = Method::Get, .path = "/gst/gstr1/portal-json", .access = view, .handler = gstr1_portal});
  routes.add({.method = Method::Get, .path = "/gst/settings", .access = view, .handler = settings});
  routes.add({.method = Method::Put,
              .path = "/gst/settings",
              .access = http::Access::all_of({"GST_MANAGE"}),
              .handler = update_settings});
  // Matching writes nothing: a repeated upload simply matches again.
  routes.add({.method = Method::Post,
              .path = "/gst/gstr2b/match",
              .access = view,
              .handler = gstr2b_match,
              .body = http::Body::JsonObject});
}

}  // namespace cvl::service::api
