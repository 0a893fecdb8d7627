/*
 * Plays the server side of SMTP for the mail tests and takes received messages apart again. One
 * background thread accepts a client, walks it through the dialogue line by line and stores
 * commands and accepted mails, while test threads read copies under the same mutex. Every wait is
 * a short poll followed by a look at the stop flag, which is what lets the destructor join the
 * thread. The decoding functions at the end are independent of the server and work on the
 * unstuffed data it stored.
 */
#include "support/smtp_test_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <stdexcept>

namespace cvl::service::mail::testing {

namespace {

// Upper limit for one wait, and so roughly how long an idle server needs to notice that it should
// stop.
constexpr int kPollMs = 20;

// Only the line is upper-cased, so the prefix has to be passed in capitals.
bool starts_with_nocase(const std::string& line, std::string_view prefix) {
  if (line.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(line[i])) != prefix[i]) return false;
  }
  return true;
}

std::string base64_decode(const std::string& text) {
  // Decoded data is never longer than its base64 text, so this size is enough; "QQ==" gets 4 bytes
  // and is cut to 1.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    // Malformed text or missing padding ends up as an empty string.
    return {};
  }
  out.resize(length);
  return out;
}

// Accepts capital hex digits only, as quoted-printable prescribes, so "=e2" is reported as bad
// input.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads CRLF-ended lines from a socket, giving up when the server stops or the peer closes.
class LineReader {
 public:
  LineReader(int socket, const std::atomic<bool>& stopping) : socket_(socket), stopping_(stopping) {}

  // One recv may bring several lines or part of one. Whatever follows the first CRLF stays in
  // buffer_ for the next call, and a partial line is dropped when the peer closes.
  std::optional<std::string> next() {
    for (;;) {
      if (const auto end = buffer_.find("\r\n"); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      pollfd waiting{socket_, POLLIN, 0};
      const int ready = ::poll(&waiting, 1, kPollMs);
      if (stopping_) return std::nullopt;
      // Covers both a timeout and an interrupted poll; either way the loop tries again.
      if (ready <= 0) continue;
      char chunk[4096];
      const ssize_t got = ::recv(socket_, chunk, sizeof chunk, 0);
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

 private:
  int socket_;
  const std::atomic<bool>& stopping_;
  std::string buffer_;
};

void reply(int socket, const std::string& text) {
  // The send below passes MSG_NOSIGNAL because a client that has already hung up would otherwise
  // kill the test process with SIGPIPE.
  const std::string line = text + "\r\n";
  (void)::send(socket, line.data(), line.size(), MSG_NOSIGNAL);
}

}  // namespace

SmtpTestServer::SmtpTestServer(SmtpScript script) : script_(std::move(script)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) throw std::runtime_error("socket() failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left at zero, so bind picks a free one and getsockname writes it back into
  // address.
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 16) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(listener_);
    // The listener is closed by hand first, since a destructor does not run for an object whose
    // constructor throws.
    throw std::runtime_error("cannot listen on loopback");
  }
  port_ = ntohs(address.sin_port);
  // Started last, when the socket is listening and port_ is set. Clients may connect at once,
  // because the backlog holds them until serve() accepts.
  thread_ = std::thread([this] { serve(); });
}

SmtpTestServer::~SmtpTestServer() {
  // The flag has to come before the join, or the thread would never leave its loop; the listener
  // is closed only after that, when nothing polls it any more.
  stopping_ = true;
  thread_.join();
  ::close(listener_);
}

std::vector<ReceivedMail> SmtpTestServer::mails() const {
  // Returns a copy, since the serving thread may append while the caller reads.
  std::lock_guard lock(mutex_);
  return mails_;
}

std::vector<std::string> SmtpTestServer::commands() const {
  std::lock_guard lock(mutex_);
  return commands_;
}

// One connection at a time: a second client waits in the backlog, as behind a busy server.
void SmtpTestServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMs) <= 0) continue;
    const int client = ::accept(listener_, nullptr, nullptr);
    if (client < 0) continue;
    // Counted before the dialogue starts, so a test can see the connection even when the server
    // never answers it.
    ++connections_;
    converse(client);
    ::close(client);
  }
}

void SmtpTestServer::converse(int client) {
  LineReader lines(client, stopping_);
  if (!script_.greet) {
    // Reads and discards until the client closes or the server stops; nothing is recorded in this
    // mode.
    while (lines.next()) {
    }
    return;
  }
  const bool auth_required = script_.user.has_value();
  bool authenticated = false;
  // Lives as long as the connection, so the login carries over to later mails while the message
  // fields are cleared after each DATA.
  ReceivedMail mail;
  reply(client, "220 test.invalid ESMTP");
  while (auto line = lines.next()) {
    {
      std::lock_guard lock(mutex_);
      commands_.push_back(*line);
    }
    if (starts_with_nocase(*line, "EHLO")) {
      // A hyphen after the code announces further lines and a space marks the last one, so the
      // 8BITMIME line must stay at the end.
      reply(client, "250-test.invalid");
      if (auth_required) reply(client, "250-AUTH PLAIN");
      reply(client, "250 8BITMIME");
    } else if (starts_with_nocase(*line, "AUTH PLAIN")) {
      // "AUTH PLAIN " is 11 characters long. A client that sends no initial response gets a 334
      // and supplies the credentials on the next line.
      std::string encoded = line->size() > 11 ? line->substr(11) : std::string();
      if (encoded.empty()) {
        reply(client, "334 ");
        auto answer = lines.next();
        if (!answer) return;
        encoded = *answer;
      }
      const std::string decoded = base64_decode(encoded);  // authzid NUL user NUL password
      const auto first = decoded.find('\0');
      const auto second = first == std::string::npos ? first : decoded.find('\0', first + 1);
      if (second != std::string::npos) {
        // For NUL "billing" NUL "pw", first is 0 and second is 8: the user is the 7 characters
        // from 1 and the password starts at 9.
        mail.auth_user = decoded.substr(first + 1, second - first - 1);
        mail.auth_password = decoded.substr(second + 1);
      }
      // auth_required comes first because it guards the dereference of script_.user.
      authenticated = auth_required && mail.auth_user == *script_.user && mail.auth_password == script_.password;
      reply(client, authenticated ? "235 2.7.0 Authenticated" : "535 5.7.8 Authentication failed");
    } else if (starts_with_nocase(*line, "MAIL FROM:")) {
      if (auth_required && !authenticated) {
        reply(client, "530 5.7.0 Authentication required");
        continue;
      }
      mail.mail_from = line->substr(10);
      const auto space = mail.mail_from.find(' ');  // drop ESMTP parameters such as SIZE=
      if (space != std::string::npos) mail.mail_from.resize(space);
      reply(client, "250 2.1.0 OK");
    } else if (starts_with_nocase(*line, "RCPT TO:")) {
      mail.recipients.push_back(line->substr(8));
      reply(client, script_.rcpt_reply);
    } else if (starts_with_nocase(*line, "DATA")) {
      reply(client, "354 End data with <CR><LF>.<CR><LF>");
      while (auto data_line = lines.next()) {
        // Only an unstuffed dot ends the data; a body line "." arrives as ".." and is stored as
        // "." again.
        if (*data_line == ".") break;
        mail.wire_lines.push_back(*data_line);
        mail.data += (data_line->starts_with(".") ? data_line->substr(1) : *data_line) + "\r\n";
      }
      reply(client, script_.data_end_reply);
      // A scripted 4xx or 5xx reply therefore leaves mails() empty.
      if (script_.data_end_reply.starts_with("2")) {
        std::lock_guard lock(mutex_);
        mails_.push_back(mail);
      }
      mail.wire_lines.clear();
      mail.data.clear();
      mail.recipients.clear();
    } else if (starts_with_nocase(*line, "RSET") || starts_with_nocase(*line, "NOOP")) {
      reply(client, "250 2.0.0 OK");
    } else if (starts_with_nocase(*line, "QUIT")) {
      reply(client, "221 2.0.0 Bye");
      return;
    } else {
      reply(client, "502 5.5.2 Command not recognised");
    }
  }
}

std::string decode_quoted_printable(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '=') {
      out += text[i];
      continue;
    }
    if (text.compare(i + 1, 2, "\r\n") == 0) {
      i += 2;  // soft line break
      continue;
    }
    // The bounds check turns an escape cut off by the end of the text into -1 rather than reading
    // past it.
    const int high = i + 2 < text.size() ? hex_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_value(text[i + 2]) : -1;
    // Returns a marker instead of throwing, so a failing comparison prints where the text broke.
    if (high < 0 || low < 0) return "<bad quoted-printable at " + std::to_string(i) + ">";
    // "=E2" gives 14 * 16 + 2 = 226, one byte of a UTF-8 sequence.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::string decode_encoded_words(const std::string& value) {
  if (!value.starts_with("=?")) return value;
  std::string out;
  std::size_t at = 0;
  // Text between two encoded words is skipped, and the decoded bytes are joined directly. The
  // prefix searched for is 10 characters long, hence the offset below.
  while ((at = value.find("=?UTF-8?B?", at)) != std::string::npos) {
    const auto start = at + 10;
    const auto end = value.find("?=", start);
    if (end == std::string::npos) break;
    out += base64_decode(value.substr(start, end - start));
    at = end + 2;
  }
  return out;
}

ParsedMail parse_mail(const std::string& data) {
  ParsedMail parsed;
  const auto split = data.find("\r\n\r\n");
  // Without a blank line split is npos, so all the data counts as headers and the body stays
  // empty.
  const std::string head = data.substr(0, split);
  std::string last;
  std::size_t at = 0;
  while (at <= head.size()) {
    auto end = head.find("\r\n", at);
    if (end == std::string::npos) end = head.size();
    const std::string line = head.substr(at, end - at);
    at = end + 2;
    if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
      parsed.headers[last] += line.substr(1);  // a folded continuation: the fold is removed
      continue;
    }
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    last = line.substr(0, colon);
    // Drops one space after the colon. A repeated header replaces the earlier value, and names
    // keep their case, so lookups must match it exactly.
    parsed.headers[last] = line.substr(colon + 1 + (line.size() > colon + 1 && line[colon + 1] == ' ' ? 1 : 0));
  }
  if (split != std::string::npos) parsed.body = decode_quoted_printable(data.substr(split + 4));
  return parsed;
}

}  // namespace cvl::service::mail::testing
