// The administrators' view of notification delivery (SETTINGS_MANAGE):
//
//   GET  /notifications/log[?channel=&status=]  the newest 200 entries: every in-app notification
//                                               (SENT, READ once read), every message sent by hand
//                                               (notification_deliveries) and every WhatsApp invoice
//                                               message, newest first
//   GET  /notifications/channels                EMAIL, SMS and WHATSAPP with whether each is set up
//   POST /notifications/run                     today's daily alerts now (what is already raised
//                                               today is not raised again)
//   POST /notifications/{id}/retry              a FAILED message again (never an in-app one)
//   POST /notifications/send                    a hand-written message: channel, recipient,
//                                               subject (e-mail only), body
//
// Channels: EMAIL goes into the service's mail outbox, and only when the service has a mail server
// (the outbox's outcome shows in the log as it happens); WHATSAPP goes out at once as a text from
// the tenant's business number, only while sending is live; SMS has no gateway and is refused as
// not configured. No channel reports a message it did not hand over.
#pragma once

#include "db/secret_box.hpp"
#include "db/tenant_store.hpp"
#include "domain/clock.hpp"
#include "http/router.hpp"
#include "messaging/graph_client.hpp"

namespace cvl::service::api {

struct DeliveryChannels {
  bool email_configured = false;  // serve was given a mail server
  const db::SecretBox& secrets;   // opens the WhatsApp access token
  const messaging::GraphClient& graph;
};

void add_notification_delivery_routes(http::Router& router, db::TenantStore& store, const DeliveryChannels& channels,
                                      const domain::Clock& clock = domain::Clock::system());

}  // namespace cvl::service::api
