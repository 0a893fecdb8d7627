// The demo catalogue as committed and as embedded: the generator reproduces it byte for byte, and
// its records hold the checks a real distributor's data would (GSTIN check digits, EAN-13
// barcodes, price order, the dated GST change).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/demo_catalogue.hpp"
#include "domain/decimal.hpp"
#include "http/message.hpp"
#include "support/temp_folder.hpp"
#include "tenancy/fields.hpp"

namespace cvl::service::app {
namespace {

namespace fs = std::filesystem;
using http::Json;

// Comes from the build as a macro, so the tests find the repository whatever folder they are
// started in.
const fs::path kRepository = CVL_SOURCE_DIR;

// Binary mode keeps the bytes as they are for an exact comparison. A file that cannot be opened
// gives an empty string and no error, so callers must check for that.
std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Parses the embedded copy, not the file on disk; the first test is what ties the two together.
Json catalogue() { return Json::parse(demo_catalogue_json()); }

// The first twelve digits are weighted 1, 3, 1, 3 and so on, and the check digit fills the sum up
// to a multiple of ten. For 890123456789 the sum is 28 + 3 * 34 = 130, so the check digit is 0;
// the outer % 10 turns the 10 into that 0.
bool valid_ean13(const std::string& code) {
  // Length and digits come first, because the lines below index up to code[12] and subtract '0'.
  if (code.size() != 13 || code.find_first_not_of("0123456789") != std::string::npos) return false;
  int sum = 0;
  for (std::size_t i = 0; i < 12; ++i) sum += (code[i] - '0') * (i % 2 == 0 ? 1 : 3);
  return (10 - sum % 10) % 10 == code[12] - '0';
}

// A price that does not parse is reported with its product and replaced by zero, so the loop over
// the products goes on to the rest.
domain::Decimal price(const Json& product, const char* field) {
  const auto parsed = domain::decimal_from_json(product[field], {.scale = 4, .integer_digits = 10});
  EXPECT_TRUE(parsed) << product["code"] << " " << field;
  return parsed ? *parsed.value : domain::Decimal::of_units(0, 4);
}

TEST(DemoCatalogueTest, TheGeneratorReproducesTheCommittedAndEmbeddedCatalogue) {
  // Checked on its own first, so a missing python3 is not mistaken for a broken generator.
  ASSERT_EQ(std::system("python3 --version > /dev/null 2>&1"), 0) << "python3 is installed by scripts/setup.sh";
  cvl::testing::TempFolder temp;
  const fs::path generated = temp.path() / "catalogue.json";
  // The quotes keep paths with spaces in one piece for the shell. The output goes to a temporary
  // folder, so the committed file is not touched.
  const std::string command = "python3 '" + (kRepository / "tools/demo_catalogue/generate.py").string() +
                              "' --output '" + generated.string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;

  const std::string committed = read_file(kRepository / "service/demo/catalogue.json");
  // Without this, two unreadable files would both be empty and compare as equal.
  ASSERT_FALSE(committed.empty());
  // EXPECT_TRUE on the comparison keeps a mismatch from printing both catalogues in full.
  EXPECT_TRUE(read_file(generated) == committed) << "regenerate service/demo/catalogue.json and commit it";
  EXPECT_TRUE(demo_catalogue_json() == committed) << "the build embeds an older catalogue";
}

TEST(DemoCatalogueTest, PartiesCarryValidGstinsAcrossStates) {
  const Json data = catalogue();
  ASSERT_EQ(data["customers"].size(), 60u);
  ASSERT_EQ(data["suppliers"].size(), 12u);
  ASSERT_EQ(data["manufacturers"].size(), 20u);

  // Filled from registered customers only: suppliers are left out below, and parties without a
  // GSTIN are skipped before they get here.
  std::set<std::string> states;
  std::set<std::string> types;
  int unregistered = 0;
  for (const char* section : {"customers", "suppliers"}) {
    for (const auto& party : data[section]) {
      const std::string code = party["code"];
      if (party["gstin"].is_null()) {
        ASSERT_EQ(std::string(section), "customers") << code << ": every supplier is registered";
        ++unregistered;
        continue;
      }
      const std::string gstin = party["gstin"];
      EXPECT_TRUE(tenancy::valid_gstin(gstin)) << code << " " << gstin;
      // The first two characters of a GSTIN are the state code and the next ten are the PAN, so
      // both must agree with the party's own fields.
      EXPECT_EQ(gstin.substr(0, 2), party["stateCode"]) << code;
      if (!party["pan"].is_null()) {
        EXPECT_EQ(gstin.substr(2, 10), party["pan"]) << code;
      }
      if (std::string(section) == "customers") {
        states.insert(party["stateCode"].get<std::string>());
        types.insert(party["customerType"].get<std::string>());
      }
    }
  }
  for (const auto& maker : data["manufacturers"]) {
    EXPECT_TRUE(tenancy::valid_gstin(maker["gstin"].get<std::string>())) << maker["code"];
  }
  EXPECT_GE(states.size(), 3u);
  EXPECT_GE(types.size(), 4u);
  // At least one customer must be without a GSTIN, so the demo data also covers sales to
  // unregistered buyers.
  EXPECT_GT(unregistered, 0);
}

TEST(DemoCatalogueTest, ProductsHaveUniqueCodesBarcodesAndOrderedPrices) {
  const Json data = catalogue();
  const Json& products = data["products"];
  ASSERT_GE(products.size(), 300u);

  std::set<std::string> codes;
  std::set<std::string> barcodes;
  std::map<std::string, int> schedules;
  std::map<std::string, int> tax_profiles;
  for (const auto& product : products) {
    const std::string code = product["code"];
    char expected[8];
    // The size is read before this code is inserted, so the first product expects P00001. A
    // repeated or skipped code breaks the sequence, which also proves the codes unique.
    std::snprintf(expected, sizeof expected, "P%05zu", codes.size() + 1);
    EXPECT_EQ(code, expected) << "codes run P00001, P00002, … in order";
    codes.insert(code);
    for (const auto& barcode : product["barcodes"]) {
      const std::string text = barcode;
      EXPECT_TRUE(valid_ean13(text) && text.starts_with("890")) << code << " " << text;
      // The set spans all the products, and insert reports false for a barcode already seen, on
      // the same product or another.
      EXPECT_TRUE(barcodes.insert(text).second) << code << ": barcode " << text << " is used twice";
    }
    const auto mrp = price(product, "mrp");
    const auto ptr = price(product, "ptr");
    const auto pts = price(product, "pts");
    // The prices must not fall along the chain from pts through ptr to mrp, and the selling price
    // below may not exceed mrp either. Equal prices pass.
    EXPECT_TRUE(pts <= ptr && ptr <= mrp) << code;
    EXPECT_TRUE(price(product, "sellingPrice") <= mrp) << code;
    const std::string hsn = product["hsnCode"];
    // Devices, other goods and products under another tax profile may carry different HSN codes,
    // so only the remaining ones must start with 3004.
    if (product["dosageForm"] != "DEVICE" && product["dosageForm"] != "OTHER" && product["taxProfileCode"] == "GST-MED") {
      EXPECT_TRUE(hsn.starts_with("3004")) << code << " " << hsn;
    }
    ++schedules[product["scheduleCode"].get<std::string>()];
    ++tax_profiles[product["taxProfileCode"].get<std::string>()];
  }
  // Looking up an absent key in the map gives 0, so a schedule that no product uses fails the
  // check like an ordinary count.
  EXPECT_GT(schedules["H"], 0);
  EXPECT_GT(schedules["H1"], 0);
  EXPECT_GT(schedules["NONE"], 0);
  for (const char* profile : {"GST-MED", "GST12", "GST18"}) EXPECT_GT(tax_profiles[profile], 0) << profile;

  // The profile is taken by position, so GST-MED has to stay first in the list and its rates in
  // date order: 12 from 1 July 2017, then 5 from 22 September 2025.
  const Json& medicines = data["taxProfiles"][0];
  EXPECT_EQ(medicines["code"], "GST-MED");
  ASSERT_EQ(medicines["rates"].size(), 2u);
  EXPECT_EQ(medicines["rates"][0]["effectiveFrom"], "2017-07-01");
  EXPECT_EQ(medicines["rates"][0]["igstRate"], "12");
  EXPECT_EQ(medicines["rates"][1]["effectiveFrom"], "2025-09-22");
  EXPECT_EQ(medicines["rates"][1]["igstRate"], "5");
}

}  // namespace
}  // namespace cvl::service::app
