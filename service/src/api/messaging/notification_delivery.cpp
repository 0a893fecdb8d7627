/*
 * Serves the notification log and hand-written messages: reading the log, showing which channels
 * are set up, running the daily alerts on demand, sending a message and retrying a failed one. A
 * request is checked into a Message, deliver hands it to its channel, and the Outcome is written
 * to notification_deliveries. E-mail goes through an outbox in the control database, so its row
 * starts PENDING and takes the outbox's result at a later log read. WhatsApp text is sent within
 * the request and has its outcome at once. A channel that is not set up refuses before a row is
 * written or changed.
 */
#include "api/messaging/notification_delivery.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/messaging/daily_alerts.hpp"
#include "api/tenant_routes.hpp"
#include "db/ids.hpp"
#include "mail/message.hpp"
#include "messaging/whatsapp_queue.hpp"
#include "messaging/whatsapp_settings.hpp"
#include "messaging/whatsapp_text.hpp"

namespace cvl::service::api {

namespace {

using http::ApiError;
using http::Json;
using http::Result;

constexpr int kLogEntries = 200;
constexpr std::size_t kMaxSubject = 200;
constexpr std::size_t kMaxBody = 4000;
constexpr std::string_view kManualType = "MESSAGE";

const std::vector<std::string> kChannels = {"IN_APP", "EMAIL", "SMS", "WHATSAPP"};
// These are the statuses of the merged log, not of the tables: a WhatsApp message stored as
// DELIVERED is found under SENT.
const std::vector<std::string> kStatuses = {"PENDING", "SENT", "FAILED", "READ"};

// In-app notifications, hand-written messages and WhatsApp invoice messages as one log. A
// WhatsApp message counts as SENT from WhatsApp's acceptance until a receipt says READ; one that
// was skipped, failed or whose outcome is unknown counts as FAILED.
constexpr db::Sql kLog =
    "SELECT id, created_at, channel, type, recipient, user_name, subject, status, last_error, attempts FROM ("
    "SELECT n.id, n.created_at, 'IN_APP' AS channel, n.type, CAST(NULL AS TEXT) AS recipient, "
    "u.full_name AS user_name, n.subject, CASE WHEN n.read_at IS NULL THEN 'SENT' ELSE 'READ' END AS status, "
    "CAST(NULL AS TEXT) AS last_error, CAST(1 AS BIGINT) AS attempts FROM notifications n "
    "JOIN users u ON u.id = n.user_id "
    "UNION ALL SELECT d.id, d.created_at, d.channel, d.type, d.recipient, u.full_name, d.subject, d.status, "
    "d.last_error, d.attempts FROM notification_deliveries d JOIN users u ON u.id = d.requested_by "
    "UNION ALL SELECT m.id, m.created_at, 'WHATSAPP', 'INVOICE', m.recipient, u.full_name, "
    "'Invoice ' || coalesce(i.document_no, ''), CASE WHEN m.status IN ('QUEUED', 'SENDING') THEN 'PENDING' "
    "WHEN m.status IN ('ACCEPTED', 'SENT', 'DELIVERED') THEN 'SENT' WHEN m.status = 'READ' THEN 'READ' "
    "ELSE 'FAILED' END, m.last_error, m.attempts FROM whatsapp_messages m "
    "JOIN sales_invoices i ON i.id = m.invoice_id JOIN users u ON u.id = m.requested_by"
    ") entries WHERE (:channel = '' OR channel = :channel) AND (:status = '' OR status = :status) "
    "ORDER BY created_at DESC, id DESC LIMIT :limit";

constexpr db::Sql kPendingMail =
    "SELECT id, outbox_id FROM notification_deliveries WHERE channel = 'EMAIL' AND status = 'PENDING' "
    "AND outbox_id IS NOT NULL";

// The outbox is in the control database and the deliveries are in the tenant's, so the two are
// read one after the other rather than joined.
constexpr db::Sql kOutboxMail = "SELECT status, attempts, last_error FROM mail_outbox WHERE id = :id";

// When two log reads settle the same mail, the status test lets just the first update change the
// row.
constexpr db::Sql kSettleMail =
    "UPDATE notification_deliveries SET status = :status, attempts = :attempts, last_error = :error, "
    "updated_at = :now, version = version + 1 WHERE id = :id AND status = 'PENDING'";

constexpr db::Sql kQueueMail =
    "INSERT INTO mail_outbox (id, tenant_code, recipient, subject, body, body_sealed, created_at) "
    "VALUES (:id, :tenant, :recipient, :subject, :body, 0, :now)";

constexpr db::Sql kInsertDelivery =
    "INSERT INTO notification_deliveries (id, channel, type, recipient, subject, body, status, last_error, attempts, "
    "outbox_id, wa_message_id, requested_by, created_at, updated_at) VALUES (:id, :channel, :type, :recipient, "
    ":subject, :body, :status, :error, :attempts, :outbox_id, :wa_message_id, :user_id, :now, :now)";

constexpr db::Sql kDelivery =
    "SELECT id, channel, type, recipient, subject, body, status, attempts, version FROM notification_deliveries "
    "WHERE id = :id";

// Changes the row only while it is still FAILED at the version that retry read, so of two
// concurrent retries one gets a count of 0. Both outside ids are overwritten, so the row points at
// the newest attempt.
constexpr db::Sql kRetried =
    "UPDATE notification_deliveries SET status = :status, last_error = :error, attempts = attempts + 1, "
    "outbox_id = :outbox_id, wa_message_id = :wa_message_id, updated_at = :now, version = version + 1 "
    "WHERE id = :id AND version = :version AND status = 'FAILED'";

constexpr db::Sql kIsNotification = "SELECT id FROM notifications WHERE id = :id";

constexpr db::Sql kInvoiceMessage =
    "SELECT id, invoice_id, status, recipient FROM whatsapp_messages WHERE id = :id";

Json text_or_null(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// Columns that some branches of the union leave null, such as the recipient of an in-app
// notification, become JSON null rather than empty text.
Json log_json(const db::Row& row) {
  return {{"id", row.text("id")},
          {"createdAt", row.text("created_at")},
          {"channel", row.text("channel")},
          {"type", row.text("type")},
          {"recipient", text_or_null(row.optional_text("recipient"))},
          {"userName", text_or_null(row.optional_text("user_name"))},
          {"subject", text_or_null(row.optional_text("subject"))},
          {"status", row.text("status")},
          {"lastError", text_or_null(row.optional_text("last_error"))},
          {"attempts", row.int64("attempts")}};
}

// A missing parameter and an empty one both answer empty text, which the log query reads as no
// filter. Values match exactly, so status=sent is a bad request while status=SENT passes.
Result<std::string> one_of(const http::Request& request, const char* name, const std::vector<std::string>& allowed) {
  const std::string given = request.query_param(name).value_or("");
  if (given.empty()) return given;
  for (const auto& value : allowed) {
    if (value == given) return given;
  }
  return ApiError::bad_request(std::string(name) + " is not one of the known values.");
}

// E-mails handed to the outbox take the outbox's outcome once it has one.
http::Status settle_mail(db::Db& tenant, db::Db& control) {
  CVL_TRY(pending, tenant.query(kPendingMail));
  for (const db::Row& row : pending) {
    CVL_TRY(mail, control.query_optional(kOutboxMail, {{"id", row.text("outbox_id")}}));
    // A mail without an outbox row, or one the outbox has not finished with, stays PENDING and is
    // looked up again at the next log read.
    if (!mail) continue;
    const std::string status = mail->text("status");
    if (status != "SENT" && status != "FAILED") continue;
    // The outbox's own count replaces the 1 stored by send, so an outbox row with 3 attempts makes
    // the log show 3.
    CVL_CHECK(tenant.execute(kSettleMail, {{"id", row.text("id")},
                                         {"status", status},
                                         {"attempts", mail->int64("attempts")},
                                         {"error", mail->optional_text("last_error")},
                                         {"now", db::now_text()}}));
  }
  return http::ok_status();
}

// What deliver learned from one attempt. At most one of the ids is set: outbox_id for a queued
// mail, wa_message_id for an accepted WhatsApp text; error goes with FAILED.
struct Outcome {
  std::string status;  // PENDING, SENT or FAILED
  std::optional<std::string> error = {};
  std::optional<std::string> outbox_id = {};
  std::optional<std::string> wa_message_id = {};
};

// Built by read_message for a new send and from the stored row for a retry, so deliver treats both
// alike. read_message sets a subject for e-mail alone.
struct Message {
  std::string channel;
  std::string recipient;
  std::optional<std::string> subject;
  std::string body;
};

// One shared object serves all the routes. It keeps nothing between requests beyond the store
// reference and its own copy of the channel settings, so the store must outlive it.
class Delivery {
 public:
  Delivery(db::TenantStore& store, const DeliveryChannels& channels) : store_(store), channels_(channels) {}

  Result<http::Response> log(const http::Request& request, TenantContext& context) const {
    CVL_TRY(channel, one_of(request, "channel", kChannels));
    CVL_TRY(status, one_of(request, "status", kStatuses));
    // Settling comes before the query, so a mail that the outbox has since sent or given up shows
    // its final status in this very answer. If settling fails, the log is not answered.
    CVL_CHECK(settle_mail(context.db, store_.control()));
    CVL_TRY(rows, context.db.query(kLog, {{"channel", channel}, {"status", status}, {"limit", kLogEntries}}));
    Json out = Json::array();
    for (const db::Row& row : rows) out.push_back(log_json(row));
    return http::Response::json(200, out);
  }

  Result<http::Response> channels(const http::Request&, TenantContext& context) const {
    CVL_TRY(whatsapp, messaging::read_whatsapp_settings(context.db));
    // This one list decides both the flag and the note for WhatsApp, so the two agree; when
    // anything is lacking, the note with the phone number is replaced by the list of what is
    // needed.
    const auto lacking = whatsapp.missing();
    std::string whatsapp_note = "Sent from your WhatsApp Business number";
    if (whatsapp.verified_phone) whatsapp_note += " " + *whatsapp.verified_phone;
    if (!lacking.empty()) {
      whatsapp_note = "Not set up. Still needed: ";
      for (std::size_t i = 0; i < lacking.size(); ++i) whatsapp_note += (i ? " · " : "") + lacking[i];
    }
    Json out = Json::array();
    out.push_back({{"channel", "EMAIL"},
                   {"configured", channels_.email_configured},
                   {"note", channels_.email_configured ? "Sent through the service's mail server"
                                                       : "No mail server is set up for this service"}});
    out.push_back({{"channel", "SMS"}, {"configured", false}, {"note", "No SMS gateway is set up for this service"}});
    out.push_back({{"channel", "WHATSAPP"}, {"configured", lacking.empty()}, {"note", whatsapp_note}});
    return http::Response::json(200, out);
  }

  Result<http::Response> run(const http::Request&, TenantContext& context) const {
    // Goes straight to the alerts without taking the scheduler's daily lease, so it also works on
    // a day already marked DONE and does not stop the scheduler's own run. Repeats are held back
    // by notify_once alone.
    CVL_TRY(raised, run_daily_alerts(context.db, context.clock.now()));
    return http::Response::json(200, {{"expiry", raised.expiry}, {"lowStock", raised.low_stock}, {"dues", raised.dues}});
  }

  Result<http::Response> send(const http::Request& request, TenantContext& context) const {
    CVL_TRY(message, read_message(request.json));
    // An error here, such as a channel that is not set up, returns before the insert, so nothing
    // is logged. A WhatsApp rejection is no error but an outcome of FAILED: it is stored, answered
    // with 201 and can be retried.
    CVL_TRY(outcome, deliver(context, message));
    const std::string id = db::new_id();
    CVL_CHECK(context.db.execute(kInsertDelivery, {{"id", id},
                                                 {"channel", message.channel},
                                                 {"type", std::string(kManualType)},
                                                 {"recipient", message.recipient},
                                                 {"subject", message.subject},
                                                 {"body", message.body},
                                                 {"status", outcome.status},
                                                 {"error", outcome.error},
                                                 {"attempts", std::int64_t{1}},
                                                 {"outbox_id", outcome.outbox_id},
                                                 {"wa_message_id", outcome.wa_message_id},
                                                 {"user_id", context.user().user_id},
                                                 {"now", db::now_text()}}));
    return http::Response::json(201, {{"id", id}, {"status", outcome.status}, {"lastError", text_or_null(outcome.error)}});
  }

  Result<http::Response> retry(const http::Request& request, TenantContext& context) const {
    const std::string id(request.param("id"));
    CVL_TRY(found, context.db.query_optional(kDelivery, {{"id", id}}));
    // The log mixes three tables, so an id that is not in notification_deliveries may belong to an
    // in-app notification or to an invoice message.
    if (!found) return retry_other(id, context);
    const db::Row& row = *found;
    // This tests the stored status, which for a mail moves on when the log is read; a mail that
    // failed in the outbox can be retried once a log read has settled it.
    if (row.text("status") != "FAILED") return ApiError::conflict("Only a failed message can be sent again.");
    const Message message{row.text("channel"), row.text("recipient"), row.optional_text("subject"), row.text("body")};
    // If the channel refuses now, the row is left as it was, still FAILED and open to another try.
    CVL_TRY(outcome, deliver(context, message));
    CVL_TRY(changed, context.db.execute(kRetried, {{"id", id},
                                                 {"version", row.int64("version")},
                                                 {"status", outcome.status},
                                                 {"error", outcome.error},
                                                 {"outbox_id", outcome.outbox_id},
                                                 {"wa_message_id", outcome.wa_message_id},
                                                 {"now", db::now_text()}}));
    if (changed == 0) return ApiError::conflict("This message was retried meanwhile.");
    return http::Response::json(200, {{"id", id}, {"status", outcome.status}, {"lastError", text_or_null(outcome.error)}});
  }

 private:
  // An in-app notification is never retried; a WhatsApp invoice message is queued again.
  Result<http::Response> retry_other(const std::string& id, TenantContext& context) const {
    CVL_TRY(notification, context.db.query_optional(kIsNotification, {{"id", id}}));
    if (notification) return ApiError::conflict("An in-app notification is not sent again.");
    return db::write_transaction(context.db, [&](db::Transaction& tx) -> Result<http::Response> {
      CVL_TRY(found, tx.query_optional(kInvoiceMessage, {{"id", id}}));
      if (!found) return ApiError::not_found("No such log entry");
      const std::string status = found->text("status");
      // The log folds these three stored statuses into FAILED, so an invoice message shown there
      // as failed passes this test.
      if (status != "FAILED" && status != "UNCERTAIN" && status != "SKIPPED") {
        return ApiError::conflict("Only a failed message can be sent again.");
      }
      CVL_TRY(settings, messaging::read_whatsapp_settings(tx));
      if (!settings.live()) return ApiError::conflict("WhatsApp sending is not set up.");
      const auto recipient = found->optional_text("recipient");
      if (!recipient) return ApiError::conflict("This message has no recipient to send it to.");
      // A resend is a new message for the same invoice and recipient: the old row is not changed
      // here, and requested_by is the user who retries, not the one who first asked.
      CVL_TRY(queued, messaging::insert_message(tx, {.invoice_id = found->text("invoice_id"),
                                                    .source = "RESEND",
                                                    .recipient = recipient,
                                                    .requested_by = context.user().user_id,
                                                    .status = "QUEUED",
                                                    .last_error = std::nullopt}));
      if (!queued) return ApiError::conflict("This invoice is already on its way on WhatsApp.");
      // The id answered is the new message's, not the one in the path, so a client that follows
      // the message must switch to it.
      return http::Response::json(200, {{"id", *queued}, {"status", "PENDING"}, {"lastError", nullptr}});
    });
  }

  Result<Message> read_message(const Json& body) const {
    // Problems are collected so that the caller gets them together. emplace keeps a field's first
    // message: a channel given as a number stays "Must be text" although the empty value it yields
    // also fails the channel check.
    http::FieldErrors errors;
    // A missing field, a null and blank text all come back as empty text, so the checks below
    // treat them alike.
    auto text = [&](const char* name) -> std::string {
      const auto found = body.find(name);
      if (found == body.end() || found->is_null()) return {};
      if (!found->is_string()) {
        errors[name] = "Must be text";
        return {};
      }
      return trimmed(found->get<std::string>());
    };
    Message message{text("channel"), text("recipient"), std::nullopt, text("body")};
    const std::string subject = text("subject");
    if (message.channel != "EMAIL" && message.channel != "SMS" && message.channel != "WHATSAPP") {
      errors.emplace("channel", "Choose EMAIL, SMS or WHATSAPP");
    }
    if (message.recipient.empty()) errors.emplace("recipient", "Required");
    if (message.body.empty()) errors.emplace("body", "Required");
    if (message.body.size() > kMaxBody) errors.emplace("body", "At most 4000 characters");
    if (subject.size() > kMaxSubject) errors.emplace("subject", "At most 200 characters");
    if (message.channel == "EMAIL" && !message.recipient.empty() && !mail::is_mail_address(message.recipient)) {
      errors.emplace("recipient", "Invalid email");
    }
    // The number found replaces what was typed, so deliver, the stored row and a later retry all
    // use that form.
    if (message.channel == "WHATSAPP" && !message.recipient.empty()) {
      const auto number = messaging::whatsapp_recipient(message.recipient);
      if (!number) errors.emplace("recipient", "Not a mobile number WhatsApp can reach");
      else message.recipient = *number;
    }
    if (!errors.empty()) return ApiError::validation(std::move(errors));
    // A blank subject is no error for e-mail, it becomes "Message"; for the other channels a given
    // subject is dropped and the row holds null.
    if (message.channel == "EMAIL") message.subject = subject.empty() ? std::string("Message") : subject;
    return message;
  }

  static std::string trimmed(std::string text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    // For two spaces, "ab" and one space, first is 2 and last is 3, so 2 characters are kept. Text
    // that is all blank has returned above, before the subtraction.
    return text.substr(first, last - first + 1);
  }

  // Hands the message to its channel; a channel that is not set up refuses it (409).
  Result<Outcome> deliver(TenantContext& context, const Message& message) const {
    if (message.channel == "SMS") return ApiError::conflict("SMS is not configured: no SMS gateway is set up.");
    if (message.channel == "EMAIL") {
      if (!channels_.email_configured) {
        return ApiError::conflict("Email is not configured: the service has no mail server.");
      }
      // This id ties the delivery row to its outbox row, and settle_mail follows it later to learn
      // the result. PENDING therefore means queued, not sent.
      const std::string outbox_id = db::new_id();
      CVL_CHECK(store_.control().execute(kQueueMail, {{"id", outbox_id},
                                                     {"tenant", context.user().tenant_code},
                                                     {"recipient", message.recipient},
                                                     {"subject", message.subject.value_or("Message")},
                                                     {"body", message.body},
                                                     {"now", db::now_text()}}));
      return Outcome{.status = "PENDING", .outbox_id = outbox_id};
    }
    // The settings are read for each message, so a change applies to the next one without a
    // restart.
    CVL_TRY(settings, messaging::read_whatsapp_settings(context.db));
    if (!settings.live()) return ApiError::conflict("WhatsApp is not configured: sending is not set up yet.");
    const auto sent =
        messaging::send_whatsapp_text(channels_.graph, channels_.secrets, settings, message.recipient, message.body);
    // A rejection is answered as an outcome, not as an error, so that send or retry records the
    // attempt with its reason.
    if (!sent.accepted) return Outcome{.status = "FAILED", .error = sent.error};
    return Outcome{.status = "SENT", .wa_message_id = sent.wa_message_id};
  }

  db::TenantStore& store_;
  DeliveryChannels channels_;
};

}  // namespace

void add_notification_delivery_routes(http::Router& router, db::TenantStore& store, const DeliveryChannels& channels,
                                      const domain::Clock& clock) {
  TenantRoutes routes(router, store, clock);
  // Each handler holds a share of this object, which keeps it alive after this function returns,
  // for as long as a handler exists.
  auto delivery = std::make_shared<Delivery>(store, channels);
  // Every route here needs this permission, reading the log included, since the log shows the
  // entries of all users and not just the caller's.
  const auto access = http::Access::all_of({"SETTINGS_MANAGE"});
  using http::Method;
  routes.add({.method = Method::Get, .path = "/notifications/log", .access = access,
              .handler = [delivery](const http::Request& r, TenantContext& c) { return delivery->log(r, c); }});
  routes.add({.method = Method::Get, .path = "/notifications/channels", .access = access,
              .handler = [delivery](const http::Request& r, TenantContext& c) { return delivery->channels(r, c); }});
  routes.add({.method = Method::Post, .path = "/notifications/run", .access = access,
              .handler = [delivery](const http::Request& r, TenantContext& c) { return delivery->run(r, c); },
              .body = http::Body::None});
  routes.add({.method = Method::Post, .path = "/notifications/{id}/retry", .access = access,
              .handler = [delivery](const http::Request& r, TenantContext& c) { return delivery->retry(r, c); },
              .body = http::Body::None});
  routes.add({.method = Method::Post, .path = "/notifications/send", .access = access,
              .handler = [delivery](const http::Request& r, TenantContext& c) { return delivery->send(r, c); }});
}

}  // namespace cvl::service::api
