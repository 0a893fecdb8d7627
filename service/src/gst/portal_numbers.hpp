// The portals' files carry amounts, rates and quantities as JSON numbers ("val": 1180.50). The
// JSON library would write a number through a double; money never goes through floating point
// here, so such a figure travels through the document as a marked text and portal_text() writes
// its exact digits bare.
#pragma once

#include <cstdint>
#include <string>

#include "http/message.hpp"

namespace cvl::service::gst {

// A figure in units of 10^-scale, as a number of the portal file: portal_number(118050, 2) → 1180.50.
http::Json portal_number(std::int64_t units, int scale);
inline http::Json portal_amount(std::int64_t paise) { return portal_number(paise, 2); }
// Digits already written as the portal wants them ("12", "2.5").
http::Json portal_digits(const std::string& digits);

// The document as JSON text, with every marked figure written as a bare number.
std::string portal_text(const http::Json& document);

}  // namespace cvl::service::gst
