// Financial years: GET /accounting/financial-years (ACCOUNTING_VIEW), POST
// /accounting/financial-years (FINANCIAL_CLOSE: opens the year after the last one) and POST
// /accounting/financial-years/{id}/close (FINANCIAL_CLOSE).
//
// Rules of this service:
// - Years run April to March and are also made OPEN by the first posting dated in them
//   (books/number_series.hpp). The list is oldest first; `isCurrent` marks the year of today.
// - The next year opens only once the last one has begun: a year is never opened ahead of the
//   one before it being in use.
// - A year closes when it has ended, every earlier year is closed, no draft sales or purchase
//   invoice is dated inside it and the reconciliation checks all pass. A closed year refuses
//   every posting dated inside it, documents and vouchers alike; closing is not undone here.
#pragma once

#include "domain/clock.hpp"
#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_financial_year_routes(http::Router& router, db::TenantStore& store,
                               const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
