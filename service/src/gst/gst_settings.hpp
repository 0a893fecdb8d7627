// The company's GST settings: whether e-invoicing applies (aggregate turnover above the legal
// threshold: a switch, since the program cannot know the turnover) and the consignment value above
// which an e-way bill is required (₹50,000 by law; a state may set another).
// GET /gst/settings answers {einvoiceEnabled, ewayBillThreshold}; PUT takes both.
#pragma once

#include "db/db.hpp"
#include "http/error.hpp"
#include "http/message.hpp"

namespace cvl::service::gst {

http::Result<http::Json> gst_settings(db::Executor& db);
http::Status update_gst_settings(db::Executor& tx, const http::Json& body);

}  // namespace cvl::service::gst
