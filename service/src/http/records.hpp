// Conventions every record follows: an integer `version` sent back on update (a stale one →
// 409 STALE_VERSION) and activation through PATCH <record path>/status with {"status": …}.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::http {

// The `version` a PUT body must carry: a whole number from 0, else 422 with a field error.
Result<std::int64_t> required_version(const Json& body);

// The version the client last read against the stored one. Compare inside the write's
// transaction and make the UPDATE itself carry "AND version = ?", so two writers that both pass
// this check cannot both succeed.
Status check_version(std::int64_t sent, std::int64_t stored);

// The path of a record's status action: "/products/{id}" → "/products/{id}/status".
std::string status_path(std::string_view record_path);

// The `status` of a PATCH …/status body, one of `allowed`; else 422 with a field error on status.
Result<std::string> required_status(const Json& body,
                                    std::initializer_list<std::string_view> allowed = {"ACTIVE", "INACTIVE"});

}  // namespace cvl::service::http
