/*
 * Reads and replaces a tenant's print settings, which are kept as one row in that tenant's
 * database. Both handlers load through read_print_settings, which falls back to a default
 * PrintSettings while no row exists. A PUT parses the whole form first, then does the version
 * check, the write, the audit record and the re-read in one transaction. The version steers the
 * write: 0 takes the insert, anything else the update.
 */
#include "api/admin/print_settings.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "api/audit_note.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "http/records.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;

// Matched exactly, case included, so "a4" is refused.
constexpr std::array<std::string_view, 3> kPaperFormats = {"A4", "THERMAL_80", "THERMAL_58"};
constexpr std::size_t kHeaderNoteMax = 200;

// Has no WHERE because the singleton column keeps the table to one row. settings_from reads these
// columns by name, so the two must change together.
constexpr db::Sql kSelectSettings =
    "SELECT default_format, header_note, show_batch_expiry, show_hsn, show_gst_summary, show_terms, version "
    "FROM print_settings";

// First save: a concurrent first save wins the singleton and this one changes nothing (stale).
constexpr db::Sql kInsertSettings =
    "INSERT INTO print_settings (id, singleton, default_format, header_note, show_batch_expiry, show_hsn, "
    "show_gst_summary, show_terms, created_at, updated_at, version) VALUES (:id, 1, :default_format, "
    ":header_note, :show_batch_expiry, :show_hsn, :show_gst_summary, :show_terms, :now, :now, 1) "
    "ON CONFLICT DO NOTHING";

// The version in the WHERE clause is the guard: a save with version 4 stores 5, and a second save
// still holding 4 matches no row and changes nothing.
constexpr db::Sql kUpdateSettings =
    "UPDATE print_settings SET default_format = :default_format, header_note = :header_note, "
    "show_batch_expiry = :show_batch_expiry, show_hsn = :show_hsn, show_gst_summary = :show_gst_summary, "
    "show_terms = :show_terms, updated_at = :now, version = version + 1 WHERE version = :version";

// Flags come back as integers; anything other than 0 counts as true.
PrintSettings settings_from(const db::Row& row) {
  return PrintSettings{
      .default_format = row.text("default_format"),
      .header_note = row.optional_text("header_note"),
      .show_batch_expiry = row.int64("show_batch_expiry") != 0,
      .show_hsn = row.int64("show_hsn") != 0,
      .show_gst_summary = row.int64("show_gst_summary") != 0,
      .show_terms = row.int64("show_terms") != 0,
      .version = row.int64("version"),
  };
}

// headerNote is present even when unset, as null. The version goes out so that the client can send
// it back with its next PUT.
Json settings_json(const PrintSettings& settings) {
  return {{"defaultFormat", settings.default_format},
          {"headerNote", settings.header_note ? Json(*settings.header_note) : Json(nullptr)},
          {"showBatchExpiry", settings.show_batch_expiry},
          {"showHsn", settings.show_hsn},
          {"showGstSummary", settings.show_gst_summary},
          {"showTerms", settings.show_terms},
          {"version", settings.version}};
}

// Strict on purpose of a full replacement: a missing flag, null, 1 or "true" is an error, not
// "unchanged". The false returned with an error is a filler, since put_settings stops on errors
// before using it.
bool read_flag(const Json& body, const char* name, FieldErrors& errors) {
  const auto found = body.find(name);
  if (found == body.end() || !found->is_boolean()) {
    errors.emplace(name, "Must be true or false");
    return false;
  }
  return found->get<bool>();
}

// The editor's rules; the version is checked against the stored one later.
PrintSettings read_form(const Json& body, FieldErrors& errors) {
  PrintSettings settings;

  const auto format = body.find("defaultFormat");
  // The order matters: get_ref may only run once the value is known to exist and to be a string.
  const bool known_format = format != body.end() && format->is_string() &&
                            std::find(kPaperFormats.begin(), kPaperFormats.end(),
                                      format->get_ref<const std::string&>()) != kPaperFormats.end();
  if (known_format) {
    settings.default_format = format->get<std::string>();
  } else {
    errors.emplace("defaultFormat", "Select a paper format");
  }

  const auto note = body.find("headerNote");
  // A missing, null or blank note is no error and leaves header_note untouched. As the update
  // writes every column, leaving the note out of a PUT does not keep the stored one.
  if (note != body.end() && !note->is_null()) {
    if (!note->is_string()) {
      errors.emplace("headerNote", "Must be text");
    } else {
      std::string text(http::trim_blanks(note->get_ref<const std::string&>()));
      // Measured after trimming, so outer blanks don't count: 200 passes, 201 is refused.
      if (tenancy::text_length(text) > kHeaderNoteMax) {
        errors.emplace("headerNote", "Must be at most " + std::to_string(kHeaderNoteMax) + " characters");
      } else if (!text.empty()) {
        settings.header_note = std::move(text);
      }
    }
  }

  settings.show_batch_expiry = read_flag(body, "showBatchExpiry", errors);
  settings.show_hsn = read_flag(body, "showHsn", errors);
  settings.show_gst_summary = read_flag(body, "showGstSummary", errors);
  settings.show_terms = read_flag(body, "showTerms", errors);

  // Version errors are merged with the others, so one answer reports them all.
  auto version = http::required_version(body);
  if (version) {
    settings.version = *version;
  } else {
    errors.insert(version.error().errors.begin(), version.error().errors.end());
  }
  return settings;
}

// The record's columns, plus the row's id (first save) or the version it must still have.
db::Params write_params(const PrintSettings& settings, const char* guard_name, db::Value guard) {
  // The names must match the placeholders of both statements, which differ only in the guard: "id"
  // for the insert, "version" for the update.
  return {
      {"default_format", settings.default_format},
      {"header_note", settings.header_note ? db::Value(*settings.header_note) : db::Value()},
      {"show_batch_expiry", settings.show_batch_expiry},
      {"show_hsn", settings.show_hsn},
      {"show_gst_summary", settings.show_gst_summary},
      {"show_terms", settings.show_terms},
      {"now", db::timestamp_utc(std::chrono::system_clock::now())},
      {guard_name, std::move(guard)},
  };
}

// Before the first save this answers 200 with the defaults, not 404.
Result<http::Response> get_settings(TenantContext& context) {
  CVL_TRY(settings, read_print_settings(context.db));
  return http::Response::json(200, settings_json(settings));
}

Result<http::Response> put_settings(const http::Request& request, TenantContext& context) {
  FieldErrors errors;
  const PrintSettings wanted = read_form(request.json, errors);
  // Returns before a transaction is opened, so a bad form never reaches the database.
  if (!errors.empty()) return ApiError::validation(std::move(errors));

  CVL_TRY(tx, context.db.begin(db::Access::ReadWrite));
  CVL_TRY(stored, read_print_settings(tx));
  CVL_CHECK(http::check_version(wanted.version, stored.version));

  // Tests the same condition as the choice of statement below; if the two diverged, the parameters
  // would not fit the SQL.
  db::Params params = wanted.version == 0 ? write_params(wanted, "id", db::new_id())
                                          : write_params(wanted, "version", wanted.version);
  // The statement carries its own guard (no row yet, or the same version), so of two writers
  // that both passed the check above only one changes anything.
  CVL_TRY(changed, tx.execute(wanted.version == 0 ? kInsertSettings : kUpdateSettings, params));
  if (changed == 0) return ApiError::stale_version();
  // Written through the same transaction, so the audit record and the change are committed
  // together.
  CVL_CHECK(record_change(tx, context, {.action = "SETTINGS_CHANGED", .entity_type = "PRINT_SETTINGS"}));
  // The new version is set in SQL, so wanted still holds the old one (4 where the row now has 5).
  // Reading before the commit answers with this save's own values.
  CVL_TRY(saved, read_print_settings(tx));
  CVL_CHECK(tx.commit());
  return http::Response::json(200, settings_json(saved));
}

}  // namespace

// Takes any executor, so it serves the plain connection in get_settings and the open transaction
// in put_settings.
cvl::Result<PrintSettings> read_print_settings(db::Executor& tenant) {
  CVL_TRY(row, tenant.query_optional(kSelectSettings));
  if (!row) return PrintSettings{};
  return settings_from(*row);
}

void add_print_settings_routes(http::Router& router, db::TenantStore& store) {
  TenantRoutes routes(router, store);
  using http::Access;
  using http::Method;

  routes.add({.method = Method::Get,
              .path = "/print-settings",
              .access = Access::any_of({"SALES_VIEW", "SALES_CREATE", "COMPANY_VIEW", "COMPANY_MANAGE"}),
              .handler = [](const http::Request&, TenantContext& c) {
                // The lambda drops the request, which get_settings does not take.
                return get_settings(c);
              }});
  routes.add({.method = Method::Put,
              .path = "/print-settings",
              .access = Access::all_of({"COMPANY_MANAGE"}),
              .handler = put_settings});
}

}  // namespace cvl::service::api
