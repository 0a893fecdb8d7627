// The outbox worker: sends the control database's queued mail (mail_outbox) through an
// SmtpSender, oldest first, on one background thread.
//
// A mail is claimed before it is sent: one UPDATE guarded by its version and status counts the
// attempt and leases the mail (next_attempt_at = now + lease), so that of two service processes
// sharing the database only one sends it, and a process that dies mid-send leaves it to be
// retried when the lease ends. Then:
// - delivered: SENT with sent_at;
// - refused or unreachable: last_error keeps the failure (never the body or the password) and
//   the next attempt waits first_retry_delay, doubling each time up to longest_retry_delay;
// - after max_attempts attempts, or at once for a recipient that is not a mail address: FAILED.
// The body of a SENT or FAILED mail is emptied: it may hold a sign-in code, which has done its
// job by then. Until then such a body is stored sealed (body_sealed = 1) and opened with the
// service's secret box just before it is sent; a sealed body that does not open fails the mail.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "db/db.hpp"
#include "db/secret_box.hpp"
#include "cvl/result.hpp"
#include "mail/smtp_sender.hpp"

namespace cvl::service::mail {

struct OutboxPolicy {
  int max_attempts = 8;
  std::chrono::seconds first_retry_delay{60};
  std::chrono::seconds longest_retry_delay{3600};
  std::chrono::seconds claim_lease{600};  // longer than any one transfer may take
  std::chrono::milliseconds poll_interval{5000};
};

struct OutboxHooks {
  // Runs between choosing a due mail and claiming it. Left empty in the service; tests use it to
  // let another process act in that gap.
  std::function<void(const std::string& mail_id)> before_claim;
};

// How long to wait after the given failed attempt (1 for the first).
std::chrono::seconds retry_delay(const OutboxPolicy& policy, int failed_attempts);

class OutboxWorker {
 public:
  // `sealed_bodies` opens the sealed bodies; without it they cannot be sent.
  OutboxWorker(db::Db& control, SmtpSender sender, OutboxPolicy policy = {}, OutboxHooks hooks = {},
               const db::SecretBox* sealed_bodies = nullptr);
  OutboxWorker(const OutboxWorker&) = delete;
  OutboxWorker& operator=(const OutboxWorker&) = delete;
  // Stops the thread (see stop()).
  ~OutboxWorker();

  // Starts the background thread, which looks for due mail at once and then every poll_interval.
  void start();
  // Abandons a transfer in progress (its mail is retried later) and joins the thread.
  void stop();

  // Sends every mail that is due now, on the calling thread; gives how many this process
  // attempted. Stops early once stop() is called.
  cvl::Result<int> send_due();

 private:
  void loop();
  enum class Step { NoneDue, Attempted, TakenElsewhere };
  // Claims and attempts the oldest due mail.
  cvl::Result<Step> attempt_next();

  db::Db& control_;
  SmtpSender sender_;
  OutboxPolicy policy_;
  OutboxHooks hooks_;
  const db::SecretBox* sealed_bodies_;
  std::atomic<bool> stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace cvl::service::mail
