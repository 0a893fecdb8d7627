/*
 * Posts the opening stock of the demo workspace as stock adjustments. The catalogue products that
 * the workspace also holds are cut into parts of fixed size; a part becomes one adjustment for the
 * default warehouse and, where some of its products are drawn for it, a second one for another
 * active warehouse. product_lines draws the batches, dates and quantities from a stream named by
 * the product's position. The adjustment's reason doubles as the record of what is done: reasons
 * already present are skipped, so a rerun posts only the parts still lacking.
 */
#include "app/demo_stock.hpp"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/demo_random.hpp"
#include "domain/calendar_date.hpp"

namespace cvl::service::app {

namespace {

using http::Json;
using http::Method;
namespace chr = std::chrono;

// With at most four batches a product, an adjustment for the main warehouse stays within 100
// lines. Changing this regroups the products and can change the reasons by which a rerun knows its
// earlier work.
constexpr std::size_t kProductsPerAdjustment = 25;

// The last day of the month `months` after the month of `today`.
chr::sys_days month_end(chr::sys_days today, int months) {
  const chr::year_month_day date{today};
  const chr::year_month month = chr::year_month{date.year(), date.month()} + chr::months{months};
  return chr::sys_days{month / chr::last};
}

// Units of the pack a product is sold in (its default sale pack, else its price pack).
std::int64_t sale_pack_units(const Json& product) {
  // Stays 1 when no pack carries either flag. A price pack is only remembered, since a default
  // sale pack may still follow it.
  std::int64_t price_unit = 1;
  for (const auto& packing : product.value("packings", Json::array())) {
    const std::int64_t units = packing.value("unitsPerPack", std::int64_t{1});
    if (packing.value("isDefaultSale", false)) return units;
    if (packing.value("isPriceUnit", false)) price_unit = units;
  }
  return price_unit;
}

// How many sale packs a distributor keeps in one batch of this form.
std::pair<int, int> packs_per_batch(const std::string& form) {
  // Lowest and highest number of packs, both included in the draw; the form must match the key
  // exactly, and one not listed gets 12 to 60.
  static const std::map<std::string, std::pair<int, int>, std::less<>> kPacks = {
      {"TABLET", {80, 300}},  {"CAPSULE", {60, 240}},   {"INJECTION", {40, 160}}, {"SYRUP", {24, 96}},
      {"SUSPENSION", {24, 96}}, {"DROPS", {24, 120}},  {"SOLUTION", {24, 96}},  {"LOTION", {12, 60}},
      {"CREAM", {24, 100}},   {"GEL", {24, 100}},       {"OINTMENT", {24, 100}},  {"INHALER", {12, 48}},
      {"SACHET", {50, 200}},  {"POWDER", {12, 60}},     {"SPRAY", {12, 48}},      {"DEVICE", {10, 60}}};
  const auto found = kPacks.find(form);
  return found != kPacks.end() ? found->second : std::pair{12, 60};
}

// Takes the first two letters of the generic name followed by the name, so a missing generic name
// falls through to the name. Digits and signs are skipped, and X fills up what is lacking.
std::string batch_prefix(const Json& product) {
  std::string letters;
  for (char c : text_of(product, "genericName") + text_of(product, "name")) {
    // The casts matter: isalpha and toupper are undefined for negative values, which a plain char
    // can hold for bytes outside ASCII.
    if (std::isalpha(static_cast<unsigned char>(c)) != 0) letters += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (letters.size() == 2) break;
  }
  while (letters.size() < 2) letters += 'X';
  return letters;
}

// The opening lines of one product in one warehouse: `count` batches (1 without batch tracking).
Json product_lines(const Json& product, const std::string& product_id, chr::sys_days today, DemoRandom& random,
                   int count) {
  // A product without batch tracking gets a single line, since its lines would all bear the same
  // batch "NA".
  Json lines = Json::array();
  const bool tracked = product.value("isBatchTracked", true);
  if (!tracked) count = 1;
  const std::int64_t units = sale_pack_units(product);
  const auto [low, high] = packs_per_batch(text_of(product, "dosageForm"));
  for (int b = 0; b < count; ++b) {
    // The oldest batch is near or past its expiry; the others run one to three years.
    const int months = b == 0 ? static_cast<int>(random.between(-4, 9)) : static_cast<int>(random.between(8, 36));
    // Shelf life is fixed at 36 months, so manufacture follows from expiry. For a today in June
    // 2025 and 8 months, the batch expires on 28 February 2026 and was made in February 2023.
    const chr::sys_days expiry = month_end(today, months);
    const chr::year_month_day made{month_end(today, months - 36)};
    char batch_no[32];
    // Prefix, year, a letter for the month (A is January) and three digits. The last digit is the
    // batch's index, so batches of one call never share a number: PA, February 2023, a draw of 42
    // and index 1 give PA23B421.
    std::snprintf(batch_no, sizeof batch_no, "%s%02d%c%03d", batch_prefix(product).c_str(),
                  static_cast<int>(made.year()) % 100, static_cast<char>('A' + static_cast<unsigned>(made.month()) - 1),
                  static_cast<int>(random.between(1, 99) * 10 + b));
    const std::string mfg = domain::format_iso_date(chr::sys_days{made.year() / made.month() / chr::day{1}});
    const std::int64_t packs = random.between(low, high);
    // Quantity is in units, not packs: 100 packs of 10 are sent as 1000. An untracked product has
    // no manufacturing date and a far-off expiry in place of a real one.
    lines.push_back({{"productId", product_id},
                     {"batchNo", tracked ? std::string(batch_no) : std::string("NA")},
                     {"mfgDate", tracked ? Json(mfg) : Json(nullptr)},
                     {"expiryDate", tracked ? domain::format_iso_date(expiry) : std::string("9999-12-31")},
                     {"mrp", product["mrp"]},
                     {"quantity", std::to_string(packs * units)}});
  }
  return lines;
}

}  // namespace

cvl::Result<StockCounts> load_demo_stock(const LocalApi& api, const Json& catalogue, const std::string& today) {
  const auto day = domain::parse_iso_date(today);
  if (!day) return cvl::Error{"not a date: " + today};

  CVL_TRY(listed_products, api.list_all("/products"));
  std::map<std::string, std::string, std::less<>> product_ids;  // code → id of active products
  for (const auto& product : listed_products) {
    if (text_of(product, "status") != "INACTIVE") product_ids[text_of(product, "code")] = text_of(product, "id");
  }
  CVL_TRY(warehouses, api.list_all("/warehouses"));
  std::string main_id;
  std::optional<std::pair<std::string, std::string>> second;  // id, name
  for (const auto& warehouse : warehouses) {
    if (text_of(warehouse, "status") != "ACTIVE") continue;
    if (warehouse.value("isDefault", false)) {
      // The default warehouse takes the main stock; the first other active one listed becomes the
      // second, and further ones are ignored.
      main_id = text_of(warehouse, "id");
    } else if (!second) {
      second = std::pair{text_of(warehouse, "id"), text_of(warehouse, "name")};
    }
  }
  // The second warehouse is optional, but without a default one the main stock has nowhere to go,
  // so the load stops before posting.
  if (main_id.empty()) return cvl::Error{"the workspace has no active default warehouse"};
  CVL_TRY(adjustments, api.call(Method::Get, "/stock-adjustments"));
  std::set<std::string> done;
  for (const auto& adjustment : adjustments) done.insert(text_of(adjustment, "reason"));

  // Holds pointers into the catalogue, which must stay unchanged while they are in use.
  std::vector<std::pair<const Json*, std::string>> stocked;  // catalogue record, id
  static const Json kNone = Json::array();
  const auto listed = catalogue.find("products");
  for (const auto& product : listed != catalogue.end() && listed->is_array() ? *listed : kNone) {
    const auto id = product_ids.find(text_of(product, "code"));
    if (id != product_ids.end()) stocked.emplace_back(&product, id->second);
  }
  // Rounds up: 60 products make (60 + 24) / 25 = 3 parts, and none make 0, so the loop does not
  // run.
  const std::size_t parts = (stocked.size() + kProductsPerAdjustment - 1) / kProductsPerAdjustment;
  StockCounts counts;
  for (std::size_t part = 0; part < parts; ++part) {
    const std::string name = std::string(kOpeningReason) + std::to_string(part + 1) + "/" + std::to_string(parts);
    Json main_lines = Json::array();
    Json second_lines = Json::array();
    for (std::size_t i = part * kProductsPerAdjustment; i < std::min(stocked.size(), (part + 1) * kProductsPerAdjustment); ++i) {
      const auto& [product, id] = stocked[i];
      // The stream hangs on the position in stocked, so a product added or dropped earlier in the
      // list changes the draws of those after it.
      DemoRandom random(kDemoSeed, {1, i});
      const int batches = static_cast<int>(random.between(2, 4));
      for (auto& line : product_lines(*product, id, *day, random, batches)) main_lines.push_back(std::move(line));
      // One product in five also gets a batch in the second warehouse. The draw comes after the
      // main lines, so having a second warehouse or not leaves those unchanged.
      if (second && random.chance(20)) {
        for (auto& line : product_lines(*product, id, *day, random, 1)) second_lines.push_back(std::move(line));
      }
    }
    // Without a second warehouse its id is empty and so are its lines; the check for empty lines
    // then skips the posting before second is dereferenced.
    const std::pair<std::string, Json*> postings[] = {{main_id, &main_lines},
                                                      {second ? second->first : std::string(), &second_lines}};
    for (const auto& [warehouse_id, lines] : postings) {
      if (lines->empty()) continue;
      const std::string reason = warehouse_id == main_id ? name : name + ", " + second->second;
      // The lines were drawn anyway, but a reason already on record means this posting was made by
      // an earlier run.
      if (done.contains(reason)) continue;
      const Json body = {{"warehouseId", warehouse_id}, {"adjustmentType", "OPENING"}, {"reason", reason},
                         {"items", *lines}};
      // The two postings of a part need separate keys: part 1 uses demo-opening-1 and
      // demo-opening-1-2.
      const std::string key = "demo-opening-" + std::to_string(part + 1) + (warehouse_id == main_id ? "" : "-2");
      // A failure ends the load here; adjustments posted before it stay, and the next run passes
      // over them by their reasons.
      CVL_CHECK(api.call(Method::Post, "/stock-adjustments", &body, {}, key));
      ++counts.adjustments;
      counts.lines += static_cast<int>(lines->size());
    }
  }
  return counts;
}

}  // namespace cvl::service::app
