/*
 * Plays a stretch of trading days into the demo workspace: bills, cancellations, returns and
 * receipts, sent to the API one by one. Seeded random streams fix each day's plan and each
 * action's choices, so a later run plans the same days again. An action is known by its place, a
 * day and a slot, and the place is written into a text of the document it makes. Before the first
 * day, the highest place found in the database is read back, and actions up to it are skipped.
 * Rule refusals are counted and passed over, while other failures end the run.
 */
#include "app/demo_history.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/demo_random.hpp"
#include "app/demo_stock.hpp"
#include "db/sql.hpp"
#include "domain/calendar_date.hpp"

namespace cvl::service::app {

namespace {

using http::Json;
using http::Method;
namespace chr = std::chrono;

// MIN over no matching rows still gives one row, with a null in it, so the reader must check the
// value as well as the row.
constexpr db::Sql kFirstOpening =
    "SELECT MIN(adjustment_date) AS first_day FROM stock_adjustments WHERE adjustment_type = 'OPENING' AND "
    "reason LIKE :prefix";

// Every text a history action may have left its place in.
constexpr db::Sql kMarkedTexts =
    "SELECT notes AS marked FROM sales_invoices WHERE notes LIKE '%D___/__%' "
    "UNION ALL SELECT cancel_reason FROM sales_invoices WHERE cancel_reason LIKE '%D___/__%' "
    "UNION ALL SELECT reference_no FROM receipts WHERE reference_no LIKE '%D___/__%' "
    "UNION ALL SELECT reason FROM sales_returns WHERE reason LIKE '%D___/__%'";

// The match is exact and order_notes() is what it is given, so it finds wholesale bills only:
// counter bills carry a different text before their marker.
constexpr db::Sql kInvoiceByNotes = "SELECT id, status FROM sales_invoices WHERE notes = :notes";

// Compares by day, then by slot, because the members are declared in that order: {3, 12} comes
// before {4, 0}. The default of -1 and -1 lies before any real place, so it stands for nothing
// done yet.
struct Place {
  int day = -1;
  int slot = -1;
  auto operator<=>(const Place&) const = default;
};

// Day 12, slot 7 gives "D012/07". place_in() reads exactly three and two digits, so days must stay
// below 1000 and slots below 100. A weekday plan reaches at most 38 slots: 15 bills, 15
// cancellations, a return and 7 receipts.
std::string marker(Place place) {
  char text[16];
  std::snprintf(text, sizeof text, "D%03d/%02d", place.day, place.slot);
  return text;
}

// Written by wholesale() and searched for by invoice_at(). The two must agree to the letter, or
// cancellations and returns find no bill.
std::string order_notes(Place place) { return "Order " + marker(place); }

// The last "Dddd/ss" in a text.
std::optional<Place> place_in(const std::string& text) {
  // Searches from the right, since the marker is put at the end of the text. The test for 0
  // matters: at - 1 would wrap round to the largest value and start the search again from the end.
  for (std::size_t at = text.rfind('D'); at != std::string::npos; at = at == 0 ? std::string::npos : text.rfind('D', at - 1)) {
    if (at + 7 > text.size()) continue;
    const std::string_view candidate(text.data() + at + 1, 6);
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (digit(candidate[0]) && digit(candidate[1]) && digit(candidate[2]) && candidate[3] == '/' &&
        digit(candidate[4]) && digit(candidate[5])) {
      // "D012/07" gives 0 * 100 + 1 * 10 + 2 = 12 for the day and 0 * 10 + 7 = 7 for the slot.
      return Place{(candidate[0] - '0') * 100 + (candidate[1] - '0') * 10 + (candidate[2] - '0'),
                   (candidate[4] - '0') * 10 + (candidate[5] - '0')};
    }
  }
  return std::nullopt;
}

// Takes amounts of zero or more: 123405 paise gives "1234.05". A negative remainder would print
// its own minus sign, and both callers send only positive amounts.
std::string money(std::int64_t paise) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld.%02lld", static_cast<long long>(paise / 100), static_cast<long long>(paise % 100));
  return text;
}

// The id and status come from the workspace, the licence date from the catalogue record with the
// same code.
struct Customer {
  std::string id;
  std::string status;
  std::string licence_valid_to;  // "" when the customer holds none
};

struct Product {
  std::string id;
  std::string form;
};

// Entries here and in the two lists below are picked by a random number modulo the list's length,
// so adding or reordering them changes what a given place produces.
constexpr const char* kWalkIns[] = {"Ramesh Jadhav", "Meena Kulkarni", "Imran Shaikh", "Lata Deshmukh",
                                    "Joseph D'Souza", "Kavita Rao",   "Harish Gupta", "Farida Khan"};
constexpr const char* kReturnReasons[] = {"Short expiry", "Damaged in transit", "Wrong product supplied",
                                          "Excess quantity ordered"};
constexpr const char* kCancelReasons[] = {"Order cancelled by the customer", "Billed to the wrong customer",
                                          "Duplicate order"};

// Built for one run: prepare() fills the members, then the days are played in order. Documents are
// written through the API, while the tenant database is only queried, for markers and bills.
class History {
 public:
  History(db::Db& tenant, const LocalApi& api) : tenant_(tenant), api_(api) {}

  cvl::Result<HistoryCounts> run(const Json& catalogue) {
    CVL_CHECK(prepare(catalogue));
    // Both ends are included, so the last day is the date of the opening stock. Sundays are
    // skipped but still use up a day number, which keeps markers in step with the calendar.
    for (int day = 0; day <= kHistoryDays; ++day) {
      const chr::sys_days date = first_day_ + chr::days{day};
      const chr::weekday weekday{date};
      if (weekday == chr::Sunday) continue;
      CVL_CHECK(run_day(day, domain::format_iso_date(date), weekday == chr::Saturday));
    }
    return counts_;
  }

 private:
  enum class Kind { Wholesale, Retail, Cancel, Receipt, Return };

  cvl::Status prepare(const Json& catalogue) {
    CVL_TRY(first, tenant_.query_optional(kFirstOpening, {{"prefix", std::string(kOpeningReason) + "%"}}));
    const auto last = first ? first->optional_text("first_day") : std::nullopt;
    if (!last) return cvl::Error{"the demo workspace has no opening stock"};
    // The start is counted back from the stored opening date, not from today, so a run resumed on
    // a later date gives each day number the same date as before.
    first_day_ = *domain::parse_iso_date(*last) - chr::days{kHistoryDays};

    CVL_TRY(marked, tenant_.query(kMarkedTexts));
    for (const auto& row : marked) {
      // The highest place is enough, because actions are sent in place order. A refused action
      // leaves no marker: it is tried again only if it lies after the last marked one.
      if (auto place = place_in(row.text("marked")); place && *place > done_) done_ = *place;
    }

    CVL_TRY(warehouses, api_.list_all("/warehouses"));
    for (const auto& warehouse : warehouses) {
      if (warehouse.value("isDefault", false)) warehouse_id_ = text_of(warehouse, "id");
    }
    CVL_TRY(listed, api_.list_all("/customers"));
    std::map<std::string, Json, std::less<>> by_code;
    for (auto& customer : listed) {
      // The code is taken out before the record is moved into the map.
      std::string code = text_of(customer, "code");
      by_code.emplace(std::move(code), std::move(customer));
    }
    // Customers, and products below, are collected in catalogue order because random picks are
    // positions in these lists. The order in which the API lists them therefore has no effect, and
    // records that are not in the catalogue stay out.
    for (const auto& record : catalogue.value("customers", Json::array())) {
      const auto found = by_code.find(text_of(record, "code"));
      if (found == by_code.end()) continue;
      customers_.push_back({text_of(found->second, "id"), text_of(found->second, "status"),
                            text_of(record, "drugLicenceValidTo")});
    }
    CVL_TRY(products, api_.list_all("/products"));
    std::map<std::string, std::string, std::less<>> ids;
    for (const auto& product : products) {
      if (text_of(product, "status") != "INACTIVE") ids[text_of(product, "code")] = text_of(product, "id");
    }
    for (const auto& record : catalogue.value("products", Json::array())) {
      const auto found = ids.find(text_of(record, "code"));
      if (found != ids.end()) products_.push_back({found->second, text_of(record, "dosageForm")});
    }
    if (customers_.empty()) return cvl::Error{"the demo workspace has none of the catalogue's customers"};
    if (products_.empty()) return cvl::Error{"the demo workspace has none of the catalogue's products"};
    if (warehouse_id_.empty()) return cvl::Error{"the demo workspace has no default warehouse"};
    return cvl::ok_status();
  }

  // The day's plan comes from the day's stream alone; what each action does, from its own.
  cvl::Status run_day(int day, const std::string& date, bool saturday) {
    DemoRandom plan(kDemoSeed, {2, static_cast<std::uint64_t>(day)});
    std::vector<Kind> actions;
    const std::int64_t bills = saturday ? plan.between(4, 8) : plan.between(8, 15);
    for (std::int64_t i = 0; i < bills; ++i) {
      const bool retail = plan.chance(35);
      actions.push_back(retail ? Kind::Retail : Kind::Wholesale);
      // The cancellation goes straight after its bill, because cancel() looks in the slot before
      // its own. The chance is drawn for wholesale bills only, so changing this condition would
      // shift the later draws of the day's plan.
      if (!retail && plan.chance(2)) actions.push_back(Kind::Cancel);
    }
    if (plan.chance(25)) actions.push_back(Kind::Return);
    for (std::int64_t i = plan.between(3, 7); i > 0; --i) actions.push_back(Kind::Receipt);

    for (std::size_t slot = 0; slot < actions.size(); ++slot) {
      const Place place{day, static_cast<int>(slot)};
      // Skipping by place works only while the plan comes out the same in each run. A change to
      // the draws above would put other actions in the slots a half-finished history has already
      // used.
      if (place <= done_) continue;
      // The stream is made from the day and slot, so skipped actions and the number of draws in
      // earlier ones do not change this one's choices.
      DemoRandom random(kDemoSeed, {3, static_cast<std::uint64_t>(day), slot});
      cvl::Status done = cvl::ok_status();
      switch (actions[slot]) {
        case Kind::Wholesale: done = wholesale(place, date, random); break;
        case Kind::Retail: done = retail(place, date, random); break;
        case Kind::Cancel: done = cancel(place, random); break;
        case Kind::Receipt: done = receipt(place, date, random); break;
        case Kind::Return: done = sales_return(place, random); break;
      }
      if (!done) return cvl::prefixed(date + " " + marker(place) + ": ", done.error());
    }
    return cvl::ok_status();
  }

  // Day 12, slot 7 gives "demo-history-12-7-invoice". The key has no random or time part, so an
  // action repeated by a later run sends the same key.
  static std::string key(Place place, std::string_view what) {
    return "demo-history-" + std::to_string(place.day) + "-" + std::to_string(place.slot) + "-" + std::string(what);
  }

  // Sends a document; a refusal by the service's rules is counted and passed over.
  cvl::Result<std::optional<Json>> send(const std::string& path, const Json& body, const std::string& idempotency_key) {
    // There are three outcomes: a failed call returns its error and ends the run, a refusal gives
    // an empty optional, and success gives the answer's body. Callers count a document only in the
    // last case.
    CVL_TRY(answer, api_.send(Method::Post, path, &body, idempotency_key));
    if (answer.refused()) {
      ++counts_.refused;
      return std::optional<Json>();
    }
    return std::optional<Json>(std::move(answer.body));
  }

  Json lines(DemoRandom& random, std::size_t count, std::int64_t most) const {
    Json items = Json::array();
    for (std::size_t index : random.distinct(count, products_.size())) {
      std::int64_t quantity = random.between(1, most);
      // `most` is 10 for wholesale and 3 at the counter, so only wholesale lines can be
      // multiplied, up to 10 * 5 = 50 packs.
      if (most > 3 && (products_[index].form == "TABLET" || products_[index].form == "CAPSULE") && random.chance(20)) {
        quantity *= 5;  // a box or two of strips
      }
      items.push_back({{"productId", products_[index].id}, {"quantity", std::to_string(quantity)}});
    }
    return items;
  }

  // The customers who may be billed on `date`: active, with a licence still valid if they hold one.
  std::vector<const Customer*> billable(const std::string& date) const {
    std::vector<const Customer*> out;
    for (const auto& customer : customers_) {
      if (customer.status != "ACTIVE") continue;
      // ISO dates sort as text in date order. The last valid day still counts: a licence to
      // 2024-06-30 passes on that day and fails on 2024-07-01.
      if (!customer.licence_valid_to.empty() && customer.licence_valid_to < date) continue;
      out.push_back(&customer);
    }
    return out;
  }

  cvl::Status wholesale(Place place, const std::string& date, DemoRandom& random) {
    const auto customers = billable(date);
    if (customers.empty()) return cvl::ok_status();
    const Customer& customer = *customers[random.next() % customers.size()];
    // With chances in percent, about 15% of bills have 1 to 3 lines, 85% * 75% = 64% have 4 to 12,
    // and the remaining 21% have 13 to 20.
    const std::size_t count = static_cast<std::size_t>(random.chance(15)   ? random.between(1, 3)
                                                       : random.chance(75) ? random.between(4, 12)
                                                                           : random.between(13, 20));
    // The bill is posted at once, as cancellations and returns pass over bills that are not
    // POSTED.
    const Json body = {{"invoiceType", "WHOLESALE"}, {"warehouseId", warehouse_id_}, {"customerId", customer.id},
                       {"invoiceDate", date},        {"notes", order_notes(place)},  {"post", true},
                       {"items", lines(random, count, 10)}};
    auto posted = send("/sales-invoices", body, key(place, "invoice"));
    if (!posted) return posted.error();
    if (*posted) ++counts_.invoices;
    return cvl::ok_status();
  }

  // A counter bill is paid in full, so its total is asked for first.
  cvl::Status retail(Place place, const std::string& date, DemoRandom& random) {
    Json body = {{"invoiceType", "RETAIL"}, {"warehouseId", warehouse_id_}, {"invoiceDate", date},
                 {"notes", "Counter bill " + marker(place)}, {"items", lines(random, static_cast<std::size_t>(random.between(1, 5)), 3)}};
    if (random.chance(40)) {
      body["customerName"] = kWalkIns[random.next() % std::size(kWalkIns)];
      body["customerPhone"] = "98" + std::to_string(random.between(20000000, 99999999));
    }
    const bool upi = random.chance(35);
    // Drawn for cash bills too, though only a UPI payment uses it.
    const std::string upi_reference = std::to_string(random.between(400000000000, 499999999999));
    CVL_TRY(priced, api_.send(Method::Post, "/sales-invoices/preview", &body, std::nullopt));
    if (priced.refused()) {
      ++counts_.refused;
      return cvl::ok_status();
    }
    // The previewed body gets its payment and the post flag only afterwards, with its lines
    // unchanged, so the payment equals the total just priced. A total of zero makes no bill.
    const std::int64_t total = paise_of(priced.body["totalAmount"]);
    if (total <= 0) return cvl::ok_status();
    Json payment = {{"mode", upi ? "UPI" : "CASH"}, {"amount", money(total)}};
    if (upi) payment["referenceNo"] = upi_reference;
    body["payments"] = Json::array({payment});
    body["post"] = true;
    auto posted = send("/sales-invoices", body, key(place, "invoice"));
    if (!posted) return posted.error();
    if (*posted) ++counts_.invoices;
    return cvl::ok_status();
  }

  cvl::Result<std::optional<db::Row>> invoice_at(Place place) const {
    return tenant_.query_optional(kInvoiceByNotes, {{"notes", order_notes(place)}});
  }

  // Cancels the bill posted in the slot before.
  cvl::Status cancel(Place place, DemoRandom& random) {
    auto invoice = invoice_at({place.day, place.slot - 1});
    if (!invoice) return invoice.error();
    // There may be no bill to cancel: the wholesale action could have been refused or have found
    // no customer to bill. A bill in another status is left alone.
    if (!*invoice || (*invoice)->text("status") != "POSTED") return cvl::ok_status();
    // The reason carries the cancellation's own place, not the bill's, so a later run sees that
    // this slot is done.
    const Json body = {{"reason", std::string(kCancelReasons[random.next() % std::size(kCancelReasons)]) + " (" +
                                      marker(place) + ")"}};
    CVL_TRY(done, send("/sales-invoices/" + (*invoice)->text("id") + "/cancel", body, key(place, "cancel")));
    if (done) ++counts_.cancellations;
    return cvl::ok_status();
  }

  cvl::Status receipt(Place place, const std::string& date, DemoRandom& random) {
    // Any active customer may pay, including one whose licence has lapsed and who can no longer be
    // billed.
    std::vector<const Customer*> active;
    for (const auto& customer : customers_) {
      if (customer.status == "ACTIVE") active.push_back(&customer);
    }
    if (active.empty()) return cvl::ok_status();
    const Customer& customer = *active[random.next() % active.size()];
    const int kind = static_cast<int>(random.between(0, 99));  // <55 in full, <85 in part, else an advance
    CVL_TRY(account, api_.call(Method::Get, "/customers/" + customer.id + "/outstanding"));
    std::vector<std::int64_t> dues;
    for (const auto& invoice : (account)["invoices"]) dues.push_back(paise_of(invoice["outstanding"]));
    std::int64_t amount = 0;
    if (kind < 55) {
      // Pays the first one to four listed dues in full. With no dues the sum stays 0 and no
      // receipt is made.
      const auto settled = std::min<std::size_t>(dues.size(), static_cast<std::size_t>(random.between(1, 4)));
      for (std::size_t i = 0; i < settled; ++i) amount += dues[i];
    } else if (kind < 85) {
      // Rounds down to whole hundreds of rupees, with 100.00 as the least. A due of 12,345.67 at
      // 60% is 740740 paise, which becomes 740000, or 7,400.00.
      if (!dues.empty()) amount = std::max<std::int64_t>(100'00, dues[0] * random.between(40, 90) / 100 / 100'00 * 100'00);
      // The floor of 100.00 can exceed a small due: for 80.00 owed, the amount is cut back to
      // 80.00.
      if (!dues.empty() && amount >= dues[0]) amount = dues[0];
    } else {
      for (std::int64_t due : dues) amount += due;
      // An advance is all that is owed plus 1,000 to 10,000 rupees in whole thousands, so a
      // customer who owes nothing can still pay one.
      amount += random.between(1, 10) * 1000'00;
    }
    if (amount <= 0) return cvl::ok_status();  // nothing owed: no visit today
    static constexpr const char* kModes[] = {"CHEQUE", "BANK", "UPI", "CASH"};
    const int pick = static_cast<int>(random.between(0, 99));
    // The limits share the modes out as 30% cheque, 30% bank, 25% UPI and 15% cash.
    const std::string mode = kModes[pick < 30 ? 0 : pick < 60 ? 1 : pick < 85 ? 2 : 3];
    const std::string prefix = mode == "CHEQUE" ? "Chq " : mode == "BANK" ? "NEFT " : mode == "UPI" ? "UPI " : "Slip ";
    const Json body = {{"customerId", customer.id},
                       {"receiptDate", date},
                       {"mode", mode},
                       {"referenceNo", prefix + marker(place)},
                       {"amount", money(amount)}};
    auto posted = send("/receipts", body, key(place, "receipt"));
    if (!posted) return posted.error();
    if (*posted) ++counts_.receipts;
    return cvl::ok_status();
  }

  // Part of a wholesale bill of the week before comes back.
  cvl::Status sales_return(Place place, DemoRandom& random) {
    // A random place may hold a counter bill, another action or a Sunday, and then no return is
    // made that day. The braces fix the order of the two draws, day before slot, which plain
    // function arguments would not.
    const Place of{place.day - static_cast<int>(random.between(1, 6)), static_cast<int>(random.between(0, 9))};
    if (of.day < 0) return cvl::ok_status();
    CVL_TRY(found, invoice_at(of));
    if (!found || found->text("status") != "POSTED") return cvl::ok_status();
    const std::string invoice_id = found->text("id");
    CVL_TRY(invoice, api_.call(Method::Get, "/sales-invoices/" + invoice_id));
    const Json& lines = (invoice)["items"];
    if (!lines.is_array() || lines.empty()) return cvl::ok_status();
    Json items = Json::array();
    for (std::size_t index : random.distinct(static_cast<std::size_t>(random.between(1, 2)), lines.size())) {
      const Json& line = lines[index];
      // paise_of() scales by 100, so dividing by 100 brings a quantity back to whole units.
      const std::int64_t base = paise_of(line["baseQuantity"]) / 100;
      const std::int64_t packs = paise_of(line["quantity"]) / 100;
      if (base <= 0 || packs <= 0) continue;
      const std::int64_t per_pack = std::max<std::int64_t>(1, base / packs);
      // At most half the packs come back, but at least one. 10 packs of 100 base units give 10 per
      // pack, so 10 to 50 units return; a single pack returns whole.
      const std::int64_t returned = per_pack * random.between(1, std::max<std::int64_t>(1, packs / 2));
      const bool resaleable = random.chance(70);
      // The cap matters when there are fewer base units than packs: 2 units in 10 packs count as 1
      // per pack, and up to 5 could be drawn.
      Json item = {{"salesInvoiceItemId", text_of(line, "id")},
                   {"baseQuantity", std::to_string(std::min(returned, base))},
                   {"resaleable", resaleable}};
      if (!resaleable) item["inspectionNote"] = "Packs damaged, not fit for sale";
      items.push_back(std::move(item));
    }
    if (items.empty()) return cvl::ok_status();
    const Json body = {{"salesInvoiceId", invoice_id},
                       {"reason", std::string(kReturnReasons[random.next() % std::size(kReturnReasons)]) + " (" +
                                      marker(place) + ")"},
                       {"items", std::move(items)}};
    CVL_TRY(posted, send("/sales-returns", body, key(place, "return")));
    if (posted) ++counts_.returns;
    return cvl::ok_status();
  }

  db::Db& tenant_;
  const LocalApi& api_;
  chr::sys_days first_day_{};
  // The highest place already in the database. Only prepare() sets it.
  Place done_;
  std::string warehouse_id_;
  std::vector<Customer> customers_;
  std::vector<Product> products_;
  HistoryCounts counts_;
};

}  // namespace

// Names the non-zero counts only, such as "2 posted invoices, 1 receipt". Refusals are not part of
// the text, so a caller who wants them must read that count itself.
std::string HistoryCounts::describe() const {
  std::string text;
  const auto add = [&text](int count, std::string_view one, std::string_view many) {
    if (count == 0) return;
    if (!text.empty()) text += ", ";
    text += std::to_string(count) + " " + std::string(count == 1 ? one : many);
  };
  add(invoices, "posted invoice", "posted invoices");
  add(receipts, "receipt", "receipts");
  add(returns, "sales return", "sales returns");
  add(cancellations, "cancellation", "cancellations");
  return text.empty() ? "nothing" : text;
}

// `api` must act for the same workspace as `tenant_code`: bills are posted through the one and
// looked up by their notes in the other. The opened database stays alive in this function until
// the run has returned.
cvl::Result<HistoryCounts> load_demo_history(db::TenantStore& store, const LocalApi& api, const Json& catalogue,
                                             std::string_view tenant_code) {
  CVL_TRY(code, db::TenantCode::parse(tenant_code));
  CVL_TRY(tenant, store.open(code));
  return History(*tenant, api).run(catalogue);
}

}  // namespace cvl::service::app
