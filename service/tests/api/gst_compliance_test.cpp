// The e-invoice and e-way bill panel over loopback, on both backends: the portal payloads with
// what they lack, and recording and cancelling IRNs and e-way bills within the portals' rules.
#include <chrono>
#include <set>

#include "db/ids.hpp"
#include "gst_fixture.hpp"

namespace cvl::service::api::testing {
namespace {

using GstComplianceApiTest = GstTest;

// 64 lowercase hex characters, a 32-character run written twice. The refusal cases are cut from
// this value, so each of them breaks a single rule.
const std::string kIrn = "a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f60718293a4b5c6d7e8f90";

// Counts back from the real clock, because the cancellation rule is measured against the present;
// a fixed timestamp would drift out of the 24-hour window and change the result of the tests.
std::string hours_ago(int hours) {
  return db::timestamp_utc(std::chrono::system_clock::now() - std::chrono::hours(hours));
}

// Posts a two-line invoice from state 27 to a buyer in state 29, so the tax falls under IGST, then
// checks the payload's totals against its own lines and against the invoice. A second invoice,
// posted once the PIN codes are gone, covers the incomplete case.
TEST_P(GstComplianceApiTest, EinvoicePayloadFillsTheSchemaOrNamesWhatIsMissing) {
  const Json invoice = post(other_b2b_, "2026-12-10", {line(twelve_, "3"), line(five_, "2")});
  const std::string path = "/sales-invoices/" + invoice["id"].get<std::string>();
  const auto answer = get(path + "/e-invoice/payload", acme_token_);
  ASSERT_EQ(answer.status, 200) << answer.body;
  const Json out = answer.json();
  EXPECT_EQ(out["missingFields"], Json::array());
  const Json& p = out["payload"];
  EXPECT_EQ(p["Version"], "1.1");
  EXPECT_EQ(p["TranDtls"]["SupTyp"], "B2B");
  EXPECT_EQ(p["DocDtls"]["No"], invoice["documentNo"]);
  // The payload writes the day first with slashes: the posted 2026-12-10 becomes 10/12/2026.
  EXPECT_EQ(p["DocDtls"]["Dt"], "10/12/2026");
  EXPECT_EQ(p["SellerDtls"]["Gstin"], "27AAPFU0939F1ZV");
  EXPECT_EQ(p["SellerDtls"]["Pin"], 400001);
  EXPECT_EQ(p["BuyerDtls"]["Gstin"], "29AAACK2222B1Z3");
  EXPECT_EQ(p["BuyerDtls"]["Pos"], "29");
  EXPECT_EQ(p["BuyerDtls"]["Pin"], 560001);
  // Fatal on purpose: the checks below index into the list, and the sums would mean nothing with a
  // line absent.
  ASSERT_EQ(p["ItemList"].size(), 2u);
  // Summed as whole paise, so the comparison with the document totals is exact and no rounding of
  // decimals can hide or cause a difference of one paisa.
  std::int64_t assessable = 0, igst = 0;
  for (const Json& item : p["ItemList"]) {
    for (const char* field : {"SlNo", "PrdDesc", "HsnCd", "Qty", "Unit", "UnitPrice", "TotAmt", "AssAmt", "GstRt",
                              "IgstAmt", "CgstAmt", "SgstAmt", "CesAmt", "TotItemVal"}) {
      EXPECT_TRUE(item.contains(field)) << field;
    }
    EXPECT_TRUE(item["AssAmt"].is_number());
    EXPECT_EQ(item["Unit"], "TBS");
    assessable += paise(item["AssAmt"]);
    igst += paise(item["IgstAmt"]);
  }
  EXPECT_EQ(p["ItemList"][0]["SlNo"], "1");
  EXPECT_EQ(p["ItemList"][0]["GstRt"], 12);
  EXPECT_EQ(paise(p["ValDtls"]["AssVal"]), assessable);
  EXPECT_EQ(paise(p["ValDtls"]["IgstVal"]), igst);
  EXPECT_EQ(paise(p["ValDtls"]["TotInvVal"]), paise(invoice["totalAmount"]));
  // Amounts are written with their two decimals, not through a floating-point number.
  EXPECT_NE(answer.body.find("\"TotInvVal\": " + invoice["totalAmount"].get<std::string>()), std::string::npos);

  // A buyer without a PIN code: the payload says so instead of inventing one.
  ASSERT_TRUE(acme_->execute("UPDATE customer_addresses SET pincode = NULL").ok());
  // Posted after the update, which has no WHERE clause and so clears the PIN code of all the
  // addresses in this company's database.
  const Json no_pin = post(other_b2b_, "2026-12-10", {line(twelve_, "1")});
  const Json lacking = get("/sales-invoices/" + no_pin["id"].get<std::string>() + "/e-invoice/payload", acme_token_).json();
  // The comparison is with the whole array, so it also proves that nothing else is reported. A
  // missing field is named by section and key, stays in the payload as null, and does not turn the
  // answer into an error.
  EXPECT_EQ(lacking["missingFields"], Json::array({"BuyerDtls.Pin"}));
  EXPECT_TRUE(lacking["payload"]["BuyerDtls"]["Pin"].is_null());
}

// Walks one invoice through refused input, recording, a second attempt, cancellation and a second
// cancellation; the order matters, as each answer depends on the state the previous call left.
// Further invoices cover the late cancellation, the reused IRN and the unregistered buyer.
TEST_P(GstComplianceApiTest, IrnIsRecordedOnceAndCancelledOnlyWithin24Hours) {
  const Json invoice = post(local_b2b_, "2026-12-10", {line(twelve_, "3")});
  const std::string path = "/sales-invoices/" + invoice["id"].get<std::string>();
  // Applicable follows from the buyer, enabled from the company's setting. The setting is still
  // off here and the recording below succeeds, so it does not gate recording.
  Json state = get(path + "/compliance", acme_token_).json();
  EXPECT_TRUE(state["einvoiceApplicable"].get<bool>());
  EXPECT_FALSE(state["einvoiceEnabled"].get<bool>());
  EXPECT_TRUE(state["eInvoice"].is_null());

  struct Bad {
    Json irn;
    Json ack_no;
  };
  // In order: 63 characters, 65 characters, 64 characters with a letter that is not hex, and a
  // good IRN whose acknowledgement number is blank.
  for (const Bad& bad : {Bad{kIrn.substr(1), "112"}, Bad{kIrn + "0", "112"}, Bad{"g" + kIrn.substr(1), "112"},
                         Bad{kIrn, " "}}) {
    const auto refused =
        call("POST", path + "/e-invoice", {{"irn", bad.irn}, {"ackNo", bad.ack_no}, {"ackDate", nullptr}}, acme_token_);
    EXPECT_EQ(refused.status, 422) << refused.body;
  }
  // The blanks around the IRN must be trimmed before its length is checked and before it is
  // stored; the state read back below equals the bare value. Two hours ago leaves the cancellation
  // window open.
  const auto recorded = call("POST", path + "/e-invoice",
                             {{"irn", "  " + kIrn + " "}, {"ackNo", "112010036574321"}, {"ackDate", hours_ago(2)},
                              {"signedQrCode", nullptr}},
                             acme_token_);
  ASSERT_EQ(recorded.status, 204) << recorded.body;
  state = get(path + "/compliance", acme_token_).json();
  EXPECT_EQ(state["eInvoice"]["status"], "GENERATED");
  EXPECT_EQ(state["eInvoice"]["irn"], kIrn);
  EXPECT_EQ(state["eInvoice"]["ackNo"], "112010036574321");
  // The input is well formed, so this is a conflict with the IRN already on the invoice (409)
  // rather than bad input (422).
  EXPECT_EQ(call("POST", path + "/e-invoice", {{"irn", kIrn}, {"ackNo", "1"}}, acme_token_).status, 409);
  // A blank reason is refused without touching the record, which is why the next cancellation can
  // still succeed.
  EXPECT_EQ(call("POST", path + "/e-invoice/cancel", {{"reason", " "}}, acme_token_).status, 422);
  ASSERT_EQ(call("POST", path + "/e-invoice/cancel", {{"reason", "Wrong quantity"}}, acme_token_).status, 204);
  state = get(path + "/compliance", acme_token_).json();
  EXPECT_EQ(state["eInvoice"]["status"], "CANCELLED");
  EXPECT_EQ(state["eInvoice"]["cancelReason"], "Wrong quantity");
  EXPECT_EQ(call("POST", path + "/e-invoice/cancel", {{"reason", "Again"}}, acme_token_).status, 409);

  // Past 24 hours the portal no longer cancels, and neither does the record.
  const Json late = post(local_b2b_, "2026-12-10", {line(twelve_, "1")});
  const std::string late_path = "/sales-invoices/" + late["id"].get<std::string>();
  // The record itself is moments old and just the acknowledgement date is 25 hours back, so the
  // window is shown to run from that date and not from the time of recording.
  ASSERT_EQ(call("POST", late_path + "/e-invoice",
                 {{"irn", std::string(64, 'b')}, {"ackNo", "9"}, {"ackDate", hours_ago(25)}}, acme_token_)
                .status,
            204);
  const auto refused = call("POST", late_path + "/e-invoice/cancel", {{"reason", "Late"}}, acme_token_);
  EXPECT_EQ(refused.status, 409);
  EXPECT_NE(refused.json()["detail"].get<std::string>().find("within 24 hours"), std::string::npos);
  // The same IRN cannot be recorded for a second invoice; an unregistered buyer has no e-invoice.
  const Json other = post(local_b2b_, "2026-12-10", {line(twelve_, "1")});
  // The IRN still belongs to the late invoice, whose cancellation was refused. The clash is
  // answered as a fault in the value given, 422, unlike a second IRN on one invoice.
  EXPECT_EQ(call("POST", "/sales-invoices/" + other["id"].get<std::string>() + "/e-invoice",
                 {{"irn", std::string(64, 'b')}, {"ackNo", "9"}}, acme_token_)
                .status,
            422);
  const Json walk_up = post(local_b2c_, "2026-12-10", {line(twelve_, "1")});
  const std::string b2c_path = "/sales-invoices/" + walk_up["id"].get<std::string>();
  EXPECT_FALSE(get(b2c_path + "/compliance", acme_token_).json()["einvoiceApplicable"].get<bool>());
  // Uses an IRN no other invoice holds, so the duplicate rule cannot be what refuses it.
  EXPECT_EQ(call("POST", b2c_path + "/e-invoice", {{"irn", std::string(64, 'c')}, {"ackNo", "9"}}, acme_token_).status,
            409);
}

TEST_P(GstComplianceApiTest, EwayBillsAreRequiredAboveTheThresholdAndOneIsLiveAtATime) {
  const Json small = post(local_b2c_, "2026-12-10", {line(twelve_, "3")});
  // 60 units at ₹1,000 make ₹60,000, and 12% tax adds ₹7,200. The total lies above the default
  // threshold of ₹50,000 and below the ₹100,000 set in the settings test.
  const Json large = post(other_b2c_, "2026-12-10", {line(twelve_, "60")});  // ₹67,200
  EXPECT_FALSE(get("/sales-invoices/" + small["id"].get<std::string>() + "/compliance", acme_token_)
                   .json()["ewayBillRequired"]
                   .get<bool>());
  const std::string path = "/sales-invoices/" + large["id"].get<std::string>();
  Json state = get(path + "/compliance", acme_token_).json();
  EXPECT_TRUE(state["ewayBillRequired"].get<bool>());
  EXPECT_EQ(state["ewayBillThreshold"], "50000.00");

  // The payload names the distance and the vehicle until they are given.
  Json payload = get(path + "/eway-bill/payload", acme_token_).json();
  EXPECT_EQ(payload["missingFields"], Json::array({"transDistance", "vehicleNo"}));
  payload = get(path + "/eway-bill/payload?transportMode=ROAD&distanceKm=120&vehicleNo=MH01AB1234", acme_token_).json();
  EXPECT_EQ(payload["missingFields"], Json::array());
  const Json& bill = payload["payload"]["billLists"][0];
  // A buyer without a GSTIN is written as URP. The distance is text in this payload, while the
  // record below takes and returns it as a number.
  EXPECT_EQ(bill["toGstin"], "URP");
  EXPECT_EQ(bill["transDistance"], "120");
  EXPECT_EQ(bill["toPincode"], 560002);
  EXPECT_EQ(paise(bill["totInvValue"]), paise(large["totalAmount"]));

  // Everything but the number stays fixed and valid, so a differing status comes from the number
  // or from the bill already recorded.
  auto record = [&](const std::string& number) {
    return call("POST", path + "/eway-bill",
                {{"transportMode", "ROAD"}, {"distanceKm", 120}, {"vehicleNo", "MH01AB1234"}, {"transporterId", nullptr},
                 {"transporterName", nullptr}, {"ewbNo", number}, {"ewbDate", hours_ago(1)}, {"validUntil", nullptr}},
                acme_token_);
  };
  // 11 digits, 13 digits, and 11 digits with a blank inside. The last is 12 characters long, so a
  // length check alone would let it through.
  for (const char* bad : {"12345678901", "1234567890123", "12345 678901"}) EXPECT_EQ(record(bad).status, 422) << bad;
  ASSERT_EQ(record("123456789012").status, 204);
  // Refused because a bill is live, not for its number: the same number is accepted once the first
  // bill is cancelled.
  EXPECT_EQ(record("123456789013").status, 409);
  state = get(path + "/compliance", acme_token_).json();
  // A single entry also shows that the payload requests above recorded nothing.
  ASSERT_EQ(state["ewayBills"].size(), 1u);
  EXPECT_EQ(state["ewayBills"][0]["status"], "GENERATED");
  EXPECT_EQ(state["ewayBills"][0]["distanceKm"], 120);
  ASSERT_EQ(call("POST", path + "/eway-bill/cancel", {{"reason", "Vehicle broke down"}}, acme_token_).status, 204);
  ASSERT_EQ(record("123456789013").status, 204);
  state = get(path + "/compliance", acme_token_).json();
  // Cancelling keeps the old bill as history, and the list puts the newest first.
  ASSERT_EQ(state["ewayBills"].size(), 2u);
  EXPECT_EQ(state["ewayBills"][0]["ewbNo"], "123456789013");
  EXPECT_EQ(state["ewayBills"][1]["status"], "CANCELLED");
}

TEST_P(GstComplianceApiTest, CompanySettingsSwitchEinvoicingAndMoveTheEwayBillThreshold) {
  EXPECT_EQ(get("/gst/settings", acme_token_).json(), (Json{{"einvoiceEnabled", false}, {"ewayBillThreshold", "50000.00"}}));
  // A flag that is text, a negative threshold, and a threshold left out: the settings are saved as
  // a pair, so a partial body is refused.
  for (const Json& bad : {Json{{"einvoiceEnabled", "yes"}, {"ewayBillThreshold", "1"}},
                          Json{{"einvoiceEnabled", true}, {"ewayBillThreshold", "-5"}}, Json{{"einvoiceEnabled", true}}}) {
    EXPECT_EQ(call("PUT", "/gst/settings", bad, acme_token_).status, 422) << bad.dump();
  }
  // The threshold may arrive as a JSON number; it is answered as text with two decimals.
  const auto saved = call("PUT", "/gst/settings", {{"einvoiceEnabled", true}, {"ewayBillThreshold", 100000}}, acme_token_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.json()["ewayBillThreshold"], "100000.00");
  const Json invoice = post(other_b2c_, "2026-12-10", {line(twelve_, "60")});  // ₹67,200
  const Json state = get("/sales-invoices/" + invoice["id"].get<std::string>() + "/compliance", acme_token_).json();
  EXPECT_TRUE(state["einvoiceEnabled"].get<bool>());
  EXPECT_FALSE(state["ewayBillRequired"].get<bool>());
  add_user(*acme_, "clerk", "BILLING_CLERK");
  // The body is valid, so the 403 can come from the clerk's role alone.
  EXPECT_EQ(call("PUT", "/gst/settings", {{"einvoiceEnabled", false}, {"ewayBillThreshold", 1}}, sign_in("acme", "clerk"))
                .status,
            403);
}

TEST_P(GstComplianceApiTest, ViewersMayReadButOnlyGstManagersRecord) {
  const Json invoice = post(local_b2b_, "2026-12-10", {line(twelve_, "3")});
  const std::string path = "/sales-invoices/" + invoice["id"].get<std::string>();
  add_user(*acme_, "clerk", "BILLING_CLERK");
  const std::string clerk = sign_in("acme", "clerk");
  EXPECT_EQ(get(path + "/compliance", clerk).status, 200);
  EXPECT_EQ(get(path + "/e-invoice/payload", clerk).status, 200);
  EXPECT_EQ(call("POST", path + "/e-invoice", {{"irn", kIrn}, {"ackNo", "1"}}, clerk).status, 403);
  // No e-way bill exists on this invoice, yet the answer is 403: the role is checked before the
  // state of the bill.
  EXPECT_EQ(call("POST", path + "/eway-bill/cancel", {{"reason", "x"}}, clerk).status, 403);
  // Another company's invoice gives the same answer as an id that does not exist, so the status
  // does not reveal that the invoice is there.
  EXPECT_EQ(get(path + "/compliance", beta_token_).status, 404);
  EXPECT_EQ(get("/sales-invoices/" + db::new_id() + "/compliance", acme_token_).status, 404);
}

}  // namespace

// TEST_P bodies do not run until their suite is instantiated; this line does so for both
// databases.
CVL_BOTH_BACKENDS(GstComplianceApiTest);

}  // namespace cvl::service::api::testing
