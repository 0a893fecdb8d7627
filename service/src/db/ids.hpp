// Identifiers and moments as the schema stores them.
// - Record ids are random UUIDs (version 4) in lower-case text, made by the service: the client
//   treats ids as strings and checks some as UUIDs, and neither backend has to hand them out.
// - Moments are UTC text, "2026-04-01T09:30:00.123Z": they sort as text and read the same on both
//   backends. Calendar dates are "2026-04-01".
#pragma once

#include <chrono>
#include <string>

namespace cvl::service::db {

std::string new_id();

std::string timestamp_utc(std::chrono::system_clock::time_point moment);

// The moment a row is written, for created_at/updated_at.
std::string now_text();

}  // namespace cvl::service::db
