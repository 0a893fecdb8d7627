// One log line per request: time, method, path (never the query, which may carry secrets),
// status, duration, the request's support reference, and for failures inside the service the
// internal cause. Headers (Authorization above all) and bodies are never logged.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace cvl::service::http {

// Receives finished lines (without the newline); must be safe to call from many threads.
using LogSink = std::function<void(std::string_view line)>;

// Writes each line to standard error, whole.
LogSink standard_error_sink();

struct RequestLogEntry {
  std::string_view method;
  std::string_view path;
  int status = 0;
  std::chrono::microseconds duration{0};
  std::string_view reference;
  std::string_view note;  // internal cause or other remark; empty for most requests
};

// "2026-04-01T09:30:00.123Z GET /api/v1/health 200 0.4ms ref=7K2M9QH4XW1D"; control characters
// in the path and note are escaped so that a line can never be split or forged.
std::string format_log_line(const RequestLogEntry& entry, std::chrono::system_clock::time_point at);

// A fresh support reference: 12 characters of Crockford's base 32 (no I, L, O or U), easy to
// read out over the telephone.
std::string new_reference();

}  // namespace cvl::service::http
