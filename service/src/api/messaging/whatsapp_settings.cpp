/*
 * Reads, saves and verifies a tenant's WhatsApp settings, which live in a single row. A save turns
 * the JSON body into a Form, seals any new secrets and updates the row in one transaction; a
 * verification asks the Graph API for the phone number and stores either the number or the
 * failure. Both writes match on the row's version and raise it, so neither can overwrite a change
 * it has not seen. Every answer is built by settings_json from the row as read back, and it tells
 * only whether the secrets are set, not what they are.
 */
#include "api/messaging/whatsapp_settings.hpp"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "api/inventory/inventory_common.hpp"
#include "api/audit_note.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "http/records.hpp"
#include "messaging/whatsapp_settings.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::FieldErrors;
using http::Json;
using http::Result;
using messaging::WhatsAppSettings;

// These limits count the bytes of the trimmed text as entered, before any sealing.
constexpr std::size_t kTemplateNameMax = 512;
constexpr std::size_t kAccessTokenMax = 4096;
constexpr std::size_t kAppSecretMax = 256;

// The row exists from the first save on; defaults come from the table.
constexpr db::Sql kEnsureRow =
    "INSERT INTO whatsapp_settings (id, singleton, created_at, updated_at, version) VALUES (:id, 1, :now, :now, 0) "
    "ON CONFLICT DO NOTHING";

// COALESCE keeps the stored secret when the parameter is NULL, so a save can replace a token or
// app secret but not clear it. The ID and template name columns have no such fallback: leaving one
// of them out of the body sets it to NULL.
constexpr db::Sql kUpdateSettings =
    "UPDATE whatsapp_settings SET enabled = :enabled, auto_send = :auto_send, phone_number_id = :phone_number_id, "
    "business_account_id = :business_account_id, template_name = :template_name, "
    "template_language = :template_language, "
    "access_token_sealed = COALESCE(:access_token_sealed, access_token_sealed), "
    "app_secret_sealed = COALESCE(:app_secret_sealed, app_secret_sealed), "
    "verified_phone = CASE WHEN :reset_verification = 1 THEN NULL ELSE verified_phone END, "
    "verified_at = CASE WHEN :reset_verification = 1 THEN NULL ELSE verified_at END, "
    "last_verify_error = CASE WHEN :reset_verification = 1 THEN NULL ELSE last_verify_error END, "
    "updated_at = :now, version = version + 1 WHERE version = :version";

// All three outcome columns are written each time, so a success clears the earlier error and a
// failure clears the earlier phone and time. The version goes up here too, so a settings page
// loaded before the verification holds an older version afterwards.
constexpr db::Sql kRecordVerification =
    "UPDATE whatsapp_settings SET verified_phone = :verified_phone, verified_at = :verified_at, "
    "last_verify_error = :last_verify_error, updated_at = :now, version = version + 1 WHERE version = :version";


Json optional_json(const std::optional<std::string>& value) { return value ? Json(*value) : Json(nullptr); }

Json settings_json(const WhatsAppSettings& settings) {
  Json missing = Json::array();
  for (const auto& text : settings.missing()) missing.push_back(text);
  // The entries are evaluated in the order written, so "live" has to stand before "missing": once
  // the array has been moved out, it would read as empty and the settings would look live.
  return {{"enabled", settings.enabled},
          {"autoSend", settings.auto_send},
          {"phoneNumberId", optional_json(settings.phone_number_id)},
          {"businessAccountId", optional_json(settings.business_account_id)},
          {"templateName", optional_json(settings.template_name)},
          {"templateLanguage", settings.template_language},
          {"accessTokenSet", settings.access_token_sealed.has_value()},
          {"appSecretSet", settings.app_secret_sealed.has_value()},
          {"live", missing.empty()},
          {"verifiedPhone", optional_json(settings.verified_phone)},
          {"verifiedAt", optional_json(settings.verified_at)},
          {"lastVerifyError", optional_json(settings.last_verify_error)},
          {"missing", std::move(missing)},
          {"version", settings.version}};
}

// An absent flag is an error and not a silent false, so a save has to send both flags each time.
// The false returned with an error is only a filler.
bool read_flag(const Json& body, const char* name, FieldErrors& errors) {
  const auto found = body.find(name);
  if (found == body.end() || !found->is_boolean()) {
    errors.emplace(name, "Must be true or false");
    return false;
  }
  return found->get<bool>();
}

// A text field: absent, null and blank are nullopt; else trimmed. Non-text is a field error.
std::optional<std::string> read_text(const Json& body, const char* name, FieldErrors& errors) {
  const auto found = body.find(name);
  if (found == body.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) {
    errors.emplace(name, "Must be text");
    return std::nullopt;
  }
  const std::string_view trimmed = http::trim_blanks(found->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

bool all_of_chars(std::string_view text, bool (*allowed)(char)) {
  for (const char c : text) {
    if (!allowed(c)) return false;
  }
  return true;
}

bool template_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }
// Refuses the blank, control characters such as tab and newline, and DEL, so a secret broken over
// two lines in pasting is caught.
bool secret_char(char c) { return c > ' ' && c != 0x7f; }

// "en", "en_US", "fil", "zh_CN".
bool language_code(std::string_view code) {
  const auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
  const auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
  // For "en_US" the underscore is at 2, giving the language "en" and the region "US". For "fil"
  // find returns npos, and substr then takes the whole text. "en_" leaves an empty region, which
  // the size test refuses before region[0] is touched.
  const std::size_t underscore = code.find('_');
  const std::string_view language = code.substr(0, underscore);
  if (language.size() < 2 || language.size() > 3) return false;
  for (const char c : language) {
    if (!lower(c)) return false;
  }
  if (underscore == std::string_view::npos) return true;
  const std::string_view region = code.substr(underscore + 1);
  return region.size() == 2 && upper(region[0]) && upper(region[1]);
}

struct Form {
  bool enabled = false;
  bool auto_send = true;
  std::optional<std::string> phone_number_id;
  std::optional<std::string> business_account_id;
  std::optional<std::string> template_name;
  std::string template_language;
  std::optional<std::string> access_token;  // nullopt: keep the stored one
  std::optional<std::string> app_secret;
  std::optional<std::int64_t> version;
};

// Collects the errors of all the fields instead of stopping at the first, so the user sees them
// together. The Form comes back even when there are errors and may then be half filled; use it
// only after checking that errors is empty.
Form read_form(const Json& body, FieldErrors& errors) {
  Form form;
  form.enabled = read_flag(body, "enabled", errors);
  form.auto_send = read_flag(body, "autoSend", errors);
  for (const auto& [name, target] : {std::pair{"phoneNumberId", &form.phone_number_id},
                                     std::pair{"businessAccountId", &form.business_account_id}}) {
    *target = read_text(body, name, errors);
    // The ID is stored in the form even when it is refused; the recorded error is what keeps it
    // from being saved.
    if (*target && !messaging::is_graph_id(**target)) errors.emplace(name, "Digits only, at most 32");
  }
  form.template_name = read_text(body, "templateName", errors);
  if (form.template_name &&
      (form.template_name->size() > kTemplateNameMax || !all_of_chars(*form.template_name, template_char))) {
    errors.emplace("templateName", "Lower-case letters, digits and underscores only, as approved by Meta");
  }
  const auto language = read_text(body, "templateLanguage", errors);
  if (!language) {
    // read_text gives nullopt both for a missing value and for one that is not text. The second
    // already has its own error, so "Required" is added only for the first.
    if (!errors.contains("templateLanguage")) errors.emplace("templateLanguage", "Required");
  } else if (!language_code(*language)) {
    errors.emplace("templateLanguage", "A language code such as en or en_US");
  } else {
    form.template_language = *language;
  }
  form.access_token = read_text(body, "accessToken", errors);
  if (form.access_token && (form.access_token->size() > kAccessTokenMax || !all_of_chars(*form.access_token, secret_char))) {
    errors.emplace("accessToken", "Paste the token exactly, without spaces");
  }
  form.app_secret = read_text(body, "appSecret", errors);
  if (form.app_secret && (form.app_secret->size() > kAppSecretMax || !all_of_chars(*form.app_secret, secret_char))) {
    errors.emplace("appSecret", "Paste the app secret exactly, without spaces");
  }
  // The version is optional: absent or null skips the check against the page's version. A version
  // that is present but malformed is still an error.
  if (body.contains("version") && !body["version"].is_null()) {
    auto version = http::required_version(body);
    if (version) {
      form.version = *version;
    } else {
      errors.insert(version.error().errors.begin(), version.error().errors.end());
    }
  }
  return form;
}

// Passes nullopt through unsealed, which becomes NULL in the update and so keeps the stored
// secret.
Result<std::optional<std::string>> sealed(const db::SecretBox& secrets, const std::optional<std::string>& plain) {
  if (!plain) return std::optional<std::string>();
  auto box = secrets.seal(*plain);
  if (!box) return ApiError::internal("sealing a WhatsApp secret: " + box.error().message);
  return std::optional<std::string>(std::move(box).value());
}

db::Value nullable(const std::optional<std::string>& value) { return value ? db::Value(*value) : db::Value(); }

Result<http::Response> get_settings(const http::Request&, TenantContext& context) {
  CVL_TRY(settings, messaging::read_whatsapp_settings(context.db));
  return http::Response::json(200, settings_json(settings));
}

Result<http::Response> put_settings(const db::SecretBox& secrets,
                                    const http::Request& request, const TenantContext& context) {
  FieldErrors errors;
  const Form form = read_form(request.json, errors);
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  // Sealing comes before the transaction begins, so a failure here leaves no transaction open and
  // no row touched.
  CVL_TRY(token, sealed(secrets, form.access_token));
  CVL_TRY(app_secret, sealed(secrets, form.app_secret));

  CVL_TRY(tx, context.db.begin(db::Access::ReadWrite));
  const std::string now = db::now_text();
  // On the first save this creates the row with version 0, so that the read below finds a version
  // and the update has a row to match; that update then raises it to 1. On later saves the
  // conflict clause makes it do nothing.
  CVL_CHECK(tx.execute(kEnsureRow, {{"id", db::new_id()}, {"now", now}}));
  CVL_TRY(stored, messaging::read_whatsapp_settings(tx));
  if (form.version) CVL_CHECK(http::check_version(*form.version, stored.version));
  // A past verification holds for one number and token. Any token entered resets it, even one
  // equal to the stored token, since only the sealed form is at hand to compare; so does changing
  // or clearing the number. Changes to the template, flags or app secret leave it standing.
  const bool reset = form.access_token.has_value() || form.phone_number_id != stored.phone_number_id;
  auto changed = tx.execute(kUpdateSettings, {{"enabled", form.enabled},
                                               {"auto_send", form.auto_send},
                                               {"phone_number_id", nullable(form.phone_number_id)},
                                               {"business_account_id", nullable(form.business_account_id)},
                                               {"template_name", nullable(form.template_name)},
                                               {"template_language", form.template_language},
                                               {"access_token_sealed", nullable(token)},
                                               {"app_secret_sealed", nullable(app_secret)},
                                               {"reset_verification", reset ? 1 : 0},
                                               {"now", now},
                                               {"version", stored.version}});
  if (!changed) return changed.error();
  // Zero rows means the version moved between the read above and this update. This guards even a
  // save that sent no version of its own.
  if (*changed == 0) return ApiError::stale_version();
  CVL_CHECK(record_change(tx, context, {.action = "SETTINGS_CHANGED", .entity_type = "WHATSAPP_SETTINGS"}));
  // Read inside the transaction and before the commit, so the answer shows exactly what this save
  // wrote, including the new version and the values kept by COALESCE.
  CVL_TRY(saved, messaging::read_whatsapp_settings(tx));
  CVL_CHECK(tx.commit());
  return http::Response::json(200, settings_json(saved));
}

// The check runs outside any transaction (it waits on the network) and records its outcome only
// if the settings did not change meanwhile.
Result<http::Response> verify(const db::SecretBox& secrets,
                              const messaging::GraphClient& graph, const TenantContext& context) {
  // The version read here goes into the final update. If it is 4 and a save during the network
  // call makes it 5, the update matches no row and the caller gets a conflict instead of a result
  // for outdated settings.
  CVL_TRY(settings, messaging::read_whatsapp_settings(context.db));
  if (!settings.phone_number_id || !settings.access_token_sealed) {
    return ApiError::validation({}, "Save the phone number ID and the access token first.");
  }
  // Exactly one of these two is set by the time the outcome is recorded. A failed check is still
  // answered with 200, and the reason appears in lastVerifyError.
  std::optional<std::string> phone;
  std::optional<std::string> failure;
  auto token = secrets.open(*settings.access_token_sealed);
  if (!token) {
    failure = "The stored access token cannot be read with this service's key. Enter the token again.";
  } else {
    const auto answer = graph.get(*settings.phone_number_id + "?fields=display_phone_number,verified_name", *token);
    if (!answer.ok()) {
      failure = answer.error;
    } else if (answer.body.is_object() && answer.body.contains("display_phone_number") &&
               answer.body["display_phone_number"].is_string()) {
      phone = answer.body["display_phone_number"].get<std::string>();
    } else {
      failure = "WhatsApp did not report the phone number.";
    }
  }
  const std::string now = db::now_text();
  CVL_TRY(recorded, context.db.execute(kRecordVerification, {{"verified_phone", nullable(phone)},
                                                        {"verified_at", phone ? db::Value(now) : db::Value()},
                                                        {"last_verify_error", nullable(failure)},
                                                        {"now", now},
                                                        {"version", settings.version}}));
  if (recorded == 0) return ApiError::conflict("The settings were changed meanwhile. Reload them and verify again.");
  CVL_TRY(saved, messaging::read_whatsapp_settings(context.db));
  return http::Response::json(200, settings_json(saved));
}

}  // namespace

// The handlers keep references to secrets and graph, so both must outlive the router.
void add_whatsapp_settings_routes(http::Router& router, db::TenantStore& store, const db::SecretBox& secrets,
                                  const messaging::GraphClient& graph) {
  using http::Access;
  using http::Method;
  TenantRoutes routes(router, store);
  const auto manage = Access::all_of({"SETTINGS_MANAGE"});
  routes.add({.method = Method::Get, .path = "/whatsapp/settings", .access = manage, .handler = get_settings});
  routes.add({.method = Method::Put,
              .path = "/whatsapp/settings",
              .access = manage,
              .handler = [&secrets](const http::Request& request, TenantContext& context) {
                return put_settings(secrets, request, context);
              }});
  // The check takes nothing from the request, hence the optional body. Running it again just asks
  // once more and replaces the recorded outcome.
  routes.add({.method = Method::Post,
              .path = "/whatsapp/settings/verify",
              .access = manage,
              .handler = [&secrets, &graph](const http::Request&, TenantContext& context) {
                return verify(secrets, graph, context);
              },
              .body = http::Body::OptionalJsonObject,
              .idempotency = http::IdempotencyKeys::Ignored});
}

}  // namespace cvl::service::api
