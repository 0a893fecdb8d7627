/*
 * Checks how mail is put into wire form and how the SMTP options are accepted or refused. Most
 * tests walk a table of inputs and expected results. Encoded subjects and a long body are also
 * decoded again with the helpers from the test server, which shows that folding and escaping lose
 * nothing. No mail is sent here.
 */
#include "mail/message.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "mail/smtp_sender.hpp"
#include "support/smtp_test_server.hpp"

namespace cvl::service::mail {
namespace {

using testing::decode_encoded_words;
using testing::decode_quoted_printable;

// Splits at CRLF only, so a lone CR or LF stays inside its line where the checks can see it. A
// final CRLF adds no empty line: "a\r\nb\r\n" gives "a" and "b".
std::vector<std::string> crlf_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    auto end = text.find("\r\n", at);
    // A last line without CRLF runs to the end of the text; at then lands past the end and stops
    // the loop.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// The refused inputs include a display name, a second @, empty domain labels, non-ASCII letters
// and a line break that would smuggle in a Bcc header.
TEST(MailAddress, AcceptsPlainAddressesOnly) {
  struct Case {
    const char* address;
    bool valid;
  };
  const Case cases[] = {
      {"owner@acme.example", true},
      {"first.last+billing@mail.example.co.in", true},
      {"ops@localhost", true},
      {"", false},
      {"no-at-sign", false},
      {"@example.com", false},
      {"user@", false},
      {"a@b@example.com", false},
      {"user@example..com", false},
      {"user@.example.com", false},
      {"Name <user@example.com>", false},
      {"user@example.com\r\nBcc: victim@example.com", false},
      {"us er@example.com", false},
      {"user@exämple.com", false},
      {"user@example.com>", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_mail_address(c.address), c.valid) << c.address;
  }
}

// CR and LF each turn into one space, which is why the plain "Hello" case expects two spaces
// before "Bcc".
TEST(MailSubject, PlainAsciiStaysReadableAndEverythingElseIsEncodedWords) {
  EXPECT_EQ(encode_subject("Your password reset code"), "Your password reset code");
  // A line break could start a header of its own.
  EXPECT_EQ(encode_subject("Hello\r\nBcc: victim@example.com"), "Hello  Bcc: victim@example.com");

  struct Case {
    std::string subject;
    std::string decoded;
  };
  // The 200 x's are plain ASCII but too long for one line, so they must be split and still come
  // back whole. The byte FF is not valid UTF-8 and comes back as U+FFFD, which is EF BF BD.
  const std::vector<Case> cases = {
      {"पासवर्ड रीसेट कोड — Corvandel", "पासवर्ड रीसेट कोड — Corvandel"},
      {"Payment of ₹1,18,000 received", "Payment of ₹1,18,000 received"},
      {std::string(200, 'x'), std::string(200, 'x')},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
      {"line\nbreak ₹", "line break ₹"},
  };
  for (const auto& c : cases) {
    // The header name is part of the first line, so its 9 characters count towards the limit of
    // 78.
    const std::string header = "Subject: " + encode_subject(c.subject);
    for (const auto& line : crlf_lines(header)) {
      EXPECT_LE(line.size(), 78u) << line;
      // Where char is signed, bytes from 0x80 up are negative and fail the lower bound; where it
      // is unsigned, they fail the upper one.
      for (const char byte : line) EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << line;
    }
    std::string unfolded = encode_subject(c.subject);
    // Removes each line break together with the space that marks a continuation, so that
    // neighbouring encoded words join without a gap.
    for (std::size_t fold; (fold = unfolded.find("\r\n ")) != std::string::npos;) unfolded.erase(fold, 3);
    EXPECT_EQ(decode_encoded_words(unfolded), c.decoded);
  }
}

TEST(MailBody, QuotedPrintableKeepsLinesShortAndSevenBit) {
  struct Case {
    std::string body;
    std::string wire;
  };
  // LF, CR and CRLF all become CRLF, and a missing final line end is added. A space at the end of
  // a line is written as =20 because mail systems may strip it. Each of the two overlong bytes
  // becomes its own U+FFFD.
  const std::vector<Case> cases = {
      {"a=b", "a=3Db\r\n"},
      {"trailing space ", "trailing space=20\r\n"},
      {"tab\tinside", "tab\tinside\r\n"},
      {"one\ntwo\rthree\r\nfour", "one\r\ntwo\r\nthree\r\nfour\r\n"},
      {"₹118.00", "=E2=82=B9118.00\r\n"},
      {".dot stays for the transfer to stuff", ".dot stays for the transfer to stuff\r\n"},
      {"bad \xC0\xAF overlong", "bad =EF=BF=BD=EF=BF=BD overlong\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(quoted_printable(c.body), c.wire) << c.body;

  std::string long_line;
  // One round encodes to 14 characters: 9 for the rupee sign, 3 for "=", then "x" and a space.
  // Forty rounds make at least 560, so soft line breaks are needed to stay within 76.
  for (int i = 0; i < 40; ++i) long_line += "₹=x ";
  const std::string wire = quoted_printable(long_line + "\nend");
  for (const auto& line : crlf_lines(wire)) EXPECT_LE(line.size(), 76u) << line;
  EXPECT_EQ(decode_quoted_printable(wire), long_line + "\r\nend\r\n");
}

TEST(MailMessage, DateIsInRfc5322Form) {
  using namespace std::chrono;
  const auto moment = sys_days(year{2026} / December / 14) + hours(8) + minutes(6) + seconds(11);
  EXPECT_EQ(rfc5322_date(moment), "Mon, 14 Dec 2026 08:06:11 +0000");
  // Covers the padded day and a time of midnight.
  EXPECT_EQ(rfc5322_date(sys_days(year{2025} / March / 2)), "Sun, 02 Mar 2025 00:00:00 +0000");
}

TEST(SmtpSettings, ChecksTheConfigurationWithoutRepeatingSecrets) {
  struct Case {
    SmtpOptions options;
    // For refused options, a part of the expected message; the full wording is free to change.
    std::string error;  // empty: accepted
    bool require_tls = false;
  };
  const std::string password = "s3cret-Pa55";
  const std::vector<Case> cases = {
      {{"smtp://mail.example.com:587", "billing@acme.example", "billing", password}, "", true},
      {{"smtps://mail.example.com:465", "billing@acme.example", "billing", password}, "", false},
      {{"smtp://mail.example.com", "billing@acme.example", std::nullopt, std::nullopt}, "", true},
      {{"smtp://127.0.0.1:2525", "billing@acme.example", std::nullopt, std::nullopt}, "", false},
      {{"smtp://localhost:25", "billing@acme.example", std::nullopt, std::nullopt}, "", false},
      {{"smtp://billing:" + password + "@mail.example.com", "billing@acme.example", std::nullopt, std::nullopt},
       "must not hold credentials"},
      {{"http://mail.example.com", "billing@acme.example", std::nullopt, std::nullopt}, "must look like"},
      {{"mail.example.com:25", "billing@acme.example", std::nullopt, std::nullopt}, "must look like"},
      {{"smtp://mail.example.com/../etc?x=1", "billing@acme.example", std::nullopt, std::nullopt}, "must look like"},
      {{"smtp://mail.example.com", std::nullopt, std::nullopt, std::nullopt}, "needs --smtp-from"},
      {{"smtp://mail.example.com", "Billing <billing@acme.example>", std::nullopt, std::nullopt}, "--smtp-from must"},
      {{"smtp://mail.example.com", "billing@acme.example", "billing", std::nullopt}, "CVL_SMTP_PASSWORD"},
      {{"smtp://mail.example.com", "billing@acme.example", std::nullopt, password}, "--smtp-user is not"},
      {{std::nullopt, "billing@acme.example", std::nullopt, std::nullopt}, "need --smtp-url"},
  };
  for (const auto& c : cases) {
    const std::string given = c.options.url.value_or("(none)");
    auto settings = smtp_settings(c.options);
    // The message reads error() only when the assertion fails, and it can fail only when settings
    // holds an error.
    ASSERT_TRUE(settings.ok() || !c.error.empty()) << given << ": " << settings.error().message;
    if (!c.error.empty()) {
      ASSERT_FALSE(settings.ok()) << given;
      EXPECT_NE(settings.error().message.find(c.error), std::string::npos) << settings.error().message;
      // Two refused cases carry the password, one inside the URL and one without a user name;
      // neither message may repeat it.
      EXPECT_EQ(settings.error().message.find(password), std::string::npos) << settings.error().message;
      continue;
    }
    ASSERT_TRUE(settings->has_value());
    EXPECT_EQ((*settings)->require_tls, c.require_tls) << given;
  }
  // No options at all is valid and yields no settings, whereas a sender address without a URL is
  // an error.
  auto none = smtp_settings({});
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->has_value());
}

}  // namespace
}  // namespace cvl::service::mail
