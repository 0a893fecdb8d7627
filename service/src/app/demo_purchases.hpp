// Supplier bills for the demo workspace, posted through the API after the opening stock and the
// trade history: six bills of the last four weeks from the first active suppliers, each of five
// to nine catalogue products in their purchase packs at the purchase price, with a free pack on
// some lines and new batches expiring one to two and a half years out; the newest bill is left
// as a draft to post. Each bill is made under its own Idempotency-Key and posted only while it
// is a draft, so a rerun adds only what is missing.
#pragma once

#include <string>

#include "app/demo_local_api.hpp"
#include "cvl/result.hpp"
#include "http/message.hpp"

namespace cvl::service::app {

struct PurchaseCounts {
  int bills = 0;   // posted by this run
  int lines = 0;
};

// `today` (YYYY-MM-DD) dates the bills and places the expiries.
cvl::Result<PurchaseCounts> load_demo_purchases(const LocalApi& api, const http::Json& catalogue,
                                                const std::string& today);

}  // namespace cvl::service::app
