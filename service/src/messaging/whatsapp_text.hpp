// A hand-written WhatsApp text message from the tenant's business number, sent at once through
// the Graph API. WhatsApp delivers free text only to a customer who wrote to the number in the
// last 24 hours; outside that window it refuses the message, and the refusal is what the caller
// records. The access token is opened only for the request and never logged.
#pragma once

#include <optional>
#include <string>

#include "db/secret_box.hpp"
#include "messaging/graph_client.hpp"
#include "messaging/whatsapp_settings.hpp"

namespace cvl::service::messaging {

struct TextOutcome {
  bool accepted = false;
  std::optional<std::string> wa_message_id = {};  // WhatsApp's id of the accepted message
  std::string error = {};                         // why it was not accepted
};

// `recipient` in the form whatsapp_recipient() gives. Sending must be live.
TextOutcome send_whatsapp_text(const GraphClient& graph, const db::SecretBox& secrets,
                               const WhatsAppSettings& settings, const std::string& recipient,
                               const std::string& text);

}  // namespace cvl::service::messaging
