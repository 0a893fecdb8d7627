/*
 * Turns one text into a single Graph API request and folds every way it can end into a
 * TextOutcome. Checks run first, so missing setup or an unopenable token returns before any
 * request; nothing here retries.
 */
#include "messaging/whatsapp_text.hpp"

namespace cvl::service::messaging {

namespace {

// {"messages":[{"id":"x"}]} gives "x"; an empty list or a numeric id gives nullopt.
std::optional<std::string> accepted_id(const nlohmann::json& body) {
  if (!body.is_object() || !body.contains("messages") || !body["messages"].is_array() || body["messages"].empty()) {
    return std::nullopt;
  }
  const auto& id = body["messages"][0].value("id", nlohmann::json());
  return id.is_string() ? std::optional<std::string>(id.get<std::string>()) : std::nullopt;
}

}  // namespace

TextOutcome send_whatsapp_text(const GraphClient& graph, const db::SecretBox& secrets,
                               const WhatsAppSettings& settings, const std::string& recipient,
                               const std::string& text) {
  // live() only says that missing() is empty, so both optionals are tested here before being
  // dereferenced below.
  if (!settings.live() || !settings.phone_number_id || !settings.access_token_sealed) {
    return {.error = "WhatsApp sending is not set up."};
  }
  auto token = secrets.open(*settings.access_token_sealed);
  if (!token) return {.error = "The stored access token cannot be opened; save it again."};
  const nlohmann::json message = {{"messaging_product", "whatsapp"},
                                  {"recipient_type", "individual"},
                                  {"to", recipient},
                                  {"type", "text"},
                                  {"text", {{"preview_url", false}, {"body", text}}}};
  const GraphAnswer answer = graph.post_json(*settings.phone_number_id + "/messages", *token, message);
  // Tested ahead of ok() so the caller learns that a resend could deliver the text twice.
  if (answer.outcome == GraphOutcome::Uncertain) {
    return {.error = "WhatsApp did not answer; the message may have reached the recipient. " + answer.error};
  }
  if (!answer.ok()) return {.error = answer.error};
  auto id = accepted_id(answer.body);
  // Keeps the rule that accepted = true always comes with a message id.
  if (!id) return {.error = "WhatsApp accepted the message without an id."};
  return {.accepted = true, .wa_message_id = std::move(id)};
}

}  // namespace cvl::service::messaging
