// WhatsApp settings over loopback, both backends: secrets sealed and never answered, blank
// secrets kept, what is missing in plain words, the connection check against a fake Graph API,
// bad input, permissions and tenant isolation.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "../messaging/whatsapp_fixture.hpp"

namespace cvl::service::messaging {
namespace {

using testing::FakeGraph;
using testing::Json;
using testing::WhatsAppTest;

// Reads the sealed columns straight from the table, because the API only tells whether a secret is
// set.
constexpr db::Sql kSealed = "SELECT access_token_sealed, app_secret_sealed FROM whatsapp_settings";

class WhatsAppSettingsApiTest : public WhatsAppTest {};

// The steps build on each other: save, save again with blank secrets, verify, then change the
// token. Moving one changes what the later checks see.
TEST_P(WhatsAppSettingsApiTest, SecretsAreSealedKeptWhenBlankAndVerificationMakesSendingLive) {
  // A tenant that has saved nothing gets defaults rather than an error.
  const Json fresh = get("/whatsapp/settings", acme_token_).json();
  EXPECT_EQ(fresh["enabled"], false);
  EXPECT_EQ(fresh["autoSend"], true);
  EXPECT_EQ(fresh["templateLanguage"], "en");
  EXPECT_EQ(fresh["accessTokenSet"], false);
  EXPECT_EQ(fresh["live"], false);
  // The arrays are compared whole, so both the wording and the order of the missing items count.
  EXPECT_EQ(fresh["missing"], Json::array({"sending invoices on WhatsApp is switched off", "the phone number ID",
                                           "the permanent access token", "the approved template name"}));

  const auto saved = call("PUT", "/whatsapp/settings", settings_form(), acme_token_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  // The raw body is searched, so the secret would be found under whatever field it slipped out.
  EXPECT_EQ(saved.body.find(FakeGraph::kToken), std::string::npos);
  EXPECT_EQ(saved.body.find("app-secret-1"), std::string::npos);
  Json settings = saved.json();
  EXPECT_EQ(settings["accessTokenSet"], true);
  EXPECT_EQ(settings["appSecretSet"], true);
  EXPECT_EQ(settings["phoneNumberId"], kPhoneNumberId);
  EXPECT_EQ(settings["templateName"], "invoice_pdf");
  // All the fields are filled in now, which leaves the connection check as the one thing between
  // these settings and live.
  EXPECT_EQ(settings["missing"], Json::array({"a successful \"Verify connection\""}));
  EXPECT_EQ(settings["live"], false);

  const auto sealed = acme_->query_one(kSealed);
  ASSERT_TRUE(sealed.ok());
  const std::string token_box = sealed->text("access_token_sealed");
  EXPECT_TRUE(token_box.starts_with("sb1:"));
  EXPECT_EQ(token_box.find(FakeGraph::kToken), std::string::npos);
  // Sealing has to be reversible, unlike a password hash, because the token itself goes out in the
  // bearer header.
  EXPECT_EQ(*secrets_->open(token_box), FakeGraph::kToken);

  // Blank secrets keep the stored ones.
  Json blank = settings_form("");
  // Here the app secret is null while the access token is an empty string; both count as blank and
  // keep what is stored.
  blank["appSecret"] = nullptr;
  blank["templateName"] = "invoice_pdf_v2";
  ASSERT_EQ(call("PUT", "/whatsapp/settings", blank, acme_token_).status, 200);
  // The stored text must be the very same as before. The app secret's sealed text was not kept for
  // comparison, so that one is opened instead.
  EXPECT_EQ(acme_->query_one(kSealed)->text("access_token_sealed"), token_box);
  EXPECT_EQ(*secrets_->open(acme_->query_one(kSealed)->text("app_secret_sealed")), "app-secret-1");

  // The check asks WhatsApp about the number with the stored token.
  const auto verified = call("POST", "/whatsapp/settings/verify", nullptr, acme_token_);
  ASSERT_EQ(verified.status, 200) << verified.body;
  settings = verified.json();
  EXPECT_EQ(settings["verifiedPhone"], "+91 98200 00000");
  EXPECT_TRUE(settings["verifiedAt"].is_string());
  EXPECT_EQ(settings["live"], true);
  EXPECT_EQ(settings["missing"], Json::array());
  const auto seen = fake_.seen();
  // One request in all: the two saves before the check did not contact WhatsApp.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].path, std::string("/") + kPhoneNumberId);
  EXPECT_EQ(seen[0].authorization, std::string("Bearer ") + FakeGraph::kToken);

  // Another token no longer counts as verified; a refused check says why and is not live.
  const auto changed = call("PUT", "/whatsapp/settings", settings_form("EAAG-revoked"), acme_token_);
  ASSERT_EQ(changed.status, 200);
  EXPECT_TRUE(changed.json()["verifiedAt"].is_null());
  // The refusal is read from the settings in the answer: verifiedAt stays null and lastVerifyError
  // holds the reason.
  const Json refused = call("POST", "/whatsapp/settings/verify", nullptr, acme_token_).json();
  EXPECT_TRUE(refused["verifiedAt"].is_null());
  EXPECT_EQ(refused["live"], false);
  EXPECT_NE(refused["lastVerifyError"].get<std::string>().find("Invalid OAuth access token"), std::string::npos)
      << refused;
  // The error text comes from outside and could echo the token, so the whole answer is searched
  // for it.
  EXPECT_EQ(refused.dump().find("EAAG-revoked"), std::string::npos);
}

TEST_P(WhatsAppSettingsApiTest, BadInputIsRefusedFieldByFieldAndChangesNothing) {
  ASSERT_EQ(call("PUT", "/whatsapp/settings", settings_form(), acme_token_).status, 200);
  // Taken after a good save, so the comparison at the end is with real values and not with the
  // defaults.
  const Json before = get("/whatsapp/settings", acme_token_).json();
  struct Case {
    const char* field;
    Json value;
  };
  // Each case spoils one field of an otherwise valid form, so the error must be named after that
  // field.
  const std::array<Case, 7> cases = {{
      {"enabled", "yes"},
      {"phoneNumberId", "1065'; DROP TABLE whatsapp_settings; --"},
      {"businessAccountId", "../102290"},
      {"templateName", "Invoice PDF"},
      {"templateLanguage", ""},
      {"templateLanguage", "english"},
      {"accessToken", "two words"},
  }};
  for (const Case& c : cases) {
    Json form = settings_form();
    form[c.field] = c.value;
    const auto answer = call("PUT", "/whatsapp/settings", form, acme_token_);
    EXPECT_EQ(answer.status, 422) << c.field << " " << c.value;
    EXPECT_TRUE(answer.json()["errors"].contains(c.field)) << answer.body;
  }
  // Comparing the whole answer shows that no refused form was stored in part, not even its valid
  // fields.
  EXPECT_EQ(get("/whatsapp/settings", acme_token_).json(), before);

  // Verify needs a number and a token first.
  const auto empty = call("POST", "/whatsapp/settings/verify", nullptr, beta_token_);
  // beta has saved nothing, so the check is refused before any request leaves the service, as the
  // empty list of the fake confirms.
  EXPECT_EQ(empty.status, 422) << empty.body;
  EXPECT_TRUE(fake_.seen().empty());
}

TEST_P(WhatsAppSettingsApiTest, OnlySettingsManagersOfTheTenantReachTheSettings) {
  ASSERT_EQ(call("PUT", "/whatsapp/settings", settings_form(), acme_token_).status, 200);
  // The clerk is signed in but may not manage settings, which separates 403 from the 401 of a
  // request without a token.
  const std::string clerk = user_token("clerk", "BILLING_CLERK");
  struct Case {
    const char* method;
    const char* path;
    Json body;
  };
  const std::array<Case, 3> cases = {{{"GET", "/whatsapp/settings", nullptr},
                                      {"PUT", "/whatsapp/settings", settings_form()},
                                      {"POST", "/whatsapp/settings/verify", nullptr}}};
  for (const Case& c : cases) {
    EXPECT_EQ(call(c.method, c.path, c.body, "").status, 401) << c.method;
    EXPECT_EQ(call(c.method, c.path, c.body, clerk).status, 403) << c.method;
  }
  // beta sees its own, untouched settings.
  const Json beta = get("/whatsapp/settings", beta_token_).json();
  EXPECT_EQ(beta["accessTokenSet"], false);
  EXPECT_TRUE(beta["phoneNumberId"].is_null());
}

CVL_BOTH_BACKENDS(WhatsAppSettingsApiTest);

}  // namespace
}  // namespace cvl::service::messaging
