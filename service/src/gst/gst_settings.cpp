/*
 * Reads and replaces the GST switch and the e-way bill threshold held on the company row. Neither
 * statement names a row, so both rest on the company table holding a single one. The threshold
 * crosses the API as decimal text and is stored as whole paise.
 */
#include "gst/gst_settings.hpp"

#include "http/figures.hpp"
#include "tenancy/body_fields.hpp"

namespace cvl::service::gst {

namespace {

using http::ApiError;
using http::Json;

constexpr db::Sql kSettings = "SELECT einvoice_enabled, eway_bill_threshold_paise FROM company";
constexpr db::Sql kUpdate =
    "UPDATE company SET einvoice_enabled = :enabled, eway_bill_threshold_paise = :threshold, updated_at = :now, "
    "version = version + 1";

}  // namespace

http::Result<Json> gst_settings(db::Executor& db) {
  CVL_TRY(row, db.query_optional(kSettings));
  if (!row) return ApiError::not_found("The company profile is not set up");
  return Json{{"einvoiceEnabled", row->int64("einvoice_enabled") == 1},
              {"ewayBillThreshold", http::figures::paise_text(row->int64("eway_bill_threshold_paise"))}};
}

http::Status update_gst_settings(db::Executor& tx, const Json& body) {
  http::FieldErrors errors;
  const Json* enabled = tenancy::member(body, "einvoiceEnabled");
  if (enabled == nullptr || !enabled->is_boolean()) errors["einvoiceEnabled"] = "Choose yes or no";
  // Two decimals make units() a count of paise: "50000.00" is stored as 5000000.
  const auto threshold = tenancy::optional_decimal(tenancy::member(body, "ewayBillThreshold"),
                                                   domain::DecimalRule{.scale = 2, .integer_digits = 10},
                                                   "ewayBillThreshold", errors);
  // A value that optional_decimal has already reported keeps its own message.
  if (!threshold && !errors.contains("ewayBillThreshold")) errors["ewayBillThreshold"] = "Required";
  // Both fields are checked before this return, so one answer can carry both errors; past it,
  // enabled and threshold are known to be set.
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  CVL_CHECK(tx.execute(kUpdate, {{"enabled", static_cast<std::int64_t>(enabled->get<bool>() ? 1 : 0)},
                                 {"threshold", threshold->units()},
                                 {"now", db::now_text()}}));
  return http::ok_status();
}

}  // namespace cvl::service::gst
