// WhatsApp delivery of one sales invoice.
//
//   GET  /sales-invoices/{id}/whatsapp   SALES_VIEW; the invoice's messages, newest first (plain list)
//   POST /sales-invoices/{id}/whatsapp   SALES_POST; {resend, consentConfirmed}: queues a message
//
// Both keep to the caller's warehouse limits. A send is refused with a clear message when:
// the invoice is not POSTED (409); WhatsApp sending is not set up (409, naming what it lacks);
// the customer neither opted in on their profile nor was `consentConfirmed` (422); there is no
// usable mobile number (422; see messaging/whatsapp_queue.hpp); a message is already queued or
// being sent (409, even for a resend: it would reach the customer twice); an earlier message was
// accepted, sent, delivered, read or may have arrived (UNCERTAIN), unless `resend` (409).
// The message's source is RESEND for a resend, else MANUAL. The answer is the new message (201).
#pragma once

#include "db/tenant_store.hpp"
#include "http/router.hpp"

namespace cvl::service::api {

void add_whatsapp_message_routes(http::Router& router, db::TenantStore& store);

}  // namespace cvl::service::api
