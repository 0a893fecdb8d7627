// GSTR-1 and GSTR-3B over loopback, on both backends: which section each supply lands in, and
// the paise agreement of every total with the others and with the books.
#include <map>

#include "db/ids.hpp"
#include "domain/calendar_date.hpp"
#include "gst_fixture.hpp"

namespace cvl::service::api::testing {
namespace {

using GstReturnsApiTest = GstTest;

std::string this_month() { return domain::today_utc().substr(0, 7); }

struct Totals {
  std::int64_t taxable = 0, igst = 0, cgst = 0, sgst = 0, cess = 0;
  void add(const Json& f, std::int64_t sign = 1) {
    taxable += sign * paise(f["taxableValue"]);
    igst += sign * paise(f["igst"]);
    cgst += sign * paise(f["cgst"]);
    sgst += sign * paise(f["sgst"]);
    cess += sign * paise(f["cess"]);
  }
  auto operator<=>(const Totals&) const = default;
};

void PrintTo(const Totals& t, std::ostream* os) {
  *os << "{taxable " << t.taxable << ", igst " << t.igst << ", cgst " << t.cgst << ", sgst " << t.sgst << ", cess "
      << t.cess << "}";
}

Totals section_totals(const Json& gstr1) {
  Totals t;
  for (const char* section : {"b2b", "b2cl", "cdnr", "cdnur"}) {
    const std::int64_t sign = section[0] == 'c' ? -1 : 1;
    for (const Json& doc : gstr1[section]) {
      for (const Json& item : doc["items"]) t.add(item, sign);
    }
  }
  for (const Json& row : gstr1["b2cs"]) t.add(row);
  for (const Json& row : gstr1["nilExempt"]) t.taxable += paise(row["nilRated"]) + paise(row["exempt"]);
  return t;
}

Totals hsn_totals(const Json& gstr1) {
  Totals t;
  for (const Json& row : gstr1["hsn"]) {
    t.add(row);
    EXPECT_EQ(paise(row["totalValue"]),
              paise(row["taxableValue"]) + paise(row["igst"]) + paise(row["cgst"]) + paise(row["sgst"]) +
                  paise(row["cess"]));
  }
  return t;
}

TEST_P(GstReturnsApiTest, EverySectionAndTheBooksAgreeToThePaise) {
  const std::string month = this_month();
  const std::string day = month + "-01";
  ASSERT_TRUE(acme_->execute("INSERT INTO tax_profiles (id, code, name, tax_category, created_at, updated_at) VALUES "
                             "(:id, 'EXM', 'Exempt', 'EXEMPT', 'x', 'x')",
                             {{"id", db::new_id()}})
                  .ok());
  ASSERT_TRUE(acme_->execute("INSERT INTO tax_rates (id, tax_profile_id, effective_from, igst_thousandths, "
                             "cgst_thousandths, sgst_thousandths, created_at, updated_at) SELECT :id, id, '2017-07-01', "
                             "0, 0, 0, 'x', 'x' FROM tax_profiles WHERE code = 'EXM'",
                             {{"id", db::new_id()}})
                  .ok());
  const std::string exempt = product("X1", "Vaccine", "EXM", 500'000);
  // B2B in the state, with three rates and a nil-rated line; B2B to another state; B2CL; B2CS in
  // and out of the state; a retail bill with tax-inclusive prices at three rates.
  const Json local = post(local_b2b_, day,
                          {line(five_, "3"), line(twelve_, "7"), line(eighteen_, "11"), line(nil_, "5")});
  post(other_b2b_, day, {line(twelve_, "13"), line(eighteen_, "2")});
  const Json large = post(other_b2c_, day, {line(twelve_, "134")});
  post(other_b2c_, day, {line(five_, "9"), line(twelve_, "1")});
  post(local_b2c_, day, {line(eighteen_, "17"), line(five_, "1"), line(exempt, "2")});
  post("", day, {line(five_, "1"), line(twelve_, "1"), line(eighteen_, "3")});
  // A credit note against the local B2B invoice and one against the B2CL invoice.
  for (const Json& invoice : {local, large}) {
    const Json& first = invoice["items"][0];
    const auto returned = call("POST", "/sales-returns",
                               {{"salesInvoiceId", invoice["id"]},
                                {"reason", "Damaged"},
                                {"refundMode", nullptr},
                                {"items", Json::array({{{"salesInvoiceItemId", first["id"]},
                                                        {"baseQuantity", "7"},
                                                        {"resaleable", false}}})}},
                               acme_token_);
    ASSERT_EQ(returned.status, 201) << returned.body;
  }
  // A cancelled invoice: only counted among the documents issued.
  const Json cancelled = post(local_b2b_, day, {line(twelve_, "40")});
  const auto cancel = call("POST", "/sales-invoices/" + cancelled["id"].get<std::string>() + "/cancel",
                           {{"reason", "Wrong buyer"}}, acme_token_);
  ASSERT_LT(cancel.status, 300) << cancel.body;

  const std::string range = "?from=" + day + "&to=" + month + "-28";
  const auto r1 = get("/gst/gstr1" + range, acme_token_);
  const auto r3 = get("/gst/gstr3b" + range, acme_token_);
  ASSERT_EQ(r1.status, 200) << r1.body;
  ASSERT_EQ(r3.status, 200) << r3.body;
  const Json g1 = r1.json();
  const Json g3 = r3.json();

  EXPECT_EQ(g1["b2b"].size(), 2u);
  ASSERT_EQ(g1["b2cl"].size(), 1u);
  EXPECT_EQ(g1["b2cl"][0]["documentNo"], large["documentNo"]);
  EXPECT_EQ(g1["cdnr"].size(), 1u);
  ASSERT_EQ(g1["cdnur"].size(), 1u);
  EXPECT_EQ(g1["cdnur"][0]["originalInvoiceNo"], large["documentNo"]);
  // The local B2B invoice: one item per rate; its nil-rated line is in the nil table instead.
  ASSERT_EQ(g1["b2b"][0]["documentNo"], local["documentNo"]);
  EXPECT_EQ(g1["b2b"][0]["items"].size(), 3u);
  // The nil table: the nil-rated line to the registered buyer, the exempt one to the clinic.
  ASSERT_EQ(g1["nilExempt"].size(), 2u);
  EXPECT_EQ(g1["nilExempt"][0]["supplyType"], "INTRAB2B");
  EXPECT_EQ(g1["nilExempt"][1]["supplyType"], "INTRAB2C");
  EXPECT_EQ(g1["nilExempt"][1]["exempt"], "100.00");
  EXPECT_EQ(paise(g1["nilExempt"][0]["nilRated"]) + paise(g1["nilExempt"][1]["exempt"]),
            paise(g3["outwardNilRated"]["taxableValue"]));
  for (const Json& doc : g1["b2b"]) EXPECT_NE(doc["documentNo"], cancelled["documentNo"]);
  // Invoices: six posted and one cancelled in one series; two credit notes.
  ASSERT_EQ(g1["documents"].size(), 2u);
  EXPECT_EQ(g1["documents"][0]["total"], 7);
  EXPECT_EQ(g1["documents"][0]["cancelled"], 1);
  EXPECT_EQ(g1["documents"][1]["total"], 2);

  const Totals sections = section_totals(g1);
  EXPECT_EQ(sections, hsn_totals(g1));
  Totals table31;
  table31.add(g3["outwardTaxable"]);
  table31.taxable += paise(g3["outwardNilRated"]["taxableValue"]);
  EXPECT_EQ(sections, table31);
  EXPECT_GT(paise(g3["outwardNilRated"]["taxableValue"]), 0);

  // The OUTPUT_* accounts moved by exactly the returns' tax in the month.
  auto moved = [&](std::string_view code) {
    return *acme_->query_int64(
        "SELECT CAST(COALESCE(SUM(l.credit_paise - l.debit_paise), 0) AS BIGINT) FROM voucher_lines l JOIN "
        "ledger_accounts a ON a.id = l.account_id WHERE a.system_code = :code AND l.voucher_date >= :from AND "
        "l.voucher_date <= :to",
        {{"code", code}, {"from", day}, {"to", month + "-31"}});
  };
  EXPECT_EQ(sections.igst, moved("OUTPUT_IGST"));
  EXPECT_EQ(sections.cgst, moved("OUTPUT_CGST"));
  EXPECT_EQ(sections.sgst, moved("OUTPUT_SGST"));
  EXPECT_EQ(sections.cess, moved("OUTPUT_CESS"));
  EXPECT_GT(sections.igst, 0);
  EXPECT_GT(sections.cgst, 0);

  // 3.2 lists the unregistered Karnataka supplies, net of the B2CL credit note.
  ASSERT_EQ(g3["interStateUnregistered"].size(), 1u);
  EXPECT_EQ(g3["interStateUnregistered"][0]["placeOfSupply"], "29-Karnataka");
  // No purchases: output tax is the net and the note says it is all paid in cash.
  EXPECT_EQ(paise(g3["netBeforeSetOff"]["igst"]), sections.igst);
  EXPECT_NE(g3["setOffNote"].get<std::string>().find("Payable in cash"), std::string::npos);
}

TEST_P(GstReturnsApiTest, TheB2clLimitFollowsTheInvoiceDate) {
  // ₹1,50,080 to an unregistered buyer in another state: above the limit from 2024-08-01 only.
  const Json july = post(other_b2c_, "2024-07-15", {line(twelve_, "134")});
  const Json august = post(other_b2c_, "2024-08-15", {line(twelve_, "134")});
  ASSERT_EQ(july["totalAmount"], "150080.00");
  const Json g1_july = get("/gst/gstr1?from=2024-07-01&to=2024-07-31", acme_token_).json();
  const Json g1_august = get("/gst/gstr1?from=2024-08-01&to=2024-08-31", acme_token_).json();
  EXPECT_TRUE(g1_july["b2cl"].empty());
  ASSERT_EQ(g1_july["b2cs"].size(), 1u);
  EXPECT_EQ(g1_july["b2cs"][0]["supplyType"], "INTER");
  EXPECT_EQ(g1_july["b2cs"][0]["taxableValue"], "134000.00");
  ASSERT_EQ(g1_august["b2cl"].size(), 1u);
  EXPECT_EQ(g1_august["b2cl"][0]["documentNo"], august["documentNo"]);
  EXPECT_TRUE(g1_august["b2cs"].empty());
  // The HSN summary keeps one table before May 2025.
  EXPECT_FALSE(g1_july["hsnSplitByBuyer"].get<bool>());
  EXPECT_EQ(g1_july["hsn"][0]["uqc"], "TBS");
}

TEST_P(GstReturnsApiTest, RefusesBadPeriodsAndCallersWithoutGstView) {
  for (const char* query : {"", "?from=2025-01-01", "?from=2025-01-01&to=2025-02-28", "?from=2025-1-1&to=2025-01-31",
                            "?from=2025-01-31&to=2025-01-01"}) {
    EXPECT_EQ(get(std::string("/gst/gstr1") + query, acme_token_).status, 400) << query;
    EXPECT_EQ(get(std::string("/gst/gstr3b") + query, acme_token_).status, 400) << query;
  }
  add_user(*acme_, "clerk", "BILLING_CLERK");
  const std::string clerk = sign_in("acme", "clerk");
  EXPECT_EQ(get("/gst/gstr1?from=2025-01-01&to=2025-01-31", clerk).status, 403);
  EXPECT_EQ(get("/gst/gstr3b?from=2025-01-01&to=2025-01-31", beta_token_).json()["outwardTaxable"]["igst"], "0.00");
}

}  // namespace

CVL_BOTH_BACKENDS(GstReturnsApiTest);

}  // namespace cvl::service::api::testing
