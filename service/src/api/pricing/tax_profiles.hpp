// GST tax profiles and their effective-dated rates.
//
//   GET  /tax-profiles              TAX_MANAGE, GST_VIEW or PRODUCT_VIEW; a plain array of
//                                   profiles {id, code, name, status, rates, currentRate, version}
//   GET  /tax-profiles/{id}         the same readers; one profile
//   POST /tax-profiles              TAX_MANAGE; {code, name}: a profile without rates (201)
//   POST /tax-profiles/{id}/rates   TAX_MANAGE; {igstRate, cessRate, effectiveFrom,
//                                   notificationRef}: schedules a rate (201, the whole profile)
//
// Profiles are listed by the IGST rate in force today (profiles without one last), then name.
// A profile's rates come newest first, each {id, effectiveFrom, effectiveTo, igstRate, cgstRate,
// sgstRate, cessRate, notificationRef}; percentages are 3-dp decimal strings. effectiveTo is the
// day before the next rate starts (null for the latest), and currentRate is the rate whose
// start is the latest on or before today (UTC), or null: see dated_rates.hpp.
//
// Rules of a new rate: IGST 0 to 100 with up to 3 decimals, and CGST and SGST each half of it,
// so an IGST whose half needs a fourth decimal (0.125) is refused rather than rounded; cess 0 or
// more (blank = 0), up to 999.999, 3 decimals; the start after the latest start of the profile;
// the notification reference up to 200 characters (blank = null). A profile code is 1-20
// letters, digits, hyphens or underscores, stored in capitals and unique; its name 1-100.
#pragma once

#include "domain/clock.hpp"
#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

// `clock` gives "today" to requests that leave their date out.
void add_tax_profile_routes(http::Router& router, db::TenantStore& store,
                  const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
