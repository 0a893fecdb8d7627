// The tenant's invoice print format: one record per tenant.
//
//   GET /print-settings   SALES_VIEW, SALES_CREATE, COMPANY_VIEW or COMPANY_MANAGE: everyone who
//                         prints or reprints a bill, and everyone who sees the company page
//   PUT /print-settings   COMPANY_MANAGE; the whole record with the `version` last read
//
// Until the first save the record is the built-in defaults with `version` 0; a PUT with version 0
// creates it (once: a second PUT with 0 is stale), later PUTs send the stored version. Every PUT
// replaces the whole record: `defaultFormat` (A4, THERMAL_80, THERMAL_58) and the four booleans
// are required; `headerNote` is trimmed, at most 200 characters, and an empty note is stored and
// answered as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/db.hpp"
#include "db/tenant_store.hpp"
#include "http/router.hpp"
#include "cvl/result.hpp"

namespace cvl::service::api {

struct PrintSettings {
  std::string default_format = "A4";
  std::optional<std::string> header_note;
  bool show_batch_expiry = true;
  bool show_hsn = true;
  bool show_gst_summary = true;
  bool show_terms = true;
  std::int64_t version = 0;  // 0: never saved, the built-in defaults
};

// The tenant's saved settings, or the built-in defaults when none were saved.
cvl::Result<PrintSettings> read_print_settings(db::Executor& tenant);

void add_print_settings_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
