// WhatsApp messages of sales invoices over loopback, both backends: sending needs a posted
// invoice, live settings, consent and a usable number; one message at a time, resends on
// request; the automatic message after posting; idempotent replays; permissions and isolation.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include "../messaging/whatsapp_fixture.hpp"
#include "messaging/whatsapp_queue.hpp"

namespace cvl::service::messaging {
namespace {

using testing::Json;
using testing::WhatsAppTest;

// Each test sends requests through the service and uses acme_ to look straight into the tenant's
// database, so it can check what was stored as well as what was answered.
class WhatsAppMessagesApiTest : public WhatsAppTest {
 protected:
  // The ordinary manual send: not a resend, with consent confirmed in the request itself. The flag
  // matters where the customer has not opted in; a resend spells out its own body.
  Json consent() const { return {{"resend", false}, {"consentConfirmed", true}}; }
  // Counts rows in every status, so a refused request that still left a row behind would show up.
  std::int64_t message_count() { return *acme_->query_int64("SELECT COUNT(*) FROM whatsapp_messages"); }
};

// A bare ten-digit mobile gets 91 in front, after one leading 0 is dropped: 098200-12345 becomes
// 9820012345 and then 919820012345. A leading + or 00 means the country code is already there, so
// +44 7911 123456 only loses its punctuation.
TEST(WhatsAppRecipient, IndianMobilesGetTheCountryCodeAndOtherNumbersAreChecked) {
  const std::array<std::pair<const char*, std::optional<std::string>>, 11> cases = {{
      {"98200 12345", "919820012345"},
      {"098200-12345", "919820012345"},
      {"+91 98200 12345", "919820012345"},
      {"0091 9820012345", "919820012345"},
      {"919820012345", "919820012345"},
      {"+44 7911 123456", "447911123456"},
      {"022 2266 1234", std::nullopt},      // a landline
      {"12345", std::nullopt},
      {"", std::nullopt},
      {"98200' OR 1=1", std::nullopt},
      {"5820012345", std::nullopt},         // no mobile starts with 5
  }};
  // The comparison is between optionals, so an unusable number must come back as nullopt; an empty
  // string would fail the case.
  for (const auto& [phone, expected] : cases) EXPECT_EQ(whatsapp_recipient(phone), expected) << phone;
}

// One invoice goes through the whole life of its messages, and each block relies on the state left
// by the one before: no settings, live without consent, queued, accepted, resent.
TEST_P(WhatsAppMessagesApiTest, SendNeedsLiveSettingsConsentAndANumberAndQueuesOneAtATime) {
  customer_contact("098200 12345", false);
  // NEVER keeps the posting itself from recording a message, so the counts below come from the
  // manual sends alone.
  const Json invoice = post_with_preference("NEVER");
  EXPECT_EQ(messages(invoice), Json::array());

  // Not set up: refused, naming what is missing, and nothing recorded.
  const auto unset = call("POST", send_path(invoice), consent(), acme_token_);
  EXPECT_EQ(unset.status, 409) << unset.body;
  EXPECT_NE(unset.json()["detail"].get<std::string>().find("the phone number ID"), std::string::npos) << unset.body;
  go_live();

  // The settings are live by now, so consent is the only thing lacking. That is an error in a
  // request field and gives 422, while the missing settings gave 409.
  const auto no_consent = call("POST", send_path(invoice), {{"resend", false}, {"consentConfirmed", false}}, acme_token_);
  EXPECT_EQ(no_consent.status, 422) << no_consent.body;
  EXPECT_TRUE(no_consent.json()["errors"].contains("consentConfirmed"));
  EXPECT_EQ(message_count(), 0);

  // The last argument is the idempotency key; the replay below must repeat it exactly to get the
  // same message back.
  const auto sent = call("POST", send_path(invoice), consent(), acme_token_, "send-key-1");
  ASSERT_EQ(sent.status, 201) << sent.body;
  const Json message = sent.json();
  EXPECT_EQ(message["status"], "QUEUED");
  EXPECT_EQ(message["source"], "MANUAL");
  EXPECT_EQ(message["recipient"], "919820012345");
  EXPECT_TRUE(message["lastError"].is_null());

  // The same request again replays; another one is refused while the first waits.
  const auto replay = call("POST", send_path(invoice), consent(), acme_token_, "send-key-1");
  // Without the key this request would meet the waiting message and get 409. The replay repeats
  // the first answer instead, 201 with the same id.
  EXPECT_EQ(replay.status, 201);
  EXPECT_EQ(replay.json()["id"], message["id"]);
  EXPECT_EQ(call("POST", send_path(invoice), consent(), acme_token_).status, 409);
  // The resend flag does not get past a message that is still waiting; it only counts once the
  // earlier one has left the queue.
  EXPECT_EQ(call("POST", send_path(invoice), {{"resend", true}, {"consentConfirmed", true}}, acme_token_).status, 409);
  EXPECT_EQ(message_count(), 1);

  // Once WhatsApp accepted it, only a resend goes, and the list shows the newest first.
  ASSERT_TRUE(acme_->execute("UPDATE whatsapp_messages SET status = 'ACCEPTED'").ok());
  // No sender runs in this test, so the status was set by hand. An accepted message still blocks a
  // plain send, which guards against sending the invoice twice by accident.
  EXPECT_EQ(call("POST", send_path(invoice), consent(), acme_token_).status, 409);
  const auto resent = call("POST", send_path(invoice), {{"resend", true}, {"consentConfirmed", true}}, acme_token_);
  ASSERT_EQ(resent.status, 201) << resent.body;
  EXPECT_EQ(resent.json()["source"], "RESEND");
  const Json list = messages(invoice);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], resent.json()["id"]);
  EXPECT_EQ(list[1]["status"], "ACCEPTED");
}

TEST_P(WhatsAppMessagesApiTest, RefusalsForDraftsMissingNumbersStrangersAndOtherTenants) {
  go_live();
  // The customer is opted in but has no phone, so the refusal below can only be about the number.
  customer_contact(nullptr, true);
  const Json invoice = post_with_preference("NEVER");
  const auto no_phone = call("POST", send_path(invoice), consent(), acme_token_);
  EXPECT_EQ(no_phone.status, 422) << no_phone.body;
  EXPECT_EQ(no_phone.json()["detail"], "This invoice has no customer mobile number that WhatsApp can reach.");

  // The invoice was posted while the customer had no phone, yet the last send of this test
  // succeeds. The number therefore has to be looked up when sending, not fixed at posting.
  customer_contact("9820012345", true);
  // With post set to false the invoice stays a draft. It is made after the phone is filled in, so
  // its 409 comes from the draft status and not from a missing number.
  Json draft_body = {{"invoiceType", "WHOLESALE"}, {"warehouseId", main_}, {"customerId", customer_},
                     {"invoiceDate", "2026-11-10"}, {"post", false},
                     {"items", Json::array({Json{{"productId", para_}, {"quantity", "1"}}})}, {"payments", Json::array()}};
  const Json draft = call("POST", "/sales-invoices", draft_body, acme_token_).json();
  const std::string nobody = user_token("nobody", "");
  struct Case {
    const char* what;
    std::string method, path, token;
    int status;
  };
  // Another tenant gets 404 and not 403, the same answer as for an invoice that does not exist, so
  // ids of other tenants are not confirmed.
  const std::array<Case, 7> cases = {{
      {"draft", "POST", send_path(draft), acme_token_, 409},
      {"unknown invoice", "POST", "/sales-invoices/nope/whatsapp", acme_token_, 404},
      {"no token", "POST", send_path(invoice), "", 401},
      {"no SALES_POST", "POST", send_path(invoice), nobody, 403},
      {"no SALES_VIEW", "GET", send_path(invoice), nobody, 403},
      {"another tenant sends", "POST", send_path(invoice), beta_token_, 404},
      {"another tenant lists", "GET", send_path(invoice), beta_token_, 404},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.method, c.path, c.method == "POST" ? consent() : Json(nullptr), c.token).status, c.status)
        << c.what;
  }
  // Checked before the final send, which does add a row.
  EXPECT_EQ(message_count(), 0);

  // An opted-in customer needs no extra consent.
  EXPECT_EQ(call("POST", send_path(invoice), nullptr, acme_token_).status, 201);
}

// The invoice's preference is tried against the company's autoSend switch: NEVER and AUTO override
// it, DEFAULT follows it. Consent stands above all of them.
TEST_P(WhatsAppMessagesApiTest, PostingQueuesTheAutomaticMessageOnlyWhenThePreferencesSaySo) {
  customer_contact("+91 98200 12345", true);
  // Not set up: the posting goes through and the message is recorded as skipped, with why.
  const Json unset = post_with_preference("AUTO");
  // Missing WhatsApp settings must not hold up the posting, so the status is checked before the
  // message.
  ASSERT_EQ(unset["status"], "POSTED");
  Json list = messages(unset);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["status"], "SKIPPED");
  EXPECT_EQ(list[0]["source"], "AUTO");
  EXPECT_NE(list[0]["lastError"].get<std::string>().find("not set up"), std::string::npos);

  go_live();
  EXPECT_EQ(messages(post_with_preference("NEVER")).size(), 0u);
  list = messages(post_with_preference("DEFAULT"));  // the company sends automatically
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["status"], "QUEUED");
  EXPECT_EQ(list[0]["recipient"], "919820012345");

  // The empty token keeps the stored one, so the change that matters here is autoSend.
  Json manual = settings_form("");
  manual["autoSend"] = false;
  ASSERT_EQ(call("PUT", "/whatsapp/settings", manual, acme_token_).status, 200);
  // The same DEFAULT that queued a message above now gives none, while AUTO on the next line still
  // gives one.
  EXPECT_EQ(messages(post_with_preference("DEFAULT")).size(), 0u);
  EXPECT_EQ(messages(post_with_preference("AUTO")).size(), 1u);

  // Without the customer's consent nothing goes automatically.
  customer_contact("+91 98200 12345", false);
  // Lack of consent leaves no row at all, unlike missing settings, which leave a SKIPPED row.
  EXPECT_EQ(messages(post_with_preference("AUTO")).size(), 0u);
}

// TEST_P only defines the tests; this instantiation is what makes them run, once for each backend.
CVL_BOTH_BACKENDS(WhatsAppMessagesApiTest);

}  // namespace
}  // namespace cvl::service::messaging
