// The tenant's print format over loopback on both backends: built-in defaults until the first
// save, whole-record PUTs guarded by the version, the editor's field rules, who may read and
// write, and tenant isolation.
#include "api/admin/print_settings.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Sends HTTP calls to the print-settings endpoint and judges them by status, error body and a
// fresh read of the record. The tests share the two JSON values here: the answer of a tenant that
// has never saved, and a complete valid body that a test alters in a field or two before sending.
// The fixture signs in a clerk and a stock keeper next to the acme and beta tokens it inherits.
// The tests count on starting without a saved record, so a first save has to carry version 0.
const Json kDefaults = {{"defaultFormat", "A4"}, {"headerNote", nullptr}, {"showBatchExpiry", true},
                        {"showHsn", true},       {"showGstSummary", true}, {"showTerms", true},
                        {"version", 0}};

// Differs from the defaults in format, note, HSN and terms, so a save that was dropped shows in
// the next read. The note has blanks and a tab around it, which come back trimmed. Pass 0 for a
// first save, or the stored version for an edit.
Json settings_form(int version) {
  return {{"defaultFormat", "THERMAL_80"}, {"headerNote", "  Get well soon\t "}, {"showBatchExpiry", true},
          {"showHsn", false}, {"showGstSummary", true}, {"showTerms", false}, {"version", version}};
}

class PrintSettingsApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip raised in the base SetUp returns from that function alone, so without this check the
    // lines below would use a tenant that may not have been set up.
    if (IsSkipped()) return;
    add_user(*acme_, "clerk", "BILLING_CLERK", "Billing Clerk");
    add_user(*acme_, "keeper", "STOCK_KEEPER", "Stock Keeper");
    // The users have to exist before they can sign in, so the tokens come last.
    clerk_token_ = sign_in("acme", "clerk");
    keeper_token_ = sign_in("acme", "keeper");
  }

  void add_routes(http::Router& router) override { add_print_settings_routes(router, store()); }

  // Leaves the status unchecked: an error body simply fails the comparison with the expected
  // record.
  Json settings(const std::string& token) const { return get("/print-settings", token).json(); }

  std::string clerk_token_;
  std::string keeper_token_;
};

TEST_P(PrintSettingsApiTest, DefaultsUntilTheFirstSaveThenEachSaveNeedsTheVersionLastRead) {
  EXPECT_EQ(settings(acme_token_), kDefaults);

  const auto created = call("PUT", "/print-settings", settings_form(0), acme_token_);
  ASSERT_EQ(created.status, 200) << created.body;
  const Json saved = created.json();
  EXPECT_EQ(saved["defaultFormat"], "THERMAL_80");
  EXPECT_EQ(saved["headerNote"], "Get well soon");  // trimmed
  EXPECT_EQ(saved["showHsn"], false);
  EXPECT_EQ(saved["showTerms"], false);
  EXPECT_EQ(saved["showBatchExpiry"], true);
  EXPECT_EQ(saved["version"], 1);
  EXPECT_EQ(settings(acme_token_), saved);

  // A second first save (another editor that also read the defaults) is stale, not a second row.
  Json late = settings_form(0);
  // A format unlike the saved one, so that a late save wrongly applied would show in the read
  // below.
  late["defaultFormat"] = "THERMAL_58";
  const auto refused = call("PUT", "/print-settings", late, acme_token_);
  EXPECT_EQ(refused.status, 409) << refused.body;
  EXPECT_EQ(refused.json()["code"], "STALE_VERSION");
  // A version ahead of the stored 1 is refused too: the check is for equality, not for "at least".
  EXPECT_EQ(call("PUT", "/print-settings", settings_form(7), acme_token_).status, 409);
  EXPECT_EQ(settings(acme_token_), saved);

  // An empty note clears it; the version moves on.
  Json edit = settings_form(1);
  // Blanks are trimmed to nothing, and the answer then holds null rather than an empty string.
  edit["headerNote"] = "   ";
  edit["defaultFormat"] = "THERMAL_58";
  const auto edited = call("PUT", "/print-settings", edit, acme_token_);
  ASSERT_EQ(edited.status, 200) << edited.body;
  EXPECT_TRUE(edited.json()["headerNote"].is_null());
  EXPECT_EQ(edited.json()["defaultFormat"], "THERMAL_58");
  EXPECT_EQ(edited.json()["version"], 2);
  // Replaying the same PUT does not apply it twice.
  EXPECT_EQ(call("PUT", "/print-settings", edit, acme_token_).status, 409);
  EXPECT_EQ(settings(acme_token_)["version"], 2);
}

TEST_P(PrintSettingsApiTest, FieldErrorsStoreNothing) {
  struct Case {
    const char* field;
    Json value;  // null with `remove` drops the field instead
    bool remove;
    const char* message;
  };
  // Values are not coerced: "a4" is not "A4", and neither the text "true" nor the number 1 counts
  // as a boolean. A null message leaves the wording open and checks just the field.
  const Case cases[] = {
      {"defaultFormat", "LETTER", false, "Select a paper format"},
      {"defaultFormat", "a4", false, "Select a paper format"},
      {"defaultFormat", nullptr, false, "Select a paper format"},
      {"headerNote", std::string(201, 'x'), false, "Must be at most 200 characters"},
      {"headerNote", 42, false, "Must be text"},
      {"showHsn", "true", false, "Must be true or false"},
      {"showTerms", 1, false, "Must be true or false"},
      {"showGstSummary", nullptr, true, "Must be true or false"},
      {"version", nullptr, true, nullptr},
      {"version", -1, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + (c.remove ? "(missing)" : c.value.dump()));
    // A fresh valid form for each case, so one bad field must give exactly one error.
    Json form = settings_form(0);
    if (c.remove) {
      form.erase(c.field);
    } else {
      form[c.field] = c.value;
    }
    const auto answer = call("PUT", "/print-settings", form, acme_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    const Json errors = answer.json()["errors"];
    ASSERT_TRUE(errors.contains(c.field)) << answer.body;
    EXPECT_EQ(errors.size(), 1u) << answer.body;
    if (c.message != nullptr) {
      EXPECT_EQ(errors[c.field], c.message);
    }
  }
  // The forms carried version 0, which a first save would accept, so unchanged defaults prove that
  // the field errors stopped them.
  EXPECT_EQ(settings(acme_token_), kDefaults);

  // The limit counts characters, not bytes.
  Json wide = settings_form(0);
  // In UTF-8 this letter takes two bytes: 200 characters make 400 bytes and pass, while the 201
  // single-byte letters above fail.
  wide["headerNote"] = [] {
    std::string note;
    for (int i = 0; i < 200; ++i) note += "é";
    return note;
  }();
  const auto accepted = call("PUT", "/print-settings", wide, acme_token_);
  ASSERT_EQ(accepted.status, 200) << accepted.body;
  EXPECT_EQ(accepted.json()["headerNote"], wide["headerNote"]);
}

TEST_P(PrintSettingsApiTest, BillingStaffReadTheFormatOnlyCompanyManagersChangeIt) {
  const Json form = settings_form(0);
  EXPECT_EQ(get("/print-settings", "").status, 401);
  EXPECT_EQ(get("/print-settings", "not-a-token").status, 401);
  // 401 stands for no valid token, 403 below for a known user without the permission.
  EXPECT_EQ(call("PUT", "/print-settings", form).status, 401);

  EXPECT_EQ(get("/print-settings", clerk_token_).status, 200);
  EXPECT_EQ(call("PUT", "/print-settings", form, clerk_token_).status, 403);
  EXPECT_EQ(get("/print-settings", keeper_token_).status, 403);
  EXPECT_EQ(call("PUT", "/print-settings", form, keeper_token_).status, 403);
  EXPECT_EQ(settings(acme_token_), kDefaults);

  // An unknown path below the resource is 404; a known path with an unsupported method is 405.
  EXPECT_EQ(get("/print-settings/1", acme_token_).status, 404);
  EXPECT_EQ(call("POST", "/print-settings", form, acme_token_).status, 405);
}

TEST_P(PrintSettingsApiTest, EachTenantHasItsOwnFormat) {
  ASSERT_EQ(call("PUT", "/print-settings", settings_form(0), acme_token_).status, 200);
  const Json acme = settings(acme_token_);

  EXPECT_EQ(settings(beta_token_), kDefaults);
  // Beta's own first save does not touch acme's record, and acme's version means nothing to beta.
  EXPECT_EQ(call("PUT", "/print-settings", settings_form(1), beta_token_).status, 409);
  // Version 0 is right for beta although acme is already at 1, because versions are counted per
  // tenant.
  Json beta_form = settings_form(0);
  beta_form["defaultFormat"] = "A4";
  ASSERT_EQ(call("PUT", "/print-settings", beta_form, beta_token_).status, 200);
  EXPECT_EQ(settings(beta_token_)["defaultFormat"], "A4");
  EXPECT_EQ(settings(acme_token_), acme);
}

TEST_P(PrintSettingsApiTest, HostileNotesAreStoredAndAnsweredLiterally) {
  // Holds quotes, an SQL comment, LIKE wildcards, markup and a backslash, but no blanks at the
  // ends, so trimming cannot alter it and the comparison can be exact.
  const std::string note = "Robert'); DROP TABLE print_settings;-- \"q\" <b>../../etc</b> 100%_\\";
  Json form = settings_form(0);
  form["headerNote"] = note;
  ASSERT_EQ(call("PUT", "/print-settings", form, acme_token_).status, 200);
  EXPECT_EQ(settings(acme_token_)["headerNote"], note);
}

CVL_BOTH_BACKENDS(PrintSettingsApiTest);

}  // namespace
}  // namespace cvl::service::api
