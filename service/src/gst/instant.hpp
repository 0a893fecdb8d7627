// Instants as the client sends them: ISO 8601 with a date, hours and minutes, optional seconds and
// fraction, and "Z" or an offset ("2027-01-04T10:30:00.000Z", "2027-01-04T16:00+05:30").
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace cvl::service::gst {

std::optional<std::chrono::system_clock::time_point> parse_instant(std::string_view text);

}  // namespace cvl::service::gst
