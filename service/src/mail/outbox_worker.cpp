/*
 * Sends queued mails from a database table on a background thread, one at a time, until none is
 * due, then sleeps for the poll interval. Each mail is read, claimed, sent and then marked as
 * sent, to be retried, failed or released. The row's version ties these steps together: every
 * update names the version it expects and raises it, so a worker that has lost a row changes
 * nothing. The stop flag is seen by the loops and handed to the sender.
 */
#include "mail/outbox_worker.hpp"

#include <cstdio>
#include <string>

#include "db/ids.hpp"

namespace cvl::service::mail {

namespace {

using Clock = std::chrono::system_clock;

// Oldest first; the id orders mails queued in the same instant.
constexpr db::Sql kNextDue =
    "SELECT id, recipient, subject, body, body_sealed, attempts, version FROM mail_outbox "
    "WHERE status = 'QUEUED' AND (next_attempt_at IS NULL OR next_attempt_at <= :now) "
    "ORDER BY created_at, id LIMIT 1";

// The attempt counts from the claim, so a process that dies while sending still uses one up.
constexpr db::Sql kClaim =
    "UPDATE mail_outbox SET attempts = attempts + 1, next_attempt_at = :lease_until, version = version + 1 "
    "WHERE id = :id AND version = :version AND status = 'QUEUED'";

// The body is erased once it is no longer needed, here and on final failure.
constexpr db::Sql kMarkSent =
    "UPDATE mail_outbox SET status = 'SENT', sent_at = :now, body = '', last_error = NULL, "
    "next_attempt_at = NULL, version = version + 1 WHERE id = :id AND version = :version";

// The status stays QUEUED, so kNextDue finds the mail again at its new time; the attempt was
// already counted by the claim.
constexpr db::Sql kMarkRetry =
    "UPDATE mail_outbox SET last_error = :error, next_attempt_at = :next_attempt_at, version = version + 1 "
    "WHERE id = :id AND version = :version";

constexpr db::Sql kMarkFailed =
    "UPDATE mail_outbox SET status = 'FAILED', body = '', last_error = :error, next_attempt_at = NULL, "
    "version = version + 1 WHERE id = :id AND version = :version";

// A transfer cut short by shutdown was no fault of the mail's: it goes back as it was.
constexpr db::Sql kRelease =
    "UPDATE mail_outbox SET attempts = attempts - 1, next_attempt_at = NULL, version = version + 1 "
    "WHERE id = :id AND version = :version";


std::string one_line(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
  }
  return text;
}

void log_line(const std::string& text) { std::fprintf(stderr, "corvandel-service: %s\n", text.c_str()); }

}  // namespace

std::chrono::seconds retry_delay(const OutboxPolicy& policy, int failed_attempts) {
  std::chrono::seconds delay = policy.first_retry_delay;
  // With a first delay of 60 s and a longest of 3600 s, failures 1, 2 and 3 wait 60, 120 and 240
  // s, and the seventh reaches 3840 and is cut to 3600. Stopping at the limit also keeps many
  // failures from overflowing the value.
  for (int i = 1; i < failed_attempts && delay < policy.longest_retry_delay; ++i) delay *= 2;
  return std::min(delay, policy.longest_retry_delay);
}

OutboxWorker::OutboxWorker(db::Db& control, SmtpSender sender, OutboxPolicy policy, OutboxHooks hooks,
                           const db::SecretBox* sealed_bodies)
    : control_(control),
      sender_(std::move(sender)),
      policy_(policy),
      hooks_(std::move(hooks)),
      sealed_bodies_(sealed_bodies) {}

// The thread uses this object, and destroying a std::thread that is still joinable would end the
// process.
OutboxWorker::~OutboxWorker() { stop(); }

void OutboxWorker::start() {
  if (thread_.joinable()) return;
  // Cleared before the thread exists, so a worker that was stopped can be started again.
  stopping_ = false;
  thread_ = std::thread([this] { loop(); });
}

// Waits for the current attempt to end. It must not be called from a hook, which runs on the
// worker thread and would make that thread join itself.
void OutboxWorker::stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so the change cannot fall between the loop's test of the flag and its
    // sleep, where the notification would be lost. The lock is released before the join because
    // the loop needs it to wake.
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void OutboxWorker::loop() {
  while (!stopping_) {
    // A database error is logged and the loop goes on, so the next poll tries again.
    if (auto sent = send_due(); !sent) log_line("mail outbox: " + one_line(sent.error().message));
    std::unique_lock lock(mutex_);
    // Only the stop flag ends this wait early; a spurious wake-up goes back to sleep.
    wake_.wait_for(lock, policy_.poll_interval, [this] { return stopping_.load(); });
  }
}

cvl::Result<int> OutboxWorker::send_due() {
  int attempted = 0;
  while (!stopping_) {
    CVL_TRY(step, attempt_next());
    if (step == Step::NoneDue) break;
    // Counts failed and released mails as well as sent ones. A row taken by another worker is not
    // counted, and the loop simply asks for the next.
    if (step == Step::Attempted) ++attempted;
  }
  return attempted;
}

cvl::Result<OutboxWorker::Step> OutboxWorker::attempt_next() {
  CVL_TRY(due, control_.query_optional(kNextDue, {{"now", db::now_text()}}));
  if (!due) return Step::NoneDue;
  const db::Row& row = *due;
  const std::string id = row.text("id");
  const std::int64_t version = row.int64("version");
  const std::int64_t attempt = row.int64("attempts") + 1;
  // Runs between the read and the claim, the gap in which another worker may still take the row.
  if (hooks_.before_claim) hooks_.before_claim(id);

  // Until the lease runs out, kNextDue passes over the row; afterwards it is due again, which
  // recovers mails from a process that died. The lease must therefore outlast a transfer, or a
  // second worker may send the same mail.
  CVL_TRY(claimed, control_.execute(
      kClaim, {{"id", id}, {"version", version}, {"lease_until", db::timestamp_utc(Clock::now() + policy_.claim_lease)}}));
  if (claimed == 0) return Step::TakenElsewhere;
  // The version the claim wrote: read as 7, the row now holds 8, and the final update must name 8.
  const std::int64_t held = version + 1;

  std::string body = row.text("body");
  bool deliverable = is_mail_address(row.text("recipient"));
  // Starts as a failure, so a bad recipient goes straight to the failure branch without a
  // transfer.
  cvl::Status sent = cvl::Error{"the recipient is not a valid mail address"};
  if (deliverable && row.int64("body_sealed") == 1) {
    auto opened = sealed_bodies_ != nullptr ? sealed_bodies_->open(body)
                                            : cvl::Result<std::string>(cvl::Error{"no key to open it"});
    if (opened) {
      body = std::move(opened).value();
    } else {
      deliverable = false;  // retrying cannot help
      sent = cvl::Error{"the sealed body cannot be opened: " + opened.error().message};
    }
  }
  const MailMessage mail{id, sender_.settings().from, row.text("recipient"), row.text("subject"), std::move(body)};
  if (deliverable) sent = sender_.send(mail, &stopping_);

  // Tested before the stop flag: a mail that got through during shutdown must be marked sent, or
  // it would be released and sent again.
  if (sent) {
    auto marked = control_.execute(kMarkSent, {{"id", id}, {"version", held}, {"now", db::now_text()}});
    // The row is then still QUEUED and is sent again after the lease, under the same id and so the
    // same Message-ID.
    if (!marked) return marked.error();
    log_line("mail " + id + " sent");
    return Step::Attempted;
  }
  if (stopping_) {
    CVL_CHECK(control_.execute(kRelease, {{"id", id}, {"version", held}}));
    return Step::Attempted;
  }

  const std::string error = one_line(sent.error().message);
  // The current attempt is included, so with a maximum of 5 the fifth failure is final.
  if (!deliverable || attempt >= policy_.max_attempts) {
    auto marked = control_.execute(kMarkFailed, {{"id", id}, {"version", held}, {"error", error}});
    if (!marked) return marked.error();
    log_line("mail " + id + " FAILED after " + std::to_string(attempt) + (attempt == 1 ? " attempt: " : " attempts: ") + error);
    return Step::Attempted;
  }
  const auto next_attempt = Clock::now() + retry_delay(policy_, static_cast<int>(attempt));
  CVL_CHECK(control_.execute(
      kMarkRetry, {{"id", id}, {"version", held}, {"error", error}, {"next_attempt_at", db::timestamp_utc(next_attempt)}}));
  log_line("mail " + id + " not sent (attempt " + std::to_string(attempt) + " of " +
           std::to_string(policy_.max_attempts) + "): " + error);
  return Step::Attempted;
}

}  // namespace cvl::service::mail
