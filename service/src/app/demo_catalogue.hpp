// The demo workspace's catalogue: medicines and counter items, manufacturers, suppliers,
// customers, price lists with overrides, schemes, special prices and the medicines' dated GST
// profile. The text is service/demo/catalogue.json (written by tools/demo_catalogue/generate.py),
// embedded at build time.
//
// Loading sends each record to the API's own routes, in-process, as the workspace's owner, so the
// records pass exactly the checks the screens' requests pass. References travel in the catalogue
// as codes (`manufacturerCode`, `taxProfileCode`, `priceListCode`, `productCode`) or, for
// categories, as names, and are turned into the workspace's ids on the way in.
//
// Loading is resumable: every record carries its code, and a record whose code (or, for rates and
// schemes, whose product, start and name) is already there is skipped, so a run after an
// interruption adds only what is missing and a run after a complete one adds nothing.
#pragma once

#include <string>
#include <string_view>

#include "db/tenant_store.hpp"
#include "cvl/result.hpp"

namespace cvl::service::app {

// The embedded catalogue.json.
std::string_view demo_catalogue_json();

// What one load added.
struct CatalogueCounts {
  int tax_rates = 0;
  int manufacturers = 0;
  int suppliers = 0;
  int price_lists = 0;
  int price_list_items = 0;
  int customers = 0;
  int special_prices = 0;
  int products = 0;
  int schemes = 0;

  bool nothing() const;
  // "441 products, 60 customers, ..." for seed-demo's summary line.
  std::string describe() const;
};

// Adds what is missing of `catalogue` (the JSON text) to the workspace `tenant_code`. On an error
// the records added before it stay; running again carries on from there.
cvl::Result<CatalogueCounts> load_demo_catalogue(db::TenantStore& store, std::string_view tenant_code,
                                                 std::string_view catalogue);

}  // namespace cvl::service::app
