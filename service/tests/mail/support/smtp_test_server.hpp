// A small ESMTP server for the mail tests: one thread on a loopback port that speaks EHLO, AUTH
// PLAIN, MAIL FROM, RCPT TO, DATA, RSET, NOOP and QUIT, answers as its script says, and keeps
// what it accepted. It offers no STARTTLS.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace cvl::service::mail::testing {

struct SmtpScript {
  // When set, AUTH PLAIN is offered and required before MAIL FROM.
  std::optional<std::string> user = std::nullopt;
  std::optional<std::string> password = std::nullopt;
  std::string rcpt_reply = "250 2.1.5 OK";
  std::string data_end_reply = "250 2.0.0 Queued";
  bool greet = true;  // false: accept connections and never answer (a server that hangs)
};

struct ReceivedMail {
  std::string mail_from;  // the MAIL FROM argument as sent ("<a@example.com>")
  std::vector<std::string> recipients;
  std::vector<std::string> wire_lines;  // the DATA lines as they crossed the wire (dots stuffed)
  std::string data;                     // the message after unstuffing, CRLF line ends
  std::string auth_user;
  std::string auth_password;
};

class SmtpTestServer {
 public:
  explicit SmtpTestServer(SmtpScript script = {});
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;
  ~SmtpTestServer();

  int port() const { return port_; }
  std::string url() const { return "smtp://127.0.0.1:" + std::to_string(port_); }

  // Mails whose DATA it accepted, in arrival order.
  std::vector<ReceivedMail> mails() const;
  int connections() const { return connections_.load(); }
  // Every command line it read, in order ("MAIL FROM:<…>", "AUTH PLAIN …").
  std::vector<std::string> commands() const;

 private:
  void serve();
  void converse(int client);

  SmtpScript script_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_ = false;
  std::atomic<int> connections_ = 0;
  mutable std::mutex mutex_;
  std::vector<ReceivedMail> mails_;
  std::vector<std::string> commands_;
  std::thread thread_;
};

// A received message taken apart: headers unfolded (name as written → value), the body
// quoted-printable decoded.
struct ParsedMail {
  std::map<std::string, std::string> headers;
  std::string body;
};
ParsedMail parse_mail(const std::string& data);

// The text of RFC 2047 B encoded-words (UTF-8), or the value itself when it holds none.
std::string decode_encoded_words(const std::string& value);
std::string decode_quoted_printable(const std::string& text);

}  // namespace cvl::service::mail::testing
