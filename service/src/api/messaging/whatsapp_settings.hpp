// The tenant's WhatsApp invoice delivery settings.
//
//   GET  /whatsapp/settings          SETTINGS_MANAGE
//   PUT  /whatsapp/settings          SETTINGS_MANAGE; the card's eight fields
//   POST /whatsapp/settings/verify   SETTINGS_MANAGE; asks WhatsApp about the phone number id
//
// The answer holds every field but the secrets: `accessTokenSet` and `appSecretSet` say whether
// they are stored, `missing` names what sending still needs and `live` is true when nothing is.
// A PUT replaces the record (the card sends no version, so the last save wins; a `version`, when
// sent, is checked). An empty or absent `accessToken` / `appSecret` keeps the stored one; a new
// one is stored sealed. Changing the phone number id or the token clears the last verification,
// which no longer speaks for them. Verify records the number WhatsApp reports (`verifiedPhone`,
// `verifiedAt`) or, on failure, `lastVerifyError`; either way it answers the settings (200).
#pragma once

#include "db/secret_box.hpp"
#include "db/tenant_store.hpp"
#include "http/router.hpp"
#include "messaging/graph_client.hpp"

namespace cvl::service::api {

void add_whatsapp_settings_routes(http::Router& router, db::TenantStore& store, const db::SecretBox& secrets,
                                  const messaging::GraphClient& graph);

}  // namespace cvl::service::api
