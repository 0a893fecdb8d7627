// Internet messages (RFC 5322) for the service's plain-text mail.
//
// The message is 7-bit clean whatever the content: a non-ASCII subject becomes RFC 2047
// encoded-words, the body travels as UTF-8 in quoted-printable with CRLF line ends and no line
// above 76 characters. Invalid UTF-8 is replaced by U+FFFD rather than declared UTF-8 and sent.
// Leading dots are left alone: the SMTP transfer (libcurl) stuffs them.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace cvl::service::mail {

// A bare address (local@domain) of printable ASCII, with nothing that could end a header or
// start another: no spaces, controls, angle brackets, quotes or comments.
bool is_mail_address(std::string_view address);

// The domain part of an address checked by is_mail_address().
std::string_view address_domain(std::string_view address);

// Valid UTF-8: each invalid byte sequence becomes U+FFFD.
std::string valid_utf8(std::string_view text);

// The value of a Subject header: ASCII text as it is, anything else (or a line too long to
// keep under 78 characters) as UTF-8 B encoded-words folded onto continuation lines. Line
// breaks and other control characters become spaces.
std::string encode_subject(std::string_view subject);

// The body in quoted-printable, with CRLF line ends (any of CRLF, LF or CR in the input ends a line).
std::string quoted_printable(std::string_view body);

// "Mon, 14 Dec 2026 08:06:11 +0000".
std::string rfc5322_date(std::chrono::system_clock::time_point moment);

struct MailMessage {
  std::string id;         // unique and stable across retries: the Message-ID is made from it
  std::string from;       // checked by is_mail_address()
  std::string recipient;  // checked by is_mail_address()
  std::string subject;
  std::string body;
};

// Headers, a blank line and the body, every line ended by CRLF.
std::string build_message(const MailMessage& mail, std::chrono::system_clock::time_point date);

}  // namespace cvl::service::mail
