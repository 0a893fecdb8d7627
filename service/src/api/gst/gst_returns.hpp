// The GST returns of a tax period: GET /gst/gstr1, /gst/gstr3b (figures for the returns screen),
// /gst/gstr1/portal-json (the file the portal's offline tool imports) and POST
// /gst/gstr2b/match (a supplier-side statement matched against the posted purchase invoices),
// all read-only with GST_VIEW; and the company's GST settings (GET, and PUT with GST_MANAGE).
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_gst_return_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
