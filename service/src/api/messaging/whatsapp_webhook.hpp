// WhatsApp's delivery receipts (public, called by Meta):
//
//   GET  /public/whatsapp/webhook   the subscription handshake: hub.mode=subscribe and the
//                                   hub.verify_token the service was given answer hub.challenge;
//                                   anything else 403. Without a verify token the handshake fails.
//   POST /public/whatsapp/webhook   status updates. The body is believed only when its
//                                   X-Hub-Signature-256 ("sha256=" and hex) is the HMAC-SHA256 of
//                                   the raw body under the app secret of the tenant whose phone
//                                   number id the update names (compared in constant time);
//                                   otherwise 401 and nothing changes.
//
// A status moves a message forward only: ACCEPTED (or SENT, or UNCERTAIN, which a receipt
// settles) → SENT → DELIVERED → READ, and to FAILED from any of those but READ. A receipt older
// than the message's status changes nothing. Invoice messages (whatsapp_messages) and
// hand-written ones (notification_deliveries: SENT, READ, FAILED) are both matched by WhatsApp's
// message id. Neither the secret nor the signature is logged.
#pragma once

#include <optional>
#include <string>

#include "db/secret_box.hpp"
#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_whatsapp_webhook_routes(http::Router& router, db::TenantStore& store, const db::SecretBox& secrets,
                                 std::optional<std::string> verify_token);

// True when `signature_header` is "sha256=" followed by the hex HMAC-SHA256 of `body` under `secret`.
bool whatsapp_signature_valid(std::string_view signature_header, std::string_view body, std::string_view secret);

}  // namespace cvl::service::api
