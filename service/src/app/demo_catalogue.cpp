/*
 * Fills a workspace from a JSON catalogue by comparing it with what the API already lists and
 * posting what is absent. One pass runs nine steps in a fixed order, and some of them leave
 * code-to-id maps that later steps use to turn the catalogue's codes into ids. Rows that join two
 * records, such as a product's price on a list, wait until both sides have ids. The first failure
 * ends the pass. Progress is kept nowhere but in the workspace's own records, which the next pass
 * reads again.
 */
#include "app/demo_catalogue.hpp"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/demo_local_api.hpp"

namespace cvl::service::app {

namespace {

using http::Json;
using http::Method;

using Ids = std::map<std::string, std::string, std::less<>>;  // code (or name) → id

// The id of a created record: products and customers answer an envelope around it.
std::string id_of(const Json& created) {
  for (const char* envelope : {"product", "customer"}) {
    if (created.contains(envelope)) return text_of(created[envelope], "id");
  }
  return text_of(created, "id");
}

// The id `key` of the record names through `ids`: null when it names none, an error when it
// names one the workspace does not have.
cvl::Result<Json> resolve(const Json& record, const char* key, const Ids& ids, std::string_view what) {
  const std::string name = text_of(record, key);
  // The null is sent on as the value of the id field, so a record without a reference still
  // carries that key.
  if (name.empty()) return Json(nullptr);
  const auto found = ids.find(name);
  if (found == ids.end()) {
    return cvl::Error{text_of(record, "code") + " names " + std::string(what) + " " + name +
                      ", which the workspace does not have"};
  }
  return Json(found->second);
}

// Maps code to id over the whole list at `path`. Where two rows share a code, the later one wins.
cvl::Result<Ids> ids_by_code(const LocalApi& api, const std::string& path) {
  CVL_TRY(rows, api.list_all(path));
  Ids ids;
  for (const auto& row : rows) ids[text_of(row, "code")] = text_of(row, "id");
  return ids;
}

// Serves one load: the counts and maps start empty and grow from step to step. It keeps references
// to the API and the catalogue, so both must outlive it.
class Loader {
 public:
  Loader(const LocalApi& api, const Json& catalogue) : api_(api), catalogue_(catalogue) {}

  cvl::Result<CatalogueCounts> run() {
    // The order follows the references. Customers need the price lists' ids, and products need the
    // manufacturers' and tax profiles'. The last three steps need product ids, two of them
    // together with those of price lists or customers. Moving a step ahead of one it depends on
    // makes its lookups fail.
    for (auto step : {&Loader::tax_profiles, &Loader::manufacturers, &Loader::suppliers, &Loader::price_lists,
                      &Loader::customers, &Loader::products, &Loader::schemes, &Loader::price_list_items,
                      &Loader::special_prices}) {
      CVL_CHECK((this->*step)());
    }
    return counts_;
  }

 private:
  // A section that is missing or is not an array reads as empty, so its step posts nothing. The
  // empty array is static because the method returns a reference, which must stay valid after the
  // call.
  const Json& section(const char* name) const {
    static const Json kNone = Json::array();
    const auto found = catalogue_.find(name);
    return found != catalogue_.end() && found->is_array() ? *found : kNone;
  }

  // Each profile, then each of its rates not yet scheduled, oldest first: a rate must start after
  // the latest one, so a rerun continues where the last run stopped.
  cvl::Status tax_profiles() {
    auto listed = api_.call(Method::Get, "/tax-profiles");
    if (!listed) return listed.error();
    // The whole profile is kept, not just its id, because the rates it already has are compared
    // below.
    for (const auto& profile : *listed) tax_profiles_[text_of(profile, "code")] = profile;
    for (const auto& wanted : section("taxProfiles")) {
      const std::string code = text_of(wanted, "code");
      if (!tax_profiles_.contains(code)) {
        auto made = api_.post("/tax-profiles", {{"code", code}, {"name", text_of(wanted, "name")}});
        if (!made) return made.error();
        tax_profiles_[code] = *made;
      }
      std::set<std::string> scheduled;
      // If a newly created profile came back without `rates`, the lookup adds a null there, and
      // looping over null runs zero times, so all its wanted rates are posted.
      for (const auto& rate : tax_profiles_[code]["rates"]) scheduled.insert(text_of(rate, "effectiveFrom"));
      const std::string path = "/tax-profiles/" + text_of(tax_profiles_[code], "id") + "/rates";
      // Rates go out in catalogue order and nothing here sorts them, so the catalogue itself must
      // list them oldest first.
      for (const auto& rate : wanted.value("rates", Json::array())) {
        if (scheduled.contains(text_of(rate, "effectiveFrom"))) continue;
        auto added = api_.post(path, rate);
        if (!added) return added.error();
        ++counts_.tax_rates;
      }
    }
    return cvl::ok_status();
  }

  // Posts the records of `name` whose code `ids` lacks, each made by `body`; adds their ids.
  template <class MakeBody>
  cvl::Status add_missing(const char* name, const std::string& path, Ids& ids, int& count, MakeBody body) {
    for (const auto& record : section(name)) {
      const std::string code = text_of(record, "code");
      // The map also grows with each post below, so a code that appears twice in the section is
      // posted once. The body is built only after this check, so references of records already
      // present are not resolved again.
      if (ids.contains(code)) continue;
      CVL_TRY(request, body(record));
      auto made = api_.post(path, request);
      if (!made) return cvl::Error{code + ": " + made.error().message};
      ids[code] = id_of(*made);
      ++count;
    }
    return cvl::ok_status();
  }

  // The body maker for records without references: the catalogue's record is posted unchanged.
  static cvl::Result<Json> as_is(const Json& record) { return record; }

  cvl::Status manufacturers() {
    auto ids = ids_by_code(api_, "/manufacturers");
    if (!ids) return ids.error();
    manufacturers_ = std::move(ids).value();
    return add_missing("manufacturers", "/manufacturers", manufacturers_, counts_.manufacturers, as_is);
  }

  cvl::Status suppliers() {
    auto ids = ids_by_code(api_, "/suppliers");
    if (!ids) return ids.error();
    // A local map is enough here, as no later step refers to a supplier.
    Ids suppliers = std::move(ids).value();
    return add_missing("suppliers", "/suppliers", suppliers, counts_.suppliers, as_is);
  }

  cvl::Status price_lists() {
    auto listed = api_.call(Method::Get, "/price-lists");
    if (!listed) return listed.error();
    for (const auto& list : *listed) price_lists_[text_of(list, "code")] = text_of(list, "id");
    return add_missing("priceLists", "/price-lists", price_lists_, counts_.price_lists,
                       [](const Json& record) -> cvl::Result<Json> {
                         Json body = record;
                         // The overrides name products, which have no ids yet at this point.
                         // price_list_items() posts them once products() has run.
                         body.erase("items");
                         return body;
                       });
  }

  cvl::Status customers() {
    auto ids = ids_by_code(api_, "/customers");
    if (!ids) return ids.error();
    customers_ = std::move(ids).value();
    return add_missing("customers", "/customers", customers_, counts_.customers,
                       [this](const Json& record) -> cvl::Result<Json> {
                         CVL_TRY(price_list, resolve(record, "priceListCode", price_lists_, "price list"));
                         Json body = record;
                         body.erase("priceListCode");
                         // Special prices also name products, so special_prices() sends them
                         // later. The price list's code is replaced by its id, or by null for a
                         // customer without one.
                         body.erase("specialPrices");
                         body["priceListId"] = price_list;
                         return body;
                       });
  }

  cvl::Status products() {
    CVL_TRY(lookups, api_.call(Method::Get, "/lookups"));
    Ids categories;
    // Categories are matched by name and are not created by this loader, so a name the workspace
    // lacks ends the load with resolve()'s error.
    for (const auto& category : (lookups)["categories"]) categories[text_of(category, "name")] = text_of(category, "id");
    Ids tax_profiles;
    for (const auto& [code, profile] : tax_profiles_) tax_profiles[code] = text_of(profile, "id");
    CVL_TRY(ids, ids_by_code(api_, "/products"));
    products_ = std::move(ids);
    return add_missing("products", "/products", products_, counts_.products,
                       [&](const Json& record) -> cvl::Result<Json> {
                         CVL_TRY(manufacturer, resolve(record, "manufacturerCode", manufacturers_, "manufacturer"));
                         CVL_TRY(category, resolve(record, "category", categories, "category"));
                         CVL_TRY(tax_profile, resolve(record, "taxProfileCode", tax_profiles, "tax profile"));
                         Json body = record;
                         // The three references give way to the id fields set below, and the
                         // schemes are posted by schemes() under the product's own path.
                         for (const char* key : {"manufacturerCode", "category", "taxProfileCode", "schemes"}) {
                           body.erase(key);
                         }
                         body["manufacturerId"] = manufacturer;
                         body["categoryId"] = category;
                         body["taxProfileId"] = tax_profile;
                         return body;
                       });
  }

  // Rows of a product's schemes, a list's overrides or a customer's prices are found by what
  // tells them apart: `key` of each listed row against the same of each wanted one.
  template <class Key>
  cvl::Status add_rows(const std::string& path, const Json& wanted, int& count, Key key) {
    // With nothing wanted, the request for the existing rows is saved. Many parents may have no
    // such rows.
    if (wanted.empty()) return cvl::ok_status();
    CVL_TRY(listed, api_.call(Method::Get, path));
    std::set<std::string> present;
    for (const auto& row : listed) present.insert(key(row));
    for (const auto& row : wanted) {
      // `present` holds the keys listed before the loop and is not extended by the posts, so the
      // catalogue should not repeat a key under one parent.
      if (present.contains(key(row))) continue;
      auto added = api_.post(path, row);
      if (!added) return added.error();
      ++count;
    }
    return cvl::ok_status();
  }

  cvl::Status schemes() {
    for (const auto& product : section("products")) {
      const auto id = products_.find(text_of(product, "code"));
      if (id == products_.end()) continue;
      // A scheme is known by its name and start together, so one name can run again from another
      // date: "A|2024-04-01" and "A|2024-10-01" are two schemes.
      auto added = add_rows("/products/" + id->second + "/schemes", product.value("schemes", Json::array()),
                            counts_.schemes,
                            [](const Json& row) { return text_of(row, "name") + "|" + text_of(row, "validFrom"); });
      if (!added) return added;
    }
    return cvl::ok_status();
  }

  // Product rates name their product by code in the catalogue and by id in the workspace.
  cvl::Result<Json> product_rates(const Json& wanted) const {
    Json rows = Json::array();
    for (const auto& rate : wanted) {
      // All rows are converted before the caller posts the first, so an unknown product code stops
      // the load with none of this list's new rows sent.
      CVL_TRY(product, resolve(rate, "productCode", products_, "product"));
      Json row = rate;
      row.erase("productCode");
      row["productId"] = product;
      rows.push_back(std::move(row));
    }
    return rows;
  }

  // Applied to listed and wanted rows alike, so wanted rows must pass through product_rates()
  // first: before that they have no `productId` and would match nothing. The start date lets one
  // product have several dated prices.
  static std::string product_rate_key(const Json& row) {
    return text_of(row, "productId") + "|" + text_of(row, "effectiveFrom");
  }

  cvl::Status price_list_items() {
    for (const auto& list : section("priceLists")) {
      auto rows = product_rates(list.value("items", Json::array()));
      if (!rows) return rows.error();
      // at() throws on an unknown code, but price_lists() has by now either put each code of this
      // section in the map or ended the run.
      auto added = add_rows("/price-lists/" + price_lists_.at(text_of(list, "code")) + "/items", *rows,
                            counts_.price_list_items, product_rate_key);
      if (!added) return added;
    }
    return cvl::ok_status();
  }

  cvl::Status special_prices() {
    for (const auto& customer : section("customers")) {
      CVL_TRY(rows, product_rates(customer.value("specialPrices", Json::array())));
      auto added = add_rows("/customers/" + customers_.at(text_of(customer, "code")) + "/prices", rows,
                            counts_.special_prices, product_rate_key);
      if (!added) return added;
    }
    return cvl::ok_status();
  }

  const LocalApi& api_;
  const Json& catalogue_;
  CatalogueCounts counts_;
  std::map<std::string, Json, std::less<>> tax_profiles_;  // code → profile
  Ids manufacturers_;
  Ids price_lists_;
  Ids customers_;
  Ids products_;
};

}  // namespace

// The counts only go up from zero, so their sum is zero exactly when each of them is.
bool CatalogueCounts::nothing() const {
  return tax_rates + manufacturers + suppliers + price_lists + price_list_items + customers + special_prices +
             products + schemes ==
         0;
}

// Joins the non-zero counts with commas: 441 products, no schemes and 1 customer give "441
// products, 1 customer".
std::string CatalogueCounts::describe() const {
  std::string text;
  const auto add = [&text](int count, std::string_view one, std::string_view many) {
    if (count == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + std::string(count == 1 ? one : many);
  };
  add(products, "product", "products");
  add(schemes, "scheme", "schemes");
  add(customers, "customer", "customers");
  add(special_prices, "special price", "special prices");
  add(suppliers, "supplier", "suppliers");
  add(manufacturers, "manufacturer", "manufacturers");
  add(price_lists, "price list", "price lists");
  add(price_list_items, "price-list override", "price-list overrides");
  add(tax_rates, "GST rate", "GST rates");
  return text.empty() ? "nothing" : text;
}

cvl::Result<CatalogueCounts> load_demo_catalogue(db::TenantStore& store, std::string_view tenant_code,
                                                 std::string_view catalogue) {
  // The last argument turns parse exceptions off. Malformed text gives a discarded value instead,
  // which the next line reports as an error.
  const Json parsed = Json::parse(catalogue, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) return cvl::Error{"the demo catalogue is not a JSON object"};
  auto owner = workspace_owner(store, tenant_code);
  if (!owner) return cvl::prefixed("finding the workspace's owner: ", owner.error());
  const LocalApi api(store, std::move(owner).value());
  return Loader(api, parsed).run();
}

}  // namespace cvl::service::app
