// INITIALIZE over a migrated tenant database, on both backends.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>

#include "support/test_storage.hpp"
#include "tenancy/initial_data.hpp"
#include "tenancy/permissions.hpp"

namespace cvl::service::tenancy {
namespace {

using namespace std::chrono;
using db::testing::BackendTest;

// The registration data the tests start from. Each call returns a fresh value, so a test can alter
// its own copy and still compare stored text with acme() afterwards. The password hash is only
// compared as text here.
InitialTenant acme() {
  InitialTenant t;
  t.legal_name = "Acme Pharma Distributors Pvt Ltd";
  t.gstin = "29ABCDE1234F1Z5";
  t.state_code = "29";
  t.state = "Karnataka";
  t.city = "Bengaluru";
  t.phone = "+91 80 1234 5678";
  t.owner_full_name = "Asha Rao";
  t.owner_email = "asha@acme.example";
  t.owner_username = "asha";
  t.owner_password_hash = "$argon2id$v=19$m=65536,t=2,p=1$c29tZXNhbHQ$aGFzaA";
  return t;
}

// A January date falls in the financial year that began the previous April, so 2027-01-15 belongs
// to FY2026-27 with short code 26-27. Moving this date to April or later changes the year code and
// the invoice prefix expected below.
constexpr year_month_day kToday{year{2027}, month{1}, day{15}};

// Plain date arithmetic without a database, so it runs once and not per backend.
TEST(FinancialYearTest, AprilToMarch) {
  struct Case {
    year_month_day day;
    const char* code;
    const char* start;
    const char* end;
    const char* short_code;
  };
  // The first three cases sit on both edges of the year: 31 March 2027 still belongs to the year
  // begun in 2026, and one day later the next year starts. The last case crosses a century: the
  // year ends in 2100, whose two digits are 00, while the end date keeps all four.
  const Case cases[] = {
      {{year{2026}, April, day{1}}, "FY2026-27", "2026-04-01", "2027-03-31", "26-27"},
      {{year{2027}, March, day{31}}, "FY2026-27", "2026-04-01", "2027-03-31", "26-27"},
      {{year{2027}, April, day{1}}, "FY2027-28", "2027-04-01", "2028-03-31", "27-28"},
      {{year{2099}, December, day{31}}, "FY2099-00", "2099-04-01", "2100-03-31", "99-00"},
  };
  for (const auto& c : cases) {
    const FinancialYear fy = financial_year_of(c.day);
    EXPECT_EQ(fy.code, c.code);
    EXPECT_EQ(fy.start_date, c.start);
    EXPECT_EQ(fy.end_date, c.end);
    EXPECT_EQ(fy.short_code, c.short_code);
  }
}

// Runs once per backend through the instantiation at the end. Its helpers reduce the database to
// numbers that can be compared between runs.
class InitialDataTest : public BackendTest {
 protected:
  // A failed query is reported without ending the test and answers -1, which no COUNT(*) can
  // return, so it is never mistaken for an empty table.
  std::int64_t count(db::Db& db, const db::Sql& sql, const db::Params& params = {}) {
    auto n = db.query_int64(sql, params);
    EXPECT_TRUE(n.ok()) << (n.ok() ? "" : n.error().message);
    return n.ok() ? *n : -1;
  }

  // Rows of every table INITIALIZE fills, in one string, to compare two runs.
  std::string counts(db::Db& db) {
    std::string out;
    // The order of the queries is fixed, so two results can be compared as plain text. A table
    // that INITIALIZE starts to fill must be added here, or duplicates in it after a second run go
    // unnoticed.
    for (const db::Sql& sql : {db::Sql("SELECT COUNT(*) FROM company"), db::Sql("SELECT COUNT(*) FROM branches"),
                               db::Sql("SELECT COUNT(*) FROM warehouses"), db::Sql("SELECT COUNT(*) FROM users"),
                               db::Sql("SELECT COUNT(*) FROM user_roles"), db::Sql("SELECT COUNT(*) FROM units"),
                               db::Sql("SELECT COUNT(*) FROM dosage_forms"),
                               db::Sql("SELECT COUNT(*) FROM drug_schedules"),
                               db::Sql("SELECT COUNT(*) FROM customer_types"),
                               db::Sql("SELECT COUNT(*) FROM categories"),
                               db::Sql("SELECT COUNT(*) FROM tax_profiles"), db::Sql("SELECT COUNT(*) FROM tax_rates"),
                               db::Sql("SELECT COUNT(*) FROM roles"),
                               db::Sql("SELECT COUNT(*) FROM role_permissions"),
                               db::Sql("SELECT COUNT(*) FROM ledger_accounts"),
                               db::Sql("SELECT COUNT(*) FROM financial_years"),
                               db::Sql("SELECT COUNT(*) FROM number_series"),
                               db::Sql("SELECT COUNT(*) FROM code_series")}) {
      // The space keeps neighbouring counts apart: 1 and 12 would otherwise read the same as 11
      // and 2.
      out += std::to_string(count(db, sql)) + " ";
    }
    return out;
  }
};

TEST_P(InitialDataTest, CreatesTheWorkspaceAndItsReferenceData) {
  auto db = provisioned("acme");
  CVL_ASSERT_OK(initialize_tenant(*db, acme(), kToday));

  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM units"), 12);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM dosage_forms"), 17);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM drug_schedules"), 6);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM drug_schedules WHERE in_schedule_register = 1 AND code IN ('H1', 'X')"), 2);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM customer_types"), 6);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM categories"), 10);

  // One rate per profile from the start of GST: IGST the percent, CGST = SGST half.
  auto rates = db->query(
      "SELECT p.code, r.effective_from, r.igst_thousandths, r.cgst_thousandths, r.sgst_thousandths, "
      "r.cess_thousandths FROM tax_profiles p JOIN tax_rates r ON r.tax_profile_id = p.id ORDER BY r.igst_thousandths");
  CVL_ASSERT_OK(rates);
  // This must stop the test on a mismatch, because the loop below indexes rows 0 to 4 directly.
  ASSERT_EQ(rates->size(), 5u);
  // Ascending like the ORDER BY of the query, so row i belongs to percents[i].
  const std::int64_t percents[] = {0, 5, 12, 18, 28};
  for (std::size_t i = 0; i < 5; ++i) {
    const auto& rate = (*rates)[i];
    EXPECT_EQ(rate.text("code"), "GST" + std::to_string(percents[i]));
    EXPECT_EQ(rate.text("effective_from"), "2017-07-01");
    // Rates are whole thousandths of a percent, which keeps halves exact: 5 percent is 5000 for
    // IGST and 2500 each for CGST and SGST.
    EXPECT_EQ(rate.int64("igst_thousandths"), percents[i] * 1000);
    EXPECT_EQ(rate.int64("cgst_thousandths"), percents[i] * 500);
    EXPECT_EQ(rate.int64("sgst_thousandths"), percents[i] * 500);
    EXPECT_EQ(rate.int64("cess_thousandths"), 0);
  }

  // The company and its head office carry the registration, stored as given.
  auto company = db->query_one("SELECT legal_name, gstin, state_code, state FROM company");
  CVL_ASSERT_OK(company);
  EXPECT_EQ(company->text("legal_name"), "Acme Pharma Distributors Pvt Ltd");
  EXPECT_EQ(company->text("gstin"), "29ABCDE1234F1Z5");
  // The join counts pairs of head office and default warehouse, so 1 also rules out a second
  // default warehouse in that branch.
  EXPECT_EQ(count(*db,
                  "SELECT COUNT(*) FROM branches b JOIN warehouses w ON w.branch_id = b.id "
                  "WHERE b.is_head_office = 1 AND b.code = 'HO' AND b.state_code = '29' AND w.is_default = 1"),
            1);

  // The owner: the given hash, the owner role, the head office and default warehouse.
  auto owner = db->query_one(
      "SELECT u.username, u.password_hash, u.is_owner, r.code AS role FROM users u "
      "JOIN user_roles ur ON ur.user_id = u.id JOIN roles r ON r.id = ur.role_id "
      "JOIN warehouses w ON w.id = u.default_warehouse_id AND w.is_default = 1");
  // The inner joins keep only a user who has a role and whose default warehouse is flagged as
  // default, so the values read below belong to a fully linked owner.
  CVL_ASSERT_OK(owner);
  EXPECT_EQ(owner->text("username"), "asha");
  EXPECT_EQ(owner->text("password_hash"), acme().owner_password_hash);
  EXPECT_EQ(owner->text("role"), "DISTRIBUTOR_OWNER");

  // Roles: eight system roles; the owner holds the whole catalogue; every code granted exists.
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM roles WHERE is_system = 1"), 8);
  const auto catalogue = permission_catalogue();
  // The expected number comes from the catalogue itself, so a new permission needs no edit here
  // but must reach the owner role.
  EXPECT_EQ(count(*db,
                  "SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.role_id "
                  "WHERE r.code = 'DISTRIBUTOR_OWNER'"),
            static_cast<std::int64_t>(catalogue.size()));
  // Checks the other direction: a code granted to a role but absent from the catalogue fails and
  // is printed.
  std::set<std::string> known;
  for (const auto& p : catalogue) known.emplace(p.code);
  auto granted = db->query("SELECT DISTINCT permission_code FROM role_permissions");
  CVL_ASSERT_OK(granted);
  for (const auto& row : *granted) EXPECT_TRUE(known.contains(row.text("permission_code"))) << row.text("permission_code");
  // One match out of two codes means the agent holds one and lacks the other; a role with both
  // would give 2.
  EXPECT_EQ(count(*db,
                  "SELECT COUNT(*) FROM role_permissions rp JOIN roles r ON r.id = rp.role_id "
                  "WHERE r.code = 'DELIVERY_AGENT' AND rp.permission_code IN ('DELIVERY_UPDATE', 'SALES_POST')"),
            1);

  // Chart of accounts: every system code once; control flags where postings alone may reach.
  for (const char* code : {"CASH", "BANK", "DEBTORS", "CREDITORS", "STOCK", "SALES", "SALES_RETURNS", "COGS",
                           "PURCHASE_RETURNS", "OUTPUT_CGST", "OUTPUT_SGST", "OUTPUT_IGST", "OUTPUT_CESS",
                           "INPUT_CGST", "INPUT_SGST", "INPUT_IGST", "INPUT_CESS", "ROUND_OFF", "STOCK_ADJUSTMENT",
                           "CAPITAL", "RETAINED_EARNINGS", "CUSTOMER_ADVANCES", "SUPPLIER_ADVANCES"}) {
    // Exactly one row: 0 means the account is missing, 2 that it was created twice.
    EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM ledger_accounts WHERE system_code = :code", {{"code", code}}), 1) << code;
  }
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM ledger_accounts WHERE is_control = 1 AND system_code IN "
                       "('DEBTORS', 'CREDITORS', 'OUTPUT_IGST', 'CUSTOMER_ADVANCES')"),
            4);
  // A count of 0 would also hold if these accounts were missing, but the loop above has already
  // found each of them once.
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM ledger_accounts WHERE is_control = 1 AND system_code IN "
                       "('CASH', 'BANK', 'ROUND_OFF', 'CAPITAL')"),
            0);
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM ledger_accounts WHERE is_default_bank = 1 AND system_code = 'BANK'"), 1);
  // These accounts have no system code to look them up by, so only their presence is checked, not
  // their number.
  EXPECT_GT(count(*db, "SELECT COUNT(*) FROM ledger_accounts WHERE system_code IS NULL AND account_type = 'EXPENSE'"), 0);

  // The open year and its number series for the head office.
  auto year_row = db->query_one("SELECT code, start_date, end_date, status FROM financial_years");
  CVL_ASSERT_OK(year_row);
  EXPECT_EQ(year_row->text("code"), "FY2026-27");
  EXPECT_EQ(year_row->text("status"), "OPEN");
  // The filter is part of the check: a series with another width or an already advanced counter
  // drops out of the 14.
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM number_series WHERE next_number = 1 AND digits = 6"), 14);
  auto invoice = db->query_one("SELECT prefix FROM number_series WHERE document_kind = 'INV'");
  CVL_ASSERT_OK(invoice);
  // The prefix joins the document kind, the head office code HO and the short code of the year
  // that contains kToday.
  EXPECT_EQ(invoice->text("prefix"), "INV/HO/26-27/");
  EXPECT_EQ(count(*db, "SELECT COUNT(*) FROM code_series WHERE digits = 5 AND next_number = 1"), 4);
}

// Equal counts show that nothing was added or removed, but not that a row was overwritten or
// replaced. The company name and the owner's id are therefore compared separately.
TEST_P(InitialDataTest, RunningAgainChangesNothing) {
  auto db = provisioned("acme");
  CVL_ASSERT_OK(initialize_tenant(*db, acme(), kToday));
  const std::string first = counts(*db);
  auto owner_id = db->query_one("SELECT id FROM users WHERE is_owner = 1");
  CVL_ASSERT_OK(owner_id);

  // A second run, even with other registration data, keeps what is there.
  InitialTenant other = acme();
  // The new username and email collide with nothing stored, so no uniqueness rule on them would
  // stop a second owner; only INITIALIZE itself can.
  other.legal_name = "Someone Else";
  other.owner_username = "other";
  other.owner_email = "other@example.com";
  CVL_ASSERT_OK(initialize_tenant(*db, other, kToday));
  EXPECT_EQ(counts(*db), first);
  auto company = db->query_one("SELECT legal_name FROM company");
  CVL_ASSERT_OK(company);
  EXPECT_EQ(company->text("legal_name"), acme().legal_name);
  auto owner_again = db->query_one("SELECT id FROM users WHERE is_owner = 1");
  CVL_ASSERT_OK(owner_again);
  // The same id shows that the owner row was kept, not deleted and created again, which the counts
  // would miss.
  EXPECT_EQ(owner_again->text("id"), owner_id->text("id"));
}

// The counts after a complete run are the target that the repaired database must reach again.
TEST_P(InitialDataTest, FillsInWhatAPartialRunLeftOut) {
  auto db = provisioned("acme");
  CVL_ASSERT_OK(initialize_tenant(*db, acme(), kToday));
  const std::string full = counts(*db);
  // Take away pieces, as an older or interrupted run might have left it.
  for (const db::Sql& sql : {db::Sql("DELETE FROM number_series WHERE document_kind IN ('INV', 'JV')"),
                             db::Sql("DELETE FROM tax_rates WHERE igst_thousandths = 12000"),
                             db::Sql("DELETE FROM role_permissions WHERE permission_code = 'SALES_POST'"),
                             db::Sql("DELETE FROM units WHERE code = 'TAB'")}) {
    // The deletions leave other rows in the same tables, for example four of the five tax rates.
    // An INITIALIZE that skipped every table already holding rows would therefore fail this test.
    CVL_ASSERT_OK(db->execute(sql));
  }
  // Same tenant and same date as the first run, so the missing number series belong to the same
  // financial year.
  CVL_ASSERT_OK(initialize_tenant(*db, acme(), kToday));
  // Equality works both ways: the deleted rows are back, and the rows that were left in place were
  // not doubled.
  EXPECT_EQ(counts(*db), full);
}

// Without this instantiation the TEST_P bodies above would compile but have no backend to run on.
CVL_BOTH_BACKENDS(InitialDataTest);

}  // namespace
}  // namespace cvl::service::tenancy
