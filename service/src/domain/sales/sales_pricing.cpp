/*
 * Turns a sales request into a priced invoice or a refusal, working only from the data in its
 * input. After the header checks, each requested line passes through settling its terms,
 * allocating batches and pricing one invoice line per batch; totals and credit follow once the
 * lines are done. Lines run in request order because those for the same product draw on one shared
 * record of remaining stock. Problems are gathered across lines instead of stopping at the first,
 * and a single one is enough to refuse the whole bill.
 */
#include "domain/sales/sales_pricing.hpp"

#include <algorithm>
#include <string_view>

#include "domain/calendar_date.hpp"
#include "domain/money.hpp"
#include "domain/tax/document_totals.hpp"
#include "domain/tax/line_tax.hpp"

namespace cvl::service::domain::sales {

namespace {

using OptDecimal = std::optional<Decimal>;

const Decimal kZeroAmount = paise(0);
const Decimal kZeroQuantity = thousandths(0);
const Decimal kZeroPercent = thousandths(0);
const Decimal kHundred = whole(100);

// ISO dates compare as text.
bool in_force(std::string_view from, const std::optional<std::string>& to, std::string_view date) {
  // Both ends count: a row from 2026-04-01 to 2027-03-31 holds on each of those days, and a
  // missing end leaves it open.
  return from <= date && (!to || date <= std::string_view(*to));
}

// The row of the product in force on the date: the latest start on or before it.
const DatedPrice* price_in_force(const std::vector<DatedPrice>& rows, std::string_view product_id,
                                 std::string_view date) {
  const DatedPrice* best = nullptr;
  for (const DatedPrice& row : rows) {
    if (row.product_id != product_id || !in_force(row.effective_from, row.effective_to, date)) continue;
    // When rows overlap, the later start wins: with starts on 2026-04-01 and 2026-07-01, a bill of
    // 2026-08-15 takes the July row. Equal starts keep the row listed first.
    if (best == nullptr || row.effective_from > best->effective_from) best = &row;
  }
  return best;
}

// Chooses among rates the way price_in_force does among prices. Null means that no rate covers the
// date, which check_line reports as an error on the line.
const TaxRate* tax_in_force(const std::vector<TaxRate>& rates, std::string_view date) {
  const TaxRate* best = nullptr;
  for (const TaxRate& rate : rates) {
    if (!in_force(rate.effective_from, rate.effective_to, date)) continue;
    if (best == nullptr || rate.effective_from > best->effective_from) best = &rate;
  }
  return best;
}

// "12.500" → "12.5", "10.000" → "10": numbers inside messages.
std::string plain(const Decimal& value) {
  std::string text = value.to_string();
  // Without a point the zeros are significant: "100" must not become "1".
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

// Builds the form's field key, such as items[0].quantity for the first line; the index counts from
// 0.
std::string item_field(std::size_t index, std::string_view field) {
  std::string key = "items[";
  key += std::to_string(index);
  key += "].";
  key += field;
  return key;
}

// A pack id that was asked for must match, with no fallback, so a wrong id is reported instead of
// being priced as another pack. Without an id the default sale pack is used, then the first one; a
// product with no packs gives null.
const Packing* find_packing(const Product& product, const std::optional<std::string>& id) {
  if (id) {
    for (const Packing& packing : product.packings) {
      if (packing.id == *id) return &packing;
    }
    return nullptr;
  }
  for (const Packing& packing : product.packings) {
    if (packing.is_default_sale) return &packing;
  }
  return product.packings.empty() ? nullptr : &product.packings.front();
}

// Finds the pack that the product's prices are quoted for: the marked one, else a pack of a single
// base unit, else the first.
const Packing* price_packing(const Product& product) {
  for (const Packing& packing : product.packings) {
    if (packing.is_price_unit) return &packing;
  }
  for (const Packing& packing : product.packings) {
    if (packing.units_per_pack == 1) return &packing;
  }
  return product.packings.empty() ? nullptr : &product.packings.front();
}

const Packing* sale_packing(const Product& product) { return find_packing(product, std::nullopt); }

// An empty result means the product has no price of that kind, and automatic_rate then falls back
// to the product's own prices.
OptDecimal basis_price(const Product& product, PriceBasis basis) {
  switch (basis) {
    case PriceBasis::Mrp: return product.mrp;
    case PriceBasis::Ptr: return product.ptr;
    case PriceBasis::Pts: return product.pts;
    case PriceBasis::Selling: return product.selling_price;
    case PriceBasis::Purchase: return product.purchase_price;
  }
  return std::nullopt;
}

// The discount travels beside the rate and is not yet taken off it; standing_discount decides
// later whether it applies.
struct AutomaticRate {
  Decimal rate;                     // per price pack
  Decimal row_discount_pct = kZeroPercent;  // of the special price or override that set it
};

// An empty value stays empty, so an overflow is not mistaken for a price at the cap.
OptDecimal min_of(const OptDecimal& a, const Decimal& cap) {
  if (!a) return std::nullopt;
  return *a > cap ? cap : *a;
}

// The first source that has a price wins: the customer's special price, an override in their
// active price list, that list's basis price with its adjustment, then the product's selling
// price, PTR and MRP. The rate is per price pack. Empty means an overflow, not a missing price.
std::optional<AutomaticRate> automatic_rate(const Product& product, const std::optional<CustomerTerms>& customer,
                                            std::string_view date) {
  if (customer) {
    if (const DatedPrice* special = price_in_force(customer->special_prices, product.id, date)) {
      return AutomaticRate{special->rate, special->discount_pct};
    }
    if (customer->price_list && customer->price_list->active) {
      const PriceList& list = *customer->price_list;
      if (const DatedPrice* row = price_in_force(list.overrides, product.id, date)) {
        return AutomaticRate{row->rate, row->discount_pct};
      }
      if (const OptDecimal basis = basis_price(product, list.basis)) {
        const OptDecimal factor = add(kHundred, list.adjustment_pct);
        if (!factor) return std::nullopt;
        // The adjustment is a signed percentage: a basis of 80.0000 with -5 gives 80 × 95 ÷ 100 =
        // 76.0000. The product's MRP caps the result, so a positive adjustment cannot lift it
        // above that.
        const OptDecimal adjusted = min_of(exact_ratio({*basis, *factor}, {kHundred}, kPriceScale), product.mrp);
        if (!adjusted) return std::nullopt;
        return AutomaticRate{*adjusted};
      }
    }
  }
  if (product.selling_price) return AutomaticRate{*product.selling_price};
  if (product.ptr) return AutomaticRate{*product.ptr};
  return AutomaticRate{product.mrp};
}

// The qualifying scheme with the largest minimum, for a quantity in base units.
const Scheme* best_scheme(const Product& product, const std::optional<CustomerTerms>& customer, std::string_view date,
                          const Decimal& base_quantity, std::int64_t sale_units) {
  const Scheme* best = nullptr;
  for (const Scheme& scheme : product.schemes) {
    if (!scheme.active || !in_force(scheme.valid_from, scheme.valid_to, date)) continue;
    // A scheme meant for one customer type does not apply to a walk-in, who has no type.
    if (scheme.customer_type && (!customer || customer->customer_type != *scheme.customer_type)) continue;
    // Scheme minimums count default sale packs, whatever pack the line uses: a minimum of 5 with
    // 10 base units per pack needs 50 base units.
    const OptDecimal min_base = exact_ratio({scheme.min_qty, whole(sale_units)}, {}, kQuantityScale);
    // Refusing a minimum of zero or less also protects scheme_free_base, which divides by this
    // figure.
    if (!min_base || min_base->units() <= 0 || *min_base > base_quantity) continue;
    if (best == nullptr || scheme.min_qty > best->min_qty) best = &scheme;
  }
  return best;
}

// A batch can still be sold on its expiry day itself. Products that are not batch-tracked skip the
// expiry test but still need an active batch.
bool sellable_on(const BatchStock& batch, std::string_view date, bool batch_tracked) {
  if (batch.status != "ACTIVE") return false;
  return !batch_tracked || std::string_view(batch.expiry_date) >= date;
}

// Changes ASCII letters only, independent of the locale.
std::string lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// Per product: FEFO order of its batches and what is left of each after earlier lines.
struct StockState {
  bool prepared = false;
  // Holds positions in product.batches, in the order they should be used up.
  std::vector<std::size_t> fefo;
  // Indexed like product.batches, not like `fefo`.
  std::vector<Decimal> remaining;
};

void prepare(StockState& state, const Product& product) {
  // Must run only once per product and bill: filling the state again would give back stock that
  // earlier lines have taken.
  if (state.prepared) return;
  state.prepared = true;
  state.fefo.resize(product.batches.size());
  state.remaining.reserve(product.batches.size());
  for (std::size_t b = 0; b < product.batches.size(); ++b) {
    state.fefo[b] = b;
    state.remaining.push_back(product.batches[b].available);
  }
  // Earliest expiry first, then earliest received. The number and id break the remaining ties, so
  // the same stock is allocated the same way each time.
  std::sort(state.fefo.begin(), state.fefo.end(), [&](std::size_t a, std::size_t b) {
    const BatchStock& x = product.batches[a];
    const BatchStock& y = product.batches[b];
    if (x.expiry_date != y.expiry_date) return x.expiry_date < y.expiry_date;
    if (x.received_at != y.received_at) return x.received_at < y.received_at;
    if (x.batch_no != y.batch_no) return x.batch_no < y.batch_no;
    return x.batch_id < y.batch_id;  // whatever order the batches were read in
  });
}

// `batch` is a position in product.batches, and `base` covers charged and free units together.
struct Take {
  std::size_t batch;
  Decimal base;  // base units from this batch
};

// Keeps missing permissions apart from faulty input, because a refusal reports just one of the two
// groups.
class Errors {
 public:
  void rights(std::size_t line, std::string_view field, std::string message) {
    rights_.push_back({item_field(line, field), std::move(message)});
  }
  void input(std::string field, std::string message) { input_.push_back({std::move(field), std::move(message)}); }
  void input(std::size_t line, std::string_view field, std::string message) {
    input(item_field(line, field), std::move(message));
  }
  bool any() const { return !rights_.empty() || !input_.empty(); }
  // Compared before and after a step, this shows whether the step added errors even though it
  // carried on.
  std::size_t count() const { return rights_.size() + input_.size(); }
  PricingRefusal refusal() && {
    // Missing permissions take precedence: if there are any, the input errors are left out of the
    // answer. The lists are moved out, so the object is spent afterwards.
    if (!rights_.empty()) return PricingRefusal{true, std::move(rights_)};
    return PricingRefusal{false, std::move(input_)};
  }

 private:
  std::vector<FieldError> rights_;
  std::vector<FieldError> input_;
};

// The shared message for arithmetic that overflowed, which the money functions report as an empty
// result.
const char* const kTooLarge = "The amounts of this line are too large";

// Everything one requested line settles before its batches are priced.
struct LineTerms {
  // This and the other pointers refer into the pricing input, which must outlive the terms.
  const Product* product = nullptr;
  const Packing* pack = nullptr;
  std::int64_t pack_units = 1;   // base units in pack k
  std::int64_t price_units = 1;  // base units in the pack prices are kept per
  std::int64_t sale_units = 1;   // base units in the default sale pack (scheme minimums)
  const TaxRate* tax = nullptr;
  Decimal rate;             // per pack k, 4 dp (wholesale; retail rates come from each batch)
  Decimal automatic_rate;   // per pack k, what the clerk gets without asking
  Decimal row_discount_pct = kZeroPercent;  // of the special price or override that set the automatic rate
  Decimal discount_pct;     // 3 dp
  // Stays null when the clerk typed a free quantity or a discount, so the priced line then names
  // no scheme.
  const Scheme* scheme = nullptr;
  Decimal base_quantity;  // charged, base units
  Decimal free_base;      // base units
};

// One requested line on its way through the steps: the line, its index and the bill's errors.
struct LineStep {
  const SalesPricingInput& input;
  const RequestedLine& line;
  std::size_t index;
  Errors& errors;

  bool retail() const { return input.invoice_type == InvoiceType::Retail; }
  void input_error(std::string_view field, std::string message) const {
    errors.input(index, field, std::move(message));
  }
  void rights_error(std::string_view field, std::string message) const {
    errors.rights(index, field, std::move(message));
  }
};

// Header checks that make pricing any line pointless.
std::optional<std::chrono::sys_days> check_bill(const SalesPricingInput& input, Errors& errors) {
  // The checks do not stop at the first failure, so the user sees the header problems together.
  // The date is empty only when an error was recorded.
  const auto date = parse_iso_date(input.invoice_date);
  if (!date) errors.input("invoiceDate", "Enter a valid date");
  if (input.invoice_type == InvoiceType::Wholesale && !input.customer) errors.input("customerId", "Select a customer");
  if (input.lines.empty()) errors.input("items", "Add at least one item");
  return date;
}

// Step 6's place of supply: the customer's state, or the branch's own for a walk-in.
PricedInvoice open_invoice(const SalesPricingInput& input) {
  PricedInvoice invoice;
  invoice.prices_include_tax = input.invoice_type == InvoiceType::Retail;
  invoice.place_of_supply_state_code = input.customer ? input.customer->state_code : input.branch_state_code;
  invoice.is_interstate = tax::supply_between(input.branch_state_code, invoice.place_of_supply_state_code) ==
                          tax::Supply::InterState;
  // Only a size hint that leaves room for two batches per line; the list still grows if lines
  // split further.
  invoice.lines.reserve(input.lines.size() * 2);
  return invoice;
}

// The product, its packs and tax rate, and the plain range checks of the request.
std::optional<LineTerms> check_line(const LineStep& step) {
  const RequestedLine& line = step.line;
  // The product is a position in input.products. This check also covers the later lookup in the
  // stock list, which has the same size.
  if (line.product >= step.input.products.size()) {
    step.input_error("productId", "Unknown product");
    return std::nullopt;
  }
  LineTerms terms;
  terms.product = &step.input.products[line.product];
  const Product& product = *terms.product;
  terms.pack = find_packing(product, line.packing_id);
  const Packing* price_pack = price_packing(product);
  const Packing* sale_pack = sale_packing(product);
  // Either the requested pack id is unknown or the product has no packs; in both cases no quantity
  // or price could be converted.
  if (terms.pack == nullptr || price_pack == nullptr || sale_pack == nullptr) {
    step.input_error("packingId", "This pack is not one of the product's packs");
    return std::nullopt;
  }
  terms.pack_units = terms.pack->units_per_pack;
  terms.price_units = price_pack->units_per_pack;
  terms.sale_units = sale_pack->units_per_pack;

  // From here on the checks only record errors, so one pass can report several faults of the line
  // before it is dropped.
  const std::size_t errors_before = step.errors.count();
  if (line.quantity.units() <= 0) step.input_error("quantity", "Quantity must be above 0");
  if (line.free_quantity && line.free_quantity->is_negative()) {
    step.input_error("freeQuantity", "Free quantity cannot be negative");
  }
  if (line.discount_pct && (line.discount_pct->is_negative() || *line.discount_pct > kHundred)) {
    step.input_error("discountPct", "Discount must be between 0 and 100");
  }
  // A retail line is charged at its batch's MRP and ignores a typed rate, so that rate is not
  // checked.
  if (!step.retail() && line.rate && line.rate->is_negative()) step.input_error("rate", "Rate cannot be negative");
  terms.tax = tax_in_force(product.tax_rates, step.input.invoice_date);
  if (terms.tax == nullptr) {
    step.input_error("productId", "No GST rate of " + product.name + " is in force on " + step.input.invoice_date);
  }
  if (line.batch_id && !step.input.rights.batch_override) {
    step.rights_error("batchId", "Choosing a batch needs the batch-override permission");
  }
  if (step.errors.count() != errors_before) return std::nullopt;
  return terms;
}

// Steps 1-2: the automatic rate per pack k, or the clerk's own within the MRP and the rights.
// False when the line cannot go on; a refused rate still lets the line collect further errors.
bool settle_rate(const LineStep& step, LineTerms& terms) {
  const Product& product = *terms.product;
  const auto automatic = automatic_rate(product, step.input.customer, step.input.invoice_date);
  // Prices are stored per price pack but charged per pack k: 120.0000 for 10 base units becomes
  // 120 × 100 ÷ 10 = 1200.0000 for a pack of 100.
  const OptDecimal automatic_k =
      automatic ? price_per_pack(automatic->rate, terms.price_units, terms.pack_units) : std::nullopt;
  const OptDecimal mrp_k = price_per_pack(product.mrp, terms.price_units, terms.pack_units);
  if (!automatic_k || !mrp_k) {
    step.input_error("quantity", kTooLarge);
    return false;
  }
  terms.automatic_rate = *automatic_k;
  terms.row_discount_pct = automatic->row_discount_pct;
  terms.rate = *automatic_k;
  // For retail this rate is provisional, because price_take replaces it with the MRP of each
  // batch.
  if (step.retail() || !step.line.rate) return true;
  const OptDecimal asked = to_price(*step.line.rate);
  if (!asked) {
    step.input_error("rate", kTooLarge);
    return false;
  }
  // The MRP is a hard ceiling that the price-override right does not lift. That right only matters
  // below the automatic rate, and a rate equal to either bound passes.
  if (*asked > *mrp_k) {
    step.input_error("rate", "Rate cannot exceed the MRP of " + plain(*mrp_k));
  } else if (*asked < *automatic_k && !step.input.rights.price_override) {
    step.rights_error("rate", "A rate below " + plain(*automatic_k) + " needs the price-override permission");
  }
  // Set even after a refusal so that the following steps can go on checking; settle_terms drops
  // the line because the error count has risen.
  terms.rate = *asked;
  return true;
}

// Step 3's free goods: floor(base ÷ (minQty × sale units)) whole times the scheme's free quantity.
OptDecimal scheme_free_base(const Scheme& scheme, const LineTerms& terms) {
  const OptDecimal min_base = exact_ratio({scheme.min_qty, whole(terms.sale_units)}, {}, kQuantityScale);
  // Both figures have three decimals, so dividing their units gives whole times. For a 10 + 1
  // scheme on packs of 10, 250 base units ÷ 100 gives 2, and 2 × 1 × 10 makes 20 free base units.
  const std::int64_t times = min_base ? terms.base_quantity.units() / min_base->units() : 0;
  return exact_ratio({whole(times), scheme.free_qty, whole(terms.sale_units)}, {}, kQuantityScale);
}

// Step 4 without a scheme: the special price's or override's discount, else the customer's.
Decimal standing_discount(const LineStep& step, const LineTerms& terms) {
  // A row's discount belongs to that row's rate, so a clerk's own rate drops it and leaves the
  // customer's default discount. Retail ignores a typed rate, and the row's discount stays.
  const bool own_rate = step.line.rate && !step.retail();
  if (terms.row_discount_pct.units() > 0 && !own_rate) return terms.row_discount_pct;
  const std::optional<CustomerTerms>& customer = step.input.customer;
  if (customer && customer->default_discount_pct) return *customer->default_discount_pct;
  return kZeroPercent;
}

// Free quantity and discount the clerk typed, checked against the automatic ones.
bool settle_asked_terms(const LineStep& step, LineTerms& terms, const Decimal& automatic_free_base,
                        const Decimal& scheme_discount, const Decimal& standing, const Decimal& cap) {
  const RequestedLine& line = step.line;
  const bool may_override = step.input.rights.price_override;
  // Typing just a discount gives up the scheme's free goods; they do not come along by themselves.
  terms.free_base = kZeroQuantity;
  if (line.free_quantity) {
    // The clerk types free goods in the line's pack, while the scheme's allowance is in base
    // units, so they are converted before comparing.
    const OptDecimal free_base = exact_ratio({*line.free_quantity, whole(terms.pack_units)}, {}, kQuantityScale);
    if (!free_base) {
      step.input_error("freeQuantity", kTooLarge);
      return false;
    }
    terms.free_base = *free_base;
    if (terms.free_base > automatic_free_base && !may_override) {
      step.rights_error("freeQuantity", "Free quantity above the scheme's needs the price-override permission");
    }
  }
  // With only a free quantity typed, the line gets the standing discount and not the scheme's.
  terms.discount_pct = line.discount_pct ? *line.discount_pct : standing;
  if (!line.discount_pct || may_override) return true;
  // Both candidates are already capped, so `allowed` cannot exceed the cap and the two branches
  // differ only in their message. With a cap of 10, a scheme at 5 and a standing 3, a typed 4
  // passes, 7 is refused as above 5% and 12 as above the limit of 10%.
  const Decimal allowed = scheme_discount > standing ? scheme_discount : standing;
  if (*line.discount_pct > cap) {
    step.rights_error("discountPct",
                      "Discount above the product's limit of " + plain(cap) + "% needs the price-override permission");
  } else if (*line.discount_pct > allowed) {
    step.rights_error("discountPct", "Discount above " + plain(allowed) + "% needs the price-override permission");
  }
  // Rights errors still answer true, since false is kept for overflow; the caller notices them by
  // the error count.
  return true;
}

// Steps 3-4: the scheme's free goods and discount when the line left both blank, else the
// clerk's, capped and checked against the rights.
bool settle_scheme_and_discount(const LineStep& step, LineTerms& terms) {
  const Product& product = *terms.product;
  // Schemes and stock work in base units: 2.5 packs of 10 become 25.000.
  const OptDecimal base_quantity = exact_ratio({step.line.quantity, whole(terms.pack_units)}, {}, kQuantityScale);
  if (!base_quantity) {
    step.input_error("quantity", kTooLarge);
    return false;
  }
  terms.base_quantity = *base_quantity;
  const Scheme* scheme =
      best_scheme(product, step.input.customer, step.input.invoice_date, terms.base_quantity, terms.sale_units);
  OptDecimal automatic_free_base = kZeroQuantity;
  if (scheme != nullptr) automatic_free_base = scheme_free_base(*scheme, terms);
  if (!automatic_free_base) {
    step.input_error("quantity", kTooLarge);
    return false;
  }
  // A product without its own limit allows up to 100%.
  const Decimal cap = product.max_discount_pct.value_or(kHundred);
  const auto capped = [&](const Decimal& pct) { return pct > cap ? cap : pct; };
  const Decimal standing = capped(standing_discount(step, terms));
  // A scheme's discount replaces the standing one instead of adding to it; a scheme that gives
  // only free goods leaves the standing discount in place.
  const Decimal scheme_discount =
      scheme != nullptr && scheme->discount_pct.units() > 0 ? capped(scheme->discount_pct) : standing;
  // Typing either field turns off both automatic terms, so a scheme is applied whole or not at
  // all.
  if (step.line.free_quantity || step.line.discount_pct) {
    return settle_asked_terms(step, terms, *automatic_free_base, scheme_discount, standing, cap);
  }
  terms.scheme = scheme;
  terms.free_base = *automatic_free_base;
  terms.discount_pct = scheme_discount;
  return true;
}

// Steps 1-4 for one requested line; empty when the line has an error.
std::optional<LineTerms> settle_terms(const LineStep& step) {
  std::optional<LineTerms> terms = check_line(step);
  if (!terms) return std::nullopt;
  // The steps below can answer true and still have recorded a rights error, so their result alone
  // does not show that the line is good.
  const std::size_t errors_before = step.errors.count();
  if (!settle_rate(step, *terms) || !settle_scheme_and_discount(step, *terms)) return std::nullopt;
  if (step.errors.count() != errors_before) return std::nullopt;
  return terms;
}

// Step 5 with a chosen batch: it must be active, sellable and hold the whole line.
std::optional<std::vector<Take>> take_chosen_batch(const LineStep& step, const Product& product,
                                                   const StockState& state, const Decimal& needed) {
  const std::string& batch_id = *step.line.batch_id;
  const auto found = std::find_if(product.batches.begin(), product.batches.end(),
                                  [&](const BatchStock& b) { return b.batch_id == batch_id; });
  if (found == product.batches.end()) {
    step.input_error("batchId", "This batch is not in stock in the warehouse");
    return std::nullopt;
  }
  const auto b = static_cast<std::size_t>(found - product.batches.begin());
  // Tested ahead of sellable_on, so that only an expired batch can fail there and the message
  // about expiry is right.
  if (found->status != "ACTIVE") {
    step.input_error("batchId", "Batch " + found->batch_no + " is " + lower(found->status));
    return std::nullopt;
  }
  if (!sellable_on(*found, step.input.invoice_date, product.is_batch_tracked)) {
    step.input_error("batchId", "Batch " + found->batch_no + " expired on " + found->expiry_date);
    return std::nullopt;
  }
  // Stock below zero counts as none, which keeps the reported shortage from exceeding what the
  // line needs.
  const Decimal have = state.remaining[b].is_negative() ? kZeroQuantity : state.remaining[b];
  // A chosen batch is not topped up from others: it holds charged and free units together or the
  // line is refused.
  if (have < needed) {
    step.input_error("quantity", "Not enough stock of " + product.name + " in batch " + found->batch_no +
                                     ": short by " + plain(*subtract(needed, have)) + " base units");
    return std::nullopt;
  }
  return std::vector<Take>{{b, needed}};
}

// Step 5 first-expiry-first over the sellable batches with stock left.
std::optional<std::vector<Take>> take_fefo(const LineStep& step, const Product& product, const StockState& state,
                                           const Decimal& needed) {
  std::vector<Take> takes;
  Decimal left = needed;
  for (const std::size_t b : state.fefo) {
    if (left.units() <= 0) break;
    const BatchStock& batch = product.batches[b];
    if (!sellable_on(batch, step.input.invoice_date, product.is_batch_tracked) || state.remaining[b].units() <= 0) {
      continue;
    }
    // Takes what the batch has, up to what is still needed: 70 units over batches of 30 and 50
    // become 30 and 40.
    const Decimal take = state.remaining[b] < left ? state.remaining[b] : left;
    takes.push_back({b, take});
    left = *subtract(left, take);
  }
  // The takes are only a proposal, as the stock state is not touched here, so a shortage needs
  // nothing undone.
  if (left.units() > 0) {
    step.input_error("quantity", "Not enough stock of " + product.name + ": short by " + plain(left) + " base units");
    return std::nullopt;
  }
  return takes;
}

// Step 5: the batches the line's charged and free quantity come from. Stock is only taken
// while the bill has no error, so a refused line leaves its stock to the lines after it.
std::optional<std::vector<Take>> allocate_batches(const LineStep& step, const LineTerms& terms, StockState& state) {
  // Free goods leave the shelf too, so they need stock just like the charged ones.
  const OptDecimal needed = add(terms.base_quantity, terms.free_base);
  if (!needed) {
    step.input_error("quantity", kTooLarge);
    return std::nullopt;
  }
  const Product& product = *terms.product;
  prepare(state, product);
  std::optional<std::vector<Take>> takes =
      step.line.batch_id ? take_chosen_batch(step, product, state, *needed) : take_fefo(step, product, state, *needed);
  // This looks at the errors of the whole bill: after an earlier line has failed, later lines are
  // still checked for stock but are neither reserved nor priced.
  if (!takes || step.errors.any()) return std::nullopt;
  // Cannot go below zero, because both ways of allocating limit a take to what remains in its
  // batch.
  for (const Take& take : *takes) state.remaining[take.batch] = *subtract(state.remaining[take.batch], take.base);
  return takes;
}

// Interstate or not is decided once per invoice, so lines differ only in their product's
// percentages.
tax::LineRates line_rates(const PricedInvoice& invoice, const TaxRate& rate) {
  return tax::rates_for(invoice.is_interstate ? tax::Supply::InterState : tax::Supply::IntraState, rate.igst_pct,
                        rate.cgst_pct, rate.sgst_pct, rate.cess_pct);
}

// Steps 6-7 for one batch of a line: `charged` of the take's base units are charged, the rest
// is free. Empty on overflow.
std::optional<PricedLine> price_take(const LineStep& step, const LineTerms& terms, const tax::LineRates& rates,
                                     const Take& take, const Decimal& charged) {
  const Product& product = *terms.product;
  const BatchStock& batch = product.batches[take.batch];
  const OptDecimal free = subtract(take.base, charged);
  // Back to packs for display: a take of 120 with 100 charged, in packs of 10, shows quantity
  // 10.000 and free quantity 2.000.
  const OptDecimal quantity = exact_ratio({charged}, {whole(terms.pack_units)}, kQuantityScale);
  const OptDecimal free_quantity =
      free ? exact_ratio({*free}, {whole(terms.pack_units)}, kQuantityScale) : std::nullopt;
  // The batch's own MRP comes first, and the product's stands in when the batch has none above
  // zero.
  const Decimal batch_mrp = batch.mrp.units() > 0 ? batch.mrp : product.mrp;
  const OptDecimal mrp = price_per_pack(batch_mrp, terms.price_units, terms.pack_units);
  if (!quantity || !free_quantity || !mrp) return std::nullopt;
  // Because retail uses the batch's MRP, one requested line can produce lines at different rates.
  const Decimal rate = step.retail() ? *mrp : *to_price(terms.rate);
  // Value from base units: rate per pack k over pack_units base units.
  const OptDecimal gross = discounted_value(rate, charged, terms.pack_units, kZeroPercent);
  // Using base units avoids the rounding of the shown quantity: one unit from a pack of 3 at
  // 30.0000 is worth 10.00, whereas the displayed 0.333 would give 9.99.
  const OptDecimal net = discounted_value(rate, charged, terms.pack_units, terms.discount_pct);
  if (!gross || !net) return std::nullopt;
  // Retail prices already contain the tax, so it is split out of the net value; for wholesale it
  // is added on top.
  const std::optional<tax::LineTax> figures =
      step.retail() ? tax::within_amount(*net, rates) : tax::on_taxable(*net, rates);
  // Derived by subtraction, not from the percentage, so gross less discount equals net to the
  // paisa.
  const OptDecimal discount = subtract(*gross, *net);
  // Cost covers the full take, free units included, at the batch's landed cost per base unit.
  const OptDecimal cost = exact_ratio({batch.landed_cost, take.base}, {}, kAmountScale);
  if (!figures || !discount || !cost) return std::nullopt;
  return PricedLine{.request_index = step.index,
                    .product_id = product.id,
                    .product_name = product.name,
                    .packing_id = terms.pack->id,
                    .packing_label = terms.pack->label,
                    .hsn_code = product.hsn_code,
                    .batch_id = batch.batch_id,
                    .batch_no = batch.batch_no,
                    .expiry_date = batch.expiry_date,
                    .mrp = *mrp,
                    .quantity = *quantity,
                    .free_quantity = *free_quantity,
                    .base_quantity = *to_quantity(charged),
                    .free_base_quantity = *to_quantity(*free),
                    .rate = rate,
                    .discount_pct = *to_quantity(terms.discount_pct),
                    .scheme_id = terms.scheme ? std::optional<std::string>(terms.scheme->id) : std::nullopt,
                    .gross_amount = *gross,
                    .discount_amount = *discount,
                    .taxable_amount = figures->taxable,
                    .cgst_rate = rates.cgst_pct,
                    .sgst_rate = rates.sgst_pct,
                    .igst_rate = rates.igst_pct,
                    .cess_rate = rates.cess_pct,
                    .cgst_amount = figures->cgst,
                    .sgst_amount = figures->sgst,
                    .igst_amount = figures->igst,
                    .cess_amount = figures->cess,
                    .tax_amount = figures->tax,
                    .line_total = figures->total,
                    .unit_cost = *to_price(batch.landed_cost),
                    .cost_amount = *cost};
}

// Steps 6-7: one priced line per batch taken, the charged quantity first so free goods come
// from the last batches used.
void price_takes(const LineStep& step, const LineTerms& terms, const std::vector<Take>& takes,
                 PricedInvoice& invoice) {
  const tax::LineRates rates = line_rates(invoice, *terms.tax);
  Decimal charged_left = terms.base_quantity;
  for (const Take& take : takes) {
    // With 100 charged and 20 free over takes of 80 and 40, the first line charges 80, and the
    // second charges 20 and gives 20 free.
    const Decimal charged = charged_left < take.base ? charged_left : take.base;
    charged_left = *subtract(charged_left, charged);
    std::optional<PricedLine> priced = price_take(step, terms, rates, take, charged);
    if (!priced) {
      // Lines already added can stay, because the recorded error refuses the whole bill.
      step.input_error("quantity", kTooLarge);
      return;
    }
    invoice.lines.push_back(std::move(*priced));
  }
}

// Step 8: the invoice figures are sums of the line figures; the total is rounded to the rupee.
bool add_totals(PricedInvoice& invoice, Errors& errors) {
  tax::DocumentSums taxes;
  AmountSum gross, discount, cost;
  for (const PricedLine& line : invoice.lines) {
    taxes.add({.igst_pct = line.igst_rate, .cgst_pct = line.cgst_rate, .sgst_pct = line.sgst_rate,
               .cess_pct = line.cess_rate},
              {.taxable = line.taxable_amount,
               .igst = line.igst_amount,
               .cgst = line.cgst_amount,
               .sgst = line.sgst_amount,
               .cess = line.cess_amount,
               .tax = line.tax_amount,
               .total = line.line_total});
    gross.add(line.gross_amount);
    discount.add(line.discount_amount);
    cost.add(line.cost_amount);
  }
  const std::optional<tax::DocumentTotals> totals = taxes.totals();
  // AmountSum remembers an overflow, so one check after the loop covers all the additions.
  if (!totals || !gross.ok() || !discount.ok() || !cost.ok()) {
    errors.input("items", "The bill's amounts are too large");
    return false;
  }
  invoice.gross_amount = gross.value();
  invoice.discount_amount = discount.value();
  invoice.taxable_amount = totals->heads.taxable;
  invoice.cgst_amount = totals->heads.cgst;
  invoice.sgst_amount = totals->heads.sgst;
  invoice.igst_amount = totals->heads.igst;
  invoice.cess_amount = totals->heads.cess;
  invoice.cost_amount = cost.value();
  // The total is in whole rupees and round_off is the signed difference: 1234.56 becomes 1235.00
  // with a round-off of 0.44.
  invoice.total_amount = totals->grand_total;
  invoice.round_off = totals->round_off;
  return true;
}

// The credit position of a customer with a limit, given what this bill leaves unpaid.
std::optional<CreditPosition> credit_position(const CustomerTerms& customer, const Decimal& unpaid) {
  const OptDecimal balance = to_amount(customer.balance);
  // The caller has already made sure that a limit is set.
  const OptDecimal limit = to_amount(*customer.credit_limit);
  if (!balance || !limit) return std::nullopt;
  CreditPosition credit;
  credit.balance = *balance;
  credit.limit = *limit;
  const OptDecimal room = subtract(credit.limit, credit.balance);
  // A customer already over the limit has 0 available, not a negative figure.
  credit.available = room && !room->is_negative() ? *to_amount(*room) : kZeroAmount;
  credit.unpaid = unpaid;
  const OptDecimal after = add(credit.balance, unpaid);
  // A limit of 0 is not flagged, reaching the limit exactly is allowed, and a sum that overflows
  // counts as exceeded. With a limit of 50000, a balance of 45000 and 6000 unpaid, 5000 is
  // available, and 51000 exceeds the limit.
  credit.exceeded = credit.limit.units() > 0 && (!after || *after > credit.limit);
  return credit;
}

// Step 8's terms: the due date when something stays on credit, and the credit position.
bool settle_credit(const SalesPricingInput& input, std::chrono::sys_days date, PricedInvoice& invoice,
                   Errors& errors) {
  const OptDecimal unpaid_exact = subtract(invoice.total_amount, input.payments_total);
  const OptDecimal unpaid_amount = unpaid_exact ? to_amount(*unpaid_exact) : std::nullopt;
  if (!unpaid_amount) {
    errors.input("payments", "The payments are too large");
    return false;
  }
  // Retail bills and bills without a customer get neither a due date nor a credit position, but
  // their payments have passed the overflow check above.
  if (input.invoice_type == InvoiceType::Retail || !input.customer) return true;
  // Paying more than the total leaves nothing on credit; the excess does not lower the customer's
  // balance here.
  const Decimal unpaid = unpaid_amount->is_negative() ? kZeroAmount : *unpaid_amount;
  const CustomerTerms& customer = *input.customer;
  if (customer.credit_days && unpaid.units() > 0) {
    // Counts calendar days from the invoice date: 2027-01-15 with 30 days falls due on 2027-02-14.
    invoice.due_date = format_iso_date(date + std::chrono::days(*customer.credit_days));
  }
  if (!customer.credit_limit) return true;
  // An exceeded limit is only reported in the result and does not refuse the bill.
  invoice.credit = credit_position(customer, unpaid);
  if (!invoice.credit) {
    errors.input("customerId", "The customer's balance or credit limit is too large");
    return false;
  }
  return true;
}

}  // namespace

PricingOutcome price_sales_invoice(const SalesPricingInput& input) {
  Errors errors;
  const std::optional<std::chrono::sys_days> date = check_bill(input, errors);
  // Stopping here also guarantees that `date` holds a value when it is dereferenced below.
  if (errors.any()) return std::move(errors).refusal();

  PricedInvoice invoice = open_invoice(input);
  // One state per product, not per line, so a product that appears twice cannot have the same
  // units taken twice.
  std::vector<StockState> stock(input.products.size());
  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const LineStep step{.input = input, .line = input.lines[i], .index = i, .errors = errors};
    const std::optional<LineTerms> terms = settle_terms(step);
    // A failed line is skipped, not fatal, so the lines after it can still report their own
    // errors.
    if (!terms) continue;
    const std::optional<std::vector<Take>> takes = allocate_batches(step, *terms, stock[step.line.product]);
    if (!takes) continue;
    price_takes(step, *terms, *takes, invoice);
  }
  // The order matters: totals are summed only for a bill without errors, and the credit step needs
  // the total they produce.
  if (errors.any() || !add_totals(invoice, errors) || !settle_credit(input, *date, invoice, errors)) {
    return std::move(errors).refusal();
  }
  return invoice;
}

}  // namespace cvl::service::domain::sales
