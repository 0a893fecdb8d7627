/*
 * Prices a supplier bill in two passes: first the warehouse, supplier and order are checked, then
 * each item is priced and the results are summed. Mistakes in the input gather in one FieldErrors
 * map so that a reply can show several at once, while a failed query ends the work immediately.
 * The lines wait for the first pass because their tax depends on the states of supplier and
 * branch. Nothing is written to the database here.
 */
#include "purchases/purchase_figures.hpp"

#include "domain/money.hpp"
#include "stock/warehouse_access.hpp"
#include "tenancy/body_fields.hpp"

namespace cvl::service::purchases {

namespace {

using domain::Decimal;
using http::ApiError;
using http::FieldErrors;
using tenancy::line_key;

constexpr db::Sql kBranchState = "SELECT state_code FROM branches WHERE id = :id";

constexpr db::Sql kOrder = "SELECT order_no, supplier_id, status FROM purchase_orders WHERE id = :id";

// The product with the GST rate in force on the bill date (no rate: NULL heads).
constexpr db::Sql kProduct =
    "SELECT p.id, p.name, p.hsn_code, p.status, r.igst_thousandths, r.cgst_thousandths, r.sgst_thousandths, "
    "r.cess_thousandths FROM products p LEFT JOIN tax_rates r ON r.tax_profile_id = p.tax_profile_id AND "
    "r.effective_from = (SELECT MAX(x.effective_from) FROM tax_rates x WHERE x.tax_profile_id = p.tax_profile_id "
    "AND x.effective_from <= :date) WHERE p.id = :id";

// The chosen pack, or the base unit's (units_per_pack 1) when none is chosen.
constexpr db::Sql kPack =
    "SELECT id, label, units_per_pack FROM product_packings WHERE product_id = :product_id AND "
    "((:packing_id IS NULL AND units_per_pack = 1) OR id = :packing_id) ORDER BY position LIMIT 1";

constexpr db::Sql kOrderLine = "SELECT order_id, product_id FROM purchase_order_lines WHERE id = :id";

// Reads a rate stored in thousandths of a percent: 18000 becomes 18.000. Call it only after a rate
// is known to exist, as the LEFT JOIN leaves these columns NULL otherwise.
Decimal percent(const db::Row& row, std::string_view column) { return Decimal::of_units(row.int64(column), 3); }

// One line's figures; field errors under items[i].
std::optional<PricedPurchaseLine> price_line(db::Executor& tx, const PurchaseInvoiceRequest& request, std::size_t i,
                                             domain::tax::Supply supply, FieldErrors& errors, http::Status& failure) {
  // An empty return means either a field error added to errors or a query failure put in failure.
  // The caller must look at failure first to tell them apart.
  const PurchaseLineRequest& in = request.items[i];
  auto key = [i](std::string_view field) { return line_key("items", i, field); };
  auto product = tx.query_optional(kProduct, {{"id", in.product_id}, {"date", request.supplier_invoice_date}});
  if (!product) {
    failure = product.error();
    return std::nullopt;
  }
  // The outer result tells whether the query ran, the inner optional whether it found a row.
  if (!*product) {
    errors.emplace(key("productId"), "No such product");
    return std::nullopt;
  }
  const db::Row& p = **product;
  if (p.text("status") != "ACTIVE") {
    errors.emplace(key("productId"), p.text("name") + " is inactive");
    return std::nullopt;
  }
  // NULL means no rate had started by the bill date. A rate of 0 is a value and passes.
  if (!p.optional_int64("igst_thousandths")) {
    errors.emplace(key("productId"),
                   "No GST rate of " + p.text("name") + " is in force on " + request.supplier_invoice_date);
    return std::nullopt;
  }
  auto pack = tx.query_optional(kPack, {{"product_id", in.product_id}, {"packing_id", in.packing_id}});
  if (!pack) {
    failure = pack.error();
    return std::nullopt;
  }
  if (!*pack) {
    errors.emplace(key("packingId"), "Not a pack of " + p.text("name"));
    return std::nullopt;
  }
  PricedPurchaseLine line{.product_id = in.product_id,
                          .product_name = p.text("name"),
                          .hsn_code = p.text("hsn_code"),
                          .packing_id = in.packing_id,
                          .packing_label = (*pack)->text("label"),
                          .units_per_pack = (*pack)->int64("units_per_pack")};
  // The reference is copied to the line only after both checks below pass. A mismatch adds an
  // error but pricing goes on, so the line is still returned and price_purchase rejects the bill
  // after its loop.
  if (in.purchase_order_item_id && request.purchase_order_id) {
    auto order_line = tx.query_optional(kOrderLine, {{"id", *in.purchase_order_item_id}});
    if (!order_line) {
      failure = order_line.error();
      return std::nullopt;
    }
    if (!*order_line || (*order_line)->text("order_id") != *request.purchase_order_id) {
      errors.emplace(key("purchaseOrderItemId"), "Not a line of the chosen purchase order");
    } else if ((*order_line)->text("product_id") != in.product_id) {
      errors.emplace(key("purchaseOrderItemId"), "That order line is for another product");
    } else {
      line.purchase_order_item_id = in.purchase_order_item_id;
    }
  }
  // A bill no longer entered against an order keeps no order-line references: nothing is
  // received against an order the bill does not name.

  const Decimal units = domain::whole(line.units_per_pack);
  const Decimal free = in.free_quantity.value_or(Decimal::of_units(0, 3));
  // Packs times units per pack: 2.5 packs of 12 are 30.000 base units, and half a free pack adds
  // 6.000.
  auto base = domain::exact_ratio({in.quantity, units}, {}, 3);
  auto free_base = domain::exact_ratio({free, units}, {}, 3);
  const Decimal no_discount = Decimal::of_units(0, 3);
  // Rate and quantity both count in packs, so the base quantity must not be used here. At 100.00 a
  // pack, 2.5 packs gross 250.00; a 10 % discount leaves 225.00 taxable.
  auto gross = domain::discounted_value(in.rate, in.quantity, 1, no_discount);
  auto taxable = domain::discounted_value(in.rate, in.quantity, 1, in.discount_pct.value_or(no_discount));
  line.rates = domain::tax::rates_for(supply, percent(p, "igst_thousandths"), percent(p, "cgst_thousandths"),
                                      percent(p, "sgst_thousandths"), percent(p, "cess_thousandths"));
  std::optional<domain::tax::LineTax> tax = taxable ? domain::tax::on_taxable(*taxable, line.rates) : std::nullopt;
  // Taken as the difference of the two rounded values, here 25.00, so that gross less discount
  // equals taxable to the paisa.
  auto discount = gross && taxable ? subtract(*gross, *taxable) : std::nullopt;
  auto stocked = base && free_base ? add(*base, *free_base) : std::nullopt;
  // An overflow in any step leaves its optional empty, and it is reported under quantity whichever
  // input caused it. The values are dereferenced only after this test.
  if (!base || !free_base || !gross || !tax || !discount || !stocked) {
    errors.emplace(key("quantity"), "The line's value is too large");
    return std::nullopt;
  }
  line.base_quantity = *base;
  line.free_base_quantity = *free_base;
  line.gross = *gross;
  line.discount = *discount;
  line.tax = *tax;
  // Free goods share the cost: 225.00 over 30 + 6 base units is 6.2500 each. With nothing stocked
  // the cost is 0, which avoids dividing by zero.
  line.unit_cost = stocked->is_zero() ? Decimal::of_units(0, 4)
                                      : domain::exact_ratio({tax->taxable}, {*stocked}, 4).value_or(Decimal::of_units(0, 4));
  return line;
}

}  // namespace

http::Result<PricedPurchase> price_purchase(db::Executor& tx, const PurchaseInvoiceRequest& request,
                                            const std::string& user_id) {
  FieldErrors errors;
  PricedPurchase out;
  auto warehouse = stock::allowed_warehouse(tx, user_id, request.warehouse_id, "warehouseId");
  if (!warehouse) {
    http::ApiError error = std::move(warehouse).error();
    // An unknown warehouse becomes a field error beside the others; any other failure is returned
    // as it is.
    if (error.code != http::ErrorCode::NotFound) return error;
    errors.emplace("warehouseId", "No such warehouse");
  } else if (warehouse->status != "ACTIVE") {
    errors.emplace("warehouseId", "Select an active warehouse");
  }
  auto supplier = supplier_party(tx, request.supplier_id, SupplierUse::Buying);
  if (!supplier) {
    http::ApiError error = std::move(supplier).error();
    if (error.code != http::ErrorCode::Validation) return error;
    // The supplier check reports under its own field names, so its entries are merged in
    // unchanged.
    errors.insert(error.errors.begin(), error.errors.end());
  }
  if (request.purchase_order_id) {
    CVL_TRY(order, tx.query_optional(kOrder, {{"id", *request.purchase_order_id}}));
    if (!order) {
      errors.emplace("purchaseOrderId", "No such purchase order");
    } else if (order->text("supplier_id") != request.supplier_id) {
      errors.emplace("purchaseOrderId", "That order was placed with another supplier");
    } else if (const std::string& status = order->text("status"); status != "APPROVED" && status != "PARTIALLY_RECEIVED") {
      // Only an approved order receives goods: a bill may not hold on to the lines of a draft
      // order, which its owner may still change.
      errors.emplace("purchaseOrderId", "Purchase order " + order->text("order_no") + " is " + status +
                                            "; only an approved order can receive goods.");
    }
  }
  // Must come before warehouse and supplier are dereferenced below. A bad warehouse has left an
  // entry by now; for the supplier this relies on its validation error carrying at least one
  // field.
  if (!errors.empty()) return ApiError::validation(std::move(errors));

  out.branch_id = warehouse->branch_id;
  out.supplier = *supplier;
  CVL_TRY(branch, tx.query_one(kBranchState, {{"id", out.branch_id}}));
  // The supplier's state goes first and the receiving branch's second. The result is fixed for the
  // whole bill, so its lines are all taxed the same way.
  const domain::tax::Supply supply = domain::tax::supply_between(out.supplier.state_code, branch.text("state_code"));
  out.is_interstate = supply == domain::tax::Supply::InterState;

  http::Status failure = http::ok_status();
  std::vector<domain::tax::TaxedLine> taxed;
  Decimal gross = Decimal::of_units(0, 2);
  Decimal discount = Decimal::of_units(0, 2);
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    auto line = price_line(tx, request, i, supply, errors, failure);
    // Checked before the line itself, or a failed query would pass for a skipped line. A line with
    // field errors is skipped so that later ones still get checked.
    CVL_CHECK(failure);
    if (!line) continue;
    auto gross_sum = add(gross, line->gross);
    auto discount_sum = add(discount, line->discount);
    if (!gross_sum || !discount_sum) return ApiError::validation({{"items", "The bill's total is too large"}});
    gross = *gross_sum;
    discount = *discount_sum;
    // Rates and tax are copied out before the next statement moves the line away; swapping the two
    // would read a moved-from object.
    taxed.push_back({line->rates, line->tax});
    out.lines.push_back(std::move(*line));
  }
  // Past this point no item was skipped, so out.lines matches request.items index by index.
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  auto totals = domain::tax::document_totals(taxed);
  if (!totals) return ApiError::validation({{"items", "The bill's total is too large"}});
  out.totals = *totals;
  // Gross and discount are summed in the loop because document_totals is given only rates and tax.
  out.gross = gross;
  out.discount = discount;
  return out;
}

}  // namespace cvl::service::purchases
