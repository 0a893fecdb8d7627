/*
 * Turns a timestamp text into a point on the system clock, reading it from left to right by
 * position. The date and time sit at fixed places; after them a cursor steps over the optional
 * seconds, fraction and zone. A text that departs from the form gives no value.
 */
#include "gst/instant.hpp"

#include <cctype>
#include <string>

#include "domain/calendar_date.hpp"

namespace cvl::service::gst {

namespace {

// Gives nothing if the range runs past the end, so callers need not check the length first.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parse_instant(std::string_view text) {
  using namespace std::chrono;  // NOLINT(google-build-using-namespace)
  // 17 is the shortest form, "2027-01-04T10:30Z", and the length test makes the fixed positions
  // readable.
  if (text.size() < 17 || text[10] != 'T' || text[13] != ':') return std::nullopt;
  const auto day = domain::parse_iso_date(text.substr(0, 10));
  const auto hour = digits(text, 11, 2);
  const auto minute = digits(text, 14, 2);
  if (!day || !hour || !minute || *hour > 23 || *minute > 59) return std::nullopt;
  std::size_t at = 16;
  int second = 0;
  milliseconds fraction{0};
  if (at < text.size() && text[at] == ':') {
    const auto s = digits(text, at + 1, 2);
    if (!s || *s > 59) return std::nullopt;
    second = *s;
    at += 3;
    if (at < text.size() && text[at] == '.') {
      std::size_t end = at + 1;
      // The scale goes 100, 10, 1, then 0, so digits after the third are accepted but add nothing:
      // ".1239" gives 123 ms.
      int scale = 100;
      while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
        fraction += milliseconds((text[end] - '0') * scale);
        scale /= 10;
        ++end;
      }
      if (end == at + 1) return std::nullopt;
      at = end;
    }
  }
  minutes offset{0};
  if (at < text.size() && text[at] == 'Z') {
    ++at;
  } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    const auto oh = digits(text, at + 1, 2);
    const auto om = digits(text, at + 4, 2);
    // Once the offset minutes have been read, the text is known to reach past the colon's place.
    if (!oh || !om || text[at + 3] != ':') return std::nullopt;
    offset = minutes(*oh * 60 + *om) * (text[at] == '-' ? -1 : 1);
    at += 6;
  } else {
    return std::nullopt;  // a moment without its zone is no instant
  }
  if (at != text.size()) return std::nullopt;
  // The offset is subtracted to reach UTC: 16:00+05:30 becomes 10:30.
  return time_point_cast<system_clock::duration>(*day + hours(*hour) + minutes(*minute) + seconds(second) +
                                                 fraction - offset);
}

}  // namespace cvl::service::gst
