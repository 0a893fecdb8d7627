#include "http/json_writer.hpp"

#include <algorithm>

#include "http/message.hpp"

namespace cvl::service::http {

namespace {

// Printable ASCII other than the quote and the backslash stands as it is; anything else (control
// characters, non-ASCII, invalid UTF-8) goes through the library so that it reads the same.
bool plain(std::string_view value) {
  return std::all_of(value.begin(), value.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7f && c != '"' && c != '\\';
  });
}

}  // namespace

void JsonWriter::separate() {
  if (after_value_) out_ += ',';
  after_value_ = false;
}

JsonWriter& JsonWriter::open(char bracket) {
  separate();
  out_ += bracket;
  return *this;
}

JsonWriter& JsonWriter::close(char bracket) {
  out_ += bracket;
  after_value_ = true;
  return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
  separate();
  out_ += '"';
  out_ += name;
  out_ += "\":";
  return *this;
}

JsonWriter& JsonWriter::text(std::string_view value) {
  separate();
  if (plain(value)) {
    out_ += '"';
    out_ += value;
    out_ += '"';
  } else {
    out_ += Json(std::string(value)).dump(-1, ' ', false, Json::error_handler_t::replace);
  }
  after_value_ = true;
  return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
  separate();
  out_ += value ? "true" : "false";
  after_value_ = true;
  return *this;
}

JsonWriter& JsonWriter::null() {
  separate();
  out_ += "null";
  after_value_ = true;
  return *this;
}

}  // namespace cvl::service::http
