// The one sales calculator: preview, save and post price a bill with price_sales_invoice, so
// what the clerk saw in the preview is what gets posted. Pure: the caller loads every input
// (product masters, the customer's terms, batch stock of the warehouse) and keeps the answer.
//
// Per requested line, with the invoice date d and the line's pack k (default sale pack):
//  1. Rate per price pack. Wholesale: the line's own rate (already per pack k) → the customer's
//     special price in force on d → the customer's active price list's override in force on d →
//     the list's basis price × (1 + adjustment%), never above MRP (a basis the product lacks
//     falls through) → selling price → PTR → MRP. Retail: the MRP of the batch issued (the
//     product's MRP when the batch carries none), tax-inclusive; a rate sent on a retail line is
//     ignored.
//  2. Prices per pack k = price × unitsPerPack(k) ÷ unitsPerPack(price pack), at 4 dp; the line's
//     MRP likewise (the batch's MRP, else the product's).
//  3. Scheme: active, valid on d, for the customer's type or for all (a walk-in only gets
//     all-customer schemes); minQty is in default sale packs, so the line's quantity is compared
//     in those; the largest qualifying minQty wins. It grants floor(qty ÷ minQty) × freeQty sale
//     packs free (shown in pack k, 3 dp) and its discount, but only when the line left both free
//     quantity and discount blank.
//  4. Discount: the line's → the scheme's (when above 0) → the discount of the special price or
//     override that set the rate (when above 0) → the customer's default. The automatic choice
//     is capped at the product's maxDiscountPct. Without PRICE_OVERRIDE a line may not ask for a
//     discount above the automatic one, nor above the cap, nor more free quantity than the
//     automatic one, nor a rate below the automatic one (a lower rate is a discount by another
//     name). Above the MRP is refused for everybody: MRP is the legal ceiling.
//  5. Batches: quantity + free quantity in base units is issued FEFO from batches that are ACTIVE,
//     not expired on d (sellable through their expiry date) and have stock available; earliest
//     expiry first, then oldest receipt, then batch number. Lines of the same product draw on
//     the same availability, in line order. A chosen batch (BATCH_OVERRIDE) must cover the
//     whole line. A product without batch tracking issues from its batch rows ignoring expiry.
//     Each batch issued becomes its own priced line; the charged quantity is taken first, so
//     free goods come from the last batches used.
//  6. Tax: the product's rate in force on d (none in force refuses the line). Place of supply:
//     the customer's state, or the branch's state for a walk-in. Different from the branch's
//     state → IGST at the IGST rate; else CGST and SGST at their rates. Cess on the taxable
//     value.
//  7. Figures of one batch line (each rounded to paise once, half away from zero):
//       exclusive (wholesale): gross = rate × qty; taxable = rate × qty × (100 − disc%)/100;
//       inclusive (retail):    gross = MRP × qty; net = gross × (100 − disc%)/100;
//                              taxable = net ÷ (1 + (GST% + cess%)/100);
//       discount = gross − taxable (exclusive) or gross − net (inclusive);
//       each tax = taxable × rate%; taxAmount = their sum; lineTotal = taxable + taxAmount.
//     Every batch line is rounded on its own and the requested line's figures are the sums of
//     its batch lines, so each printed line checks by hand and the totals add up; no paisa is
//     moved between batch lines. qty × rate is computed from the base quantity
//     (base ÷ unitsPerPack(k)), so a pack quantity shown rounded to 3 dp never skews the value.
//     On a retail line the tax-inclusive gross and discount are shown, so gross − discount is
//     what the buyer is charged before tax rounding; lineTotal may differ from it by a paisa or
//     two, which the rupee round-off absorbs.
//  8. Invoice figures are sums of the line figures; total = the sum of lineTotals rounded to the
//     rupee (half away from zero), roundOff = the difference. Due date = d + credit days for a
//     wholesale customer with credit days when some of the bill stays unpaid. The credit
//     position (balance, limit, available = max(0, limit − balance)) is given when the customer
//     has a limit; the bill exceeds it when the limit is above zero and balance + unpaid part is
//     above the limit (posting refuses; preview only shows it).
//
// Refusals: errors keyed by request field ("items[2].discountPct"). When any error is a missing
// right (PRICE_OVERRIDE, BATCH_OVERRIDE) the refusal is forbidden (403) and carries only those;
// otherwise it carries every input and stock error (422). A refused line takes no stock, so the
// shortfall named for a later line of the same product is measured without it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "domain/decimal.hpp"

namespace cvl::service::domain::sales {

enum class InvoiceType { Wholesale, Retail };
enum class PriceBasis { Mrp, Ptr, Pts, Selling, Purchase };

// A rate row that runs from effective_from until effective_to (inclusive) or, when that is
// absent, until a later row of the same product starts. Prices per price pack (4 dp).
struct DatedPrice {
  std::string product_id;
  std::string effective_from;  // YYYY-MM-DD
  std::optional<std::string> effective_to = {};
  Decimal rate;
  Decimal discount_pct;
};

struct PriceList {
  PriceBasis basis = PriceBasis::Ptr;
  Decimal adjustment_pct;  // -100..100
  bool active = true;
  std::vector<DatedPrice> overrides = {};
};

struct CustomerTerms {
  std::string customer_type;
  std::string state_code;
  std::optional<int> credit_days = {};
  std::optional<Decimal> credit_limit = {};
  std::optional<Decimal> default_discount_pct = {};
  Decimal balance;  // what the customer owes now (negative: an advance)
  std::vector<DatedPrice> special_prices = {};
  std::optional<PriceList> price_list = {};
};

struct Packing {
  std::string id;
  std::string label;
  std::int64_t units_per_pack = 1;
  bool is_price_unit = false;
  bool is_default_sale = false;
};

struct Scheme {
  std::string id;
  Decimal min_qty;   // sale packs, 3 dp
  Decimal free_qty;  // sale packs, 3 dp
  Decimal discount_pct;
  std::optional<std::string> customer_type = {};  // none: every customer
  std::string valid_from;
  std::optional<std::string> valid_to = {};
  bool active = true;
};

struct TaxRate {
  std::string effective_from;
  std::optional<std::string> effective_to = {};
  Decimal igst_pct;
  Decimal cgst_pct;
  Decimal sgst_pct;
  Decimal cess_pct;
};

// One batch of the product in the issuing warehouse, whatever its status or stock.
struct BatchStock {
  std::string batch_id;
  std::string batch_no;
  std::string expiry_date;  // YYYY-MM-DD
  std::string status;       // ACTIVE, QUARANTINED, BLOCKED
  std::string received_at;  // orders equal expiries, oldest first
  Decimal mrp;              // per price pack, 4 dp; zero: use the product's
  Decimal landed_cost;      // per base unit, 4 dp
  Decimal available;        // base units, 3 dp
};

struct Product {
  std::string id;
  std::string name;
  std::string hsn_code;
  Decimal mrp;  // per price pack
  std::optional<Decimal> ptr = {};
  std::optional<Decimal> pts = {};
  std::optional<Decimal> selling_price = {};
  std::optional<Decimal> purchase_price = {};
  std::optional<Decimal> max_discount_pct = {};
  bool is_batch_tracked = true;
  std::vector<Packing> packings = {};
  std::vector<Scheme> schemes = {};
  std::vector<TaxRate> tax_rates = {};
  std::vector<BatchStock> batches = {};
};

// A line as requested; blank optional fields are automatic.
struct RequestedLine {
  std::size_t product = 0;  // index into SalesPricingInput::products
  std::optional<std::string> packing_id = {};
  Decimal quantity;  // in the line's pack
  std::optional<Decimal> free_quantity = {};
  std::optional<Decimal> rate = {};  // per the line's pack; wholesale only
  std::optional<Decimal> discount_pct = {};
  std::optional<std::string> batch_id = {};
};

struct Rights {
  bool price_override = false;
  bool batch_override = false;
};

struct SalesPricingInput {
  InvoiceType invoice_type = InvoiceType::Wholesale;
  std::string invoice_date;  // YYYY-MM-DD
  std::string branch_state_code;
  std::optional<CustomerTerms> customer = {};  // none: a walk-in buyer
  Decimal payments_total;
  Rights rights;
  std::vector<Product> products = {};  // each product once; lines of one product share its stock
  std::vector<RequestedLine> lines = {};
};

struct PricedLine {
  std::size_t request_index = 0;
  std::string product_id;
  std::string product_name;
  std::string packing_id;
  std::string packing_label;
  std::string hsn_code;
  std::string batch_id;
  std::string batch_no;
  std::string expiry_date;
  Decimal mrp;                 // per pack, 4 dp
  Decimal quantity;            // charged, packs, 3 dp
  Decimal free_quantity;       // packs, 3 dp
  Decimal base_quantity;       // base units, 3 dp
  Decimal free_base_quantity;  // base units, 3 dp
  Decimal rate;                // per pack before discount, 4 dp (tax-inclusive on retail)
  Decimal discount_pct;
  std::optional<std::string> scheme_id = {};
  Decimal gross_amount;
  Decimal discount_amount;
  Decimal taxable_amount;
  Decimal cgst_rate, sgst_rate, igst_rate, cess_rate;
  Decimal cgst_amount, sgst_amount, igst_amount, cess_amount;
  Decimal tax_amount;
  Decimal line_total;
  Decimal unit_cost;   // landed cost per base unit, 4 dp
  Decimal cost_amount; // unit cost × (base + free base), 2 dp: the line's cost of goods sold
};

struct CreditPosition {
  Decimal balance;
  Decimal limit;
  Decimal available;
  Decimal unpaid;         // total − payments, never below zero
  bool exceeded = false;  // a non-zero limit would be passed: posting must refuse
};

struct PricedInvoice {
  bool prices_include_tax = false;
  bool is_interstate = false;
  std::string place_of_supply_state_code;
  std::optional<std::string> due_date = {};
  Decimal gross_amount, discount_amount, taxable_amount;
  Decimal cgst_amount, sgst_amount, igst_amount, cess_amount;
  Decimal round_off;
  Decimal total_amount;
  Decimal cost_amount;
  std::optional<CreditPosition> credit = {};
  std::vector<PricedLine> lines = {};
};

struct FieldError {
  std::string field;  // "items[3].quantity", "customerId", "invoiceDate"
  std::string message;
};

struct PricingRefusal {
  bool forbidden = false;  // a missing right (403) rather than bad input or short stock (422)
  std::vector<FieldError> errors = {};
};

class PricingOutcome {
 public:
  PricingOutcome(PricedInvoice invoice) : state_(std::move(invoice)) {}  // NOLINT(google-explicit-constructor)
  PricingOutcome(PricingRefusal refusal) : state_(std::move(refusal)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<PricedInvoice>(state_); }
  explicit operator bool() const { return ok(); }
  const PricedInvoice& invoice() const { return std::get<PricedInvoice>(state_); }
  PricedInvoice& invoice() { return std::get<PricedInvoice>(state_); }
  const PricingRefusal& refusal() const { return std::get<PricingRefusal>(state_); }

 private:
  std::variant<PricedInvoice, PricingRefusal> state_;
};

PricingOutcome price_sales_invoice(const SalesPricingInput& input);

}  // namespace cvl::service::domain::sales
