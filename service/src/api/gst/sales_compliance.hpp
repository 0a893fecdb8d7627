// The e-invoice and e-way bill panel of a posted sales invoice: GET /sales-invoices/{id}/compliance
// and the two portal payloads (SALES_VIEW or GST_VIEW); recording and cancelling an IRN or an
// e-way bill (GST_MANAGE).
#pragma once

#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_sales_compliance_routes(http::Router& router, db::TenantStore& store,
                                 const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
