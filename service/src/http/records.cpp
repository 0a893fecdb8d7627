/*
 * Reads the version and status fields of a record's JSON body, answering a missing or unfit one
 * with a validation error keyed by field, and compares versions for staleness.
 */
#include "http/records.hpp"

namespace cvl::service::http {

Result<std::int64_t> required_version(const Json& body) {
  const auto found = body.find("version");
  // The sign test also refuses unsigned numbers above the signed 64-bit range, which turn negative
  // in the conversion.
  if (found == body.end() || !found->is_number_integer() || found->get<std::int64_t>() < 0) {
    return ApiError::validation({{"version", "Send the version of the record you last read."}});
  }
  return found->get<std::int64_t>();
}

Status check_version(std::int64_t sent, std::int64_t stored) {
  if (sent != stored) return ApiError::stale_version();
  return ok_status();
}

std::string status_path(std::string_view record_path) {
  std::string path(record_path);
  while (!path.empty() && path.back() == '/') path.pop_back();
  return path + "/status";
}

Result<std::string> required_status(const Json& body, std::initializer_list<std::string_view> allowed) {
  std::string choices;
  for (auto value : allowed) choices.append(choices.empty() ? "" : ", ").append(value);
  const auto found = body.find("status");
  if (found != body.end() && found->is_string()) {
    const auto& status = found->get_ref<const std::string&>();
    for (auto value : allowed) {
      // The comparison is exact, so "active" is refused when "ACTIVE" is allowed.
      if (status == value) return status;
    }
  }
  return ApiError::validation({{"status", "Choose one of " + choices + "."}});
}

}  // namespace cvl::service::http
