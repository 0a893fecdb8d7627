/*
 * Decides whether a posted invoice gets an automatic WhatsApp message and writes the row that the
 * sender later picks up. queue_after_posting() checks the customer and the preferences, has
 * whatsapp_recipient() normalise the phone number, and stores the result through insert_message().
 * Everything runs on the executor passed in, so the row shares the fate of the caller's
 * transaction.
 */
#include "messaging/whatsapp_queue.hpp"

#include <chrono>
#include <cstdio>

#include "db/ids.hpp"
#include "messaging/whatsapp_settings.hpp"

namespace cvl::service::messaging {

namespace {

// A QUEUED row with no next_attempt_at is due at once. On a conflict the statement writes nothing
// and reports zero rows instead of failing, which insert_message() turns into nullopt.
constexpr db::Sql kInsertMessage =
    "INSERT INTO whatsapp_messages (id, invoice_id, status, source, recipient, requested_by, attempts, "
    "next_attempt_at, last_error, created_at, updated_at, version) VALUES (:id, :invoice_id, :status, :source, "
    ":recipient, :requested_by, 0, NULL, :last_error, :now, :now, 1) ON CONFLICT DO NOTHING";

// The left join still returns an invoice that has no customer, with the profile columns null.
constexpr db::Sql kPostedInvoice =
    "SELECT i.whatsapp_preference, i.customer_phone, i.customer_id, c.phone AS profile_phone, "
    "c.whatsapp_opt_in FROM sales_invoices i LEFT JOIN customers c ON c.id = i.customer_id "
    "WHERE i.id = :id";

std::string digits_of(std::string_view text) {
  std::string digits;
  for (const char c : text) {
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  return digits;
}

// The length is tested first, so front() is not called on an empty view.
bool indian_mobile(std::string_view ten_digits) {
  return ten_digits.size() == 10 && ten_digits.front() >= '6' && ten_digits.front() <= '9';
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

}  // namespace

std::optional<std::string> whatsapp_recipient(std::string_view phone) {
  // One other character rejects the whole number: "98765 43210 ext 5" gives nullopt, where
  // dropping the letters would leave a wrong number.
  for (const char c : phone) {
    const bool allowed = (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '+' || c == '(' || c == ')' || c == '.';
    if (!allowed) return std::nullopt;
  }
  const std::size_t first = phone.find_first_not_of(" ");
  if (first == std::string_view::npos) return std::nullopt;
  const std::string_view written = phone.substr(first);
  std::string digits = digits_of(written);
  const bool international = written.starts_with('+') || written.starts_with("00");
  // The prefix goes but the country code stays: "0091 98765 43210" leaves 919876543210, which the
  // 12-digit case below returns as it is.
  if (written.starts_with("00")) digits.erase(0, 2);
  if (indian_mobile(digits)) return "91" + digits;
  // "098765 43210" has 11 digits; without the leading 0 it is a mobile number, so the result is
  // 919876543210.
  if (!international && digits.size() == 11 && digits.front() == '0' && indian_mobile(digits.substr(1))) {
    return "91" + digits.substr(1);
  }
  if (digits.size() == 12 && digits.starts_with("91") && indian_mobile(digits.substr(2))) return digits;
  if (international && digits.size() >= 8 && digits.size() <= 15 && digits.front() != '0') return digits;
  // A landline such as "022 2345 6789" ends here: after its leading 0 comes a 2, and it has no
  // international prefix.
  return std::nullopt;
}

cvl::Result<std::optional<std::string>> insert_message(db::Executor& tx, const NewMessage& message) {
  const std::string id = db::new_id();
  auto inserted = tx.execute(
      kInsertMessage,
      {{"id", id},
       {"invoice_id", message.invoice_id},
       {"status", message.status},
       {"source", message.source},
       {"recipient", message.recipient ? db::Value(*message.recipient) : db::Value()},
       {"requested_by", message.requested_by},
       {"last_error", message.last_error ? db::Value(*message.last_error) : db::Value()},
       {"now", db::timestamp_utc(std::chrono::system_clock::now())}});
  if (!inserted) return std::move(inserted).error();
  if (*inserted == 0) return std::optional<std::string>();
  return std::optional<std::string>(id);
}

void queue_after_posting(db::Executor& tx, const std::string& invoice_id, const std::string& user_id) {
  // The lambda gives the early returns of CVL_TRY and CVL_CHECK a place to go, so that every error
  // reaches the one log line at the end and not the caller.
  auto run = [&]() -> cvl::Status {
    CVL_TRY(invoice, tx.query_optional(kPostedInvoice, {{"id", invoice_id}}));
    if (!invoice) return cvl::ok_status();
    const db::Row& row = *invoice;
    const std::string preference = row.text("whatsapp_preference");
    if (preference == "NEVER" || row.is_null("customer_id")) return cvl::ok_status();
    // A missing opt-in counts as no consent.
    if (row.optional_int64("whatsapp_opt_in").value_or(0) == 0) return cvl::ok_status();
    CVL_TRY(settings, read_whatsapp_settings(tx));
    // AUTO goes ahead whatever the company's setting; any other preference that gets this far
    // needs auto_send.
    if (preference != "AUTO" && !settings.auto_send) return cvl::ok_status();

    NewMessage message{.invoice_id = invoice_id, .source = "AUTO", .recipient = std::nullopt, .requested_by = user_id,
                       .status = "QUEUED", .last_error = std::nullopt};
    const auto phone = row.optional_text("profile_phone");
    message.recipient = phone ? whatsapp_recipient(*phone) : std::nullopt;
    // Incomplete set-up is tested before the number, so when both are lacking the row names the
    // set-up.
    if (const auto lacking = settings.missing(); !lacking.empty()) {
      message.status = "SKIPPED";
      message.last_error = "WhatsApp sending is not set up: " + joined(lacking) + ".";
    } else if (!message.recipient) {
      message.status = "SKIPPED";
      message.last_error = "The customer has no usable mobile number.";
    }
    // Only an error matters here. When the invoice already has a pending message no id comes back,
    // and that counts as done.
    CVL_CHECK(insert_message(tx, message));
    return cvl::ok_status();
  };
  if (auto done = run(); !done) {
    std::fprintf(stderr, "corvandel-service: automatic WhatsApp message of invoice %s not queued: %s\n",
                 invoice_id.c_str(), done.error().message.c_str());
  }
}

}  // namespace cvl::service::messaging
