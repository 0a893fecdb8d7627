/*
 * Answers WhatsApp's subscription handshake and turns its signed status updates into changes of
 * message rows. A POST is parsed first, then the phone number ids it names are collected, and a
 * tenant whose stored number is among them checks the signature with its own app secret. Only
 * after that check are the statuses for that number applied, in one write transaction on that
 * tenant's database. Both routes share one Webhook object, which keeps nothing between requests.
 */
#include "api/messaging/whatsapp_webhook.hpp"

#include <sodium.h>

#include <array>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "api/messaging/active_tenants.hpp"
#include "db/ids.hpp"
#include "messaging/whatsapp_settings.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using http::Result;

constexpr std::string_view kSignaturePrefix = "sha256=";

// One statement per receipt, each moving the message forward only.
constexpr db::Sql kInvoiceSent =
    "UPDATE whatsapp_messages SET status = 'SENT', updated_at = :now, version = version + 1 "
    "WHERE wa_message_id = :wa_id AND status IN ('ACCEPTED', 'UNCERTAIN')";
// ACCEPTED is in the list because receipts may come out of order: the row then jumps straight to
// DELIVERED, and a "sent" that arrives later matches no row, leaving status and version as they
// are.
constexpr db::Sql kInvoiceDelivered =
    "UPDATE whatsapp_messages SET status = 'DELIVERED', updated_at = :now, version = version + 1 "
    "WHERE wa_message_id = :wa_id AND status IN ('ACCEPTED', 'SENT', 'UNCERTAIN')";
constexpr db::Sql kInvoiceRead =
    "UPDATE whatsapp_messages SET status = 'READ', updated_at = :now, version = version + 1 "
    "WHERE wa_message_id = :wa_id AND status IN ('ACCEPTED', 'SENT', 'DELIVERED', 'UNCERTAIN')";
constexpr db::Sql kInvoiceFailed =
    "UPDATE whatsapp_messages SET status = 'FAILED', last_error = :error, updated_at = :now, version = version + 1 "
    "WHERE wa_message_id = :wa_id AND status IN ('ACCEPTED', 'SENT', 'DELIVERED', 'UNCERTAIN')";
// Rows of this table have no DELIVERED step here, which is why apply_status runs nothing on it for
// "sent" or "delivered".
constexpr db::Sql kTextRead =
    "UPDATE notification_deliveries SET status = 'READ', updated_at = :now, version = version + 1 "
    "WHERE wa_message_id = :wa_id AND status = 'SENT'";
constexpr db::Sql kTextFailed =
    "UPDATE notification_deliveries SET status = 'FAILED', last_error = :error, updated_at = :now, "
    "version = version + 1 WHERE wa_message_id = :wa_id AND status = 'SENT'";

void log_line(const std::string& text) { std::fprintf(stderr, "corvandel-service: WhatsApp webhook: %s\n", text.c_str()); }

// sodium_memcmp reads the same number of bytes from both sides, so the sizes must be found equal
// first; otherwise it would read past the end of the shorter one.
bool equal_in_constant_time(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// The phone number id an entry's change is about, or empty.
std::string phone_number_id(const Json& value) {
  const Json metadata = value.value("metadata", Json::object());
  // A missing or misshapen metadata ends as an empty string, which receipts() keeps out of its set
  // of numbers, so such a value is never applied.
  const Json id = metadata.is_object() ? metadata.value("phone_number_id", Json()) : Json();
  return id.is_string() ? id.get<std::string>() : std::string();
}

// Every `value` of the body's entries' changes.
std::vector<Json> change_values(const Json& body) {
  std::vector<Json> values;
  const Json entries = body.value("entry", Json::array());
  if (!entries.is_array()) return values;
  for (const Json& entry : entries) {
    const Json changes = entry.is_object() ? entry.value("changes", Json::array()) : Json::array();
    // An entry of an unexpected shape is skipped rather than failing the body, so the other
    // entries still count.
    if (!changes.is_array()) continue;
    for (const Json& change : changes) {
      if (change.is_object() && change.contains("value") && change["value"].is_object()) {
        values.push_back(change["value"]);
      }
    }
  }
  return values;
}

// Builds the text stored as last_error from the first error alone: title "Undeliverable" with code
// 7 gives "Undeliverable (code 7)". A missing title falls back to the general sentence, and a code
// that is not an integer is left out.
std::string failure_text(const Json& status) {
  const Json errors = status.value("errors", Json::array());
  if (!errors.is_array() || errors.empty() || !errors[0].is_object()) return "WhatsApp could not deliver the message.";
  const Json& first = errors[0];
  std::string text = first.value("title", std::string("WhatsApp could not deliver the message."));
  if (first.contains("code") && first["code"].is_number_integer()) {
    text += " (code " + std::to_string(first["code"].get<std::int64_t>()) + ")";
  }
  return text;
}

// Misshapen or unknown statuses return ok, because an error would end the loop in apply() and keep
// the statuses after it from being handled. The row counts are ignored: no match is a normal
// outcome.
cvl::Status apply_status(db::Executor& tx, const Json& status) {
  if (!status.is_object()) return cvl::ok_status();
  const Json id = status.value("id", Json());
  const Json state = status.value("status", Json());
  if (!id.is_string() || !state.is_string()) return cvl::ok_status();
  const std::string wa_id = id.get<std::string>();
  const std::string now = db::now_text();
  const std::string what = state.get<std::string>();
  if (what == "sent") {
    CVL_CHECK(tx.execute(kInvoiceSent, {{"wa_id", wa_id}, {"now", now}}));
  } else if (what == "delivered") {
    CVL_CHECK(tx.execute(kInvoiceDelivered, {{"wa_id", wa_id}, {"now", now}}));
  } else if (what == "read") {
    CVL_CHECK(tx.execute(kInvoiceRead, {{"wa_id", wa_id}, {"now", now}}));
    // The receipt does not say which table holds the message, so both updates run and the one that
    // does not know the id changes nothing.
    CVL_CHECK(tx.execute(kTextRead, {{"wa_id", wa_id}, {"now", now}}));
  } else if (what == "failed") {
    const std::string error = failure_text(status);
    CVL_CHECK(tx.execute(kInvoiceFailed, {{"wa_id", wa_id}, {"error", error}, {"now", now}}));
    CVL_CHECK(tx.execute(kTextFailed, {{"wa_id", wa_id}, {"error", error}, {"now", now}}));
  }
  return cvl::ok_status();
}

class Webhook {
 public:
  Webhook(db::TenantStore& store, const db::SecretBox& secrets, std::optional<std::string> verify_token)
      : store_(store), secrets_(secrets), verify_token_(std::move(verify_token)) {}

  Result<http::Response> handshake(const http::Request& request) const {
    const auto mode = request.query_param("hub.mode");
    const auto token = request.query_param("hub.verify_token");
    const auto challenge = request.query_param("hub.challenge");
    // The checks run left to right, so each optional is known to be set before it is dereferenced.
    // A configured but empty token is refused too, or a request with an empty token would match
    // it.
    if (!verify_token_ || verify_token_->empty() || !mode || *mode != "subscribe" || !token || !challenge ||
        !equal_in_constant_time(*token, *verify_token_)) {
      return ApiError::forbidden("The verify token does not match.");
    }
    http::Response response;
    response.status = 200;
    response.content_type = "text/plain; charset=utf-8";
    response.body = *challenge;
    return response;
  }

  Result<http::Response> receipts(const http::Request& request) const {
    // The last argument turns parse exceptions off; bad JSON comes back as a discarded value,
    // tested on the next line.
    const Json body = Json::parse(request.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return ApiError::bad_request("The body is not a JSON object.");
    const std::vector<Json> values = change_values(body);
    std::set<std::string> numbers;
    for (const Json& value : values) {
      if (auto id = phone_number_id(value); !id.empty()) numbers.insert(id);
    }
    const std::string signature = request.header("X-Hub-Signature-256");
    bool believed = false;
    if (!numbers.empty()) {
      CVL_CHECK(for_each_active_tenant(store_, [&](const std::string&, db::Db& tenant) -> cvl::Status {
        CVL_TRY(settings, messaging::read_whatsapp_settings(tenant));
        // The cheap number test comes first, so a secret is opened and an HMAC computed only for
        // tenants the update names.
        if (!settings.phone_number_id || !numbers.contains(*settings.phone_number_id)) return cvl::ok_status();
        // The raw request text is checked, not the parsed JSON, since writing the JSON out again
        // could change spacing and break the HMAC. A mismatch returns ok so that it does not fail
        // the request for another tenant with the same number.
        if (!signed_for(settings, signature, request.body)) return cvl::ok_status();
        believed = true;
        return apply(tenant, values, *settings.phone_number_id);
      }));
    }
    // Also reached when the body names no number at all, as then no tenant was asked.
    if (!believed) {
      log_line("an update without a valid signature was refused");
      return ApiError::unauthenticated("The signature is missing or not valid.");
    }
    return http::Response::json(200, {{"received", true}});
  }

 private:
  // False when no app secret is stored or the sealed one cannot be opened, so such a tenant
  // accepts no updates.
  bool signed_for(const messaging::WhatsAppSettings& settings, const std::string& signature,
                  const std::string& body) const {
    if (!settings.app_secret_sealed) return false;
    auto secret = secrets_.open(*settings.app_secret_sealed);
    return secret && whatsapp_signature_valid(signature, body, *secret);
  }

  static cvl::Status apply(db::Db& tenant, const std::vector<Json>& values, const std::string& number) {
    return db::write_transaction(tenant, [&](db::Transaction& tx) -> cvl::Status {
      for (const Json& value : values) {
        // One body may carry several numbers, but this tenant's secret vouches only for its own,
        // so the other values are passed over.
        if (phone_number_id(value) != number) continue;
        const Json statuses = value.value("statuses", Json::array());
        if (!statuses.is_array()) continue;
        for (const Json& status : statuses) CVL_CHECK(apply_status(tx, status));
      }
      return cvl::ok_status();
    });
  }

  // Held by reference: the store and the secret box must outlive the routes that use this object.
  db::TenantStore& store_;
  const db::SecretBox& secrets_;
  std::optional<std::string> verify_token_;
};

}  // namespace

bool whatsapp_signature_valid(std::string_view signature_header, std::string_view body, std::string_view secret) {
  if (!signature_header.starts_with(kSignaturePrefix) || sodium_init() < 0) return false;
  const std::string_view hex = signature_header.substr(kSignaturePrefix.size());
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> given{};
  std::size_t length = 0;
  // The digest is 32 bytes, so exactly 64 hex digits are required before decoding; a non-hex
  // character makes the decoding fail.
  if (hex.size() != given.size() * 2 ||
      sodium_hex2bin(given.data(), given.size(), hex.data(), hex.size(), nullptr, &length, nullptr) != 0 ||
      length != given.size()) {
    return false;
  }
  std::array<unsigned char, crypto_auth_hmacsha256_BYTES> expected{};
  crypto_auth_hmacsha256_state state;
  // The multi-part calls take the key's length, which lets the app secret be of any size; the
  // one-shot function expects a fixed-size key.
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(body.data()), body.size());
  crypto_auth_hmacsha256_final(&state, expected.data());
  return sodium_memcmp(given.data(), expected.data(), given.size()) == 0;
}

void add_whatsapp_webhook_routes(http::Router& router, db::TenantStore& store, const db::SecretBox& secrets,
                                 std::optional<std::string> verify_token) {
  // Each handler's lambda holds a copy of the pointer, so the object lives as long as either
  // route.
  auto webhook = std::make_shared<Webhook>(store, secrets, std::move(verify_token));
  router.add({.method = http::Method::Get,
              .path = "/public/whatsapp/webhook",
              .access = http::Access::public_route(),
              .handler = [webhook](const http::Request& request, http::Context&) { return webhook->handshake(request); }});
  // A repeated delivery needs no idempotency key: the status conditions in the UPDATE statements
  // make the second run change nothing.
  router.add({.method = http::Method::Post,
              .path = "/public/whatsapp/webhook",
              .access = http::Access::public_route(),
              .handler = [webhook](const http::Request& request, http::Context&) { return webhook->receipts(request); },
              .body = http::Body::None,
              .idempotency = http::IdempotencyKeys::Ignored});
}

}  // namespace cvl::service::api
