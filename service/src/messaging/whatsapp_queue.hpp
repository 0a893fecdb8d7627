// WhatsApp messages of sales invoices: who receives them, and the rows the sender works from.
//
// Recipient: the customer's mobile number (a walk-in's phone as written on the bill) in the
// international form WhatsApp wants, digits only: a 10-digit Indian mobile (first digit 6-9,
// optionally written with a leading 0 or +91/0091) gets the country code 91; a number written
// with "+" or "00" and 8 to 15 digits is kept as written. Anything else is no usable number.
//
// Automatic sending after posting: the bill's preference AUTO, or DEFAULT while the company's
// "send automatically" is on, and the customer (never a walk-in) opted in on their profile.
// Such a message is QUEUED when sending is live and the customer has a usable number; else it
// is recorded as SKIPPED with the reason, so that nobody believes it went.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "db/db.hpp"
#include "cvl/result.hpp"

namespace cvl::service::messaging {

std::optional<std::string> whatsapp_recipient(std::string_view phone);

struct NewMessage {
  std::string invoice_id;
  std::string source;  // AUTO, MANUAL or RESEND
  std::optional<std::string> recipient;
  std::string requested_by;
  std::string status = "QUEUED";  // or SKIPPED
  std::optional<std::string> last_error;
};

// The new message's id, or nullopt when the invoice already has one queued or being sent.
cvl::Result<std::optional<std::string>> insert_message(db::Executor& tx, const NewMessage& message);

// Queues (or records as skipped) the automatic message of the invoice `invoice_id` just posted,
// inside the posting's transaction. Reads a few rows and writes at most one; its failures are
// logged and never refuse the posting.
void queue_after_posting(db::Executor& tx, const std::string& invoice_id, const std::string& user_id);

}  // namespace cvl::service::messaging
