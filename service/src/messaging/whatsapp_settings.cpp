/*
 * Turns the stored settings row into a value object and derives from it the list of what still
 * blocks sending. Readiness is not stored as a flag: live() asks whether the list from missing()
 * is empty, so an entry added to that list also stops sending.
 */
#include "messaging/whatsapp_settings.hpp"

namespace cvl::service::messaging {

namespace {

constexpr db::Sql kSelectSettings =
    "SELECT enabled, auto_send, phone_number_id, business_account_id, template_name, template_language, "
    "access_token_sealed, app_secret_sealed, verified_phone, verified_at, last_verify_error, version "
    "FROM whatsapp_settings";

}  // namespace

// Tests each setting on its own, so a half-finished setup gets its gaps reported together instead
// of one per attempt.
std::vector<std::string> WhatsAppSettings::missing() const {
  std::vector<std::string> lacking;
  if (!enabled) lacking.emplace_back("sending invoices on WhatsApp is switched off");
  if (!phone_number_id) lacking.emplace_back("the phone number ID");
  if (!access_token_sealed) lacking.emplace_back("the permanent access token");
  if (!template_name) lacking.emplace_back("the approved template name");
  if (template_language.empty()) lacking.emplace_back("the template language");
  // The check is listed only once both number and token are there, since it cannot succeed without
  // them. With the number saved but no token, the list names just the token.
  if (phone_number_id && access_token_sealed && !verified_at) {
    lacking.emplace_back("a successful \"Verify connection\"");
  }
  return lacking;
}

cvl::Result<WhatsAppSettings> read_whatsapp_settings(db::Executor& tenant) {
  CVL_TRY(row, tenant.query_optional(kSelectSettings));
  // Before the first save the defaults apply: sending off and language "en". missing() then gives
  // four entries: the switch, the number, the token and the template name.
  if (!row) return WhatsAppSettings{};
  const db::Row& r = *row;
  return WhatsAppSettings{.enabled = r.int64("enabled") != 0,
                          .auto_send = r.int64("auto_send") != 0,
                          .phone_number_id = r.optional_text("phone_number_id"),
                          .business_account_id = r.optional_text("business_account_id"),
                          .template_name = r.optional_text("template_name"),
                          .template_language = r.text("template_language"),
                          .access_token_sealed = r.optional_text("access_token_sealed"),
                          .app_secret_sealed = r.optional_text("app_secret_sealed"),
                          .verified_phone = r.optional_text("verified_phone"),
                          .verified_at = r.optional_text("verified_at"),
                          .last_verify_error = r.optional_text("last_verify_error"),
                          .version = r.int64("version")};
}

}  // namespace cvl::service::messaging
