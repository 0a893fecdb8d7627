// The e-invoice and e-way bill records of a posted sales invoice. The program files nothing: the
// user generates the IRN and the e-way bill on the portals and records here what they return.
// - An e-invoice applies when the buyer has a GSTIN; an invoice gets one IRN for good (a
//   cancelled IRN's document number cannot be reported again). An IRN is 64 hexadecimal
//   characters; it can be cancelled only within 24 hours of its acknowledgement, as on the portal.
// - An e-way bill is required when the invoice value is above the company's threshold; at most
//   one is live at a time, and after its cancellation (within 24 hours of its generation, when
//   that moment is recorded) a new one may be recorded. Its number is 12 digits.
#pragma once

#include <chrono>
#include <string>

#include "db/db.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::gst {

// GET /sales-invoices/{id}/compliance.
http::Result<http::Json> compliance_state(db::Executor& db, const std::string& invoice_id);

http::Status record_einvoice(db::Executor& tx, const std::string& invoice_id, const http::Json& body,
                             std::chrono::system_clock::time_point now, const std::string& user_id);
http::Status cancel_einvoice(db::Executor& tx, const std::string& invoice_id, const http::Json& body,
                             std::chrono::system_clock::time_point now);
http::Status record_eway_bill(db::Executor& tx, const std::string& invoice_id, const http::Json& body,
                              std::chrono::system_clock::time_point now, const std::string& user_id);
http::Status cancel_eway_bill(db::Executor& tx, const std::string& invoice_id, const http::Json& body,
                              std::chrono::system_clock::time_point now);

}  // namespace cvl::service::gst
