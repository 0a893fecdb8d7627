/*
 * Sends queued WhatsApp invoice messages for the active tenants, from one background thread or on
 * the caller's own. Each pass first closes sends whose lease ran out, then takes due rows one at a
 * time: claim the row, render the invoice PDF, upload it, send a template message pointing at the
 * upload, and write back what came of it. The row's version ties these steps together, since the
 * claim and the final update each match only the version they expect. Once the message itself may
 * have reached WhatsApp, it is not sent again automatically.
 */
#include "messaging/whatsapp_sender.hpp"

#include <cstdio>
#include <optional>
#include <utility>

#include "db/ids.hpp"
#include "db/tenant_code.hpp"
#include "messaging/whatsapp_settings.hpp"

namespace cvl::service::messaging {

namespace {

using Clock = std::chrono::system_clock;
using nlohmann::json;


// A SENDING row holds its lease end in next_attempt_at. Once that passes, the row becomes
// UNCERTAIN rather than QUEUED, because the sender may have stopped after WhatsApp took the
// message and a second send could reach the customer twice. The version bump also makes a late
// result from the old claim match no row.
constexpr db::Sql kExpireLeases =
    "UPDATE whatsapp_messages SET status = 'UNCERTAIN', last_error = :error, next_attempt_at = NULL, "
    "updated_at = :now, version = version + 1 WHERE status = 'SENDING' AND next_attempt_at <= :now";

// Oldest first; the id orders messages queued in the same instant.
constexpr db::Sql kNextDue =
    "SELECT id, invoice_id, recipient, requested_by, attempts, version FROM whatsapp_messages "
    "WHERE status = 'QUEUED' AND (next_attempt_at IS NULL OR next_attempt_at <= :now) "
    "ORDER BY created_at, id LIMIT 1";

// If two processes both read a row at version 4, the first update moves it to 5 and the second
// changes no row. The attempt is counted here, before anything is sent, so a process that dies
// midway has still used it up.
constexpr db::Sql kClaim =
    "UPDATE whatsapp_messages SET status = 'SENDING', attempts = attempts + 1, next_attempt_at = :lease_until, "
    "updated_at = :now, version = version + 1 WHERE id = :id AND version = :version AND status = 'QUEUED'";

constexpr db::Sql kMarkAccepted =
    "UPDATE whatsapp_messages SET status = 'ACCEPTED', wa_message_id = :wa_message_id, last_error = NULL, "
    "next_attempt_at = NULL, updated_at = :now, version = version + 1 WHERE id = :id AND version = :version";

// Serves both FAILED and UNCERTAIN. Neither is picked up again, since the due query looks only at
// QUEUED rows.
constexpr db::Sql kMarkEnded =
    "UPDATE whatsapp_messages SET status = :status, last_error = :error, next_attempt_at = NULL, updated_at = :now, "
    "version = version + 1 WHERE id = :id AND version = :version";

// Back to QUEUED, but not due until next_attempt_at, which here stops being a lease end and
// becomes the earliest time of the next try.
constexpr db::Sql kMarkRetry =
    "UPDATE whatsapp_messages SET status = 'QUEUED', last_error = :error, next_attempt_at = :next_attempt_at, "
    "updated_at = :now, version = version + 1 WHERE id = :id AND version = :version";


void log_line(const std::string& text) { std::fprintf(stderr, "corvandel-service: %s\n", text.c_str()); }

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// Doubles the first delay once for each failure after the first, then caps it. With a first delay
// of 60 s and a longest of 3600 s, failure 1 waits 60 s, failure 3 waits 240 s, and failure 7
// reaches 3840 s and is cut to 3600 s. The loop ends on reaching the cap, so a large attempt count
// cannot overflow the delay.
std::chrono::seconds retry_delay(const SenderPolicy& policy, std::int64_t failed_attempts) {
  std::chrono::seconds delay = policy.first_retry_delay;
  for (std::int64_t i = 1; i < failed_attempts && delay < policy.longest_retry_delay; ++i) delay *= 2;
  return std::min(delay, policy.longest_retry_delay);
}

json text_parameter(const std::string& text) { return {{"type", "text"}, {"text", text}}; }

// The template name is dereferenced unchecked, so settings.missing() must have come back empty
// first. The four body parameters are positional: customer, document number, amount and company
// fill the template's placeholders in that order, and reordering them here would put the wrong
// text in the customer's message.
json template_message(const WhatsAppSettings& settings, const std::string& recipient, const std::string& media_id,
                      const InvoiceFile& invoice) {
  return {{"messaging_product", "whatsapp"},
          {"recipient_type", "individual"},
          {"to", recipient},
          {"type", "template"},
          {"template",
           {{"name", *settings.template_name},
            {"language", {{"code", settings.template_language}}},
            {"components",
             json::array({json{{"type", "header"},
                               {"parameters", json::array({json{{"type", "document"},
                                                                {"document", {{"id", media_id},
                                                                              {"filename", invoice.file_name}}}}})}},
                          json{{"type", "body"},
                               {"parameters", json::array({text_parameter(invoice.customer_name),
                                                           text_parameter(invoice.document_no),
                                                           text_parameter(invoice.amount),
                                                           text_parameter(invoice.company)})}}})}}}};
}

// What one attempt came to.
struct Outcome {
  // Retry is for failures where the customer cannot have received anything; Uncertain is for a
  // message that may have arrived, and ends the row without another try.
  enum Kind { Accepted, Failed, Retry, Uncertain } kind = Failed;
  std::string error;
  std::string wa_message_id;
};

}  // namespace

WhatsAppSender::WhatsAppSender(db::TenantStore& store, const db::SecretBox& secrets, GraphClient graph,
                               RenderInvoice render, SenderPolicy policy)
    : store_(store), secrets_(secrets), graph_(std::move(graph)), render_(std::move(render)), policy_(policy) {}

WhatsAppSender::~WhatsAppSender() { stop(); }

// Does nothing while a thread is already held. Clearing the flag lets the sender run again after
// stop().
void WhatsAppSender::start() {
  if (thread_.joinable()) return;
  stopping_ = false;
  thread_ = std::thread([this] { loop(); });
}

void WhatsAppSender::stop() {
  {
    // The flag is set under the mutex so that it cannot change between the loop's check of it and
    // its going to sleep; otherwise the notification could be missed and the join would wait out a
    // whole poll interval.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void WhatsAppSender::loop() {
  while (!stopping_) {
    // A failed pass is only logged, so the thread lives on and tries again after the poll
    // interval.
    if (auto sent = send_due(); !sent) log_line("WhatsApp sender: " + sent.error().message);
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, policy_.poll_interval, [this] { return stopping_.load(); });
  }
}

// Fails only when the tenant list cannot be read. A tenant that cannot be opened or processed is
// logged and passed over, so that it does not hold up the others; attempts made before its error
// are then not in the count.
cvl::Result<int> WhatsAppSender::send_due() {
  CVL_TRY(tenants, store_.active_tenants());
  int attempted = 0;
  for (const db::TenantCode& code : tenants) {
    if (stopping_) break;
    auto tenant = store_.open(code);
    if (!tenant) {
      log_line("WhatsApp sender: tenant " + code.str() + ": " + tenant.error().message);
      continue;
    }
    auto sent = send_due(**tenant);
    if (!sent) {
      log_line("WhatsApp sender: tenant " + code.str() + ": " + sent.error().message);
      continue;
    }
    attempted += *sent;
  }
  return attempted;
}

cvl::Result<int> WhatsAppSender::send_due(db::Db& tenant) {
  const std::string now = db::now_text();
  CVL_CHECK(tenant.execute(
      kExpireLeases, {{"error", "The sender stopped before WhatsApp answered; the customer may have it."}, {"now", now}}));
  int attempted = 0;
  // A row taken by another process is not counted, but the loop goes on to look for the next one.
  // The stop flag is checked between messages, so one already begun is finished first.
  while (!stopping_) {
    CVL_TRY(step, attempt_next(tenant));
    if (step == Step::NoneDue) break;
    if (step == Step::Attempted) ++attempted;
  }
  return attempted;
}

cvl::Result<WhatsAppSender::Step> WhatsAppSender::attempt_next(db::Db& tenant) {
  CVL_TRY(due, tenant.query_optional(kNextDue, {{"now", db::now_text()}}));
  if (!due) return Step::NoneDue;
  const db::Row& row = *due;
  const std::string id = row.text("id");
  const std::int64_t attempt = row.int64("attempts") + 1;
  CVL_TRY(claimed, tenant.execute(kClaim, {{"id", id},
                                         {"version", row.int64("version")},
                                         {"lease_until", db::timestamp_utc(Clock::now() + policy_.claim_lease)},
                                         {"now", db::now_text()}}));
  if (claimed == 0) return Step::TakenElsewhere;
  // The version this claim gave the row: read at 4, held at 5. If another process expires the
  // lease meanwhile, the row moves to 6 and the updates below change nothing.
  const std::int64_t held = row.int64("version") + 1;

  // Each return decides the row's fate: Retry where a later try may succeed, Failed where someone
  // must first change something. Nothing is written to the row in here.
  auto attempt_send = [&]() -> Outcome {
    auto settings = read_whatsapp_settings(tenant);
    if (!settings) return {Outcome::Retry, "cannot read the WhatsApp settings: " + settings.error().message, {}};
    if (const auto lacking = settings->missing(); !lacking.empty()) {
      return {Outcome::Failed, "WhatsApp sending is not set up: " + joined(lacking) + ".", {}};
    }
    const auto recipient = row.optional_text("recipient");
    if (!recipient) return {Outcome::Failed, "There is no mobile number to send to.", {}};
    auto token = secrets_.open(*settings->access_token_sealed);
    if (!token) return {Outcome::Failed, "The stored access token cannot be read; enter it again.", {}};
    auto invoice = render_(tenant, row.text("invoice_id"), row.text("requested_by"));
    if (!invoice) {
      // The detailed cause goes to the log only; the row keeps a general sentence.
      log_line("WhatsApp message " + id + ": invoice PDF: " + invoice.error().message);
      return {Outcome::Failed, "The invoice PDF could not be made.", {}};
    }
    // The invoice is rendered at sending time, so one that lost its posted state while the message
    // waited is caught here, before anything is uploaded.
    if (!invoice->posted) return {Outcome::Failed, "The invoice is no longer posted.", {}};

    const std::string& phone_id = *settings->phone_number_id;
    const GraphAnswer upload = graph_.post_file(phone_id + "/media", *token, invoice->file_name, "application/pdf",
                                                invoice->bytes);
    if (upload.outcome == GraphOutcome::Refused) return {Outcome::Failed, upload.error, {}};
    // An upload sends the customer nothing, so one without an answer is simply tried again.
    if (!upload.ok()) return {Outcome::Retry, upload.error, {}};
    const std::string media_id =
        upload.body.is_object() && upload.body.contains("id") && upload.body["id"].is_string() ? upload.body["id"].get<std::string>() : "";
    if (media_id.empty()) return {Outcome::Retry, "WhatsApp did not answer the upload with a media id.", {}};

    const GraphAnswer sent =
        graph_.post_json(phone_id + "/messages", *token, template_message(*settings, *recipient, media_id, *invoice));
    switch (sent.outcome) {
      case GraphOutcome::Ok: {
        std::string wa_id;
        if (sent.body.is_object() && sent.body.contains("messages") && sent.body["messages"].is_array() &&
            !sent.body["messages"].empty() && sent.body["messages"][0].value("id", json()).is_string()) {
          wa_id = sent.body["messages"][0]["id"].get<std::string>();
        }
        // Accepted even when the answer carries no message id: WhatsApp has taken the message, so
        // trying again could send it twice. The missing id is stored as null.
        return {Outcome::Accepted, {}, wa_id};
      }
      case GraphOutcome::Refused:
        return {Outcome::Failed, sent.error, {}};
      case GraphOutcome::NotReached:
        return {Outcome::Retry, sent.error, {}};
      case GraphOutcome::Uncertain:
        return {Outcome::Uncertain, sent.error, {}};
    }
    return {Outcome::Uncertain, sent.error, {}};
  };

  Outcome outcome = attempt_send();
  // With max_attempts at 5, a Retry from the fifth attempt becomes Failed. Uncertain is left as it
  // is, whatever the count.
  if (outcome.kind == Outcome::Retry && attempt >= policy_.max_attempts) {
    outcome.kind = Outcome::Failed;
    outcome.error += " (gave up after " + std::to_string(attempt) + " attempts)";
  }
  const std::string now = db::now_text();
  cvl::Result<std::int64_t> marked = std::int64_t{0};
  switch (outcome.kind) {
    case Outcome::Accepted:
      marked = tenant.execute(kMarkAccepted, {{"id", id},
                                              {"version", held},
                                              {"wa_message_id", outcome.wa_message_id.empty()
                                                                    ? db::Value()
                                                                    : db::Value(outcome.wa_message_id)},
                                              {"now", now}});
      log_line("WhatsApp message " + id + " accepted");
      break;
    case Outcome::Retry:
      marked = tenant.execute(
          kMarkRetry, {{"id", id},
                       {"version", held},
                       {"error", outcome.error},
                       {"next_attempt_at", db::timestamp_utc(Clock::now() + retry_delay(policy_, attempt))},
                       {"now", now}});
      log_line("WhatsApp message " + id + " not sent (attempt " + std::to_string(attempt) + "): " + outcome.error);
      break;
    case Outcome::Failed:
    case Outcome::Uncertain: {
      const char* status = outcome.kind == Outcome::Failed ? "FAILED" : "UNCERTAIN";
      marked = tenant.execute(kMarkEnded,
                              {{"id", id}, {"version", held}, {"status", status}, {"error", outcome.error}, {"now", now}});
      log_line("WhatsApp message " + id + " " + status + ": " + outcome.error);
      break;
    }
  }
  // When the result cannot be written, the row stays SENDING until its lease ends and a later pass
  // marks it UNCERTAIN, even if WhatsApp had accepted it.
  if (!marked) return std::move(marked).error();
  return Step::Attempted;
}

}  // namespace cvl::service::messaging
