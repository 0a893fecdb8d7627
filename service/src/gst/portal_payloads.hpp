// The JSON a posted sales invoice is uploaded with: the e-invoice in the government schema
// (version 1.1) and the e-way bill in the JSON of the e-way bill portal's offline tool. Each
// answer is {missingFields, payload}: what the records lack is named in missingFields (as the
// payload's own field paths) and left empty in the payload, never invented.
#pragma once

#include <optional>
#include <string>

#include "db/db.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::gst {

struct TransportDetails {
  std::optional<std::string> mode;  // ROAD, RAIL, AIR, SHIP
  std::optional<std::string> distance_km;
  std::optional<std::string> vehicle_no;
  std::optional<std::string> transporter_id;
  std::optional<std::string> transporter_name;
};

// The answers as JSON text (figures as bare numbers, see portal_numbers.hpp).
http::Result<std::string> einvoice_payload(db::Executor& db, const std::string& invoice_id);
http::Result<std::string> eway_bill_payload(db::Executor& db, const std::string& invoice_id,
                                            const TransportDetails& transport);

}  // namespace cvl::service::gst
