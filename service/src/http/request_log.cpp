/*
 * Builds one log line per request and writes it to standard error. The line grows in a single
 * string, from a UTC timestamp through the escaped method and path to the figures and an optional
 * note, and the sink adds the newline. References come from libsodium's random generator and reach
 * the line through the entry.
 */
#include "http/request_log.hpp"

#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

namespace cvl::service::http {

namespace {

void append_escaped(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (unsigned char c : text) {
    // A newline becomes \x0a and a quote \x22, so neither can end the line or the note. The
    // backslash is escaped too, which keeps a literal \x0a in the text distinguishable.
    if (c < 0x20 || c == 0x7f || c == '\\' || c == '"') {
      out.append("\\x").push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xf]);
      continue;
    }
    out.push_back(static_cast<char>(c));
  }
}

void append_timestamp(std::string& out, std::chrono::system_clock::time_point at) {
  const auto seconds = std::chrono::time_point_cast<std::chrono::seconds>(at);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(at - seconds).count();
  const std::time_t time = std::chrono::system_clock::to_time_t(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &utc);
  char fraction[8];
  std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(millis));
  out.append(buffer).append(fraction);
}

}  // namespace

LogSink standard_error_sink() {
  return [](std::string_view line) {
    // One mutex serves every copy of the sink, keeping a text and its newline together.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
  };
}

std::string format_log_line(const RequestLogEntry& entry, std::chrono::system_clock::time_point at) {
  std::string line;
  line.reserve(128);
  append_timestamp(line, at);
  line.push_back(' ');
  append_escaped(line, entry.method);
  line.push_back(' ');
  append_escaped(line, entry.path);
  char figures[64];
  // Microseconds become milliseconds with one decimal: 400 is printed as 0.4ms.
  std::snprintf(figures, sizeof figures, " %d %.1fms ref=", entry.status,
                static_cast<double>(entry.duration.count()) / 1000.0);
  line.append(figures).append(entry.reference);
  if (!entry.note.empty()) {
    line.append(" note=\"");
    append_escaped(line, entry.note);
    line.push_back('"');
  }
  return line;
}

std::string new_reference() {
  static constexpr char kAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
  static const int ready = sodium_init();  // thread-safe, once
  if (ready < 0) std::abort();              // no source of randomness: nothing can be trusted
  std::string reference(12, '0');
  // The bound 32 is the alphabet's length; twelve draws give 60 random bits.
  for (char& c : reference) c = kAlphabet[randombytes_uniform(32)];
  return reference;
}

}  // namespace cvl::service::http
