/*
 * Turns a mail's fields into the text of an internet message, and checks addresses before they are
 * put into headers. Subject and body both pass through the UTF-8 repair first, and the encoders
 * after it rely on that to step over whole characters. The message builder joins the parts in
 * order and copies id, sender and recipient as they are, so those must be checked beforehand. All
 * functions work on their arguments alone and share no state.
 */
#include "mail/message.hpp"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <ctime>

namespace cvl::service::mail {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kHex = "0123456789ABCDEF";
// Counts the characters of an encoded line without its CRLF, but including the "=" of a soft
// break.
constexpr std::size_t kQuotedLineLimit = 76;
// "Subject: " plus one encoded-word of 39 bytes (52 base64 characters) stays under 78.
constexpr std::size_t kEncodedWordBytes = 39;
// 78 - 9 = 69 characters. For an encoded subject the first line is 9 + 10 ("=?UTF-8?B?") + 52 + 2
// ("?=") = 73 at most.
constexpr std::size_t kPlainSubjectLimit = 78 - std::string_view("Subject: ").size();

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the valid UTF-8 sequence at the start of `text`, or 0 when it is not one.
std::size_t utf8_sequence_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // The text must not be empty, as its first byte is read unchecked.
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_min = 0xA0;  // overlong
    if (lead == 0xED) second_max = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_min = 0x90;  // overlong
    if (lead == 0xF4) second_max = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // The size test comes first, so byte(1) is read only when it exists. A sequence cut off by the
  // end of the text counts as invalid. E2 82 AC gives 3, while E0 80 80 gives 0 because its second
  // byte is below A0.
  if (text.size() < length || byte(1) < second_min || byte(1) > second_max) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!is_continuation(byte(i))) return 0;
  }
  return length;
}

bool is_plain_ascii(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) return false;
  }
  return true;
}

std::string base64(std::string_view bytes) {
  // The macro's length includes a terminating NUL: 3 bytes give 5, of which 4 characters remain
  // after the resize below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

// Replaces byte for byte and touches only ASCII values, which never occur inside a multi-byte
// sequence, so valid UTF-8 stays valid. A CRLF becomes two spaces and cannot start a new header.
std::string without_controls(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  }
  return out;
}

// One line of the body, folded with soft line breaks so that no line passes 76 characters; an
// escape (=XX) is never split.
void append_quoted_line(std::string& out, std::string_view line) {
  std::size_t column = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const bool last = i + 1 == line.size();
    // A space or tab that ends the line is escaped, since mail systems may strip trailing white
    // space. Before a soft break it can stay literal, because the "=" follows it.
    const bool literal = (byte >= 33 && byte <= 126 && byte != '=') || ((byte == ' ' || byte == '\t') && !last);
    std::string token = literal ? std::string(1, static_cast<char>(byte))
                                : std::string{'=', kHex[byte >> 4], kHex[byte & 0x0F]};
    // Room for the token and, unless it ends the line, a soft break "=" after it.
    const std::size_t room = last ? kQuotedLineLimit : kQuotedLineLimit - 1;
    // With 80 letters, 75 go on the first line, the "=" makes it 76, and 5 follow. Exactly 76
    // letters stay on one line, because the last one needs no room for a break.
    if (column + token.size() > room) {
      out += "=\r\n";
      column = 0;
    }
    out += token;
    column += token.size();
  }
  out += "\r\n";
}

}  // namespace

bool is_mail_address(std::string_view address) {
  if (address.size() < 3 || address.size() > 254) return false;
  const auto at = address.find('@');
  // Both sides of the "@" must be non-empty, which also makes front() and back() on the domain
  // below valid.
  if (at == std::string_view::npos || at == 0 || at + 1 == address.size()) return false;
  if (address.find('@', at + 1) != std::string_view::npos) return false;
  constexpr std::string_view kForbidden = "<>()[]\\,;:\"";
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7F || kForbidden.find(c) != std::string_view::npos) return false;
  }
  const std::string_view domain = address.substr(at + 1);
  return domain.front() != '.' && domain.back() != '.' && domain.find("..") == std::string_view::npos;
}

std::string_view address_domain(std::string_view address) {
  const auto at = address.rfind('@');
  return at == std::string_view::npos ? std::string_view() : address.substr(at + 1);
}

std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = utf8_sequence_length(text);
    if (length == 0) {
      out += kReplacement;
      // Moves on by a single byte, so a truncated E2 82 becomes two replacement characters and a
      // valid character right after a bad byte is still found.
      text.remove_prefix(1);
      continue;
    }
    out += text.substr(0, length);
    text.remove_prefix(length);
  }
  return out;
}

std::string encode_subject(std::string_view subject) {
  // The repair must come before the splitting loop: on an invalid byte utf8_sequence_length()
  // returns 0, and that loop would never advance.
  const std::string text = without_controls(valid_utf8(subject));
  if (is_plain_ascii(text) && text.size() <= kPlainSubjectLimit) return text;

  // Each encoded-word holds whole characters: a word may not end inside a UTF-8 sequence.
  std::string out;
  std::string_view rest = text;
  while (!rest.empty()) {
    std::size_t take = 0;
    while (take < rest.size()) {
      const std::size_t length = utf8_sequence_length(rest.substr(take));
      // A character has at most 4 bytes, so each word takes at least one and the outer loop ends.
      // Twenty two-byte characters make 40 bytes: 19 go into the first word and one into the
      // second.
      if (take + length > kEncodedWordBytes) break;
      take += length;
    }
    // Mail readers drop the white space between adjacent encoded-words, so the fold does not show
    // in the subject.
    if (!out.empty()) out += "\r\n ";
    out += "=?UTF-8?B?" + base64(rest.substr(0, take)) + "?=";
    rest.remove_prefix(take);
  }
  return out;
}

std::string quoted_printable(std::string_view body) {
  const std::string text = valid_utf8(body);
  std::string out;
  std::string_view rest = text;
  for (;;) {
    const auto end = rest.find_first_of("\r\n");
    append_quoted_line(out, rest.substr(0, end));
    if (end == std::string_view::npos) break;
    // A CRLF is consumed as one break, or it would add a blank line. At the last character
    // compare() sees just one byte, which cannot match.
    const std::size_t breaks = rest.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    rest.remove_prefix(end + breaks);
    // A break at the very end has already been written with its line, so "a\n" gives one line and
    // not an extra blank one. An empty body still gives a single CRLF.
    if (rest.empty()) break;
  }
  return out;
}

std::string rfc5322_date(std::chrono::system_clock::time_point moment) {
  // Fixed English names, because the header format requires them whatever the process locale is.
  static constexpr std::array<const char*, 7> kDays = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const std::time_t seconds = std::chrono::system_clock::to_time_t(moment);
  std::tm utc{};
  // The "+0000" below is right only for UTC; the _r form fills a local struct instead of one
  // shared between threads.
  gmtime_r(&seconds, &utc);
  char text[40];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d +0000", kDays[utc.tm_wday], utc.tm_mday,
                kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string build_message(const MailMessage& mail, std::chrono::system_clock::time_point date) {
  std::string message;
  message += "Date: " + rfc5322_date(date) + "\r\n";
  message += "From: " + mail.from + "\r\n";
  message += "To: " + mail.recipient + "\r\n";
  message += "Subject: " + encode_subject(mail.subject) + "\r\n";
  message += "Message-ID: <" + mail.id + "@" + std::string(address_domain(mail.from)) + ">\r\n";
  message += "MIME-Version: 1.0\r\n";
  message += "Content-Type: text/plain; charset=UTF-8\r\n";
  message += "Content-Transfer-Encoding: quoted-printable\r\n";
  // The empty line ends the headers; everything after it is body.
  message += "\r\n";
  message += quoted_printable(mail.body);
  return message;
}

}  // namespace cvl::service::mail
