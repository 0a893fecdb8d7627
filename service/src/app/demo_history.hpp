// About three months of trade in the demo workspace, ending on the day its opening stock was
// posted, sent through the API as a billing clerk and an accountant would send it:
//
// - Monday to Saturday, 8 to 15 invoices a day (4 to 8 on Saturdays): wholesale bills of 1 to 20
//   lines to the demo customers on credit, and retail counter bills paid in cash or by UPI,
//   posted with their past invoice date (numbers follow in date order, as each day is posted
//   after the one before). Customers that are BLOCKED, INACTIVE or whose drug licence had lapsed
//   on the day are passed over; a bill the service refuses anyway (a credit limit reached, short
//   stock) is left out, as a clerk would leave it.
// - Each day some receipts: the oldest invoices paid in full, part payments and advances.
// - Now and then a wholesale bill cancelled straight after posting, and a sales return with its
//   credit note against a bill of the days before. Cancellations and returns carry the date the
//   service gives them: the day they are posted.
//
// Every action has a place (day, slot) and everything it does is drawn from the fixed seed and
// that place. The place is written into the document ("Order D037/05" in the notes, receipts'
// reference, returns' and cancellations' reasons) in the same transaction that posts it, and the
// requests carry Idempotency-Keys made from it. A rerun finds the last place done and carries on
// after it; as the actions run in order, every place before it was tried already, so a complete
// history is never added to and a cut-short one is finished without duplicates.
#pragma once

#include <string>
#include <string_view>

#include "app/demo_local_api.hpp"
#include "db/tenant_store.hpp"
#include "http/message.hpp"
#include "cvl/result.hpp"

namespace cvl::service::app {

struct HistoryCounts {
  int invoices = 0;
  int receipts = 0;
  int returns = 0;
  int cancellations = 0;
  int refused = 0;  // refused by the service's rules, left out

  bool nothing() const { return invoices + receipts + returns + cancellations == 0; }
  std::string describe() const;
};

inline constexpr int kHistoryDays = 90;

// Adds what is missing of the history; it ends on the date of the first demo opening stock.
cvl::Result<HistoryCounts> load_demo_history(db::TenantStore& store, const LocalApi& api, const http::Json& catalogue,
                                             std::string_view tenant_code);

}  // namespace cvl::service::app
