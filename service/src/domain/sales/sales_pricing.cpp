#include "domain/sales/sales_pricing.hpp"

#include <algorithm>
#include <string_view>

#include "domain/calendar_date.hpp"
#include "domain/money.hpp"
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
  return from <= date && (!to || date <= std::string_view(*to));
}

// The row of the product in force on the date: the latest start on or before it.
const DatedPrice* price_in_force(const std::vector<DatedPrice>& rows, std::string_view product_id,
                                 std::string_view date) {
  const DatedPrice* best = nullptr;
  for (const DatedPrice& row : rows) {
    if (row.product_id != product_id || !in_force(row.effective_from, row.effective_to, date)) continue;
    if (best == nullptr || row.effective_from > best->effective_from) best = &row;
  }
  return best;
}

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
  if (text.find('.') == std::string::npos) return text;
  while (text.back() == '0') text.pop_back();
  if (text.back() == '.') text.pop_back();
  return text;
}

std::string item_field(std::size_t index, std::string_view field) {
  std::string key = "items[";
  key += std::to_string(index);
  key += "].";
  key += field;
  return key;
}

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

struct AutomaticRate {
  Decimal rate;                     // per price pack
  Decimal row_discount_pct = kZeroPercent;  // of the special price or override that set it
};

OptDecimal min_of(const OptDecimal& a, const Decimal& cap) {
  if (!a) return std::nullopt;
  return *a > cap ? cap : *a;
}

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
    if (scheme.customer_type && (!customer || customer->customer_type != *scheme.customer_type)) continue;
    const OptDecimal min_base = exact_ratio({scheme.min_qty, whole(sale_units)}, {}, kQuantityScale);
    if (!min_base || min_base->units() <= 0 || *min_base > base_quantity) continue;
    if (best == nullptr || scheme.min_qty > best->min_qty) best = &scheme;
  }
  return best;
}

bool sellable_on(const BatchStock& batch, std::string_view date, bool batch_tracked) {
  if (batch.status != "ACTIVE") return false;
  return !batch_tracked || std::string_view(batch.expiry_date) >= date;
}

std::string lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// Per product: FEFO order of its batches and what is left of each after earlier lines.
struct StockState {
  bool prepared = false;
  std::vector<std::size_t> fefo;
  std::vector<Decimal> remaining;
};

void prepare(StockState& state, const Product& product) {
  if (state.prepared) return;
  state.prepared = true;
  state.fefo.resize(product.batches.size());
  state.remaining.reserve(product.batches.size());
  for (std::size_t b = 0; b < product.batches.size(); ++b) {
    state.fefo[b] = b;
    state.remaining.push_back(product.batches[b].available);
  }
  std::sort(state.fefo.begin(), state.fefo.end(), [&](std::size_t a, std::size_t b) {
    const BatchStock& x = product.batches[a];
    const BatchStock& y = product.batches[b];
    if (x.expiry_date != y.expiry_date) return x.expiry_date < y.expiry_date;
    if (x.received_at != y.received_at) return x.received_at < y.received_at;
    return x.batch_no < y.batch_no;
  });
}

struct Take {
  std::size_t batch;
  Decimal base;  // base units from this batch
};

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
  std::size_t count() const { return rights_.size() + input_.size(); }
  PricingRefusal refusal() && {
    if (!rights_.empty()) return PricingRefusal{true, std::move(rights_)};
    return PricingRefusal{false, std::move(input_)};
  }

 private:
  std::vector<FieldError> rights_;
  std::vector<FieldError> input_;
};

const char* const kTooLarge = "The amounts of this line are too large";

// Everything one requested line settles before its batches are priced.
struct LineTerms {
  const Packing* pack = nullptr;
  std::int64_t price_units = 1;
  Decimal rate;          // per pack k, 4 dp (wholesale; retail rates come from each batch)
  Decimal discount_pct;  // 3 dp
  const Scheme* scheme = nullptr;
  Decimal base_quantity;  // charged, base units
  Decimal free_base;      // base units
  const TaxRate* tax = nullptr;
};

}  // namespace

PricingOutcome price_sales_invoice(const SalesPricingInput& input) {
  Errors errors;
  const bool retail = input.invoice_type == InvoiceType::Retail;
  const std::string_view date = input.invoice_date;
  const auto parsed_date = parse_iso_date(date);
  if (!parsed_date) errors.input("invoiceDate", "Enter a valid date");
  if (!retail && !input.customer) errors.input("customerId", "Select a customer");
  if (input.lines.empty()) errors.input("items", "Add at least one item");
  if (errors.any()) return std::move(errors).refusal();

  PricedInvoice invoice;
  invoice.prices_include_tax = retail;
  invoice.place_of_supply_state_code = input.customer ? input.customer->state_code : input.branch_state_code;
  invoice.is_interstate = invoice.place_of_supply_state_code != input.branch_state_code;
  invoice.lines.reserve(input.lines.size() * 2);

  std::vector<StockState> stock(input.products.size());
  std::vector<Take> takes;

  for (std::size_t i = 0; i < input.lines.size(); ++i) {
    const RequestedLine& line = input.lines[i];
    const std::size_t errors_before = errors.count();
    if (line.product >= input.products.size()) {
      errors.input(i, "productId", "Unknown product");
      continue;
    }
    LineTerms terms;
    const Product& product = input.products[line.product];
    terms.pack = find_packing(product, line.packing_id);
    const Packing* price_pack = price_packing(product);
    const Packing* sale_pack = sale_packing(product);
    if (terms.pack == nullptr || price_pack == nullptr || sale_pack == nullptr) {
      errors.input(i, "packingId", "This pack is not one of the product's packs");
      continue;
    }
    const std::int64_t pack_units = terms.pack->units_per_pack;
    terms.price_units = price_pack->units_per_pack;

    if (line.quantity.units() <= 0) errors.input(i, "quantity", "Quantity must be above 0");
    if (line.free_quantity && line.free_quantity->is_negative()) {
      errors.input(i, "freeQuantity", "Free quantity cannot be negative");
    }
    if (line.discount_pct && (line.discount_pct->is_negative() || *line.discount_pct > kHundred)) {
      errors.input(i, "discountPct", "Discount must be between 0 and 100");
    }
    if (!retail && line.rate && line.rate->is_negative()) errors.input(i, "rate", "Rate cannot be negative");
    terms.tax = tax_in_force(product.tax_rates, date);
    if (terms.tax == nullptr) {
      errors.input(i, "productId", "No GST rate of " + product.name + " is in force on " + std::string(date));
    }
    if (line.batch_id && !input.rights.batch_override) {
      errors.rights(i, "batchId", "Choosing a batch needs the batch-override permission");
    }
    if (errors.count() != errors_before) continue;

    // Rate (steps 1-2).
    const auto automatic = automatic_rate(product, input.customer, date);
    const OptDecimal automatic_k =
        automatic ? price_per_pack(automatic->rate, terms.price_units, pack_units) : std::nullopt;
    const OptDecimal mrp_k = price_per_pack(product.mrp, terms.price_units, pack_units);
    if (!automatic_k || !mrp_k) {
      errors.input(i, "quantity", kTooLarge);
      continue;
    }
    terms.rate = *automatic_k;
    if (!retail && line.rate) {
      const OptDecimal asked = to_price(*line.rate);
      if (!asked) {
        errors.input(i, "rate", kTooLarge);
        continue;
      }
      if (*asked > *mrp_k) {
        errors.input(i, "rate", "Rate cannot exceed the MRP of " + plain(*mrp_k));
      } else if (*asked < *automatic_k && !input.rights.price_override) {
        errors.rights(i, "rate", "A rate below " + plain(*automatic_k) + " needs the price-override permission");
      }
      terms.rate = *asked;
    }

    // Scheme and discount (steps 3-4).
    const OptDecimal base_quantity = exact_ratio({line.quantity, whole(pack_units)}, {}, kQuantityScale);
    if (!base_quantity) {
      errors.input(i, "quantity", kTooLarge);
      continue;
    }
    terms.base_quantity = *base_quantity;
    const std::int64_t sale_units = sale_pack->units_per_pack;
    const Scheme* scheme = best_scheme(product, input.customer, date, terms.base_quantity, sale_units);
    Decimal scheme_free_base = kZeroQuantity;
    if (scheme != nullptr) {
      // floor(base ÷ (minQty × sale units)) whole times the scheme's free quantity.
      const OptDecimal min_base = exact_ratio({scheme->min_qty, whole(sale_units)}, {}, kQuantityScale);
      const std::int64_t times = min_base ? terms.base_quantity.units() / min_base->units() : 0;
      const OptDecimal free = exact_ratio({whole(times), scheme->free_qty, whole(sale_units)}, {}, kQuantityScale);
      if (!free) {
        errors.input(i, "quantity", kTooLarge);
        continue;
      }
      scheme_free_base = *free;
    }
    const Decimal cap = product.max_discount_pct.value_or(kHundred);
    const auto capped = [&](const Decimal& pct) { return pct > cap ? cap : pct; };
    Decimal standing_discount = kZeroPercent;  // without the scheme
    if (automatic && automatic->row_discount_pct.units() > 0 && !(line.rate && !retail)) {
      standing_discount = automatic->row_discount_pct;
    } else if (input.customer && input.customer->default_discount_pct) {
      standing_discount = *input.customer->default_discount_pct;
    }
    standing_discount = capped(standing_discount);
    const Decimal scheme_discount =
        scheme != nullptr && scheme->discount_pct.units() > 0 ? capped(scheme->discount_pct) : standing_discount;

    const bool automatic_terms = !line.free_quantity && !line.discount_pct;
    if (automatic_terms) {
      terms.scheme = scheme;
      terms.free_base = scheme_free_base;
      terms.discount_pct = scheme_discount;
    } else {
      terms.free_base = kZeroQuantity;
      if (line.free_quantity) {
        const OptDecimal free_base = exact_ratio({*line.free_quantity, whole(pack_units)}, {}, kQuantityScale);
        if (!free_base) {
          errors.input(i, "freeQuantity", kTooLarge);
          continue;
        }
        terms.free_base = *free_base;
        if (terms.free_base > scheme_free_base && !input.rights.price_override) {
          errors.rights(i, "freeQuantity", "Free quantity above the scheme's needs the price-override permission");
        }
      }
      terms.discount_pct = line.discount_pct ? *line.discount_pct : standing_discount;
      if (line.discount_pct && !input.rights.price_override) {
        const Decimal allowed = scheme_discount > standing_discount ? scheme_discount : standing_discount;
        if (*line.discount_pct > cap) {
          errors.rights(i, "discountPct", "Discount above the product's limit of " + plain(cap) +
                                              "% needs the price-override permission");
        } else if (*line.discount_pct > allowed) {
          errors.rights(i, "discountPct",
                        "Discount above " + plain(allowed) + "% needs the price-override permission");
        }
      }
    }
    if (errors.count() != errors_before) continue;

    // Batches (step 5).
    const OptDecimal needed = add(terms.base_quantity, terms.free_base);
    if (!needed) {
      errors.input(i, "quantity", kTooLarge);
      continue;
    }
    StockState& state = stock[line.product];
    prepare(state, product);
    takes.clear();
    Decimal left = *needed;
    if (line.batch_id) {
      const auto found = std::find_if(product.batches.begin(), product.batches.end(),
                                      [&](const BatchStock& b) { return b.batch_id == *line.batch_id; });
      if (found == product.batches.end()) {
        errors.input(i, "batchId", "This batch is not in stock in the warehouse");
        continue;
      }
      const std::size_t b = static_cast<std::size_t>(found - product.batches.begin());
      if (found->status != "ACTIVE") {
        errors.input(i, "batchId", "Batch " + found->batch_no + " is " + lower(found->status));
        continue;
      }
      if (!sellable_on(*found, date, product.is_batch_tracked)) {
        errors.input(i, "batchId", "Batch " + found->batch_no + " expired on " + found->expiry_date);
        continue;
      }
      const Decimal have = state.remaining[b].is_negative() ? kZeroQuantity : state.remaining[b];
      if (have < left) {
        errors.input(i, "quantity", "Not enough stock of " + product.name + " in batch " + found->batch_no +
                                        ": short by " + plain(*subtract(left, have)) + " base units");
        continue;
      }
      takes.push_back({b, left});
      left = kZeroQuantity;
    } else {
      for (const std::size_t b : state.fefo) {
        if (left.units() <= 0) break;
        const BatchStock& batch = product.batches[b];
        if (!sellable_on(batch, date, product.is_batch_tracked) || state.remaining[b].units() <= 0) continue;
        const Decimal take = state.remaining[b] < left ? state.remaining[b] : left;
        takes.push_back({b, take});
        left = *subtract(left, take);
      }
      if (left.units() > 0) {
        errors.input(i, "quantity",
                     "Not enough stock of " + product.name + ": short by " + plain(left) + " base units");
        continue;
      }
    }
    if (errors.any()) continue;  // once refusing, only collect further errors
    for (const Take& take : takes) state.remaining[take.batch] = *subtract(state.remaining[take.batch], take.base);

    // Figures per batch (steps 6-7).
    const TaxRate& rate_in_force = *terms.tax;
    const tax::LineRates rates =
        tax::rates_for(invoice.is_interstate ? tax::Supply::InterState : tax::Supply::IntraState,
                       rate_in_force.igst_pct, rate_in_force.cgst_pct, rate_in_force.sgst_pct, rate_in_force.cess_pct);
    Decimal charged_left = terms.base_quantity;
    bool line_ok = true;
    for (const Take& take : takes) {
      const BatchStock& batch = product.batches[take.batch];
      PricedLine out;
      out.request_index = i;
      out.product_id = product.id;
      out.product_name = product.name;
      out.packing_id = terms.pack->id;
      out.packing_label = terms.pack->label;
      out.hsn_code = product.hsn_code;
      out.batch_id = batch.batch_id;
      out.batch_no = batch.batch_no;
      out.expiry_date = batch.expiry_date;
      out.scheme_id = terms.scheme ? std::optional<std::string>(terms.scheme->id) : std::nullopt;
      out.discount_pct = *to_quantity(terms.discount_pct);

      const Decimal charged = charged_left < take.base ? charged_left : take.base;
      charged_left = *subtract(charged_left, charged);
      const Decimal free = *subtract(take.base, charged);
      out.base_quantity = *to_quantity(charged);
      out.free_base_quantity = *to_quantity(free);
      const OptDecimal quantity = exact_ratio({charged}, {whole(pack_units)}, kQuantityScale);
      const OptDecimal free_quantity = exact_ratio({free}, {whole(pack_units)}, kQuantityScale);
      const Decimal batch_mrp = batch.mrp.units() > 0 ? batch.mrp : product.mrp;
      const OptDecimal mrp = price_per_pack(batch_mrp, terms.price_units, pack_units);
      if (!quantity || !free_quantity || !mrp) {
        line_ok = false;
        break;
      }
      out.quantity = *quantity;
      out.free_quantity = *free_quantity;
      out.mrp = *mrp;
      out.rate = retail ? *mrp : *to_price(terms.rate);
      // Value from base units: rate per pack k over pack_units base units.
      const OptDecimal gross = discounted_value(out.rate, charged, pack_units, kZeroPercent);
      const OptDecimal net = discounted_value(out.rate, charged, pack_units, terms.discount_pct);
      if (!gross || !net) {
        line_ok = false;
        break;
      }
      out.gross_amount = *gross;
      const std::optional<tax::LineTax> figures = retail ? tax::within_amount(*net, rates) : tax::on_taxable(*net, rates);
      const OptDecimal discount = subtract(*gross, *net);
      const OptDecimal cost = exact_ratio({batch.landed_cost, take.base}, {}, kAmountScale);
      if (!figures || !discount || !cost) {
        line_ok = false;
        break;
      }
      out.taxable_amount = figures->taxable;
      out.discount_amount = *discount;
      out.igst_rate = rates.igst_pct;
      out.cgst_rate = rates.cgst_pct;
      out.sgst_rate = rates.sgst_pct;
      out.cess_rate = rates.cess_pct;
      out.igst_amount = figures->igst;
      out.cgst_amount = figures->cgst;
      out.sgst_amount = figures->sgst;
      out.cess_amount = figures->cess;
      out.tax_amount = figures->tax;
      out.line_total = figures->total;
      out.unit_cost = *to_price(batch.landed_cost);
      out.cost_amount = *cost;
      invoice.lines.push_back(std::move(out));
    }
    if (!line_ok) errors.input(i, "quantity", kTooLarge);
  }
  if (errors.any()) return std::move(errors).refusal();

  // Totals (step 8).
  AmountSum gross, discount, taxable, cgst, sgst, igst, cess, lines_total, cost;
  for (const PricedLine& line : invoice.lines) {
    gross.add(line.gross_amount);
    discount.add(line.discount_amount);
    taxable.add(line.taxable_amount);
    cgst.add(line.cgst_amount);
    sgst.add(line.sgst_amount);
    igst.add(line.igst_amount);
    cess.add(line.cess_amount);
    lines_total.add(line.line_total);
    cost.add(line.cost_amount);
  }
  const auto rounded = round_to_rupee(lines_total.value());
  for (const AmountSum* sum : {&gross, &discount, &taxable, &cgst, &sgst, &igst, &cess, &lines_total, &cost}) {
    if (!sum->ok()) errors.input("items", "The bill's amounts are too large");
  }
  if (!rounded) errors.input("items", "The bill's amounts are too large");
  if (errors.any()) return std::move(errors).refusal();
  invoice.gross_amount = gross.value();
  invoice.discount_amount = discount.value();
  invoice.taxable_amount = taxable.value();
  invoice.cgst_amount = cgst.value();
  invoice.sgst_amount = sgst.value();
  invoice.igst_amount = igst.value();
  invoice.cess_amount = cess.value();
  invoice.cost_amount = cost.value();
  invoice.total_amount = rounded->total;
  invoice.round_off = rounded->round_off;

  const OptDecimal unpaid_exact = subtract(invoice.total_amount, input.payments_total);
  const OptDecimal unpaid_amount = unpaid_exact ? to_amount(*unpaid_exact) : std::nullopt;
  if (!unpaid_amount) {
    errors.input("payments", "The payments are too large");
    return std::move(errors).refusal();
  }
  const Decimal unpaid = unpaid_amount->is_negative() ? kZeroAmount : *unpaid_amount;
  if (!retail && input.customer) {
    const CustomerTerms& customer = *input.customer;
    if (customer.credit_days && unpaid.units() > 0) {
      invoice.due_date = format_iso_date(*parsed_date + std::chrono::days(*customer.credit_days));
    }
    if (customer.credit_limit) {
      const OptDecimal balance = to_amount(customer.balance);
      const OptDecimal limit = to_amount(*customer.credit_limit);
      if (!balance || !limit) {
        errors.input("customerId", "The customer's balance or credit limit is too large");
        return std::move(errors).refusal();
      }
      CreditPosition credit;
      credit.balance = *balance;
      credit.limit = *limit;
      const OptDecimal room = subtract(credit.limit, credit.balance);
      credit.available = room && !room->is_negative() ? *to_amount(*room) : kZeroAmount;
      credit.unpaid = unpaid;
      const OptDecimal after = add(credit.balance, unpaid);
      credit.exceeded = credit.limit.units() > 0 && (!after || *after > credit.limit);
      invoice.credit = credit;
    }
  }
  return invoice;
}

}  // namespace cvl::service::domain::sales
