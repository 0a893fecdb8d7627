/*
 * Makes a short run of supplier bills through the API and posts them, apart from the newest. It
 * first reads the active suppliers, the default warehouse, the products and the bills already
 * registered, then builds the bills in date order from random streams named by their position.
 * What is bought and its price come from the catalogue, while product and pack ids come from the
 * stored records. A bill is created as a draft and posted in a second call, so a run cut short
 * between the two is picked up from the draft by the next.
 */
#include "app/demo_purchases.hpp"

#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "app/demo_random.hpp"
#include "domain/calendar_date.hpp"
#include "domain/decimal.hpp"
#include "domain/money.hpp"

namespace cvl::service::app {

namespace {

using http::Json;
using http::Method;
namespace chr = std::chrono;

// The dates count back from the last index, and that index also picks the bill left as a draft, so
// changing this moves the dates of the existing bill numbers.
constexpr int kBills = 6;
// First part of the stream's name; it keeps these draws apart from those of the opening stock,
// whose streams start with 1.
constexpr std::uint64_t kPurchaseStream = 7;

// Units per pack of the product's pack flagged `flag`, else of its first pack.
std::int64_t units_of(const Json& packings, const char* flag) {
  for (const auto& packing : packings) {
    if (packing.value(flag, false)) return packing.value("unitsPerPack", std::int64_t{1});
  }
  // A product without packs is taken as one unit per pack.
  return packings.empty() ? 1 : packings.front().value("unitsPerPack", std::int64_t{1});
}

// The stored product's purchase pack (id and units), as the editor would choose it.
std::pair<Json, std::int64_t> purchase_pack(const Json& stored) {
  const Json packings = stored.value("packings", Json::array());
  for (const auto& packing : packings) {
    if (packing.value("isDefaultPurchase", false)) return {packing["id"], packing.value("unitsPerPack", std::int64_t{1})};
  }
  // With no packs there is no id to give, so the line carries a null pack of one unit.
  if (packings.empty()) return {nullptr, 1};
  return {packings.front()["id"], packings.front().value("unitsPerPack", std::int64_t{1})};
}

// The purchase price of the price unit, per purchase pack (4 dp).
std::optional<std::string> rate_per_pack(const Json& product, std::int64_t pack_units) {
  // A missing or malformed price gives no rate, and the caller then leaves the product out of the
  // bill.
  const auto price = domain::parse_decimal(text_of(product, "purchasePrice"), {.scale = 4, .integer_digits = 10});
  if (!price) return std::nullopt;
  // The price belongs to the catalogue's price pack, while the pack bought is the stored
  // product's, so the conversion needs the units of both.
  const std::int64_t price_units = units_of(product.value("packings", Json::array()), "isPriceUnit");
  auto rate = domain::price_per_pack(*price.value, price_units, pack_units);
  return rate ? std::optional<std::string>(rate->to_string()) : std::nullopt;
}

// Moves by whole months before taking the last day, so a short month cannot overflow: 31 January
// and 1 month give the end of February. Negative months go back.
chr::sys_days month_end(chr::sys_days day, int months) {
  const chr::year_month_day date{day};
  return chr::sys_days{(chr::year_month{date.year(), date.month()} + chr::months{months}) / chr::last};
}

}  // namespace

cvl::Result<PurchaseCounts> load_demo_purchases(const LocalApi& api, const Json& catalogue, const std::string& today) {
  const auto day = domain::parse_iso_date(today);
  if (!day) return cvl::Error{"not a date: " + today};
  CVL_TRY(suppliers, api.list_all("/suppliers"));
  std::vector<std::string> supplier_ids;
  for (const auto& supplier : suppliers) {
    if (text_of(supplier, "status") == "ACTIVE") supplier_ids.push_back(text_of(supplier, "id"));
  }
  CVL_TRY(warehouses, api.list_all("/warehouses"));
  std::string warehouse_id;
  for (const auto& warehouse : warehouses) {
    if (warehouse.value("isDefault", false) && text_of(warehouse, "status") == "ACTIVE") warehouse_id = text_of(warehouse, "id");
  }
  CVL_TRY(products, api.list_all("/products"));
  std::map<std::string, std::string, std::less<>> product_ids;  // code → id of active, batch-tracked products
  for (const auto& product : products) {
    if (text_of(product, "status") == "ACTIVE") product_ids[text_of(product, "code")] = text_of(product, "id");
  }
  // Static, so that the reference below can bind to it when the catalogue has no products array.
  static const Json kNone = Json::array();
  const auto listed = catalogue.find("products");
  const Json& catalogue_products = listed != catalogue.end() && listed->is_array() ? *listed : kNone;
  // Without a supplier, a warehouse or products there is nothing to bill; that counts as an empty
  // run, not an error.
  if (supplier_ids.empty() || warehouse_id.empty() || catalogue_products.empty()) return PurchaseCounts{};

  // Bills made by an earlier run, by supplier bill number: id and status.
  CVL_TRY(registered, api.list_all("/purchase-invoices"));
  std::map<std::string, std::pair<std::string, std::string>, std::less<>> known;
  for (const auto& row : registered) {
    known[text_of(row, "supplierInvoiceNo")] = {text_of(row, "id"), text_of(row, "status")};
  }

  PurchaseCounts counts;
  for (int bill = 0; bill < kBills; ++bill) {
    // Draws within a bill follow one another, so a line skipped below, or a change in the order of
    // the draws, alters the lines after it.
    DemoRandom random(kDemoSeed, {kPurchaseStream, static_cast<std::uint64_t>(bill)});
    // Bills lie five days apart: bill 0 is dated 25 days before today, bill 5 today.
    const std::string date = domain::format_iso_date(*day - chr::days{(kBills - 1 - bill) * 5});
    Json items = Json::array();
    // This is the number of tries; a product passed over is not replaced, so the bill can end up
    // shorter.
    const std::int64_t lines = random.between(5, 9);
    for (std::int64_t i = 0; i < lines; ++i) {
      const Json& product = catalogue_products[static_cast<std::size_t>(
          random.between(0, static_cast<std::int64_t>(catalogue_products.size()) - 1))];
      const auto id = product_ids.find(text_of(product, "code"));
      // Every line carries a batch number and an expiry, so products without batch tracking are
      // passed over.
      if (id == product_ids.end() || !product.value("isBatchTracked", true)) continue;
      CVL_TRY(stored, api.call(Method::Get, "/products/" + id->second));
      const auto [pack_id, pack_units] = purchase_pack(stored);
      const auto rate = rate_per_pack(product, pack_units);
      if (!rate) continue;
      char batch_no[24];
      // The bill's number and a draw: bill 0 with 417 gives PB01417.
      std::snprintf(batch_no, sizeof batch_no, "PB%02d%03d", bill + 1, static_cast<int>(random.between(100, 999)));
      const std::int64_t packs = random.between(2, 12);
      // The manufacturing date is 27 days before a month's end: for a today in June it is 4 March.
      // Ten packs or more bring one free.
      items.push_back({{"productId", id->second},
                       {"packingId", pack_id},
                       {"purchaseOrderItemId", nullptr},
                       {"batchNo", batch_no},
                       {"mfgDate", domain::format_iso_date(month_end(*day, -3) - chr::days{27})},
                       {"expiryDate", domain::format_iso_date(month_end(*day, static_cast<int>(random.between(12, 30))))},
                       {"mrp", product["mrp"]},
                       {"quantity", std::to_string(packs)},
                       {"freeQuantity", packs >= 10 ? Json("1") : Json(nullptr)},
                       {"rate", *rate},
                       {"discountPct", random.chance(30) ? Json("2.5") : Json(nullptr)}});
    }
    if (items.empty()) continue;
    // Runs SB/2400, SB/2437 and so on to SB/2585. A rerun finds the bill by this number, so it
    // must stay the same between runs.
    const std::string bill_no = "SB/" + std::to_string(2400 + bill * 37);
    std::string id;
    if (const auto found = known.find(bill_no); found != known.end()) {
      // A bill past the draft state is finished; a draft goes on to posting as it is stored,
      // without its lines being sent again.
      if (found->second.second != "DRAFT") continue;
      id = found->second.first;
    } else {
      // Suppliers take turns: with four of them, bill 4 goes to the first again.
      const Json body = {{"warehouseId", warehouse_id},
                         {"supplierId", supplier_ids[static_cast<std::size_t>(bill) % supplier_ids.size()]},
                         {"purchaseOrderId", nullptr},
                         {"supplierInvoiceNo", bill_no},
                         {"supplierInvoiceDate", date},
                         {"receivedDate", date},
                         {"supplierInvoiceTotal", nullptr},
                         {"notes", nullptr},
                         {"items", items}};
      CVL_TRY(draft, api.call(Method::Post, "/purchase-invoices", &body, {}, "demo-purchase-" + bill_no));
      id = text_of(draft["invoice"], "id");
    }
    if (bill == kBills - 1) continue;  // the newest bill waits as a draft
    // Sent without an Idempotency-Key; the DRAFT check above is what keeps a rerun from posting
    // the bill twice.
    CVL_CHECK(api.call(Method::Post, "/purchase-invoices/" + id + "/post"));
    ++counts.bills;
    counts.lines += static_cast<int>(items.size());
  }
  return counts;
}

}  // namespace cvl::service::app
