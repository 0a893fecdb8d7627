/*
 * Drives the outbox worker with rows written straight into mail_outbox and an SMTP test server
 * that records what reaches it. Most tests queue mail, call send_due on the test's own thread,
 * then compare the server's record with the row as the worker left it. Only the stop test uses the
 * worker's background thread. The fixture's tests run once per database backend; the retry delay
 * test needs no database.
 */
#include "mail/outbox_worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "db/ids.hpp"
#include "support/smtp_test_server.hpp"
#include "support/test_storage.hpp"

namespace cvl::service::mail {
namespace {

using namespace std::chrono_literals;
using db::testing::BackendTest;
using testing::SmtpScript;
using testing::SmtpTestServer;

// Columns not named here, such as attempts and next_attempt_at, start at the table's defaults. The
// tests rely on a fresh row being due and having 0 attempts.
constexpr db::Sql kQueue =
    "INSERT INTO mail_outbox (id, tenant_code, recipient, subject, body, status, created_at) "
    "VALUES (:id, 'acme', :recipient, :subject, :body, :status, :created_at)";
constexpr db::Sql kMail =
    "SELECT status, attempts, last_error, sent_at, body, next_attempt_at FROM mail_outbox WHERE id = :id";
constexpr db::Sql kCountByStatus = "SELECT COUNT(*) FROM mail_outbox WHERE status = :status";

// minutes_ago sets created_at and with it the sending order, since older mail goes first.
struct Queued {
  std::string recipient = "owner@customer.example";
  std::string subject = "Password reset code";
  std::string body = "Your code is 482913.";
  std::string status = "QUEUED";
  int minutes_ago = 1;
};

SmtpSender sender_for(const SmtpTestServer& server) {
  return SmtpSender({server.url(), "billing@acme.example", std::nullopt, std::nullopt, false});
}

// With no delay a refused mail is due again at once, so a single send_due can use up all three
// attempts.
OutboxPolicy quick_policy() {
  return {.max_attempts = 3, .first_retry_delay = 0s, .longest_retry_delay = 0s, .poll_interval = 20ms};
}

// For results produced on another thread. The condition is tested before the clock, so it is tried
// at least once even with a limit of zero.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

class OutboxWorkerTest : public BackendTest {
 protected:
  db::Db& control() { return store().control(); }

  // Inserts the row directly and returns its id. A failed insert is recorded but does not end the
  // test, because the EXPECT macros carry on.
  std::string queue(const Queued& mail) {
    const std::string id = db::new_id();
    const auto created = std::chrono::system_clock::now() - std::chrono::minutes(mail.minutes_ago);
    auto inserted = control().execute(kQueue, {{"id", id},
                                               {"recipient", mail.recipient},
                                               {"subject", mail.subject},
                                               {"body", mail.body},
                                               {"status", mail.status},
                                               {"created_at", db::timestamp_utc(created)}});
    EXPECT_TRUE(inserted.ok()) << inserted.error().message;
    return id;
  }

  // Returns the row as it is now; read it again after the worker has run to see changes.
  db::Row row(const std::string& id) {
    auto found = control().query_one(kMail, {{"id", id}});
    // The ASSERT macros work only in functions that return void, so a failed query throws, which
    // GoogleTest reports as a failure.
    if (!found) throw std::runtime_error(found.error().message);
    return std::move(found).value();
  }

  std::int64_t count(const char* status) {
    auto counted = control().query_int64(kCountByStatus, {{"status", status}});
    return counted.ok() ? *counted : -1;
  }
};

// The rows go in out of age order, so sending in insertion order would fail. The row already SENT
// is the oldest of all and would come first if the status were ignored. The text that looks like
// SQL must arrive unchanged, as data.
TEST_P(OutboxWorkerTest, SendsQueuedMailOldestFirstAndMarksItSent) {
  SmtpTestServer server;
  const std::string newest = queue({.subject = "third", .minutes_ago = 1});
  const std::string oldest = queue({.subject = "first", .minutes_ago = 30});
  const std::string hostile = queue({.subject = "second '; DROP TABLE mail_outbox; -- ../../etc/passwd",
                                     .body = "Robert'); DELETE FROM mail_outbox; --",
                                     .minutes_ago = 10});
  const std::string sent_before = queue({.subject = "sent before", .status = "SENT", .minutes_ago = 60});

  OutboxWorker worker(control(), sender_for(server));
  auto attempted = worker.send_due();
  ASSERT_TRUE(attempted.ok()) << attempted.error().message;
  // Three of the four rows are QUEUED.
  EXPECT_EQ(*attempted, 3);

  const auto mails = server.mails();
  ASSERT_EQ(mails.size(), 3u);
  std::vector<std::string> subjects;
  for (const auto& mail : mails) subjects.push_back(testing::parse_mail(mail.data).headers.at("Subject"));
  EXPECT_EQ(subjects, (std::vector<std::string>{"first", "second '; DROP TABLE mail_outbox; -- ../../etc/passwd",
                                                "third"}));
  // The CRLF at the end comes from the body encoding, which closes the last line.
  EXPECT_EQ(testing::parse_mail(mails[1].data).body, "Robert'); DELETE FROM mail_outbox; --\r\n");

  for (const auto& id : {oldest, hostile, newest}) {
    const db::Row mail = row(id);
    EXPECT_EQ(mail.text("status"), "SENT");
    EXPECT_EQ(mail.int64("attempts"), 1);
    EXPECT_TRUE(mail.optional_text("sent_at").has_value());
    EXPECT_FALSE(mail.optional_text("last_error").has_value());
    EXPECT_EQ(mail.text("body"), "");  // the code in it has done its job
  }
  EXPECT_EQ(row(sent_before).int64("attempts"), 0);  // not sent again

  // A second pass finds nothing due, so finished mail is not picked up again.
  auto again = worker.send_due();
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, 0);
}

// Uses three bodies: one plain, one sealed with the worker's key and one sealed with a different
// key. The ages fix the order in which the first two reach the server.
TEST_P(OutboxWorkerTest, SealedBodiesAreOpenedToSendAndOldPlainOnesStillGo) {
  SmtpTestServer server;
  auto box = std::move(db::SodiumSecretBox::from_key(db::SodiumSecretBox::generate_key())).value();
  const std::string plain = queue({.subject = "queued before sealing", .body = "Your code is 111111.", .minutes_ago = 20});
  const std::string sealed = queue({.subject = "sealed", .body = *box->seal("Your code is 222222."), .minutes_ago = 10});
  const std::string foreign = queue({.subject = "sealed elsewhere", .minutes_ago = 5});
  auto other_key = std::move(db::SodiumSecretBox::from_key(db::SodiumSecretBox::generate_key())).value();
  // queue() does not set body_sealed, so the flag is added here. An empty string in the pair means
  // the stored body is already sealed and only needs the flag; the other row gets its sealed body
  // now.
  for (const auto& [id, body] : {std::pair{sealed, std::string()}, std::pair{foreign, *other_key->seal("x")}}) {
    auto marked = control().execute(
        body.empty() ? db::Sql("UPDATE mail_outbox SET body_sealed = 1 WHERE id = :id")
                     : db::Sql("UPDATE mail_outbox SET body_sealed = 1, body = :body WHERE id = :id"),
        body.empty() ? db::Params{{"id", id}} : db::Params{{"id", id}, {"body", body}});
    ASSERT_TRUE(marked.ok()) << marked.error().message;
  }

  // The worker is handed a bare pointer to the box, which is declared earlier and so outlives it.
  OutboxWorker worker(control(), sender_for(server), quick_policy(), {}, box.get());
  // One mail that cannot be opened does not turn the whole pass into an error.
  ASSERT_TRUE(worker.send_due().ok());
  const auto mails = server.mails();
  // The mail sealed with the other key never reached the server.
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(testing::parse_mail(mails[0].data).body, "Your code is 111111.\r\n");
  EXPECT_EQ(testing::parse_mail(mails[1].data).body, "Your code is 222222.\r\n");
  EXPECT_EQ(row(plain).text("status"), "SENT");
  EXPECT_EQ(row(sealed).text("status"), "SENT");
  EXPECT_EQ(row(sealed).text("body"), "");
  // Retrying cannot open what another key sealed: it fails at once and its body is erased.
  EXPECT_EQ(row(foreign).text("status"), "FAILED");
  EXPECT_EQ(row(foreign).text("body"), "");
}

// A 4xx and a 5xx reply are handled alike: both are retried until max_attempts. Two workers with
// different policies act on the same row, the first to show the waiting and the second to use up
// the attempts.
TEST_P(OutboxWorkerTest, RefusedMailIsRetriedLaterThenFailsAfterTheLimit) {
  struct Case {
    const char* name;
    SmtpScript script;
    const char* reply_code;
  };
  const std::vector<Case> cases = {
      {"temporary refusal", {.rcpt_reply = "451 4.7.1 Greylisted, try later"}, "451"},
      {"permanent refusal after data", {.data_end_reply = "554 5.7.1 Message rejected"}, "554"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own server, so the connection count starts from zero.
    SmtpTestServer server(c.script);
    const std::string id = queue({.body = "Your code is 482913."});

    // With the usual back-off, one attempt, then the mail waits.
    OutboxWorker patient(control(), sender_for(server), {.max_attempts = 3});
    ASSERT_TRUE(patient.send_due().ok());
    db::Row mail = row(id);
    EXPECT_EQ(mail.text("status"), "QUEUED");
    EXPECT_EQ(mail.int64("attempts"), 1);
    const std::string error = mail.optional_text("last_error").value_or("");
    EXPECT_NE(error.find(c.reply_code), std::string::npos) << error;
    // The code from the body must not leak into the stored error.
    EXPECT_EQ(error.find("482913"), std::string::npos) << error;
    // Both sides are timestamp text in one format, so comparing strings compares times. A missing
    // value becomes "", which sorts before any timestamp and fails the check.
    EXPECT_GT(mail.optional_text("next_attempt_at").value_or(""), db::timestamp_utc(std::chrono::system_clock::now()));
    auto waiting = patient.send_due();
    ASSERT_TRUE(waiting.ok());
    EXPECT_EQ(*waiting, 0);

    // Once due again, the remaining attempts run out and the mail is FAILED.
    ASSERT_TRUE(control().execute("UPDATE mail_outbox SET next_attempt_at = NULL WHERE id = :id", {{"id", id}}).ok());
    OutboxWorker eager(control(), sender_for(server), quick_policy());
    // One call makes attempts 2 and 3, as the delay is zero.
    ASSERT_TRUE(eager.send_due().ok());
    mail = row(id);
    EXPECT_EQ(mail.text("status"), "FAILED");
    EXPECT_EQ(mail.int64("attempts"), 3);
    EXPECT_NE(mail.optional_text("last_error").value_or("").find(c.reply_code), std::string::npos);
    EXPECT_EQ(mail.text("body"), "");
    // One connection from the patient worker and two from the eager one.
    EXPECT_EQ(server.connections(), 3);
  }
}

// The address is checked before connecting. Trying again could not mend it, so the mail fails on
// attempt 1 although the policy allows 3.
TEST_P(OutboxWorkerTest, ARecipientThatIsNoAddressFailsAtOnceWithoutAConnection) {
  SmtpTestServer server;
  const std::string id = queue({.recipient = "owner@customer.example\r\nBcc: everyone@example.com"});
  OutboxWorker worker(control(), sender_for(server), quick_policy());
  ASSERT_TRUE(worker.send_due().ok());
  const db::Row mail = row(id);
  EXPECT_EQ(mail.text("status"), "FAILED");
  EXPECT_EQ(mail.int64("attempts"), 1);
  EXPECT_NE(mail.optional_text("last_error").value_or("").find("not a valid mail address"), std::string::npos);
  EXPECT_EQ(server.connections(), 0);
}

// Picking a mail and claiming it are separate steps, and before_claim runs between them. The first
// worker must notice that its claim came too late and skip the mail.
TEST_P(OutboxWorkerTest, OfTwoProcessesThatPickTheSameMailOnlyOneSendsIt) {
  SmtpTestServer server;
  const std::string contested = queue({.subject = "contested", .minutes_ago = 5});
  const std::string later = queue({.subject = "later", .minutes_ago = 1});
  // A second store opened on the same data plays the part of the other process.
  auto second_process = open_store();
  ASSERT_TRUE(second_process.ok()) << second_process.error().message;
  OutboxWorker other((*second_process)->control(), sender_for(server), quick_policy());

  // The other process sends the mail this one has just picked, before this one claims it.
  OutboxWorker worker(control(), sender_for(server), quick_policy(), {.before_claim = [&](const std::string& id) {
                        // The other worker runs only for the contested mail, not again if the hook
                        // is called for the later one.
                        if (id != contested) return;
                        ASSERT_TRUE(other.send_due().ok());
                      }});
  ASSERT_TRUE(worker.send_due().ok());

  const auto mails = server.mails();
  std::vector<std::string> subjects;
  for (const auto& mail : mails) subjects.push_back(testing::parse_mail(mail.data).headers.at("Subject"));
  EXPECT_EQ(subjects, (std::vector<std::string>{"contested", "later"}));
  // A lost claim does not count as an attempt.
  EXPECT_EQ(row(contested).int64("attempts"), 1);
  EXPECT_EQ(row(later).int64("attempts"), 1);
}

TEST_P(OutboxWorkerTest, StopsPromptlyAndLeavesAnInterruptedMailQueued) {
  // This server accepts the connection but sends no greeting, which leaves the worker waiting in
  // the middle of an attempt.
  SmtpTestServer server({.greet = false});
  const std::string id = queue({});
  OutboxWorker worker(control(), sender_for(server), quick_policy());
  worker.start();
  // Stopping before the connection exists would not test an interrupted attempt.
  ASSERT_TRUE(eventually([&] { return server.connections() == 1; }));

  const auto started = std::chrono::steady_clock::now();
  worker.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);

  const db::Row mail = row(id);
  EXPECT_EQ(mail.text("status"), "QUEUED");
  // The interrupted attempt is not counted and sets no delay, so the mail can go out as soon as a
  // worker runs again.
  EXPECT_EQ(mail.int64("attempts"), 0);
  EXPECT_FALSE(mail.optional_text("next_attempt_at").has_value());
}

// Attempts count from 1 and the delay is 60 s doubled attempt - 1 times: attempt 6 gives 60 * 32 =
// 1920 s, while attempt 7 would give 3840 s and is held at 3600 s. For attempt 60 the plain
// product would overflow 64 bits, so the limit has to take effect before that.
TEST(OutboxRetryDelay, DoublesUpToTheLongest) {
  const OutboxPolicy policy{.first_retry_delay = 60s, .longest_retry_delay = 3600s};
  const std::vector<std::pair<int, std::chrono::seconds>> cases = {
      {1, 60s}, {2, 120s}, {3, 240s}, {6, 1920s}, {7, 3600s}, {60, 3600s}};
  for (const auto& [attempt, delay] : cases) EXPECT_EQ(retry_delay(policy, attempt), delay) << attempt;
}

// Supplies the backends as parameters; without them the TEST_P cases above would have nothing to
// run on.
CVL_BOTH_BACKENDS(OutboxWorkerTest);

}  // namespace
}  // namespace cvl::service::mail
