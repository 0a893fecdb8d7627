// Delivery of one message to the configured SMTP server, over libcurl.
//
// smtps:// speaks TLS from the start. smtp:// upgrades with STARTTLS, and to any host but this
// machine's loopback STARTTLS is required: a server that does not offer it gets no mail and no
// password. Certificates are always verified. The password comes only from the environment
// (CVL_SMTP_PASSWORD) and appears in no message or log line.
#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "cvl/result.hpp"
#include "mail/message.hpp"

namespace cvl::service::mail {

inline constexpr const char* kSmtpPasswordVariable = "CVL_SMTP_PASSWORD";

struct SmtpSettings {
  std::string url;   // smtp://host[:port] or smtps://host[:port]
  std::string from;  // the sender address of every mail
  std::optional<std::string> user;
  std::optional<std::string> password;
  bool require_tls = true;  // false only for smtp:// to a loopback host
};

// serve's mail options as given; the password from the environment, never the command line.
struct SmtpOptions {
  std::optional<std::string> url;
  std::optional<std::string> from;
  std::optional<std::string> user;
  std::optional<std::string> password;
};

// CVL_SMTP_PASSWORD, when set and not empty.
std::optional<std::string> smtp_password_from_environment();

// Checks the configuration: the URL's form (no credentials, path or query in it), the sender
// address, and that a user comes with a password and a password with a user. No URL: no SMTP
// (nullopt), and mail stays queued. Messages never repeat the URL or the password.
cvl::Result<std::optional<SmtpSettings>> smtp_settings(SmtpOptions options);

class SmtpSender {
 public:
  explicit SmtpSender(SmtpSettings settings);

  const SmtpSettings& settings() const { return settings_; }

  // Sends `mail` (from the configured sender) now. The error names what failed and, where the
  // server answered, its reply code; it never holds the body or the password. Setting `cancel`
  // from another thread abandons the transfer within about a second.
  cvl::Status send(const MailMessage& mail, const std::atomic<bool>* cancel = nullptr) const;

 private:
  SmtpSettings settings_;
};

}  // namespace cvl::service::mail
