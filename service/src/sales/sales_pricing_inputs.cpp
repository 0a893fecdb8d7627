/*
 * Turns a checked request into a priced bill by gathering storage rows into one input structure
 * and handing it to the calculator. Products sit once in a vector, and a map from product id to
 * position ties request lines, master data and query rows to it. The stages depend on their order:
 * the customer's terms must exist before dated prices are attached to them, and the master product
 * must be in its place before batches are appended. A stage that fails ends the run, so a refused
 * customer is reported before the products are looked at.
 */
#include "sales/sales_pricing_inputs.hpp"

#include <map>
#include <utility>
#include <vector>

#include "sales/batched_reads.hpp"
#include "sales/pricing_masters.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::sales {

namespace {

using domain::Decimal;
using http::ApiError;
using http::FieldErrors;
namespace pricing = domain::sales;

// The inner join answers the warehouse together with its branch, so one read gives both the status
// to check and the state code that pricing takes as the seller's.
constexpr db::Sql kWarehouseBranch =
    "SELECT w.code AS warehouse_code, w.status AS warehouse_status, b.id, b.code, b.name, b.state_code, b.state, "
    "b.gstin FROM warehouses w JOIN branches b ON b.id = w.branch_id WHERE w.id = :id";

// The left join keeps a customer who has no price list. The list_ columns are then null, which is
// why load_customer reads them only after finding a price_list_id.
constexpr db::Sql kCustomer =
    "SELECT c.id, c.name, c.customer_type, c.status, c.gstin, c.drug_licence_no, c.drug_licence_valid_to, c.phone, "
    "c.state, c.state_code, c.credit_limit, c.credit_days, c.price_list_id, c.default_discount_thousandths, "
    "pl.basis AS list_basis, pl.adjustment_thousandths AS list_adjustment, pl.status AS list_status "
    "FROM customers c LEFT JOIN price_lists pl ON pl.id = c.price_list_id WHERE c.id = :id";

// Picks one address: a BILLING one first, then a default one, then the lowest position. A billing
// address that is not the default therefore still wins over a default address of another type.
constexpr db::Sql kCustomerAddress =
    "SELECT line1, line2, city, pincode FROM customer_addresses WHERE customer_id = :id "
    "ORDER BY CASE WHEN address_type = 'BILLING' THEN 0 ELSE 1 END, is_default DESC, position LIMIT 1";

// An index-only sum over voucher_lines_party_balance.
constexpr db::Sql kCustomerBalance =
    "SELECT CAST(COALESCE(SUM(l.debit_paise - l.credit_paise), 0) AS BIGINT) AS balance FROM voucher_lines l "
    "WHERE l.party_id = :id AND l.account_id = (SELECT a.id FROM ledger_accounts a WHERE a.system_code = 'DEBTORS') "
    "AND l.party_type = 'CUSTOMER'";

// Unordered: pricing puts each product's few batches in first-expiry-first order itself, which
// costs far less than the database sorting every row of the bill.
constexpr db::Sql kBatchStock =
    "SELECT sb.product_id, b.id, b.batch_no, b.expiry_date, b.status, b.mrp, b.landed_cost, sb.first_received_at, "
    "sb.on_hand_thousandths, sb.reserved_thousandths FROM stock_balances sb JOIN batches b ON b.id = sb.batch_id "
    "WHERE sb.warehouse_id = :warehouse_id AND sb.product_id IN " CVL_SLOTS;

// There is no date filter, so prices that start after the invoice date are fetched too. Each row
// carries its effective_from and the input carries the invoice date, which leaves the choice of
// the price in force to the calculator.
constexpr db::Sql kSpecialPrices =
    "SELECT product_id, rate, discount_thousandths, effective_from FROM customer_special_prices "
    "WHERE customer_id = :customer_id AND product_id IN " CVL_SLOTS " ORDER BY product_id, effective_from";

// Same columns as kSpecialPrices, so that one row reader in price_bill serves both queries.
// Renaming a column here means changing it there as well.
constexpr db::Sql kListPrices =
    "SELECT product_id, rate, discount_thousandths, effective_from FROM price_list_items "
    "WHERE price_list_id = :price_list_id AND product_id IN " CVL_SLOTS " ORDER BY product_id, effective_from";

// Any text other than the four tested here gives Ptr. A basis added to price_lists needs its own
// line, or its customers would be priced as Ptr without an error.
pricing::PriceBasis basis_of(std::string_view text) {
  if (text == "MRP") return pricing::PriceBasis::Mrp;
  if (text == "PTS") return pricing::PriceBasis::Pts;
  if (text == "SELLING") return pricing::PriceBasis::Selling;
  if (text == "PURCHASE") return pricing::PriceBasis::Purchase;
  return pricing::PriceBasis::Ptr;
}

// Skips null and empty parts and puts the comma only between parts that are there: line1 "12 Main
// Road", no line2, city "Pune" and pincode "411001" give "12 Main Road, Pune, 411001". With
// nothing to join it answers nullopt, not an empty string.
std::optional<std::string> joined_address(const db::Row& row) {
  std::string out;
  for (std::string_view column : {"line1", "line2", "city", "pincode"}) {
    auto part = row.optional_text(column);
    if (!part || part->empty()) continue;
    if (!out.empty()) out += ", ";
    out += *part;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

// Answers the terms for the calculator and fills two outputs for price_bill: `info` for the bill
// itself and `price_list_id` for the later price query. Both are set after the last query here has
// succeeded, so a failed read leaves them as they were.
http::Result<pricing::CustomerTerms> load_customer(db::Executor& tx, const std::string& customer_id,
                                                   std::optional<CustomerInfo>& info,
                                                   std::optional<std::string>& price_list_id) {
  CVL_TRY(row, tx.query_optional(kCustomer, {{"id", customer_id}}));
  if (!row) return ApiError::validation({{"customerId", "No such customer"}});
  const db::Row& c = *row;
  CustomerInfo customer{.id = c.text("id"),
                        .name = c.text("name"),
                        .status = c.text("status"),
                        .gstin = c.optional_text("gstin"),
                        .drug_licence_no = c.optional_text("drug_licence_no"),
                        .drug_licence_valid_to = c.optional_text("drug_licence_valid_to"),
                        .phone = c.optional_text("phone"),
                        .address = std::nullopt,
                        .address_line1 = std::nullopt,
                        .address_line2 = std::nullopt,
                        .city = std::nullopt,
                        .pincode = std::nullopt,
                        .state = c.text("state"),
                        .state_code = c.text("state_code")};
  CVL_TRY(address, tx.query_optional(kCustomerAddress, {{"id", customer_id}}));
  if (address) {
    customer.address = joined_address(*address);
    customer.address_line1 = address->optional_text("line1");
    customer.address_line2 = address->optional_text("line2");
    customer.city = address->optional_text("city");
    customer.pincode = address->optional_text("pincode");
  }
  CVL_TRY(balance, customer_balance_paise(tx, customer_id));

  // The balance arrives in whole paise and becomes a two-decimal amount: 1234550 is 12345.50.
  pricing::CustomerTerms terms{.customer_type = c.text("customer_type"),
                               .state_code = customer.state_code,
                               .balance = Decimal::of_units(balance, 2)};
  // A null column leaves the term at its default, which keeps "not set" apart from a stored 0.
  if (auto days = c.optional_int64("credit_days")) terms.credit_days = static_cast<int>(*days);
  if (auto limit = c.optional_int64("credit_limit")) terms.credit_limit = Decimal::of_units(*limit, 2);
  if (auto discount = c.optional_int64("default_discount_thousandths")) terms.default_discount_pct = pct3(*discount);
  // An inactive list is still passed on, with active set to false, rather than dropped here. The
  // calculator thus sees that the customer has a list and what state it is in.
  if (auto list = c.optional_text("price_list_id")) {
    price_list_id = *list;
    terms.price_list = pricing::PriceList{.basis = basis_of(c.text("list_basis")),
                                          .adjustment_pct = pct3(c.int64("list_adjustment")),
                                          .active = c.text("list_status") == "ACTIVE"};
  }
  // Moved last because the terms above copy the state code out of `customer`.
  info = std::move(customer);
  return terms;
}

}  // namespace

// Positive when the customer owes, negative when credits exceed debits: debits of 500000 and
// credits of 200000 give 300000 paise. A customer without ledger lines gets 0, not an error.
http::Result<std::int64_t> customer_balance_paise(db::Executor& tx, const std::string& customer_id) {
  CVL_TRY(balance, tx.query_int64(kCustomerBalance, {{"id", customer_id}}));
  return balance;
}

http::Result<PricedBill> price_bill(db::Executor& tx, const SalesRequest& request, const http::Principal& user) {
  CVL_TRY(warehouse, stock::allowed_warehouse(tx, user.user_id, request.warehouse_id, "warehouseId"));
  CVL_TRY(place, tx.query_one(kWarehouseBranch, {{"id", warehouse.id}}));
  // Tested after the access check, so a caller without access to the warehouse gets that refusal
  // and does not learn its status.
  if (place.text("warehouse_status") != "ACTIVE") {
    return ApiError::validation({{"warehouseId", "Select an active warehouse"}});
  }
  PricedBill bill{.warehouse_id = warehouse.id,
                  .warehouse_code = place.text("warehouse_code"),
                  .branch = {.id = place.text("id"),
                             .code = place.text("code"),
                             .name = place.text("name"),
                             .state_code = place.text("state_code"),
                             .state = place.text("state"),
                             .gstin = place.optional_text("gstin")},
                  .customer = std::nullopt,
                  .invoice = {}};

  // Permissions are reduced to two flags here, so the calculator needs no principal. It also gets
  // the payments total, as it judges the bill together with what is paid on it.
  pricing::SalesPricingInput input{.invoice_type = request.invoice_type,
                                   .invoice_date = request.invoice_date,
                                   .branch_state_code = bill.branch.state_code,
                                   .payments_total = request.payments_total,
                                   .rights = {.price_override = user.has_permission("PRICE_OVERRIDE"),
                                              .batch_override = user.has_permission("BATCH_OVERRIDE")}};
  std::optional<std::string> price_list_id;
  // A retail bill loads no customer, which leaves both bill.customer and input.customer empty.
  // Later steps take an empty customer as the sign to skip special and list prices.
  if (request.invoice_type == pricing::InvoiceType::Wholesale && request.customer_id) {
    CVL_TRY(terms, load_customer(tx, *request.customer_id, bill.customer, price_list_id));
    input.customer = std::move(terms);
  }

  // Each product once, in the order of first request.
  std::vector<std::string> ids;
  std::map<std::string, std::size_t, std::less<>> index_of;
  for (const RequestedItem& item : request.items) {
    // The position is the size of `ids` before the push, and a repeated id is not inserted again.
    // Items A, B, A give ids {A, B} with A at 0 and B at 1, so both A lines share one product and
    // its batches.
    if (index_of.emplace(item.product_id, ids.size()).second) ids.push_back(item.product_id);
  }
  // Sized once, before product_at hands out pointers into it. Growing the vector later could move
  // its elements and leave such a pointer dangling.
  input.products.resize(ids.size());
  auto product_at = [&](const db::Row& row, std::string_view column) -> pricing::Product* {
    auto at = index_of.find(row.text(column));
    return at == index_of.end() ? nullptr : &input.products[at->second];
  };

  // Answers one entry per id, in the order of `ids`, which lets the positions in index_of serve
  // for the masters too. An empty entry is an unknown product.
  CVL_TRY(masters, master_products(tx, user.tenant_code, ids));
  FieldErrors errors;
  // Walks the request lines rather than the distinct ids, so a bad product used on two lines is
  // marked on both.
  for (std::size_t i = 0; i < request.items.size(); ++i) {
    const std::optional<MasterProduct>& master = masters[index_of.find(request.items[i].product_id)->second];
    const std::string key = "items[" + std::to_string(i) + "].productId";
    if (!master) {
      errors.emplace(key, "No such product");
    } else if (!master->active) {
      errors.emplace(key, "This product is inactive");
    }
  }
  if (!errors.empty()) return ApiError::validation(std::move(errors));
  // Needs the check above, since it dereferences each entry without testing it. It replaces the
  // whole product, so running it after the stock query would throw away the batches.
  for (std::size_t at = 0; at < ids.size(); ++at) input.products[at] = std::move(masters[at]->product);

  // What can be sold is the stock on hand less what is reserved: 10000 and 2500 thousandths leave
  // 7500, or 7.500. Blocked or expired batches are not filtered out here; status and expiry date
  // go along with each batch.
  CVL_CHECK(for_each_row(tx, kBatchStock, ids, {{"warehouse_id", warehouse.id}}, [&](const db::Row& row) {
            if (pricing::Product* product = product_at(row, "product_id")) {
              const std::int64_t available = row.int64("on_hand_thousandths") - row.int64("reserved_thousandths");
              product->batches.push_back({.batch_id = row.text("id"),
                                          .batch_no = row.text("batch_no"),
                                          .expiry_date = row.text("expiry_date"),
                                          .status = row.text("status"),
                                          .received_at = row.text("first_received_at"),
                                          .mrp = price4(row.int64("mrp")),
                                          .landed_cost = price4(row.int64("landed_cost")),
                                          .available = Decimal::of_units(available, 3)});
            }
          }));
  if (input.customer) {
    auto dated = [](const db::Row& row) {
      return pricing::DatedPrice{.product_id = row.text("product_id"),
                                 .effective_from = row.text("effective_from"),
                                 .rate = price4(row.int64("rate")),
                                 .discount_pct = pct3(row.int64("discount_thousandths"))};
    };
    CVL_CHECK(for_each_row(tx, kSpecialPrices, ids, {{"customer_id", bill.customer->id}},
                                       [&](const db::Row& row) { input.customer->special_prices.push_back(dated(row)); }));
    // The overrides hang on the price list inside the terms, so both the id and the list must be
    // there. They are loaded for an inactive list as well.
    if (price_list_id && input.customer->price_list) {
      CVL_CHECK(for_each_row(tx, kListPrices, ids, {{"price_list_id", *price_list_id}}, [&](const db::Row& row) {
                input.customer->price_list->overrides.push_back(dated(row));
              }));
    }
  }

  input.lines.reserve(request.items.size());
  // Lines keep the order of the request and refer to their product by position. Rate, discount,
  // free quantity, packing and batch stay optional, so the calculator can tell "not given" from
  // zero.
  for (const RequestedItem& item : request.items) {
    input.lines.push_back({.product = index_of.find(item.product_id)->second,
                           .packing_id = item.packing_id,
                           .quantity = item.quantity,
                           .free_quantity = item.free_quantity,
                           .rate = item.rate,
                           .discount_pct = item.discount_pct,
                           .batch_id = item.batch_id});
  }

  pricing::PricingOutcome outcome = pricing::price_sales_invoice(input);
  if (!outcome) {
    const pricing::PricingRefusal& refusal = outcome.refusal();
    FieldErrors refused;
    std::string detail;
    // Field messages go to their inputs, while the first non-empty message also becomes the detail
    // of the whole answer.
    for (const pricing::FieldError& error : refusal.errors) {
      refused.emplace(error.field, error.message);
      if (detail.empty()) detail = error.message;
    }
    // The flag covers the refusal as a whole, so a missing right turns the answer into 403 even
    // when other field errors come with it.
    if (refusal.forbidden) return ApiError::forbidden(detail, std::move(refused));
    return ApiError::validation(std::move(refused), detail);
  }
  bill.invoice = std::move(outcome.invoice());
  return bill;
}

}  // namespace cvl::service::sales
