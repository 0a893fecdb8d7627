// Purchase matching against GSTR-2B: the supplier-side statement the portal gives for a month
// (its JSON, as downloaded) against the posted purchase invoices. Read-only.
//
// A statement invoice and a purchase invoice are the same bill when the supplier GSTIN, the
// invoice number and the date agree. Numbers are compared normalised, since suppliers and clerks
// write them differently: case, blanks and separators (/ - . _ \) are ignored, and so are leading
// zeros of every run of digits ("INV/2024/007" = "inv-2024-7"). Four lists come back: matched,
// amounts differ (with the difference per head, statement less books), only in the statement,
// and only in the books (the period's purchase invoices no statement line claimed).
#pragma once

#include <string>
#include <string_view>

#include "db/db.hpp"
#include "gst/outward_supplies.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::gst {

std::string normalised_invoice_no(std::string_view number);

// `statement_text`: the uploaded file as sent (its numbers are read exactly, never as doubles).
http::Result<http::Json> match_gstr2b(db::Executor& db, const Period& period, const std::string& statement_text);

}  // namespace cvl::service::gst
