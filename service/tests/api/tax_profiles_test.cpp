// GST tax profiles and their dated rates over loopback, on both backends. Every workspace starts
// with GST0 … GST28, each with one open rate from 2017-07-01, when GST began; the rates scheduled
// here start far in the future so that the rate in force today does not depend on when the tests
// run.
#include "api/pricing/tax_profiles.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/admin/lookups.hpp"
#include "db/ids.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Fixture for the tax profile tests. It adds three acme users with different roles, so that each
// request can be sent with the token of someone who may write, may only read or may do neither.
// The profiles themselves are the seeded ones or are made by the tests.
class TaxProfilesApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // The base SetUp may have skipped the test, and a skip ends only the function it is in. Adding
    // users would then work on a workspace that was not set up.
    if (IsSkipped()) return;
    add_user(*acme_, "clerk", "BILLING_CLERK");     // PRODUCT_VIEW: reads only
    add_user(*acme_, "accounts", "ACCOUNTANT");     // TAX_MANAGE
    add_user(*acme_, "agent", "DELIVERY_AGENT");    // none of the three
    clerk_token_ = sign_in("acme", "clerk");
    accountant_token_ = sign_in("acme", "accounts");
    agent_token_ = sign_in("acme", "agent");
  }

  // The lookup routes are here because one test checks that a new profile also reaches /lookups.
  void add_routes(http::Router& router) override {
    add_tax_profile_routes(router, store());
    add_lookup_routes(router, store());
  }

  // Reads the list anew on every call, so comparing two results shows what was stored in between.
  // A code that is not listed gives null.
  Json profile(const std::string& code, const std::string& token) {
    return by_code(get("/tax-profiles", token).json(), code);
  }

  // Builds the body of a new rate. The rates and the reference are Json so that a test can send
  // text, a number or null, and the defaults are a valid zero cess and no reference.
  static Json rate(Json igst, std::string from, Json cess = "0", Json reference = nullptr) {
    return {{"igstRate", std::move(igst)},
            {"cessRate", std::move(cess)},
            {"effectiveFrom", std::move(from)},
            {"notificationRef", std::move(reference)}};
  }

  std::string clerk_token_;
  std::string accountant_token_;
  std::string agent_token_;
};

// Checks the seeded profiles in the list and then one of them in full, including that reading it
// alone gives the same JSON as its entry in the list.
TEST_P(TaxProfilesApiTest, SeededProfilesAreListedByTheirRateInForce) {
  const auto answer = get("/tax-profiles", clerk_token_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const Json profiles = answer.json();
  ASSERT_TRUE(profiles.is_array());
  std::vector<std::string> codes;
  for (const Json& p : profiles) codes.push_back(p["code"]);
  // The order is by rate and not by code: sorted as text, GST5 would come last, after GST28.
  EXPECT_EQ(codes, (std::vector<std::string>{"GST0", "GST5", "GST12", "GST18", "GST28"}));

  const Json gst12 = by_code(profiles, "GST12");
  EXPECT_EQ(gst12["name"], "GST 12%");
  ASSERT_EQ(gst12["rates"].size(), 1u);
  const Json only = gst12["rates"][0];
  EXPECT_EQ(only["effectiveFrom"], "2017-07-01");
  EXPECT_TRUE(only["effectiveTo"].is_null());
  EXPECT_EQ(only["igstRate"], "12.000");
  // CGST and SGST are not sent by the caller but are each half of the IGST rate, 12 / 2 = 6.
  EXPECT_EQ(only["cgstRate"], "6.000");
  EXPECT_EQ(only["sgstRate"], "6.000");
  EXPECT_EQ(only["cessRate"], "0.000");
  EXPECT_TRUE(only["notificationRef"].is_null());
  // The current rate is one of the listed rates, compared here by id.
  EXPECT_EQ(gst12["currentRate"]["id"], only["id"]);
  EXPECT_EQ(get("/tax-profiles/" + gst12["id"].get<std::string>(), accountant_token_).json(), gst12);
}

// Adds rates one after another and follows how each closes the one before it, so that the periods
// neither overlap nor leave a gap.
TEST_P(TaxProfilesApiTest, ANewRateClosesTheOneBeforeOnTheDayBefore) {
  const Json gst12 = profile("GST12", accountant_token_);
  const std::string path = "/tax-profiles/" + gst12["id"].get<std::string>() + "/rates";

  // Text as typed, a blank cess and a blank reference, as the dialog sends them.
  const auto first = call("POST", path, rate(" 5 ", "2099-09-22", "", "  "), accountant_token_);
  ASSERT_EQ(first.status, 201) << first.body;
  Json rates = first.json()["rates"];
  // Rates are answered latest start first, so index 0 is the new rate and index 1 the one it has
  // just closed.
  ASSERT_EQ(rates.size(), 2u);
  EXPECT_EQ(rates[0]["effectiveFrom"], "2099-09-22");
  EXPECT_TRUE(rates[0]["effectiveTo"].is_null());
  EXPECT_EQ(rates[0]["igstRate"], "5.000");
  EXPECT_EQ(rates[0]["cgstRate"], "2.500");
  EXPECT_EQ(rates[0]["sgstRate"], "2.500");
  EXPECT_EQ(rates[0]["cessRate"], "0.000");
  EXPECT_TRUE(rates[0]["notificationRef"].is_null());
  // The seeded rate was open. The new one starts on 2099-09-22, so the old one now ends a day
  // earlier, on 2099-09-21.
  EXPECT_EQ(rates[1]["effectiveTo"], "2099-09-21");
  // A scheduled rate does not replace the one in force today.
  EXPECT_EQ(first.json()["currentRate"]["id"], rates[1]["id"]);

  // JSON numbers too; the limits 0 and 100 are allowed; the half keeps three decimals.
  const auto second = call("POST", path, rate(0.25, "2100-01-01", 1.5, "9/2025-CT(Rate)"), accountant_token_);
  ASSERT_EQ(second.status, 201) << second.body;
  rates = second.json()["rates"];
  ASSERT_EQ(rates.size(), 3u);
  // 0.25 / 2 = 0.125, which just fits into three decimals.
  EXPECT_EQ(rates[0]["cgstRate"], "0.125");
  EXPECT_EQ(rates[0]["cessRate"], "1.500");
  EXPECT_EQ(rates[0]["notificationRef"], "9/2025-CT(Rate)");
  // The day before 2100-01-01 lies in the previous year and month. The oldest rate keeps the end
  // date it was given earlier, because a new rate closes its direct predecessor alone.
  EXPECT_EQ(rates[1]["effectiveTo"], "2099-12-31");
  EXPECT_EQ(rates[2]["effectiveTo"], "2099-09-21");
  ASSERT_EQ(call("POST", path, rate("100", "2100-03-01"), accountant_token_).status, 201);
  // Starts one day after the rate of 100, which therefore holds for a single day, 2100-03-01.
  // Starting on the next day is the closest allowed.
  ASSERT_EQ(call("POST", path, rate("0", "2100-03-02"), accountant_token_).status, 201);
  // The seeded rate and the four added here.
  EXPECT_EQ(profile("GST12", clerk_token_)["rates"].size(), 5u);

  // A rate that starts in the past but after the latest start takes over today.
  const Json gst18 = profile("GST18", accountant_token_);
  const auto backdated = call("POST", "/tax-profiles/" + gst18["id"].get<std::string>() + "/rates",
                              rate("18", "2026-04-02", "0", "revised"), accountant_token_);
  ASSERT_EQ(backdated.status, 201) << backdated.body;
  EXPECT_EQ(backdated.json()["currentRate"]["id"], backdated.json()["rates"][0]["id"]);
  EXPECT_EQ(backdated.json()["rates"][1]["effectiveTo"], "2026-04-01");
}

// Sends bodies with one wrong field each and expects that field alone to be named, with its exact
// message, and the profile to stay as it was.
TEST_P(TaxProfilesApiTest, RefusedRatesNameTheFieldAndStoreNothing) {
  const Json gst5 = profile("GST5", accountant_token_);
  const std::string path = "/tax-profiles/" + gst5["id"].get<std::string>() + "/rates";
  // Gives the date cases a latest start to collide with. 2026-05-01 is later than the seeded start
  // but earlier than this one, so it is refused: a rate cannot be slipped in between two others.
  ASSERT_EQ(call("POST", path, rate("5", "2099-01-01"), accountant_token_).status, 201);
  const Json before = profile("GST5", accountant_token_);

  struct Case {
    const char* field;
    Json value;
    const char* message;
  };
  // The limits are tried one step beyond: 100.001, -0.001 and 201 characters. 12.0005 has too many
  // decimals itself, while 0.125 has three but its half, 0.0625, has four. 2099-02-30 is well
  // formed but no day of the calendar.
  const Case cases[] = {
      {"igstRate", nullptr, "Required"},
      {"igstRate", "", "Required"},
      {"igstRate", "100.001", "0-100"},
      {"igstRate", "-0.001", "0-100"},
      {"igstRate", "12%", "Enter a number"},
      {"igstRate", true, "Enter a number"},
      {"igstRate", "12.0005", "Up to 3 decimals"},
      {"igstRate", "0.125", "Its half, the CGST and SGST rate, must have at most 3 decimals"},
      {"cessRate", "-1", "Must be 0 or more"},
      {"cessRate", "1000", "Too large"},
      {"effectiveFrom", nullptr, "Required"},
      {"effectiveFrom", "2099-02-30", "Enter a date as YYYY-MM-DD"},
      {"effectiveFrom", "01/02/2100", "Enter a date as YYYY-MM-DD"},
      {"effectiveFrom", "2099-01-01", "Must be after 2099-01-01, when the latest rate starts"},
      {"effectiveFrom", "2026-05-01", "Must be after 2099-01-01, when the latest rate starts"},
      {"notificationRef", std::string(201, 'n'), "Must be at most 200 characters"},
      {"notificationRef", 42, "Must be text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    // Starts from a body that would be accepted, then replaces one field. That is why exactly one
    // error is expected below.
    Json body = rate("12", "2100-06-01");
    body[c.field] = c.value;
    const auto answer = call("POST", path, body, accountant_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    const Json errors = answer.json()["errors"];
    EXPECT_EQ(errors.size(), 1u) << answer.body;
    // value() answers an empty text when the field is missing, so an error under the wrong name
    // shows up as a failed comparison and not as an exception.
    EXPECT_EQ(errors.value(c.field, ""), c.message) << answer.body;
    // The dialog shows the detail, so it names the field by its label.
    EXPECT_NE(answer.json()["detail"].get<std::string>().find(c.message), std::string::npos) << answer.body;
  }
  // Compares the whole profile, so a stored rate or a changed end date would be noticed as well.
  EXPECT_EQ(profile("GST5", accountant_token_), before);
}

// Creates a profile, repeats the request under the same key, and then tries codes and names that
// must be refused.
TEST_P(TaxProfilesApiTest, ProfilesAreCreatedWithUniqueCodesAndReplayed) {
  // The code is trimmed and put in capitals, giving GST-3_A. The name must come back character for
  // character, quotes and SQL included, which shows that it is treated as plain data.
  const Json form = {{"code", " gst-3_a "}, {"name", "Robert'); DROP TABLE tax_rates;-- \"3%\" ../x"}};
  const auto created = call("POST", "/tax-profiles", form, accountant_token_, "key-profile-1");
  ASSERT_EQ(created.status, 201) << created.body;
  const Json made = created.json();
  EXPECT_EQ(made["code"], "GST-3_A");
  EXPECT_EQ(made["name"], form["name"]);
  EXPECT_EQ(made["rates"], Json::array());
  EXPECT_TRUE(made["currentRate"].is_null());
  // The same key gives the first answer again, with 201 and the same id. Handled as a new request,
  // it would fail because the code is already in use.
  const auto replayed = call("POST", "/tax-profiles", form, accountant_token_, "key-profile-1");
  EXPECT_EQ(replayed.status, 201);
  EXPECT_EQ(replayed.json()["id"], made["id"]);

  // A profile with only a future rate has none in force: listed last, with no current rate.
  const std::string path = "/tax-profiles/" + made["id"].get<std::string>() + "/rates";
  ASSERT_EQ(call("POST", path, rate("3", "2099-04-01"), accountant_token_).status, 201);
  const Json listed = get("/tax-profiles", accountant_token_).json();
  // The five seeded profiles and the new one. Having no rate in force, it has nothing to be sorted
  // by and stands at the end.
  ASSERT_EQ(listed.size(), 6u);
  EXPECT_EQ(listed.back()["id"], made["id"]);
  EXPECT_TRUE(listed.back()["currentRate"].is_null());
  EXPECT_EQ(listed.back()["rates"].size(), 1u);
  // /lookups still offers every profile.
  EXPECT_EQ(get("/lookups", clerk_token_).json()["taxProfiles"].size(), 6u);

  struct Case {
    Json code;
    Json name;
    const char* field;
    const char* message;
  };
  // "gst-3_A" clashes although it is typed differently, because codes are compared after capitals
  // are applied. Spaces around a code are dropped, but one inside it is refused. 21 and 101
  // characters are each one over the limit.
  const Case cases[] = {
      {"gst-3_A", "Again", "code", "This code is already in use"},
      {"GST 3", "Spaced", "code", "1-20 letters, digits, hyphens or underscores"},
      {"", "Blank", "code", "1-20 letters, digits, hyphens or underscores"},
      {std::string(21, 'G'), "Long", "code", "1-20 letters, digits, hyphens or underscores"},
      {"GST40", "  ", "name", "Required"},
      {"GST40", std::string(101, 'n'), "name", "Must be at most 100 characters"},
      {"GST40", 40, "name", "Must be text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code.dump() + " " + c.name.dump());
    const auto answer = call("POST", "/tax-profiles", {{"code", c.code}, {"name", c.name}}, accountant_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    EXPECT_EQ(answer.json()["errors"].value(c.field, ""), c.message) << answer.body;
  }
  EXPECT_EQ(get("/tax-profiles", accountant_token_).json().size(), 6u);
}

// Covers the category from seeding and creation to a change, and the version check that keeps a
// change based on an old read from overwriting a newer one.
TEST_P(TaxProfilesApiTest, TheTaxCategoryIsReadSetAndGuardedByVersion) {
  // Seeded: GST0 is nil-rated, the others taxable; a new profile is taxable unless told.
  EXPECT_EQ(profile("GST0", clerk_token_)["taxCategory"], "NIL_RATED");
  EXPECT_EQ(profile("GST12", clerk_token_)["taxCategory"], "TAXABLE");
  const auto exempt = call("POST", "/tax-profiles", {{"code", "EXEMPT"}, {"name", "Exempt"}, {"taxCategory", "EXEMPT"}},
                           accountant_token_);
  ASSERT_EQ(exempt.status, 201) << exempt.body;
  EXPECT_EQ(exempt.json()["taxCategory"], "EXEMPT");

  const Json gst5 = profile("GST5", accountant_token_);
  const std::string path = "/tax-profiles/" + gst5["id"].get<std::string>();
  const auto changed = call("PATCH", path, {{"taxCategory", "NON_GST"}, {"version", gst5["version"]}}, accountant_token_);
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.json()["taxCategory"], "NON_GST");
  // Each accepted change raises the version by one, so the version read before it is stale from
  // here on. The rates are left alone.
  EXPECT_EQ(changed.json()["version"], gst5["version"].get<std::int64_t>() + 1);
  EXPECT_EQ(changed.json()["rates"], gst5["rates"]);
  EXPECT_EQ(profile("GST5", clerk_token_)["taxCategory"], "NON_GST");

  // A change from a stale read is refused, and so is what is not a category.
  EXPECT_EQ(call("PATCH", path, {{"taxCategory", "TAXABLE"}, {"version", gst5["version"]}}, accountant_token_).status,
            409);
  struct Case {
    Json body;
    const char* field;
    const char* message;
  };
  // Categories must match exactly. Lower case is not converted, unlike in profile codes.
  const Case cases[] = {
      {{{"taxCategory", "ZERO"}}, "taxCategory", "One of TAXABLE, NIL_RATED, EXEMPT, NON_GST"},
      {{{"taxCategory", "taxable"}}, "taxCategory", "One of TAXABLE, NIL_RATED, EXEMPT, NON_GST"},
      {{{"taxCategory", nullptr}}, "taxCategory", "Required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.dump());
    Json body = c.body;
    // Sends the version now in force, so that the refusal is about the category. With an old
    // version the answer could be 409 instead.
    body["version"] = changed.json()["version"];
    const auto answer = call("PATCH", path, body, accountant_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    EXPECT_EQ(answer.json()["errors"].value(c.field, ""), c.message) << answer.body;
  }
  const auto refused =
      call("POST", "/tax-profiles", {{"code", "ODD"}, {"name", "Odd"}, {"taxCategory", 3}}, accountant_token_);
  EXPECT_EQ(refused.status, 422) << refused.body;
  EXPECT_EQ(profile("GST5", clerk_token_)["taxCategory"], "NON_GST");
  EXPECT_EQ(call("PATCH", path, {{"taxCategory", "TAXABLE"}, {"version", 1}}, clerk_token_).status, 403);
}

// Sends each request without a token, with a bad one, and as two users with different rights.
// Missing or bad sign-in gives 401, and a missing permission 403.
TEST_P(TaxProfilesApiTest, ReadersWritersAndStrangers) {
  const std::string id = profile("GST12", accountant_token_)["id"];
  // This body and the next are valid, so what refuses them is the caller's rights and not their
  // content.
  const Json new_rate = rate("12", "2099-01-01");
  const Json new_profile = {{"code", "GST40"}, {"name", "GST 40%"}};
  struct Case {
    const char* method;
    std::string path;
    Json body;
    int clerk;  // PRODUCT_VIEW only
  };
  const Case cases[] = {
      {"GET", "/tax-profiles", nullptr, 200},
      {"GET", "/tax-profiles/" + id, nullptr, 200},
      {"POST", "/tax-profiles", new_profile, 403},
      {"POST", "/tax-profiles/" + id + "/rates", new_rate, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    EXPECT_EQ(call(c.method, c.path, c.body).status, 401);
    EXPECT_EQ(call(c.method, c.path, c.body, "not-a-token").status, 401);
    EXPECT_EQ(call(c.method, c.path, c.body, agent_token_).status, 403);
    EXPECT_EQ(call(c.method, c.path, c.body, clerk_token_).status, c.clerk);
  }
  // Still the single seeded rate, and below still five profiles: the refused writes stored
  // nothing.
  EXPECT_EQ(profile("GST12", accountant_token_)["rates"].size(), 1u);
  EXPECT_EQ(get("/tax-profiles", accountant_token_).json().size(), 5u);
}

TEST_P(TaxProfilesApiTest, UnknownAndOtherTenantsProfilesAreNotFound) {
  const std::string acme_gst12 = profile("GST12", acme_token_)["id"];
  // An id that exists nowhere and one that exists in acme must look the same to beta: 404 for
  // reading, adding a rate and changing the category.
  for (const std::string& id : {db::new_id(), acme_gst12}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(get("/tax-profiles/" + id, beta_token_).status, 404);
    EXPECT_EQ(call("POST", "/tax-profiles/" + id + "/rates", rate("5", "2099-01-01"), beta_token_).status, 404);
    EXPECT_EQ(call("PATCH", "/tax-profiles/" + id, {{"taxCategory", "EXEMPT"}, {"version", 1}}, beta_token_).status,
              404);
  }
  // The path exists but is there for POST alone, so a GET answers 405 and not 404.
  EXPECT_EQ(get("/tax-profiles/" + acme_gst12 + "/rates", acme_token_).status, 405);

  // Each workspace keeps its own rates.
  const auto added = call("POST", "/tax-profiles/" + acme_gst12 + "/rates", rate("5", "2099-01-01"), acme_token_);
  ASSERT_EQ(added.status, 201) << added.body;
  // Both workspaces have a GST12 of their own. The rate added in acme brings its list to two and
  // leaves beta's at one.
  EXPECT_EQ(profile("GST12", beta_token_)["rates"].size(), 1u);
  EXPECT_EQ(profile("GST12", acme_token_)["rates"].size(), 2u);
}

CVL_BOTH_BACKENDS(TaxProfilesApiTest);

}  // namespace
}  // namespace cvl::service::api
