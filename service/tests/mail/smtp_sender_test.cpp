/*
 * Runs SmtpSender against SmtpTestServer, a real socket peer on loopback, and judges it by both
 * ends: the result that send() returns and what the server recorded. Each test scripts a server,
 * derives settings from its URL, sends one reset mail and then reads back mails() or commands().
 * Between them the tests cover a delivered message checked down to its wire lines, refusals and a
 * closed port, a server that lacks required TLS, and cancelling while the server stays silent.
 */
#include "mail/smtp_sender.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/smtp_test_server.hpp"

namespace cvl::service::mail {
namespace {

using namespace std::chrono_literals;
using testing::ReceivedMail;
using testing::SmtpScript;
using testing::SmtpTestServer;

constexpr const char* kPassword = "Sm7p-Pa55word";

// Leaves require_tls false because the test server offers no STARTTLS. Without with_login both
// credentials stay unset, which suits a server that never gets as far as AUTH.
SmtpSettings settings_for(const SmtpTestServer& server, bool with_login = true) {
  SmtpSettings settings{server.url(), "billing@acme.example", std::nullopt, std::nullopt, false};
  if (with_login) {
    settings.user = "billing";
    settings.password = kPassword;
  }
  return settings;
}

// The fixed id comes back as the left part of the Message-ID, and the non-ASCII subject can only
// travel in a 7-bit header as encoded words.
MailMessage reset_mail(std::string body) {
  return {"5f0c7c1e-8a43-4c1b-9d0e-2f7f1d3b6a11", "", "owner@customer.example", "पासवर्ड रीसेट — reset code",
          std::move(body)};
}

TEST(SmtpSender, DeliversAWellFormedMessage) {
  SmtpTestServer server({.user = "billing", .password = kPassword});
  // Each "word₹ " is 8 bytes of UTF-8 but 14 characters in quoted-printable (₹ becomes =E2=82=B9),
  // so 30 of them run past 400 characters and must be folded by soft line breaks.
  std::string long_line;
  for (int i = 0; i < 30; ++i) long_line += "word₹ ";
  // Holds the hard cases for a mail body: a line that is only a dot, lines starting with one and
  // two dots, an overlong line, and trailing spaces with no final newline.
  const std::string body = "Your code is 482913.\n.\n.hidden line\n..two dots\n" + long_line + "\nBye ";

  const auto sent = SmtpSender(settings_for(server)).send(reset_mail(body));
  ASSERT_TRUE(sent.ok()) << sent.error().message;

  const auto mails = server.mails();
  // Must be fatal, since mails[0] is read next.
  ASSERT_EQ(mails.size(), 1u);
  const ReceivedMail& mail = mails[0];
  EXPECT_EQ(mail.auth_user, "billing");
  EXPECT_EQ(mail.auth_password, kPassword);
  EXPECT_EQ(mail.mail_from, "<billing@acme.example>");
  EXPECT_EQ(mail.recipients, std::vector<std::string>{"<owner@customer.example>"});

  // CRLF only, 7-bit, short lines; the transfer stuffed every line that starts with a dot.
  for (std::size_t at = mail.data.find('\n'); at != std::string::npos; at = mail.data.find('\n', at + 1)) {
    // The server splits lines on CRLF alone, so a lone LF sent by the client stays inside a line
    // and shows up here.
    ASSERT_EQ(mail.data[at - 1], '\r') << "bare LF at " << at;
  }
  for (const auto& line : mail.wire_lines) {
    EXPECT_LE(line.size(), 78u) << line;
    // Bytes of unencoded UTF-8 fail this range whether char is signed (negative) or unsigned
    // (above 0x7F).
    for (const char c : line) ASSERT_TRUE((c >= 0x20 && c < 0x7F) || c == '\t') << line;
  }
  // An unstuffed "." line would have ended the DATA phase early and cut off the rest of the body.
  EXPECT_NE(std::find(mail.wire_lines.begin(), mail.wire_lines.end(), ".."), mail.wire_lines.end());
  EXPECT_NE(std::find(mail.wire_lines.begin(), mail.wire_lines.end(), "..hidden line"), mail.wire_lines.end());

  const auto parsed = testing::parse_mail(mail.data);
  EXPECT_EQ(parsed.headers.at("From"), "billing@acme.example");
  EXPECT_EQ(parsed.headers.at("To"), "owner@customer.example");
  EXPECT_EQ(testing::decode_encoded_words(parsed.headers.at("Subject")), "पासवर्ड रीसेट — reset code");
  EXPECT_EQ(parsed.headers.at("Message-ID"), "<5f0c7c1e-8a43-4c1b-9d0e-2f7f1d3b6a11@acme.example>");
  EXPECT_EQ(parsed.headers.at("MIME-Version"), "1.0");
  EXPECT_EQ(parsed.headers.at("Content-Type"), "text/plain; charset=UTF-8");
  EXPECT_EQ(parsed.headers.at("Content-Transfer-Encoding"), "quoted-printable");
  EXPECT_TRUE(std::regex_match(parsed.headers.at("Date"),
                               std::regex(R"((Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \d{4} \d\d:\d\d:\d\d \+0000)")))
      << parsed.headers.at("Date");
  // Newlines come back as CRLF, and a last CRLF follows "Bye " although the body had none, because
  // SMTP data ends on a full line.
  EXPECT_EQ(parsed.body, "Your code is 482913.\r\n.\r\n.hidden line\r\n..two dots\r\n" + long_line + "\r\nBye \r\n");
}

TEST(SmtpSender, RefusalsAreErrorsThatKeepSecretsOut) {
  struct Case {
    const char* name;
    SmtpScript script;
    const char* expected;  // in the error text
  };
  // settings_for() logs in with kPassword in every case, so the third script refuses the login
  // simply by expecting a different password.
  const std::vector<Case> cases = {
      {"mailbox refused", {.user = "billing", .password = kPassword, .rcpt_reply = "550 5.1.1 No such user"}, "550"},
      {"try later after data",
       {.user = "billing", .password = kPassword, .data_end_reply = "451 4.3.0 Try again later"},
       "451"},
      {"wrong password", {.user = "billing", .password = "another-password"}, "535"},
  };
  const std::string body = "Your code is 482913.";
  for (const auto& c : cases) {
    // A new server for each case keeps recorded mails from one case out of the next.
    SmtpTestServer server(c.script);
    const auto sent = SmtpSender(settings_for(server)).send(reset_mail(body));
    ASSERT_FALSE(sent.ok()) << c.name;
    const std::string& error = sent.error().message;
    EXPECT_NE(error.find(c.expected), std::string::npos) << c.name << ": " << error;
    // The reply code must reach the caller, but neither the reset code from the body nor the login
    // password may.
    EXPECT_EQ(error.find("482913"), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(error.find(kPassword), std::string::npos) << c.name << ": " << error;
    EXPECT_TRUE(server.mails().empty()) << c.name;
  }

  // Borrows a port the system just handed out and lets the server go out of scope, which closes
  // the listener, so that the connection attempt finds nobody there.
  int closed_port = 0;
  {
    SmtpTestServer gone;
    closed_port = gone.port();
  }
  SmtpSettings nowhere{"smtp://127.0.0.1:" + std::to_string(closed_port), "billing@acme.example", {}, {}, false};
  const auto refused = SmtpSender(nowhere).send(reset_mail(body));
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().message.find("SMTP delivery failed"), std::string::npos) << refused.error().message;
}

TEST(SmtpSender, WhereTlsIsRequiredAServerWithoutStarttlsGetsNeitherPasswordNorMail) {
  SmtpTestServer server({.user = "billing", .password = kPassword});
  SmtpSettings settings = settings_for(server);
  settings.require_tls = true;  // as for any host that is not this machine

  const auto sent = SmtpSender(settings).send(reset_mail("Your code is 482913."));
  ASSERT_FALSE(sent.ok());
  EXPECT_NE(sent.error().message.find("SMTP delivery failed"), std::string::npos) << sent.error().message;
  // Commands are recorded before they are answered, so even a rejected AUTH or MAIL would appear
  // in this list.
  for (const auto& command : server.commands()) {
    EXPECT_FALSE(command.starts_with("AUTH")) << command;
    EXPECT_FALSE(command.starts_with("MAIL")) << command;
  }
  EXPECT_TRUE(server.mails().empty());
}

TEST(SmtpSender, CancelAbandonsATransferToAServerThatHangs) {
  SmtpTestServer server({.greet = false});
  std::atomic<bool> cancel = false;
  std::thread canceller([&] {
    while (server.connections() == 0) std::this_thread::sleep_for(10ms);
    // Waiting for the connection and then a little longer makes the flag flip in the middle of a
    // transfer, not before it starts.
    std::this_thread::sleep_for(200ms);
    cancel = true;
  });
  const auto started = std::chrono::steady_clock::now();
  const auto sent = SmtpSender(settings_for(server, false)).send(reset_mail("body"), &cancel);
  const auto took = std::chrono::steady_clock::now() - started;
  // Joined before the first ASSERT: a failed ASSERT returns from the test, and destroying a thread
  // that is still joinable terminates the process.
  canceller.join();
  ASSERT_FALSE(sent.ok());
  EXPECT_NE(sent.error().message.find("stopping"), std::string::npos) << sent.error().message;
  // The measured time includes the 200 ms pause, so the bound leaves room for it and still fails
  // if send() ignores the flag for long.
  EXPECT_LT(took, 3s);
}

}  // namespace
}  // namespace cvl::service::mail
