// The product master over loopback on both backends: create, read, list and search, update with
// its version, status, packings and barcodes, schemes, permissions and tenant isolation.
#include "api/masters/products.hpp"
#include "api/masters/product_search.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "../stock/stock_test_records.hpp"
#include "db/ids.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

constexpr db::Sql kInsertManufacturer =
    "INSERT INTO manufacturers (id, code, name, status, created_at, updated_at) "
    "VALUES (:id, :code, :name, 'ACTIVE', :now, :now)";
// This query and the next both name their parameter :key, so that id_of can run either of them.
constexpr db::Sql kTaxProfile = "SELECT id FROM tax_profiles WHERE code = :key";
constexpr db::Sql kCategory = "SELECT id FROM categories WHERE name = :key";

// Two tenants, acme and beta, with manufacturers and two users of limited rights added to acme.
// product() builds a valid body from the ids found in SetUp; the tests change parts of it and send
// it through create() when it should succeed, or through call() when the status is what matters.
class ProductsApiTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip in the base SetUp returns only from that function, so this one must stop by itself
    // before it uses tenants that may not have been set up.
    if (IsSkipped()) return;
    gst12_ = id_of(*acme_, kTaxProfile, "GST12");
    // The same code as gst12_ but beta's own row. The isolation tests send it to acme and expect
    // it to be refused.
    beta_gst12_ = id_of(*beta_, kTaxProfile, "GST12");
    cardiac_ = id_of(*acme_, kCategory, "Cardiac");
    cipla_ = add_manufacturer(*acme_, "CIP", "Cipla Ltd");
    sun_ = add_manufacturer(*acme_, "SUN", "Sun Pharma");
    add_user(*acme_, "clerk", "BILLING_CLERK");  // PRODUCT_VIEW only
    add_user(*acme_, "buyer", "PURCHASE_MANAGER");  // view, create, update; no PRICING_MANAGE
    // Signing in needs the users added just above, so the tokens come last.
    clerk_token_ = sign_in("acme", "clerk");
    buyer_token_ = sign_in("acme", "buyer");
  }

  void add_routes(http::Router& router) override { add_product_routes(router, store()); }

  // `sql` must take :key and return a column named id. A miss is recorded as a failure but gives
  // an empty string, so SetUp goes on and later errors may only be the result of that first one.
  static std::string id_of(db::Db& db, const db::Sql& sql, const char* value) {
    const auto row = db.query_one(sql, {{"key", value}});
    EXPECT_TRUE(row.ok());
    return row.ok() ? row->text("id") : std::string();
  }

  // Writes to the table directly, so these tests need no manufacturer endpoint. The returned id is
  // what a product's manufacturerId refers to.
  static std::string add_manufacturer(db::Db& db, const char* code, const char* name) {
    const std::string id = db::new_id();
    const auto done = db.execute(kInsertManufacturer, {{"id", id}, {"code", code}, {"name", name},
                                                       {"now", db::timestamp_utc(std::chrono::system_clock::now())}});
    EXPECT_TRUE(done.ok());
    return id;
  }

  // A strip of 10 tablets priced per strip, as the form sends it.
  Json product(const std::string& name, Json code = nullptr) const {
    // Valid as it stands, so a test that changes one field breaks one rule: PTS 25 is within PTR
    // 28.4, PTR and the selling price 30 are within MRP 35.50, one packing holds 1 base unit, and
    // the strip is the price unit and both defaults. Some numbers go as strings and some as JSON
    // numbers, since both are accepted. A null code asks for one from the tenant's series.
    return {{"code", std::move(code)},
            {"name", name},
            {"genericName", "Amlodipine"},
            {"brandName", nullptr},
            {"manufacturerId", cipla_},
            {"composition", nullptr},
            {"categoryId", cardiac_},
            {"dosageForm", "TABLET"},
            {"strength", "5 mg"},
            {"hsnCode", "30049099"},
            {"taxProfileId", gst12_},
            {"scheduleCode", "H"},
            {"baseUnit", "TAB"},
            {"mrp", "35.50"},
            {"ptr", 28.4},
            {"pts", "25"},
            {"purchasePrice", nullptr},
            {"sellingPrice", "30"},
            {"maxDiscountPct", "10"},
            {"reorderLevel", "0"},
            {"isBatchTracked", true},
            {"packings",
             {{{"id", nullptr}, {"unitCode", "TAB"}, {"label", "Tablet"}, {"unitsPerPack", 1},
               {"isPriceUnit", false}, {"isDefaultSale", false}, {"isDefaultPurchase", false}},
              {{"id", nullptr}, {"unitCode", "STRIP"}, {"label", "Strip of 10"}, {"unitsPerPack", "10"},
               {"isPriceUnit", true}, {"isDefaultSale", true}, {"isDefaultPurchase", true}}}},
            {"barcodes", Json::array()}};
  }

  // A `key` makes the request repeatable: the same key with the same body gets the first answer
  // again. The status check is not fatal, so after a refusal the caller goes on with the error
  // body.
  Json create(const Json& body, const std::string& key = {}) {
    const auto answer = call("POST", "/products", body, acme_token_, key);
    EXPECT_EQ(answer.status, 201) << answer.body;
    return answer.json();
  }

  std::string gst12_, beta_gst12_, cardiac_, cipla_, sun_;
  std::string clerk_token_, buyer_token_;
};

// The codes of a page's items, in order.
std::vector<std::string> codes(const Json& page) {
  std::vector<std::string> out;
  for (const Json& item : page["items"]) out.push_back(item["code"]);
  return out;
}

// Follows one product through its life. The version the tests expect moves with each successful
// write: 1 when created, 2 after the update, 3 after the deactivation.
TEST_P(ProductsApiTest, AProductIsCreatedNumberedReadAndSavedWithItsVersion) {
  const Json created = create(product("Amlokind 5"));
  const Json& p = created["product"];
  EXPECT_EQ(p["code"], "P00001");
  // Amounts come back as strings of fixed scale whatever form they were sent in: the string
  // "35.50" as "35.5000" and the number 28.4 as "28.4000". Percentages and quantities have three
  // decimals.
  EXPECT_EQ(p["mrp"], "35.5000");
  EXPECT_EQ(p["ptr"], "28.4000");
  EXPECT_EQ(p["pts"], "25.0000");
  EXPECT_TRUE(p["purchasePrice"].is_null());
  EXPECT_EQ(p["maxDiscountPct"], "10.000");
  EXPECT_EQ(p["reorderLevel"], "0.000");
  EXPECT_EQ(p["manufacturerName"], "Cipla Ltd");
  EXPECT_EQ(p["taxProfileCode"], "GST12");
  EXPECT_EQ(p["status"], "ACTIVE");
  EXPECT_EQ(p["version"], 1);
  ASSERT_EQ(created["packings"].size(), 2u);
  EXPECT_EQ(created["packings"][1]["unitsPerPack"], 10);
  EXPECT_EQ(created["packings"][1]["isDefaultSale"], true);
  const std::string id = p["id"];
  // The whole answers are compared, so what a create returns must be exactly what a later read
  // gives, here to a user who may only view.
  EXPECT_EQ(get("/products/" + id, clerk_token_).json(), created);

  // Numbering skips a code taken by hand; a code given is kept as typed.
  EXPECT_EQ(create(product("Manual", "P00002"))["product"]["code"], "P00002");
  EXPECT_EQ(create(product("Next"))["product"]["code"], "P00003");

  // An update keeps the stored packing by id, drops the one left out, adds a new one.
  Json edit = product("Amlokind 5 mg");
  edit["code"] = "AML-5";
  // The version the edit is based on. It is checked against the stored one, which is why sending
  // this same body a second time fails below.
  edit["version"] = 1;
  // The first packing carries its stored id and the box has none. The box must take over the price
  // unit and both defaults, because the strip that had them is left out and the tablet packing has
  // none of them.
  edit["packings"] = {created["packings"][0],
                      {{"id", nullptr}, {"unitCode", "BOX"}, {"label", "Box of 100"}, {"unitsPerPack", 100},
                       {"isPriceUnit", true}, {"isDefaultSale", true}, {"isDefaultPurchase", true}}};
  // The second entry equals the first once its spaces are trimmed, so three entries are stored as
  // two, in the order given.
  edit["barcodes"] = {"8901234567890", " 8901234567890 ", "ABC-1"};
  // The buyer lacks PRICING_MANAGE. Updating a product does not ask for it, although the body
  // carries prices.
  const auto saved = call("PUT", "/products/" + id, edit, buyer_token_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  const Json after = saved.json();
  EXPECT_EQ(after["product"]["code"], "AML-5");
  EXPECT_EQ(after["product"]["version"], 2);
  ASSERT_EQ(after["packings"].size(), 2u);
  // The same id as before shows that the packing was kept and not deleted and inserted anew.
  EXPECT_EQ(after["packings"][0]["id"], created["packings"][0]["id"]);
  EXPECT_EQ(after["packings"][1]["label"], "Box of 100");
  EXPECT_EQ(after["barcodes"], Json({"8901234567890", "ABC-1"}));

  // The same version again is stale and changes nothing; so is an unknown id.
  edit["name"] = "Lost update";
  const auto stale = call("PUT", "/products/" + id, edit, acme_token_);
  EXPECT_EQ(stale.status, 409) << stale.body;
  EXPECT_EQ(stale.json()["code"], "STALE_VERSION");
  // Comparing the whole answer would reveal a partial write as well, such as packings replaced
  // before the version was found to be stale.
  EXPECT_EQ(get("/products/" + id, acme_token_).json(), after);
  // An unknown id is told apart from a stale version: 404 here against 409 above, though the body
  // is the same.
  EXPECT_EQ(call("PUT", "/products/" + db::new_id(), edit, acme_token_).status, 404);
  EXPECT_EQ(get("/products/" + db::new_id(), acme_token_).status, 404);

  // Status: deactivate and back; the version moves.
  const auto off = call("PATCH", "/products/" + id + "/status", {{"status", "INACTIVE"}}, acme_token_);
  ASSERT_EQ(off.status, 200) << off.body;
  EXPECT_EQ(off.json()["product"]["status"], "INACTIVE");
  EXPECT_EQ(off.json()["product"]["version"], 3);
  EXPECT_EQ(call("PATCH", "/products/" + id + "/status", {{"status", "GONE"}}, acme_token_).status, 422);
  EXPECT_EQ(call("PATCH", "/products/" + db::new_id() + "/status", {{"status", "ACTIVE"}}, acme_token_).status, 404);
}

// Each case replaces one field of a valid body and expects a single error. A fault in one packing
// is reported under its zero-based position, such as packings[1].label, and a rule about the whole
// list under packings.
TEST_P(ProductsApiTest, FieldErrorsAreKeyedByTheFormsFieldsAndStoreNothing) {
  struct Case {
    const char* field;  // changed in the body
    Json value;
    const char* key;  // where the error is reported
    // Null where only the key of the error is checked and its wording is left open.
    const char* message;
  };
  // The packing is sound in itself, but none in the list holds 1 base unit.
  const Json strip_only = {{{"id", nullptr}, {"unitCode", "STRIP"}, {"label", "Strip"}, {"unitsPerPack", 10},
                            {"isPriceUnit", true}, {"isDefaultSale", true}, {"isDefaultPurchase", true}}};
  const Json no_sale_default = {{{"id", nullptr}, {"unitCode", "TAB"}, {"label", "Tablet"}, {"unitsPerPack", 1},
                                 {"isPriceUnit", true}, {"isDefaultSale", false}, {"isDefaultPurchase", true}}};
  const Json bad_line = {{{"id", nullptr}, {"unitCode", "TAB"}, {"label", "Tablet"}, {"unitsPerPack", 1},
                          {"isPriceUnit", true}, {"isDefaultSale", true}, {"isDefaultPurchase", true}},
                         {{"id", nullptr}, {"unitCode", "STRIP"}, {"label", " "}, {"unitsPerPack", 10},
                          {"isPriceUnit", false}, {"isDefaultSale", false}, {"isDefaultPurchase", false}}};
  // The variants are derived from one another. Each puts right the fault of the one before and
  // brings in its own, so that it holds just one: a blank label, then 2.5 units, then 0 units,
  // then an unknown unit code.
  Json half_pack = bad_line;
  half_pack[1]["label"] = "Strip";
  half_pack[1]["unitsPerPack"] = 2.5;
  Json zero_pack = half_pack;
  zero_pack[1]["unitsPerPack"] = 0;
  Json unknown_unit = half_pack;
  unknown_unit[1]["unitsPerPack"] = 10;
  unknown_unit[1]["unitCode"] = "CRATE";
  // Several values lie just past a limit: 31 letters against 30, and a selling price of 35.51
  // against an MRP of 35.50. PTR 40 breaks the MRP limit, and PTS 29 the default PTR of 28.4. An
  // MRP with too many whole digits or of the wrong type gets the same message as one with too many
  // decimals.
  const Case cases[] = {
      {"code", "AB 12", "code", "Up to 30 letters, digits or hyphens"},
      {"code", std::string(31, 'A'), "code", "Up to 30 letters, digits or hyphens"},
      {"name", "  ", "name", "Required"},
      {"genericName", std::string(201, 'g'), "genericName", nullptr},
      {"hsnCode", "300", "hsnCode", "HSN must be 4-8 digits"},
      {"hsnCode", "3004A", "hsnCode", "HSN must be 4-8 digits"},
      {"mrp", nullptr, "mrp", "Required"},
      {"mrp", "35.12345", "mrp", "Up to 4 decimals"},
      {"mrp", "12345678901", "mrp", "Up to 4 decimals"},
      {"mrp", true, "mrp", "Up to 4 decimals"},
      {"ptr", "40", "ptr", "PTR cannot exceed MRP"},
      {"pts", "29", "pts", "PTS cannot exceed PTR"},
      {"sellingPrice", 35.51, "sellingPrice", "Cannot exceed MRP"},
      {"maxDiscountPct", "100.5", "maxDiscountPct", "0-100"},
      {"reorderLevel", "-1", "reorderLevel", "≥ 0"},
      {"dosageForm", "", "dosageForm", "Required"},
      {"dosageForm", "PILL", "dosageForm", "Select a dosage form"},
      {"taxProfileId", db::new_id(), "taxProfileId", "Select a GST profile"},
      {"manufacturerId", db::new_id(), "manufacturerId", "Select a manufacturer"},
      {"baseUnit", nullptr, "baseUnit", "Required"},
      {"isBatchTracked", "yes", "isBatchTracked", nullptr},
      {"packings", Json::array(), "packings", "Add at least one packing"},
      {"packings", strip_only, "packings", "Include a packing of 1 base unit"},
      {"packings", no_sale_default, "packings", "Choose one default sale pack"},
      {"packings", bad_line, "packings[1].label", "Label"},
      {"packings", half_pack, "packings[1].unitsPerPack", "Whole units"},
      {"packings", zero_pack, "packings[1].unitsPerPack", "> 0"},
      {"packings", unknown_unit, "packings[1].unitCode", "Unit"},
      {"barcodes", "8901234567890", "barcodes", nullptr},
      {"barcodes", {"89012 34567"}, "barcodes", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    Json body = product("Bad one");
    body[c.field] = c.value;
    const auto answer = call("POST", "/products", body, acme_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    const Json errors = answer.json()["errors"];
    // One fault must not bring others in its train. With a null MRP, for instance, the limits on
    // PTR and selling price have nothing to compare with and must stay silent.
    EXPECT_EQ(errors.size(), 1u) << answer.body;
    // This check has to be fatal: `errors` is const, and reading a missing key of a const Json
    // with [] is undefined.
    ASSERT_TRUE(errors.contains(c.key)) << answer.body;
    if (c.message != nullptr) {
      EXPECT_EQ(errors[c.key], c.message);
    }
  }
  // PTS above MRP is allowed when there is no PTR.
  Json no_ptr = product("No PTR");
  no_ptr["ptr"] = nullptr;
  // PTS is compared with PTR only, so without a PTR even 99 passes against the MRP of 35.50.
  no_ptr["pts"] = "99";
  create(no_ptr);
  // The one product counted is No PTR. Had a refused body above been stored, the total would be
  // higher.
  EXPECT_EQ(get("/products?status=", acme_token_).json()["totalItems"], 1);
}

// Barcodes and codes are taken first by acme, then refused to acme, then accepted for beta, and at
// last kept by their own product in an update.
TEST_P(ProductsApiTest, BarcodesAndCodesAreUniqueWithinTheTenant) {
  Json first = product("First", "FIRST-1");
  first["barcodes"] = {"8901030865278"};
  const Json made = create(first);

  // Sent without a code, so it would draw a number from the series. That Fourth gets P00001 later
  // shows that the refusal used none up.
  Json clash = product("Second");
  clash["barcodes"] = {"8901030865278"};
  const auto refused = call("POST", "/products", clash, acme_token_);
  ASSERT_EQ(refused.status, 422) << refused.body;
  EXPECT_EQ(refused.json()["errors"]["barcodes"], "Barcode 8901030865278 is already used by product FIRST-1");
  // Differs from FIRST-1 in case alone: codes are compared without regard to case.
  const auto taken = call("POST", "/products", product("Third", "first-1"), acme_token_);
  EXPECT_EQ(taken.status, 422) << taken.body;
  EXPECT_EQ(taken.json()["errors"]["code"], "This code is already in use");
  EXPECT_EQ(get("/products", acme_token_).json()["totalItems"], 1);
  // Nothing of the refused creates was kept: not even a number from the series.
  EXPECT_EQ(create(product("Fourth"))["product"]["code"], "P00001");

  // Another tenant may use the same barcode and code.
  Json theirs = product("Theirs", "FIRST-1");
  // The ids that product() fills in are acme's and mean nothing in beta's database, so the
  // optional ones are cleared and the tax profile is replaced with beta's own.
  theirs["manufacturerId"] = nullptr;
  theirs["categoryId"] = nullptr;
  theirs["taxProfileId"] = beta_gst12_;
  theirs["barcodes"] = {"8901030865278"};
  EXPECT_EQ(call("POST", "/products", theirs, beta_token_).status, 201);

  // A product may keep its own barcode on update.
  Json again = first;
  again["version"] = 1;
  again["name"] = "First renamed";
  EXPECT_EQ(call("PUT", "/products/" + made["product"]["id"].get<std::string>(), again, acme_token_).status, 200);
}

// The three products are Amlong (code DOLO, MRP 99.99, made inactive), Calpol 500 (CAL-500, 15.50,
// without a category) and Dolo 650 (DOLO-650, 30.00, from Sun Pharma). The lists expected below
// follow from these values.
TEST_P(ProductsApiTest, ListsAreSearchedFilteredAndSorted) {
  Json a = product("Dolo 650", "DOLO-650");
  a["genericName"] = "Paracetamol";
  a["manufacturerId"] = sun_;
  a["mrp"] = "30";
  a["ptr"] = nullptr;
  a["sellingPrice"] = nullptr;
  a["barcodes"] = {"8901234000011"};
  Json b = product("Calpol 500", "CAL-500");
  b["genericName"] = "Paracetamol";
  b["categoryId"] = nullptr;
  b["mrp"] = "15.5";
  // The default PTR of 28.4 and selling price of 30 would exceed this MRP of 15.5 and be refused,
  // so both are cleared. The PTS of 25 may stay, as there is no PTR to hold it against.
  b["ptr"] = nullptr;
  b["sellingPrice"] = nullptr;
  Json c = product("Amlong", "DOLO");  // its code is a part of DOLO-650's
  c["mrp"] = "99.99";
  const std::string a_id = create(a)["product"]["id"];
  create(b);
  const std::string c_id = create(c)["product"]["id"];
  ASSERT_EQ(call("PATCH", "/products/" + c_id + "/status", {{"status", "INACTIVE"}}, acme_token_).status, 200);

  // Without a sort the order is by name: Amlong, Calpol 500, Dolo 650. Without a status the
  // inactive Amlong is listed too.
  EXPECT_EQ(codes(get("/products", clerk_token_).json()), (std::vector<std::string>{"DOLO", "CAL-500", "DOLO-650"}));
  EXPECT_EQ(codes(get("/products?sort=mrp,desc", acme_token_).json()),
            (std::vector<std::string>{"DOLO", "DOLO-650", "CAL-500"}));
  // Cipla Ltd comes before Sun Pharma. Amlong is also Cipla's but is left out as inactive.
  EXPECT_EQ(codes(get("/products?sort=manufacturer,asc&status=ACTIVE", acme_token_).json()),
            (std::vector<std::string>{"CAL-500", "DOLO-650"}));
  EXPECT_EQ(codes(get("/products?manufacturerId=" + sun_, acme_token_).json()), (std::vector<std::string>{"DOLO-650"}));
  EXPECT_EQ(codes(get("/products?categoryId=" + cardiac_ + "&sort=code,asc", acme_token_).json()),
            (std::vector<std::string>{"DOLO", "DOLO-650"}));
  // Pages count from 0, so page 1 with one item a page is the second name, Calpol 500.
  const Json second = get("/products?size=1&page=1&sort=name,asc", acme_token_).json();
  EXPECT_EQ(second["totalPages"], 3);
  EXPECT_EQ(codes(second), (std::vector<std::string>{"CAL-500"}));
  // search_text is a column of the products table, but that alone does not make it a sort key.
  EXPECT_EQ(get("/products?sort=search_text,asc", acme_token_).status, 400);
  EXPECT_EQ(get("/products?status=DELETED", acme_token_).status, 400);

  // By part of name, generic name or code, in any case; a barcode or code exactly.
  EXPECT_EQ(codes(get("/products?q=PARACET", acme_token_).json()), (std::vector<std::string>{"CAL-500", "DOLO-650"}));
  // Every page of a search knows the total, the one past the last match too.
  const Json by_mrp = get("/products?q=paracet&size=1&page=1&sort=mrp,desc", acme_token_).json();
  // By falling MRP, Dolo 650 at 30 fills page 0 and Calpol 500 at 15.5 is on page 1.
  EXPECT_EQ(codes(by_mrp), (std::vector<std::string>{"CAL-500"}));
  EXPECT_EQ(by_mrp["totalItems"], 2);
  const Json past = get("/products?q=paracet&size=1&page=2", acme_token_).json();
  EXPECT_EQ(past["items"].size(), 0U);
  EXPECT_EQ(past["totalItems"], 2);
  // The text "lo 650" runs from the end of one word into the next, so the match is on any part of
  // the name and not word by word.
  EXPECT_EQ(codes(get("/products?q=lo%20650", acme_token_).json()), (std::vector<std::string>{"DOLO-650"}));
  EXPECT_EQ(codes(get("/products?q=8901234000011&status=ACTIVE&size=2", acme_token_).json()),
            (std::vector<std::string>{"DOLO-650"}));
  // The first 11 of the barcode's 13 digits.
  EXPECT_EQ(get("/products?q=89012340000", acme_token_).json()["totalItems"], 0);  // no barcode by part
  // An exact code wins over the codes that merely contain it (the picker's Enter).
  EXPECT_EQ(codes(get("/products?q=dolo", acme_token_).json()), (std::vector<std::string>{"DOLO"}));
  // ...but not when the filter leaves it out: then the text is searched anywhere.
  EXPECT_EQ(codes(get("/products?q=dolo&status=ACTIVE", acme_token_).json()), (std::vector<std::string>{"DOLO-650"}));
  // An exact code, so the answer holds this one product and the first item is the right one to
  // look at.
  const Json row = get("/products?q=DOLO-650", acme_token_).json()["items"][0];
  EXPECT_EQ(row["id"], a_id);
  EXPECT_EQ(row["manufacturerName"], "Sun Pharma");
  EXPECT_EQ(row["taxProfileCode"], "GST12");
  EXPECT_EQ(row["strength"], "5 mg");
  EXPECT_EQ(row["mrp"], "30.0000");
}

// The four batches have different quantities, so the sum tells which of them were counted: 30 and
// 20 can be sold, 40 have expired and 10 are blocked.
TEST_P(ProductsApiTest, AWarehouseAddsThePackAndWhatCanBeSoldFromItToTheList) {
  const std::string id = create(product("Amlodipine 10"))["product"]["id"];
  const std::string owner = stock::testing::owner_id(*acme_);
  const std::string main = stock::testing::main_warehouse(*acme_);
  // Adds a batch and books opening stock for it. The quantity is in thousandths of a base unit, so
  // 30'000 is 30 tablets. The returned id is what the updates below use to change the batch.
  const auto stocked = [&](std::string_view batch_no, std::int64_t thousandths) {
    const std::string batch = stock::testing::add_batch(*acme_, id, batch_no, "2030-06-30");
    EXPECT_TRUE(stock::testing::apply(*acme_, stock::testing::movement(stock::kOpeningStock, id, batch, main,
                                                                      thousandths, owner))
                    .ok());
    return batch;
  };
  stocked("LATE", 30'000);
  const std::string early = stocked("EARLY", 20'000);
  const std::string expired = stocked("OLD", 40'000);
  const std::string blocked = stocked("HELD", 10'000);
  // All four batches came in with the expiry 2030-06-30 and are altered only now, so the stock was
  // booked while each was still in date and open.
  ASSERT_TRUE(acme_->execute("UPDATE batches SET expiry_date = '2029-03-31' WHERE id = :id", {{"id", early}}).ok());
  ASSERT_TRUE(acme_->execute("UPDATE batches SET expiry_date = '2020-01-31' WHERE id = :id", {{"id", expired}}).ok());
  ASSERT_TRUE(acme_->execute("UPDATE batches SET status = 'BLOCKED' WHERE id = :id", {{"id", blocked}}).ok());
  add_user(*acme_, "books", "ACCOUNTANT");  // products, but neither stock nor billing

  const Json plain = get("/products?q=amlodipine", clerk_token_).json()["items"][0];
  // Without a warehouse the field is absent, not null.
  EXPECT_FALSE(plain.contains("salePack"));
  // Expired and blocked batches are not for sale; the nearest expiry is of what can be sold.
  const Json hinted = get("/products?q=amlodipine&warehouseId=" + main, clerk_token_).json()["items"][0];
  EXPECT_EQ(hinted["salePack"], "Strip of 10");
  // LATE with 30 and EARLY with 20 make 50.000. Counting the expired 40 or the blocked 10 as well
  // would give 90, 60 or 100.
  EXPECT_EQ(hinted["available"], "50.000");
  // The date of EARLY. The expired batch has an earlier one, 2020-01-31, which must not be taken
  // for the nearest.
  EXPECT_EQ(hinted["nearestExpiry"], "2029-03-31");
  // A user without a right to stock figures still gets the list and the pack; the figure is left
  // out instead of the request being refused.
  const Json books = get("/products?q=amlodipine&warehouseId=" + main, sign_in("acme", "books")).json()["items"][0];
  EXPECT_EQ(books["salePack"], "Strip of 10");
  EXPECT_FALSE(books.contains("available"));
  // An unknown warehouse is an error, so it cannot be mistaken for one that has no stock.
  EXPECT_EQ(get("/products?warehouseId=" + db::new_id(), clerk_token_).status, 404);

  // An offline catalog asks for the barcodes too; a plain list leaves them out.
  ASSERT_TRUE(acme_->execute("INSERT INTO product_barcodes (barcode_key, barcode, product_id, position, created_at) "
                             "VALUES ('8901', '8901', :id, 0, 'x')", {{"id", id}}).ok());
  // The product was created with no barcodes, so the row inserted above is the only one to come
  // back.
  EXPECT_EQ(get("/products?q=amlodipine&withBarcodes=true", clerk_token_).json()["items"][0]["barcodes"], Json::array({"8901"}));
}

// Works on one product with two schemes: one repeated under its key and then switched off, the
// other limited to a customer type. The refused bodies afterwards must leave the count at two.
TEST_P(ProductsApiTest, SchemesAreAddedListedAndSwitched) {
  const std::string id = create(product("Amlokind"))["product"]["id"];
  const std::string path = "/products/" + id + "/schemes";
  const Json body = {{"name", "10 + 1"}, {"minQty", "10"}, {"freeQty", 1}, {"discountPct", "0"},
                     {"customerType", nullptr}, {"validFrom", "2027-01-01"}, {"validTo", nullptr}};
  const auto added = call("POST", path, body, acme_token_, "scheme-key-1");
  ASSERT_EQ(added.status, 201) << added.body;
  // The key and the body are the same, so the first scheme is returned. The size of two checked
  // below, with the pharmacy scheme added, confirms that no second row was made.
  EXPECT_EQ(call("POST", path, body, acme_token_, "scheme-key-1").json()["id"], added.json()["id"]);  // replayed
  Json pharmacy = body;
  pharmacy["name"] = "Pharmacy 5%";
  pharmacy["customerType"] = "PHARMACY";
  pharmacy["freeQty"] = nullptr;
  pharmacy["discountPct"] = 5.5;
  pharmacy["validTo"] = "2027-03-31";
  ASSERT_EQ(call("POST", path, pharmacy, acme_token_).status, 201);

  const Json listed = get(path, clerk_token_).json();
  ASSERT_EQ(listed.size(), 2u);
  // Looked up by name, so the test does not depend on the order of the list.
  const Json scheme = find(listed, "name", "10 + 1");
  // Quantities and percentages come back with three decimals: "10" as "10.000" and the number 5.5
  // as "5.500".
  EXPECT_EQ(scheme["minQty"], "10.000");
  EXPECT_EQ(scheme["freeQty"], "1.000");
  EXPECT_TRUE(scheme["customerType"].is_null());
  EXPECT_TRUE(scheme["validTo"].is_null());
  EXPECT_EQ(scheme["active"], true);
  EXPECT_EQ(find(listed, "name", "Pharmacy 5%")["discountPct"], "5.500");

  // The switch sends the scheme as listed with `active` inverted; a stale copy is refused.
  Json off = scheme;
  off["active"] = false;
  const std::string one = path + "/" + scheme["id"].get<std::string>();
  const auto switched = call("PUT", one, off, acme_token_);
  ASSERT_EQ(switched.status, 200) << switched.body;
  EXPECT_EQ(switched.json()["active"], false);
  // `off` still describes the scheme as it was before the first switch, so it is refused even
  // though it asks for the state already stored.
  EXPECT_EQ(call("PUT", one, off, acme_token_).status, 409);
  EXPECT_EQ(find(get(path, acme_token_).json(), "name", "10 + 1")["active"], false);
  EXPECT_EQ(call("PUT", path + "/" + db::new_id(), off, acme_token_).status, 404);

  // Each case spoils one field of the valid body. 1.2345 has a fourth decimal, 30 February is well
  // formed but not in the calendar, and 2026-12-31 is the day before validFrom.
  const struct {
    const char* field;
    Json value;
    const char* message;
  } cases[] = {
      {"name", "", "Required"},
      {"minQty", nullptr, "Required"},
      {"minQty", "0", "Must be more than 0"},
      {"minQty", "1.2345", "Up to 3 decimals"},
      {"discountPct", "101", "0-100"},
      {"customerType", "WHOLESALER", "Select a customer type"},
      {"validFrom", "2027-02-30", "Enter a date as YYYY-MM-DD"},
      {"validTo", "2026-12-31", "Cannot be before the first day"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " = " + c.value.dump());
    Json bad = body;
    bad[c.field] = c.value;
    const auto answer = call("POST", path, bad, acme_token_);
    ASSERT_EQ(answer.status, 422) << answer.body;
    // value() gives an empty string for a missing key, so an error reported under another field
    // shows up as a mismatch with the whole answer printed.
    EXPECT_EQ(answer.json()["errors"].value(c.field, ""), c.message) << answer.body;
  }
  EXPECT_EQ(get(path, acme_token_).json().size(), 2u);
  EXPECT_EQ(call("POST", "/products/" + db::new_id() + "/schemes", body, acme_token_).status, 404);
}

// Each route is called four times: without a token, with a bad one, as the clerk and as the buyer.
// The first two must give 401, the others 403 exactly where the permission is lacking.
TEST_P(ProductsApiTest, EveryRouteWantsATokenAndItsPermission) {
  const Json made = create(product("Guarded"));
  const std::string id = made["product"]["id"];
  struct Case {
    const char* method;
    std::string path;
    bool clerk;  // PRODUCT_VIEW
    bool buyer;  // PRODUCT_VIEW, PRODUCT_CREATE, PRODUCT_UPDATE
  };
  const Case cases[] = {
      {"GET", "/products", true, true},
      {"GET", "/products/" + id, true, true},
      {"POST", "/products", false, true},
      {"PUT", "/products/" + id, false, true},
      {"PATCH", "/products/" + id + "/status", false, true},
      {"GET", "/products/" + id + "/schemes", true, true},
      {"POST", "/products/" + id + "/schemes", false, false},
      {"PUT", "/products/" + id + "/schemes/" + db::new_id(), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    // Writes carry an empty object, which is enough to reach the permission check but not to make
    // or change anything.
    const Json body = std::string(c.method) == "GET" ? Json(nullptr) : Json::object();
    EXPECT_EQ(call(c.method, c.path, body).status, 401);
    EXPECT_EQ(call(c.method, c.path, body, "not-a-token").status, 401);
    const int clerk = call(c.method, c.path, body, clerk_token_).status;
    const int buyer = call(c.method, c.path, body, buyer_token_).status;
    // Only a 403 counts as refused. An allowed user may get another error for the empty body or
    // the unknown scheme, and that still shows that the permission check was passed.
    EXPECT_EQ(clerk == 403, !c.clerk) << clerk;
    EXPECT_EQ(buyer == 403, !c.buyer) << buyer;
  }
  EXPECT_EQ(get("/products/" + id, acme_token_).json(), made);  // the empty bodies changed nothing
}

TEST_P(ProductsApiTest, ARepeatedCreateIsReplayedAndTenantsStayApart) {
  Json body = product("Replayed");
  body["barcodes"] = {"ACME-ONLY-1"};
  const Json first = create(body, "product-key-1");
  // The barcode ACME-ONLY-1 is already taken by the first product, so a second real create would
  // be refused. A 201 with the same id can only be the first answer given again.
  const auto again = call("POST", "/products", body, acme_token_, "product-key-1");
  EXPECT_EQ(again.status, 201);
  EXPECT_EQ(again.json()["product"]["id"], first["product"]["id"]);
  // A key belongs to the body it was first used with. Another body under it is refused, neither
  // answered with the first product nor stored as a new one.
  body["name"] = "Other";
  EXPECT_EQ(call("POST", "/products", body, acme_token_, "product-key-1").status, 422);
  EXPECT_EQ(get("/products", acme_token_).json()["totalItems"], 1);

  const std::string id = first["product"]["id"];
  // The references are made valid for beta and the version is the right one, so the 404 below can
  // only come from the product's id.
  Json edit = product("Stolen");
  edit["taxProfileId"] = beta_gst12_;
  edit["manufacturerId"] = nullptr;
  edit["categoryId"] = nullptr;
  edit["version"] = 1;
  // For beta the id simply does not exist. The answer is 404 and not 403, which would tell that
  // another tenant has it.
  EXPECT_EQ(get("/products/" + id, beta_token_).status, 404);
  EXPECT_EQ(call("PUT", "/products/" + id, edit, beta_token_).status, 404);
  EXPECT_EQ(call("PATCH", "/products/" + id + "/status", {{"status", "INACTIVE"}}, beta_token_).status, 404);
  EXPECT_EQ(get("/products/" + id + "/schemes", beta_token_).status, 404);
  EXPECT_EQ(get("/products?q=ACME-ONLY-1", beta_token_).json()["totalItems"], 0);
  // Another tenant's manufacturer or tax profile is not a reference this tenant can use.
  Json mixed = product("Mixed");
  // The profile exists, but in beta's database; acme gets the same message as for an id that
  // exists nowhere.
  mixed["taxProfileId"] = beta_gst12_;
  EXPECT_EQ(call("POST", "/products", mixed, acme_token_).json()["errors"].value("taxProfileId", ""),
            "Select a GST profile");
  EXPECT_EQ(get("/products/" + id, acme_token_).json(), first);
}

// The texts hold characters with a meaning in SQL, in LIKE patterns, in paths, in shells and in
// HTML. They must come back unchanged, and a search for them must match just those characters.
TEST_P(ProductsApiTest, HostileTextIsStoredAndSearchedLiterally) {
  const std::string name = "Robert'); DROP TABLE products;-- \"quoted\" 100%_\\";
  Json body = product(name);
  body["genericName"] = "../../etc/passwd";
  body["composition"] = "O'Brien's \\N ${x} `id` <script>";
  body["barcodes"] = {"'OR'1'='1"};
  const Json made = create(body);
  const Json stored = get("/products/" + made["product"]["id"].get<std::string>(), acme_token_).json();
  EXPECT_EQ(stored["product"]["name"], name);
  EXPECT_EQ(stored["product"]["genericName"], "../../etc/passwd");
  EXPECT_EQ(stored["product"]["composition"], "O'Brien's \\N ${x} `id` <script>");
  EXPECT_EQ(stored["barcodes"], Json({"'OR'1'='1"}));
  create(product("Plain"));
  // %25 stands for a percent sign, so the text looked for is 100%_ with both signs taken as they
  // are.
  EXPECT_EQ(get("/products?q=100%25_", acme_token_).json()["totalItems"], 1);
  // As a wildcard a lone % would match Plain too and give 2; as a character it occurs in one
  // product.
  EXPECT_EQ(get("/products?q=%25", acme_token_).json()["totalItems"], 1);
  EXPECT_EQ(get("/products?q=..%2F..%2F", acme_token_).json()["totalItems"], 1);
  // Decodes to the whole barcode 'OR'1'='1. Read as part of a condition it could match both
  // products; as a value it finds one.
  EXPECT_EQ(get("/products?q=%27OR%271%27%3D%271", acme_token_).json()["totalItems"], 1);
  EXPECT_EQ(get("/products", acme_token_).json()["totalItems"], 2);
}

// Past a few hundred products on every piece of the search, the candidates come from the piece
// index, the page still follows name order, and the total counts the products that match.
TEST_P(ProductsApiTest, DenseSearchesPageInNameOrderAndCountWhatMatches) {
  // Above the limit, so that each piece of "densa" occurs in more products than kRareGramLimit.
  const int made = static_cast<int>(products::kRareGramLimit) + 5;
  for (int n = 0; n < made; ++n) {
    char name[32];
    // The numbers count down while the products are created, so a page in order of creation would
    // start with the highest number and fail below. Three digits with leading zeros make the order
    // of the names the order of the numbers.
    std::snprintf(name, sizeof name, "Vivi Densa %03d", made - 1 - n);
    Json body = product(name);
    // Only one product is Sun's, the one created first and so the last by name. The filtered
    // search below must find it among all the others.
    if (n == 0) body["manufacturerId"] = sun_;
    ASSERT_EQ(call("POST", "/products", body, acme_token_).status, 201);
  }
  create(product("Vivivi Forte"));
  const Json page = get("/products?q=densa&size=3", acme_token_).json();
  // Vivivi Forte does not contain the text, so the total is `made` and not one more.
  EXPECT_EQ(page["totalItems"], made);
  ASSERT_EQ(page["items"].size(), 3U);
  EXPECT_EQ(page["items"][0]["name"], "Vivi Densa 000");
  EXPECT_EQ(page["items"][2]["name"], "Vivi Densa 002");
  // The total has to respect the filter; counting by the text alone would give `made`.
  EXPECT_EQ(get("/products?q=densa&manufacturerId=" + sun_, acme_token_).json()["totalItems"], 1);
  // The text is "densa 30", which fits the numbers 300 to 309 but not 030, where a zero comes in
  // between. The expected made - 300 therefore holds only while `made` is between 300 and 310,
  // which ties this line to kRareGramLimit.
  EXPECT_EQ(get("/products?q=densa%2030", acme_token_).json()["totalItems"], made - 300);
  // Every product holds both pieces of "vivivi"; one holds the text.
  const Json rare = get("/products?q=vivivi", acme_token_).json();
  // Going by the pieces "viv" and "ivi" alone, the total would be made + 1, so the candidates must
  // also be compared with the full text.
  EXPECT_EQ(rare["totalItems"], 1);
  ASSERT_EQ(rare["items"].size(), 1U);
  EXPECT_EQ(rare["items"][0]["name"], "Vivivi Forte");
  // Page 1 lies past the only match, and the total is still 1.
  EXPECT_EQ(get("/products?q=vivivi&page=1&size=1", acme_token_).json()["totalItems"], 1);
}

// A search whose pieces are each common but never all in one product has no match. What the
// search kept of that count must not outlive a change of the catalogue, even one that leaves
// every piece's product count as it was.
TEST_P(ProductsApiTest, AKeptCountOfASearchFollowsTheCatalogue) {
  // The pieces of "abcxyz" are abc, bcx, cxy and xyz. The Abcx names hold the first two and the
  // Cxyz names the last two, so each piece is in `made` products, one more than the limit, and no
  // product has all four.
  const int made = static_cast<int>(products::kRareGramLimit) + 1;
  std::string first_front;
  std::string first_back;
  for (int n = 0; n < made; ++n) {
    const std::string number = std::to_string(1000 + n);
    const std::string front = create(product("Abcx " + number))["product"]["id"];
    const std::string back = create(product("Cxyz " + number))["product"]["id"];
    if (n == 0) first_front = front, first_back = back;
  }
  // This search must come before the renames: it gives the service the chance to keep a count of
  // 0, which would be wrong afterwards.
  EXPECT_EQ(get("/products?q=abcxyz", acme_token_).json()["totalItems"], 0);

  // Fetches the current version first, as an update without it would be stale. The ASSERT_EQ
  // leaves only this lambda when it fails, so the test itself goes on to the searches.
  const auto rename = [&](const std::string& id, const std::string& name) {
    Json body = product(name);
    body["version"] = get("/products/" + id, acme_token_).json()["product"]["version"];
    ASSERT_EQ(call("PUT", "/products/" + id, body, acme_token_).status, 200);
  };
  rename(first_front, "Abcxyz 1000");  // now holds every piece
  // Takes cxy and xyz from this product just after the other gained them, so both pieces are in
  // `made` products as before. A kept count that was checked against these numbers alone would
  // still say 0.
  rename(first_back, "Zyxc 1000");     // gives back what the first one took
  const Json found = get("/products?q=abcxyz", acme_token_).json();
  EXPECT_EQ(found["totalItems"], 1);
  ASSERT_EQ(found["items"].size(), 1U);
  EXPECT_EQ(found["items"][0]["name"], "Abcxyz 1000");
}

// A rename must remove the old text from the search as well as add the new one, and text beyond
// ASCII must be cut into characters and not bytes.
TEST_P(ProductsApiTest, SearchFollowsRenamesAndCharactersBeyondAscii) {
  const std::string id = create(product("Glucobay 50"))["product"]["id"];
  create(product("Crème de Calamine"));
  Json renamed = product("Acarbose Forte");
  renamed["version"] = get("/products/" + id, acme_token_).json()["product"]["version"];
  ASSERT_EQ(call("PUT", "/products/" + id, renamed, acme_token_).status, 200);

  // "glucob" was part of the old name only.
  EXPECT_EQ(get("/products?q=glucob", acme_token_).json()["totalItems"], 0);
  EXPECT_EQ(codes(get("/products?q=arbose%20f", acme_token_).json()).size(), 1U);
  // %C3%A8 is the letter è, two bytes in UTF-8. Pieces cut by bytes would split it.
  EXPECT_EQ(get("/products?q=r%C3%A8me%20de", acme_token_).json()["totalItems"], 1);  // "rème de"
  EXPECT_EQ(get("/products?q=e%20c", acme_token_).json()["totalItems"], 1);           // across words
  // Two characters make no piece, so this search cannot use the piece index and has to find the
  // text in Forte another way.
  EXPECT_EQ(get("/products?q=fo", acme_token_).json()["totalItems"], 1);              // under three
}

// Runs the tests above on both backends. The one below is a plain TEST: it needs no database and
// runs once.
CVL_BOTH_BACKENDS(ProductsApiTest);

// Pieces are whole characters, as SQL substr counts them, and each is listed once.
TEST(ProductSearchGramsTest, SplitsTextIntoDistinctThreeCharacterPieces) {
  // "abcabc" has four windows of three characters, and the last repeats the first, so three pieces
  // remain. "crème" is six bytes but five characters and gives three. A line break counts as a
  // character, and in that case the pieces are in order of appearance, since sorting would put the
  // one that starts with the break first.
  const struct {
    std::string text;
    std::vector<std::string> grams;
  } cases[] = {
      {"", {}},
      {"ab", {}},
      {"abc", {"abc"}},
      {"abcabc", {"abc", "bca", "cab"}},
      {"cr\xC3\xA8me", {"cr\xC3\xA8", "r\xC3\xA8m", "\xC3\xA8me"}},
      {"a\nbc", {"a\nb", "\nbc"}},
  };
  for (const auto& c : cases) EXPECT_EQ(products::search_grams(c.text), c.grams) << c.text;
}

}  // namespace
}  // namespace cvl::service::api
