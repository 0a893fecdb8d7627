// GET /lookups over loopback on both backends: every reference list, active records only and in
// their order, branch and warehouse limits per user, and tenant isolation.
#include "api/admin/lookups.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "db/ids.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Writes rows straight into a tenant's database, asks for the lookups over HTTP and compares the
// lists that come back. insert() and limit() prepare the records and the users' restrictions,
// lookups() fetches the whole answer, and column() cuts a list down to one field so that its
// content and order are checked together. Branches have to be stored before the warehouses and
// user limits that refer to them by code. The expected lists also count on the records a new
// tenant starts with, such as the HO branch and the MAIN warehouse.
constexpr db::Sql kInsertBranch =
    "INSERT INTO branches (id, code, name, state_code, state, status, created_at, updated_at) "
    "VALUES (:id, :code, :name, '27', 'Maharashtra', :status, :now, :now)";
// The branch is found by its code, and the subquery gives NULL when no branch has that code, so
// the branch must be inserted first.
constexpr db::Sql kInsertWarehouse =
    "INSERT INTO warehouses (id, branch_id, code, name, status, created_at, updated_at) "
    "VALUES (:id, (SELECT id FROM branches WHERE code = :branch), :code, :name, :status, :now, :now)";
constexpr db::Sql kInsertManufacturer =
    "INSERT INTO manufacturers (id, code, name, status, created_at, updated_at) "
    "VALUES (:id, :code, :name, :status, :now, :now)";
constexpr db::Sql kInsertPriceList =
    "INSERT INTO price_lists (id, code, name, status, created_at, updated_at) "
    "VALUES (:id, :code, :name, :status, :now, :now)";
constexpr db::Sql kDeactivateUnit = "UPDATE units SET status = 'INACTIVE' WHERE code = :code";
// An INSERT from a SELECT adds no row and reports no error when the code is unknown; limit()
// therefore checks the row count as well.
constexpr db::Sql kLimitBranch =
    "INSERT INTO user_branches (user_id, branch_id) SELECT :user_id, id FROM branches WHERE code = :code";
constexpr db::Sql kLimitWarehouse =
    "INSERT INTO user_warehouses (user_id, warehouse_id) SELECT :user_id, id FROM warehouses WHERE code = :code";

std::string now_text() { return db::timestamp_utc(std::chrono::system_clock::now()); }

// The `field` of each element of a list, in order.
std::vector<std::string> column(const Json& list, const char* field) {
  std::vector<std::string> out;
  // An element without the field becomes "?", so it shows up as a difference in the compared list.
  for (const Json& item : list) out.push_back(item.value(field, "?"));
  return out;
}

using Names = std::vector<std::string>;

class LookupsApiTest : public ApiTest {
 protected:
  void add_routes(http::Router& router) override { add_lookup_routes(router, store()); }

  // Takes the parameters by value because it appends id and now itself; callers pass only the
  // remaining ones. ASSERT_* needs a function returning void and leaves only this helper, not the
  // test that called it.
  void insert(db::Db& db, const db::Sql& sql, db::Params params) {
    params.push_back({"id", db::new_id()});
    params.push_back({"now", now_text()});
    const auto done = db.execute(sql, params);
    ASSERT_TRUE(done.ok()) << done.error().message;
    ASSERT_EQ(*done, 1);
  }

  // Each call adds one row, so calling it again for the same user widens that user's set: "cold"
  // ends up with two warehouses.
  void limit(const db::Sql& sql, const std::string& user_id, const char* code) {
    const auto done = acme_->execute(sql, {{"user_id", user_id}, {"code", code}});
    ASSERT_TRUE(done.ok()) << done.error().message;
    ASSERT_EQ(*done, 1) << code;
  }

  // Uses EXPECT_EQ because a function that returns a value cannot hold an ASSERT_*; after a wrong
  // status the test goes on with whatever body came back.
  Json lookups(const std::string& token) {
    const auto answer = get("/lookups", token);
    EXPECT_EQ(answer.status, 200) << answer.body;
    return answer.json();
  }
};

// The names are chosen so that a wrong order shows. Sorted as text, the tax profiles would run 0,
// 12, 18, 28, 5 instead of 0, 5, 12, 18, 28, and sorted by code, "sun Pharma" (M00001) would come
// before "Cipla" (M00002).
TEST_P(LookupsApiTest, EveryListHoldsActiveRecordsInItsOrder) {
  // Quotes, a statement end, a comment mark, a path and LIKE wildcards in one name: it comes back
  // unchanged only if it is bound as a value in SQL and escaped in JSON.
  const std::string hostile = "Robert'); DROP TABLE manufacturers;-- \"../x\" 100%_";
  insert(*acme_, kInsertManufacturer, {{"code", "M00001"}, {"name", "sun Pharma"}, {"status", "ACTIVE"}});
  insert(*acme_, kInsertManufacturer, {{"code", "M00002"}, {"name", "Cipla"}, {"status", "ACTIVE"}});
  // Would be first by name, so an inactive record that slipped through changes the front of the
  // list.
  insert(*acme_, kInsertManufacturer, {{"code", "M00003"}, {"name", "Abbott"}, {"status", "INACTIVE"}});
  insert(*acme_, kInsertManufacturer, {{"code", "M00004"}, {"name", hostile}, {"status", "ACTIVE"}});
  insert(*acme_, kInsertManufacturer, {{"code", "M00005"}, {"name", "Dr. Reddy’s डॉ."}, {"status", "ACTIVE"}});
  insert(*acme_, kInsertPriceList, {{"code", "RETAIL"}, {"name", "Retail chemists"}, {"status", "ACTIVE"}});
  insert(*acme_, kInsertPriceList, {{"code", "OLD"}, {"name", "Old list"}, {"status", "INACTIVE"}});
  insert(*acme_, kInsertPriceList, {{"code", "HOSP"}, {"name", "hospitals"}, {"status", "ACTIVE"}});
  ASSERT_TRUE(acme_->execute(kDeactivateUnit, {{"code", "GM"}}).ok());

  const Json all = lookups(acme_token_);
  // One key for each of the ten lists checked below; a new list in the answer has to be counted
  // here too.
  EXPECT_EQ(all.size(), 10u) << all.dump();

  // Stops the test unless there is exactly one branch, since indexing a constant empty array is
  // undefined.
  ASSERT_EQ(all["branches"].size(), 1u);
  const Json head = all["branches"][0];
  EXPECT_EQ(head["code"], "HO");
  EXPECT_EQ(head["name"], "Head office");
  EXPECT_FALSE(head.value("id", "").empty());
  ASSERT_EQ(all["warehouses"].size(), 1u);
  EXPECT_EQ(all["warehouses"][0]["code"], "MAIN");
  EXPECT_EQ(all["warehouses"][0]["branchId"], head["id"]);

  // By name ignoring case; hostile and non-ASCII names come back literally.
  EXPECT_EQ(column(all["manufacturers"], "name"), (Names{"Cipla", "Dr. Reddy’s डॉ.", hostile, "sun Pharma"}));
  // Shows that case is ignored: in byte order "R" comes before "h", which would put "Retail
  // chemists" first.
  EXPECT_EQ(column(all["priceLists"], "name"), (Names{"hospitals", "Retail chemists"}));
  EXPECT_EQ(all["priceLists"][0].size(), 2u);  // id and name
  EXPECT_EQ(column(all["categories"], "name").front(), "Analgesics");
  EXPECT_EQ(all["categories"].size(), 10u);

  // Tax profiles by the rate in force, not by their names' text.
  EXPECT_EQ(column(all["taxProfiles"], "name"), (Names{"GST 0%", "GST 5%", "GST 12%", "GST 18%", "GST 28%"}));

  // Reference lists keep their own order; an inactive unit is left out.
  ASSERT_EQ(all["dosageForms"].size(), 17u);
  // Dosage forms are plain strings, not objects with a code and a name, so column() does not apply
  // to them.
  EXPECT_EQ(all["dosageForms"][0], "TABLET");
  EXPECT_EQ(all["dosageForms"][16], "OTHER");
  EXPECT_EQ(column(all["schedules"], "code"), (Names{"NONE", "G", "H", "H1", "X", "NARCOTIC"}));
  EXPECT_EQ(all["schedules"][3]["name"], "Schedule H1");
  // Eleven of the twelve units, because GM was deactivated above.
  EXPECT_EQ(column(all["units"], "code"),
            (Names{"TAB", "CAP", "STRIP", "BOX", "BOTTLE", "VIAL", "AMP", "TUBE", "SACHET", "ML", "PCS"}));
  EXPECT_EQ(column(all["customerTypes"], "code"),
            (Names{"MEDICAL_SHOP", "PHARMACY", "HOSPITAL", "CLINIC", "DISTRIBUTOR", "INSTITUTION"}));
  EXPECT_EQ(all["customerTypes"][0]["name"], "Medical shop");
}

// Without limit rows a user sees every active branch and warehouse. A branch limit narrows both
// lists, a warehouse limit narrows only the warehouses, and with both a warehouse must pass each
// of them.
TEST_P(LookupsApiTest, BranchesAndWarehousesFollowTheUsersLimits) {
  insert(*acme_, kInsertBranch, {{"code", "NSK"}, {"name", "Nashik"}, {"status", "ACTIVE"}});
  insert(*acme_, kInsertBranch, {{"code", "AUR"}, {"name", "Aurangabad"}, {"status", "ACTIVE"}});
  insert(*acme_, kInsertBranch, {{"code", "OLD"}, {"name", "Closed depot"}, {"status", "INACTIVE"}});
  const auto warehouse = [&](const char* branch, const char* code, const char* name, const char* status) {
    insert(*acme_, kInsertWarehouse, {{"branch", branch}, {"code", code}, {"name", name}, {"status", status}});
  };
  warehouse("NSK", "NSK-1", "Nashik store", "ACTIVE");
  warehouse("NSK", "NSK-2", "Nashik cold", "ACTIVE");
  warehouse("AUR", "AUR-1", "Aurangabad store", "ACTIVE");
  // Inactive itself in an active branch, the reverse of the next case, so each status is tested on
  // its own.
  warehouse("HO", "SPARE", "Spare room", "INACTIVE");
  // Active, but its branch is closed: offered to no one.
  warehouse("OLD", "OLD-1", "Old store", "ACTIVE");

  add_user(*acme_, "free", "BILLING_CLERK");
  const std::string nashik = add_user(*acme_, "nashik", "BILLING_CLERK");
  limit(kLimitBranch, nashik, "NSK");
  const std::string cold = add_user(*acme_, "cold", "STOCK_KEEPER");
  limit(kLimitBranch, cold, "NSK");
  limit(kLimitWarehouse, cold, "NSK-2");
  limit(kLimitWarehouse, cold, "AUR-1");  // outside the user's branches: not offered
  const std::string stranded = add_user(*acme_, "stranded", "DELIVERY_AGENT");
  // The only permitted branch is inactive. The lists must then be empty and not fall back to
  // everything, as they would if "nothing left" were taken for "no limits".
  limit(kLimitBranch, stranded, "OLD");
  const std::string stores = add_user(*acme_, "stores", "STOCK_KEEPER");
  // Has a warehouse limit but no branch limit, so all three active branches stay on offer beside
  // the single warehouse.
  limit(kLimitWarehouse, stores, "MAIN");

  struct Case {
    const char* username;
    Names branches;
    Names warehouses;
  };
  // Warehouses are ordered by name, not code: "Nashik cold" (NSK-2) comes before "Nashik store"
  // (NSK-1).
  const Case cases[] = {
      // The owner's own rows (head office, main warehouse) never narrow the owner's choice.
      {"owner", {"AUR", "HO", "NSK"}, {"AUR-1", "MAIN", "NSK-2", "NSK-1"}},
      {"free", {"AUR", "HO", "NSK"}, {"AUR-1", "MAIN", "NSK-2", "NSK-1"}},
      {"nashik", {"NSK"}, {"NSK-2", "NSK-1"}},
      {"cold", {"NSK"}, {"NSK-2"}},
      {"stranded", {}, {}},
      {"stores", {"AUR", "HO", "NSK"}, {"MAIN"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.username);
    const Json answer = lookups(sign_in("acme", c.username));
    EXPECT_EQ(column(answer["branches"], "code"), c.branches);
    EXPECT_EQ(column(answer["warehouses"], "code"), c.warehouses);  // by name
    // The rest is the tenant's, whatever the limits.
    EXPECT_EQ(answer["units"].size(), 12u);
  }
}

TEST_P(LookupsApiTest, AnySignedInUserOfTheTenantReadsOnlyItsOwnLists) {
  insert(*acme_, kInsertManufacturer, {{"code", "ACME-M"}, {"name", "Acme only"}, {"status", "ACTIVE"}});
  insert(*beta_, kInsertManufacturer, {{"code", "BETA-M"}, {"name", "Beta only"}, {"status", "ACTIVE"}});

  // A user without any role or permission may still read the lookups.
  add_user(*acme_, "nobody", "");
  const Json seen_by_nobody = lookups(sign_in("acme", "nobody"));
  EXPECT_EQ(column(seen_by_nobody["manufacturers"], "name"), (Names{"Acme only"}));

  const Json acme = lookups(acme_token_);
  const Json beta = lookups(beta_token_);
  EXPECT_EQ(column(beta["manufacturers"], "name"), (Names{"Beta only"}));
  ASSERT_EQ(beta["branches"].size(), 1u);
  // Both tenants start with a head office of their own, so only the ids can show that the rows are
  // not shared.
  EXPECT_NE(beta["branches"][0]["id"], acme["branches"][0]["id"]);
  EXPECT_NE(beta["warehouses"][0]["id"], acme["warehouses"][0]["id"]);
  EXPECT_NE(beta["categories"][0]["id"], acme["categories"][0]["id"]);

  EXPECT_EQ(get("/lookups", "").status, 401);
  EXPECT_EQ(get("/lookups", "not-a-token").status, 401);
  // Sent with a valid token, so the refusal concerns the method and not the sign-in.
  EXPECT_EQ(call("POST", "/lookups", Json::object(), acme_token_).status, 405);
}

// TEST_P only defines the tests; they run once the suite is instantiated with its parameters, here
// the backends.
CVL_BOTH_BACKENDS(LookupsApiTest);

}  // namespace
}  // namespace cvl::service::api
