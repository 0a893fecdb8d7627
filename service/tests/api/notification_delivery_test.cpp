// Notification delivery over loopback, both backends: the log of in-app notifications, hand-written
// messages and WhatsApp invoice messages; channels that are not set up refusing rather than
// pretending; e-mail through the outbox; WhatsApp text through a fake Graph API; and the webhook,
// whose receipts move messages forward only when signed with the tenant's app secret.
#include "api/messaging/notification_delivery.hpp"

#include <sodium.h>

#include <gtest/gtest.h>

#include <string>

#include "../messaging/whatsapp_fixture.hpp"
#include "api/messaging/notifications.hpp"
#include "api/messaging/notify.hpp"
#include "api/messaging/whatsapp_webhook.hpp"
#include "messaging/whatsapp_sender.hpp"

namespace cvl::service::api {
namespace {

using messaging::testing::FakeGraph;
using messaging::testing::WhatsAppTest;
using testing::Json;

// The webhook routes get this token in add_routes, and the handshake test spells it out again in
// its query strings, so a change here must be made there too.
constexpr const char* kVerifyToken = "verify-token-1";
constexpr const char* kAppSecret = "app-secret-1";  // as the fixture's settings store it

// Lower-case hex of the HMAC-SHA256 of `body`. The init, update and final calls take a key of any
// length, which matters here: the one-shot crypto_auth_hmacsha256 wants exactly 32 bytes, and
// kAppSecret has 12.
std::string hmac_hex(const std::string& body, const std::string& secret) {
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char*>(secret.data()), secret.size());
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(body.data()), body.size());
  crypto_auth_hmacsha256_final(&state, mac);
  // Two digits per byte and the terminating zero that sodium_bin2hex writes: 32 * 2 + 1 = 65. The
  // zero is also what ends the text when `hex` is turned into the returned std::string.
  char hex[sizeof mac * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, mac, sizeof mac);
  return hex;
}

// Puts the notification, delivery and webhook routes on the WhatsApp fixture's server. The helpers
// act either for acme, with its token, or for WhatsApp, posting receipts. What the routes send
// through graph_ can be read back from fake_.
class NotificationDeliveryTest : public WhatsAppTest {
 protected:
  // The base call comes first so that the fixture's own routes stay registered; the override would
  // otherwise replace them.
  void add_routes(http::Router& router) override {
    WhatsAppTest::add_routes(router);
    add_notification_routes(router, store());
    // E-mail is switched on here for the whole server, while WhatsApp depends on the tenant's
    // settings. The channels test therefore sees EMAIL configured from the start and WHATSAPP only
    // after go_live.
    add_notification_delivery_routes(router, store(),
                                     {.email_configured = true, .secrets = *secrets_, .graph = graph_});
    add_whatsapp_webhook_routes(router, store(), *secrets_, std::string(kVerifyToken));
  }

  // `query` is appended as it stands, so it must bring its own '?'. A status other than 200 is
  // recorded as a failure, but the body is parsed and returned all the same.
  Json log(const std::string& query = "") {
    const auto answer = get("/notifications/log" + query, acme_token_);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }
  // Returns the answer without checking its status, since the tests expect 201, 409 and 422 from
  // it.
  testing::RawResponse send(const Json& body) { return call("POST", "/notifications/send", body, acme_token_); }

  // A receipt from WhatsApp about `wa_id`, as Meta posts it.
  static std::string receipt(const std::string& wa_id, const std::string& status) {
    // The timestamp is the same in every receipt, so a late receipt can be told only by its status
    // compared with the stored one.
    Json item = {{"id", wa_id}, {"status", status}, {"timestamp", "1736900000"}, {"recipient_id", "919820012345"}};
    // The title is the text that the channels test later looks for in the log's lastError.
    if (status == "failed") item["errors"] = Json::array({{{"code", 131026}, {"title", "Message undeliverable"}}});
    const Json body = {
        {"object", "whatsapp_business_account"},
        {"entry", Json::array({{{"id", "102290129340398"},
                                {"changes", Json::array({{{"field", "messages"},
                                                          {"value", {{"messaging_product", "whatsapp"},
                                                                     {"metadata", {{"phone_number_id", kPhoneNumberId}}},
                                                                     {"statuses", Json::array({item})}}}}})}}})}};
    // The signature covers the exact bytes of the body, so this string must be signed and posted
    // as it is, without being parsed and dumped again.
    return body.dump();
  }
  // Sends the body byte for byte and without a token. An empty `signature` leaves the header out
  // altogether, which is a different case from a header with a wrong value.
  int webhook(const std::string& body, const std::string& signature) {
    cvl::service::testing::Call request;
    request.method = "POST";
    request.target = "/api/v1/public/whatsapp/webhook";
    request.body = body;
    if (!signature.empty()) request.headers.push_back({"X-Hub-Signature-256", signature});
    return cvl::service::testing::send(server_->port(), request).status;
  }
  int signed_webhook(const std::string& body) { return webhook(body, "sha256=" + hmac_hex(body, kAppSecret)); }

  // The query names no message, so it suits only a test in which acme has a single one.
  std::string invoice_message_status() {
    return acme_->query_one("SELECT status FROM whatsapp_messages")->text("status");
  }
};

// One invoice message is taken from ACCEPTED to READ. The status is read from the table after the
// receipts, because a receipt that changes nothing is answered with 200 as well.
TEST_P(NotificationDeliveryTest, AnInvoiceMessageMovesOnOnlyThroughSignedReceipts) {
  go_live();
  customer_contact("98200 12345", true);
  post_with_preference("AUTO");
  messaging::WhatsAppSender sender(store(), *secrets_, graph_, whatsapp_invoice_file);
  // Running the sender by hand fixes the moment of delivery. The check is fatal because the
  // receipts below name wamid.1, an id that no message would carry if nothing had been sent.
  ASSERT_EQ(*sender.send_due(*acme_), 1);
  ASSERT_EQ(invoice_message_status(), "ACCEPTED");

  // Unsigned, signed with another secret, or altered after signing: refused, nothing changes.
  const std::string delivered = receipt("wamid.1", "delivered");
  EXPECT_EQ(webhook(delivered, ""), 401);
  EXPECT_EQ(webhook(delivered, "sha256=" + hmac_hex(delivered, "another-secret")), 401);
  // This signature is a genuine one, but for the delivered receipt, while the body says read.
  EXPECT_EQ(webhook(receipt("wamid.1", "read"), "sha256=" + hmac_hex(delivered, kAppSecret)), 401);
  // Neither hex nor of the right length: a malformed signature must be a plain 401 like a wrong
  // one.
  EXPECT_EQ(webhook(delivered, "sha256=zz"), 401);
  EXPECT_EQ(invoice_message_status(), "ACCEPTED");

  EXPECT_EQ(signed_webhook(delivered), 200);
  EXPECT_EQ(invoice_message_status(), "DELIVERED");
  EXPECT_EQ(signed_webhook(receipt("wamid.1", "sent")), 200);  // late: no step back
  EXPECT_EQ(invoice_message_status(), "DELIVERED");
  EXPECT_EQ(signed_webhook(receipt("wamid.1", "read")), 200);
  EXPECT_EQ(invoice_message_status(), "READ");
  EXPECT_EQ(signed_webhook(receipt("wamid.1", "failed")), 200);  // read is final
  EXPECT_EQ(invoice_message_status(), "READ");
  // An id that matches no message is still acknowledged, since WhatsApp delivers a webhook again
  // when it is not answered with 200.
  EXPECT_EQ(signed_webhook(receipt("wamid.unknown", "delivered")), 200);

  const Json entries = log("?channel=WHATSAPP");
  ASSERT_EQ(entries.size(), 1u) << entries;
  EXPECT_EQ(entries[0]["type"], "INVOICE");
  EXPECT_EQ(entries[0]["status"], "READ");
  // The contact was entered as 98200 12345; the space is dropped and the country code 91 put in
  // front.
  EXPECT_EQ(entries[0]["recipient"], "919820012345");
}

TEST_P(NotificationDeliveryTest, TheHandshakeAnswersTheChallengeOnlyForTheVerifyToken) {
  struct Case {
    std::string query;
    int status;
  };
  // The first case is the valid one. The others each spoil one thing in it: the token's value, the
  // mode, the token left out, the challenge left out.
  const std::vector<Case> cases = {
      {"hub.mode=subscribe&hub.verify_token=verify-token-1&hub.challenge=1158201444", 200},
      {"hub.mode=subscribe&hub.verify_token=verify-token-2&hub.challenge=1158201444", 403},
      {"hub.mode=unsubscribe&hub.verify_token=verify-token-1&hub.challenge=1158201444", 403},
      {"hub.mode=subscribe&hub.challenge=1158201444", 403},
      {"hub.mode=subscribe&hub.verify_token=verify-token-1", 403},
  };
  for (const Case& c : cases) {
    cvl::service::testing::Call request;
    request.target = "/api/v1/public/whatsapp/webhook?" + c.query;
    const auto answer = cvl::service::testing::send(server_->port(), request);
    EXPECT_EQ(answer.status, c.status) << c.query;
    if (c.status == 200) {
      // The challenge must come back as the bare body, not wrapped in JSON.
      EXPECT_EQ(answer.body, "1158201444");
    }
  }
}

// The steps build on one another: WhatsApp refuses with 409 before go_live, then a text is sent,
// reported as failed, retried, and at last refused by the fake. Reordering them changes which
// message wamid.1 stands for.
TEST_P(NotificationDeliveryTest, ChannelsThatAreNotSetUpRefuseAndWhatsAppTextGoesOutOnceLive) {
  Json channels = get("/notifications/channels", acme_token_).json();
  ASSERT_EQ(channels.size(), 3u) << channels;
  EXPECT_EQ(find(channels, "channel", "EMAIL")["configured"], true);
  EXPECT_EQ(find(channels, "channel", "SMS")["configured"], false);
  EXPECT_EQ(find(channels, "channel", "WHATSAPP")["configured"], false);

  // The same body is sent before go_live, after it and once the fake refuses, so only the state of
  // the channel can explain the different answers.
  const Json text = {{"channel", "WHATSAPP"}, {"recipient", "98200 12345"}, {"subject", nullptr}, {"body", "Hello"}};
  EXPECT_EQ(send(text).status, 409);
  EXPECT_EQ(send({{"channel", "SMS"}, {"recipient", "9820012345"}, {"body", "Hello"}}).status, 409);
  // Bad input: a blank recipient or message, an unknown channel, an address that is not one.
  for (const Json& bad : {Json{{"channel", "EMAIL"}, {"recipient", "   "}, {"body", "Hi"}},
                          Json{{"channel", "EMAIL"}, {"recipient", "a@b.in"}, {"body", " \n "}},
                          Json{{"channel", "IN_APP"}, {"recipient", "a@b.in"}, {"body", "Hi"}},
                          Json{{"channel", "EMAIL"}, {"recipient", "a@b.in>\r\nBcc: x@y.z"}, {"body", "Hi"}},
                          Json{{"channel", "WHATSAPP"}, {"recipient", "12"}, {"body", "Hi"}}}) {
    // WhatsApp is not set up yet at this point, so a 422 for the recipient "12" instead of a 409
    // also shows that the input is checked before the channel. IN_APP is known to the log but
    // cannot be sent to by hand.
    EXPECT_EQ(send(bad).status, 422) << bad;
  }
  // A refusal with 409 leaves no entry, so the log does not suggest that something was tried.
  EXPECT_TRUE(log("?channel=SMS").empty());

  go_live();
  // The server was already running when go_live changed the settings, so the channel's state is
  // not fixed when the routes are registered.
  EXPECT_EQ(find(get("/notifications/channels", acme_token_).json(), "channel", "WHATSAPP")["configured"], true);
  const auto sent = send(text);
  ASSERT_EQ(sent.status, 201) << sent.body;
  EXPECT_EQ(sent.json()["status"], "SENT");
  const FakeGraph::Seen request = fake_.seen().back();
  EXPECT_EQ(request.json["type"], "text");
  EXPECT_EQ(request.json["to"], "919820012345");
  EXPECT_EQ(request.json["text"]["body"], "Hello");

  // WhatsApp reports it undeliverable later; a retry sends it again.
  EXPECT_EQ(signed_webhook(receipt("wamid.1", "failed")), 200);
  Json entry = log("?channel=WHATSAPP&status=FAILED")[0];
  EXPECT_EQ(entry["type"], "MESSAGE");
  EXPECT_NE(entry["lastError"].get<std::string>().find("Message undeliverable"), std::string::npos) << entry;
  const auto retried = call("POST", "/notifications/" + entry["id"].get<std::string>() + "/retry", nullptr, acme_token_);
  ASSERT_EQ(retried.status, 200) << retried.body;
  entry = log("?channel=WHATSAPP")[0];
  EXPECT_EQ(entry["status"], "SENT");
  // The entry goes on counting: one attempt for the first sending and one for the retry.
  EXPECT_EQ(entry["attempts"], 2);
  // The entry is SENT again, and a retry of it is refused so that the recipient does not get the
  // message twice.
  EXPECT_EQ(call("POST", "/notifications/" + entry["id"].get<std::string>() + "/retry", nullptr, acme_token_).status,
            409);

  // Refused by WhatsApp: recorded as failed, not as sent.
  fake_.set_mode(FakeGraph::MessageMode::Refuse);
  // The request itself succeeds with 201 because an entry was made; the outcome of the sending is
  // in its status.
  const auto refused = send(text);
  ASSERT_EQ(refused.status, 201) << refused.body;
  EXPECT_EQ(refused.json()["status"], "FAILED");
}

// Two databases take part: the outbox is in the control database, while the log is asked for as
// acme. The test stands in for the mail worker by updating outbox rows and checks that the log
// shows the change.
TEST_P(NotificationDeliveryTest, EmailGoesThroughTheOutboxAndTheLogFollowsIt) {
  const auto queued = send({{"channel", "EMAIL"}, {"recipient", "accounts@shree.in"}, {"subject", "Dues"},
                            {"body", "Please pay."}});
  ASSERT_EQ(queued.status, 201) << queued.body;
  // The request only queues the mail, hence PENDING, where a WhatsApp text is answered with SENT
  // or FAILED at once.
  EXPECT_EQ(queued.json()["status"], "PENDING");
  const auto mail = store().control().query_one("SELECT id, tenant_code, recipient, subject, body FROM mail_outbox");
  ASSERT_TRUE(mail.ok());
  EXPECT_EQ(mail->text("tenant_code"), "acme");
  EXPECT_EQ(mail->text("recipient"), "accounts@shree.in");
  EXPECT_EQ(mail->text("subject"), "Dues");
  EXPECT_EQ(mail->text("body"), "Please pay.");

  Json entry = log("?channel=EMAIL")[0];
  EXPECT_EQ(entry["status"], "PENDING");
  EXPECT_EQ(entry["recipient"], "accounts@shree.in");
  EXPECT_EQ(entry["subject"], "Dues");

  // The outbox gives up on it: the log says why, and a retry queues it afresh.
  ASSERT_TRUE(store().control().execute("UPDATE mail_outbox SET status = 'FAILED', attempts = 8, "
                                        "last_error = '550 mailbox unavailable'").ok());
  entry = log("?status=FAILED")[0];
  EXPECT_EQ(entry["status"], "FAILED");
  EXPECT_EQ(entry["attempts"], 8);
  EXPECT_EQ(entry["lastError"], "550 mailbox unavailable");
  ASSERT_EQ(call("POST", "/notifications/" + entry["id"].get<std::string>() + "/retry", nullptr, acme_token_).status,
            200);
  // One row is queued after the retry, whether the failed row was reset or a new one added.
  EXPECT_EQ(*store().control().query_int64("SELECT COUNT(*) FROM mail_outbox WHERE status = 'QUEUED'"), 1);
  // The condition keeps a failed row, should the retry have left one, from being marked as sent.
  ASSERT_TRUE(store().control().execute("UPDATE mail_outbox SET status = 'SENT' WHERE status = 'QUEUED'").ok());
  EXPECT_EQ(log("?channel=EMAIL")[0]["status"], "SENT");
}

TEST_P(NotificationDeliveryTest, InAppNotificationsAreLoggedReadAndNeverRetried) {
  const std::string owner = stock::testing::owner_id(*acme_);
  // notify writes straight into the tenant's database. There is no outside delivery to wait for,
  // so the entry is SENT from the start and a retry is a 409.
  const auto id = notify(*acme_, {.user_id = owner, .type = "LOW_STOCK", .subject = "Paracetamol is low"});
  ASSERT_TRUE(id.ok());
  Json entry = log("?channel=IN_APP")[0];
  EXPECT_EQ(entry["id"], *id);
  EXPECT_EQ(entry["status"], "SENT");
  // The notification is addressed to a user, not to an address, so userName is filled and
  // recipient is null.
  EXPECT_TRUE(entry["recipient"].is_null());
  EXPECT_FALSE(entry["userName"].is_null());
  EXPECT_EQ(call("POST", "/notifications/" + *id + "/retry", nullptr, acme_token_).status, 409);
  ASSERT_EQ(call("POST", "/notifications/" + *id + "/read", nullptr, acme_token_).status, 204);
  EXPECT_EQ(log("?channel=IN_APP&status=READ").size(), 1u);
  // An unknown status is an error and not an empty list, so a mistyped filter cannot pass for a
  // log without entries.
  EXPECT_EQ(get("/notifications/log?status=LOST", acme_token_).status, 400);
  EXPECT_EQ(call("POST", "/notifications/no-such-id/retry", nullptr, acme_token_).status, 404);

  // The log, the channels and sending are the administrators'.
  const std::string clerk = user_token("clerk", "BILLING_CLERK");
  EXPECT_EQ(get("/notifications/log", clerk).status, 403);
  EXPECT_EQ(get("/notifications/channels", clerk).status, 403);
  // The body lacks a recipient and a text, so the 403 also shows that the permission is checked
  // before the body.
  EXPECT_EQ(call("POST", "/notifications/send", {{"channel", "SMS"}}, clerk).status, 403);
  EXPECT_EQ(call("POST", "/notifications/run", nullptr, clerk).status, 403);
  // Another tenant's log holds none of acme's.
  EXPECT_TRUE(find(get("/notifications/log", beta_token_).json(), "id", *id).is_null());
}

// TEST_P only defines the tests; they need this instantiation to get a backend to run on.
CVL_BOTH_BACKENDS(NotificationDeliveryTest);

}  // namespace
}  // namespace cvl::service::api
