// The WhatsApp sender against a fake Graph API on loopback, both backends: the upload and the
// template message carry the right fields and the bearer token; refusals fail, outages retry
// with a wait, a lost answer is UNCERTAIN and never retried; without live settings nothing is
// sent.
#include "messaging/whatsapp_sender.hpp"

#include <gtest/gtest.h>

#include <string>

#include "../messaging/whatsapp_fixture.hpp"

namespace cvl::service::messaging {
namespace {

using testing::FakeGraph;
using testing::Json;
using testing::WhatsAppTest;

constexpr db::Sql kMessage =
    "SELECT status, attempts, next_attempt_at, wa_message_id, last_error FROM whatsapp_messages";

class WhatsAppSenderTest : public WhatsAppTest {
 protected:
  // A posted invoice to an opted-in customer, queued automatically.
  Json queued_invoice() {
    customer_contact("98200 12345", true);
    const Json invoice = post_with_preference("AUTO");
    const Json list = messages(invoice);
    EXPECT_EQ(list.size(), 1u);
    return invoice;
  }
  int send_due() {
    WhatsAppSender sender(store(), *secrets_, graph_, api::whatsapp_invoice_file, policy_);
    auto sent = sender.send_due(*acme_);
    EXPECT_TRUE(sent.ok()) << sent.error().message;
    return sent.ok() ? *sent : -1;
  }
  db::Row message() { return *acme_->query_one(kMessage); }

  SenderPolicy policy_{.max_attempts = 2,
                       .first_retry_delay = std::chrono::seconds(60),
                       .longest_retry_delay = std::chrono::seconds(600),
                       .claim_lease = std::chrono::seconds(60),
                       .poll_interval = std::chrono::milliseconds(50)};
};

TEST_P(WhatsAppSenderTest, UploadsTheInvoicePdfAndSendsTheTemplateWithTheBearerToken) {
  go_live();
  const Json invoice = queued_invoice();
  EXPECT_EQ(send_due(), 1);

  EXPECT_EQ(message().text("status"), "ACCEPTED");
  EXPECT_EQ(message().text("wa_message_id"), "wamid.1");
  const auto seen = fake_.seen();
  ASSERT_EQ(seen.size(), 3u);  // verify, upload, message
  const FakeGraph::Seen& upload = seen[1];
  EXPECT_EQ(upload.path, std::string("/") + kPhoneNumberId + "/media");
  EXPECT_EQ(upload.authorization, std::string("Bearer ") + FakeGraph::kToken);
  EXPECT_EQ(upload.messaging_product, "whatsapp");
  EXPECT_EQ(upload.file_type, "application/pdf");
  EXPECT_EQ(upload.file_content_type, "application/pdf");
  EXPECT_TRUE(upload.file.starts_with("%PDF"));
  std::string file_name = invoice["documentNo"].get<std::string>();
  for (char& c : file_name) {
    if (c == '/') c = '-';
  }
  EXPECT_EQ(upload.file_name, file_name + ".pdf");

  const FakeGraph::Seen& sent = seen[2];
  EXPECT_EQ(sent.path, std::string("/") + kPhoneNumberId + "/messages");
  EXPECT_EQ(sent.authorization, std::string("Bearer ") + FakeGraph::kToken);
  EXPECT_EQ(sent.json["messaging_product"], "whatsapp");
  EXPECT_EQ(sent.json["to"], "919820012345");
  EXPECT_EQ(sent.json["type"], "template");
  const Json& template_part = sent.json["template"];
  EXPECT_EQ(template_part["name"], "invoice_pdf");
  EXPECT_EQ(template_part["language"]["code"], "en_US");
  const Json& header = template_part["components"][0];
  EXPECT_EQ(header["type"], "header");
  EXPECT_EQ(header["parameters"][0]["document"]["id"], "media-1");
  EXPECT_EQ(header["parameters"][0]["document"]["filename"], file_name + ".pdf");
  const Json& body = template_part["components"][1]["parameters"];
  ASSERT_EQ(body.size(), 4u);
  EXPECT_EQ(body[0]["text"], "Shree Medicals");
  EXPECT_EQ(body[1]["text"], invoice["documentNo"]);
  EXPECT_NE(body[2]["text"].get<std::string>().find("17.00"), std::string::npos) << body[2];
  EXPECT_FALSE(body[3]["text"].get<std::string>().empty());

  // Nothing is due any more.
  EXPECT_EQ(send_due(), 0);
  EXPECT_EQ(fake_.seen().size(), 3u);
}

TEST_P(WhatsAppSenderTest, RefusalsFailOutagesWaitAndRetryALostAnswerIsUncertain) {
  go_live();
  queued_invoice();

  fake_.set_mode(FakeGraph::MessageMode::Busy);
  EXPECT_EQ(send_due(), 1);
  EXPECT_EQ(message().text("status"), "QUEUED");
  EXPECT_EQ(message().int64("attempts"), 1);
  EXPECT_FALSE(message().is_null("next_attempt_at"));
  EXPECT_NE(message().text("last_error").find("503"), std::string::npos);
  EXPECT_EQ(send_due(), 0);  // it waits for its next attempt

  // Due again: WhatsApp's refusal is final.
  ASSERT_TRUE(acme_->execute("UPDATE whatsapp_messages SET next_attempt_at = NULL").ok());
  fake_.set_mode(FakeGraph::MessageMode::Refuse);
  EXPECT_EQ(send_due(), 1);
  EXPECT_EQ(message().text("status"), "FAILED");
  EXPECT_NE(message().text("last_error").find("Template name does not exist"), std::string::npos);

  // No answer to the message request: it may have arrived, so it is not sent again by itself.
  ASSERT_TRUE(acme_->execute("UPDATE whatsapp_messages SET status = 'QUEUED', attempts = 0").ok());
  fake_.set_mode(FakeGraph::MessageMode::Silent);
  EXPECT_EQ(send_due(), 1);
  EXPECT_EQ(message().text("status"), "UNCERTAIN");
  EXPECT_EQ(send_due(), 0);
}

TEST_P(WhatsAppSenderTest, WithoutLiveSettingsNothingIsSent) {
  // Queued by hand while sending was live, then switched off before the sender came.
  go_live();
  const Json invoice = queued_invoice();
  Json off = settings_form("");
  off["enabled"] = false;
  ASSERT_EQ(call("PUT", "/whatsapp/settings", off, acme_token_).status, 200);
  EXPECT_EQ(send_due(), 1);
  EXPECT_EQ(message().text("status"), "FAILED");
  EXPECT_NE(message().text("last_error").find("switched off"), std::string::npos);
  EXPECT_EQ(fake_.seen().size(), 1u);  // the verification only

  // A tenant that never set WhatsApp up records its automatic messages as skipped.
  ASSERT_TRUE(acme_->execute("DELETE FROM whatsapp_messages").ok());
  ASSERT_TRUE(acme_->execute("DELETE FROM whatsapp_settings").ok());
  const Json unset = post_with_preference("AUTO");
  EXPECT_EQ(messages(unset)[0]["status"], "SKIPPED");
  EXPECT_EQ(send_due(), 0);
  EXPECT_EQ(fake_.seen().size(), 1u);
  (void)invoice;
}

CVL_BOTH_BACKENDS(WhatsAppSenderTest);

}  // namespace
}  // namespace cvl::service::messaging
