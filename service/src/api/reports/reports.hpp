// The report catalogue and the reports, over the engine of src/reports.
//
//   GET /reports          REPORT_VIEW: the reports the caller may run: code, title, group, filters
//   GET /reports/{code}   REPORT_VIEW (and the report's own permission): the result as JSON, or
//                         with format=xlsx|pdf the file, named "{code}-{from}-{to}.{format}"
//                         ("{code}-{to}" for a report as of a date)
//
// Filters the report does not declare are ignored. Blank dates: `to` is today, `from` the first
// of `to`'s month. A branch or warehouse outside the caller's limits is refused with 403; every
// report reads only the caller's branches and warehouses anyway.
#pragma once

#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_report_routes(http::Router& router, db::TenantStore& store, const domain::Clock& clock);

}  // namespace cvl::service::api
