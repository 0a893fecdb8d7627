// Opening stock for the demo catalogue, posted as OPENING stock adjustments through the API.
//
// Each stocked product gets two to four batches in the main warehouse (one for a product without
// batch tracking), and about one product in five a further batch in a second active warehouse
// when the workspace has one. Batch numbers read like a maker's ("AM25C041": two letters of the
// generic name, the year and month of manufacture, a serial); expiries fall at month ends from a
// few months past to three years ahead, so that expiry alerts have something to show and FEFO
// has a choice; MRP is the product's; quantities follow the dosage form (strips of tablets by
// the hundred, bottles and tubes by the dozen). The cost is left to the product's purchase price.
//
// Products are posted 25 to an adjustment whose reason names its part ("Opening stock 3/18");
// a part whose reason is already there is skipped, so a rerun adds only what is missing. Every
// choice comes from the fixed seed and the product's place in the catalogue.
#pragma once

#include <string>

#include "app/demo_local_api.hpp"
#include "http/message.hpp"
#include "cvl/result.hpp"

namespace cvl::service::app {

struct StockCounts {
  int adjustments = 0;
  int lines = 0;
};

// `today` (YYYY-MM-DD) places the expiries.
cvl::Result<StockCounts> load_demo_stock(const LocalApi& api, const http::Json& catalogue, const std::string& today);

// The reason every demo opening adjustment starts with.
inline constexpr std::string_view kOpeningReason = "Opening stock ";

}  // namespace cvl::service::app
