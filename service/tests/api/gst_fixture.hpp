// A workspace that sells across the GST sections, for the returns and compliance tests: the sales,
// return and GST routes; four tablets stocked in plenty, at 0 %, 5 %, 12 % and 18 % (a strip of
// 10 each, PTR ₹100, ₹200, ₹1,000 and ₹300 a strip); a registered buyer in the seller's state
// (Maharashtra), a registered one in Karnataka, and unregistered buyers in both, each with a
// billing address.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../stock/stock_test_records.hpp"
#include "api/gst/gst_returns.hpp"
#include "api/gst/sales_compliance.hpp"
#include "api/sales/sales_invoices.hpp"
#include "api/sales/sales_returns.hpp"
#include "pricing_test_records.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api::testing {

// "1234.50" (or a JSON number) in paise.
inline std::int64_t paise(const Json& amount) {
  // A string amount is taken without its JSON quotes; a JSON number goes through dump(), so both
  // forms are parsed as decimal text. Text without a leading whole part, such as an empty string,
  // makes std::stoll throw.
  const std::string text = amount.is_string() ? amount.get<std::string>() : amount.dump();
  // The sign is taken off first and put back at the end, because the whole part alone can lose it:
  // "-0.50" has a whole part of 0, yet must give -50.
  const bool negative = !text.empty() && text[0] == '-';
  const std::string digits = negative ? text.substr(1) : text;
  const auto dot = digits.find('.');
  std::int64_t whole = std::stoll(digits.substr(0, dot));
  std::int64_t fraction = 0;
  if (dot != std::string::npos) {
    std::string f = digits.substr(dot + 1);
    // Exactly two digits are kept: "5" is padded to "50", so "1234.5" gives 1234 * 100 + 50 =
    // 123450, while further digits are cut off, not rounded.
    f.resize(2, '0');
    fraction = std::stoll(f);
  }
  return (negative ? -1 : 1) * (whole * 100 + fraction);
}

// Master data is written straight to acme's database by product() and customer(), while invoices
// go through the routes by post(), so the returns are computed from documents the API itself
// produced.
class GstTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    // A skip in the base SetUp returns only from that function, so this check keeps the code below
    // from using a workspace that was not set up.
    if (IsSkipped()) return;
    // Both ids must be set before the first product() call, which uses them for its opening stock
    // movement.
    owner_ = stock::testing::owner_id(*acme_);
    main_ = stock::testing::main_warehouse(*acme_);
    // The GSTIN begins with 27, the state code given to the Maharashtra buyers below; that match
    // is what makes them buyers in the seller's state.
    ASSERT_TRUE(acme_->execute("UPDATE company SET gstin = '27AAPFU0939F1ZV', legal_name = 'Acme Pharma', "
                               "address_line1 = '4 Dock Road', city = 'Mumbai', pincode = '400001'")
                    .ok());
    ASSERT_TRUE(acme_->execute("UPDATE branches SET gstin = '27AAPFU0939F1ZV', address_line1 = '4 Dock Road', "
                               "city = 'Mumbai', pincode = '400001'")
                    .ok());
    // The last argument counts ten-thousandths of a rupee a strip: 1'000'000 is ₹100.
    nil_ = product("N1", "Gauze 0", "GST0", 1'000'000);
    five_ = product("F1", "Iron 5", "GST5", 2'000'000);
    twelve_ = product("T1", "Amox 12", "GST12", 10'000'000);
    eighteen_ = product("E1", "Cream 18", "GST18", 3'000'000);
    // For registered buyers the first two digits of the GSTIN repeat the state code; an empty
    // GSTIN makes the buyer unregistered.
    local_b2b_ = customer("C1", "Shree Medicals", "27", "Maharashtra", "27AAACS1111A1Z5", "400002");
    other_b2b_ = customer("C2", "Kaveri Pharma", "29", "Karnataka", "29AAACK2222B1Z3", "560001");
    other_b2c_ = customer("C3", "Dr Rao Clinic", "29", "Karnataka", "", "560002");
    local_b2c_ = customer("C4", "Sai Clinic", "27", "Maharashtra", "", "400003");
  }
  void add_routes(http::Router& router) override {
    add_sales_invoice_routes(router, store());
    add_sales_return_routes(router, store());
    add_gst_return_routes(router, store());
    add_sales_compliance_routes(router, store());
  }

  // Adds a product with its tax profile, strip packing, one batch and opening stock, and returns
  // its id. The checks are EXPECT, since ASSERT needs a function returning void; a failure is
  // reported but the remaining steps still run.
  std::string product(std::string_view code, std::string_view name, std::string_view profile, std::int64_t ptr) {
    const std::string id = add_test_product(*acme_, code, name, ptr * 2);
    // The profile is looked up by code and must already exist, as the subquery gives NULL for an
    // unknown one. A test with its own profile inserts it before calling product().
    EXPECT_TRUE(acme_->execute("UPDATE products SET ptr = :ptr, tax_profile_id = (SELECT id FROM tax_profiles "
                               "WHERE code = :profile) WHERE id = :id",
                               {{"id", id}, {"ptr", ptr}, {"profile", profile}})
                    .ok());
    // Ten base units make a strip, and the strip is both the price unit and the default sale unit,
    // so an invoice quantity of "3" means 30 tablets at three times the PTR.
    EXPECT_TRUE(acme_->execute("INSERT INTO product_packings (id, product_id, position, unit_code, label, "
                               "units_per_pack, is_price_unit, is_default_sale, is_default_purchase, created_at, "
                               "updated_at) VALUES (:id, :p, 1, 'STRIP', 'Strip of 10', 10, 1, 1, 1, 'x', 'x')",
                               {{"id", db::new_id()}, {"p", id}})
                    .ok());
    // The batch number is the product code plus "B", such as "N1B".
    const std::string batch = stock::testing::add_batch(*acme_, id, std::string(code) + "B", "2030-12-31");
    // Quantities are in thousandths of a tablet: 100'000'000 is 100,000 tablets or 10,000 strips,
    // far above the 134 strips of the largest test invoice.
    EXPECT_TRUE(stock::testing::apply(*acme_, stock::testing::movement(stock::kOpeningStock, id, batch, main_,
                                                                      100'000'000, owner_))
                    .ok());
    return id;
  }

  std::string customer(std::string_view code, std::string_view name, std::string_view state_code,
                       std::string_view state, std::string_view gstin, std::string_view pincode) {
    const std::string id = add_test_customer(*acme_, code, name);
    // An empty GSTIN is stored as NULL, not as an empty string.
    EXPECT_TRUE(acme_->execute("UPDATE customers SET state_code = :code, state = :state, gstin = :gstin WHERE id = :id",
                               {{"id", id},
                                {"code", state_code},
                                {"state", state},
                                {"gstin", gstin.empty() ? std::nullopt : std::optional<std::string>(gstin)}})
                    .ok());
    // The address repeats the customer's state and state code, so the two records cannot disagree
    // about where the buyer is.
    EXPECT_TRUE(acme_->execute("INSERT INTO customer_addresses (id, customer_id, position, address_type, line1, "
                               "city, pincode, state_code, state, is_default, created_at, updated_at) VALUES (:id, "
                               ":customer, 1, 'BILLING', '12 Market Street', 'Town', :pin, :code, :state, 1, 'x', 'x')",
                               {{"id", db::new_id()},
                                {"customer", id},
                                {"pin", pincode.empty() ? std::nullopt : std::optional<std::string>(pincode)},
                                {"code", state_code},
                                {"state", state}})
                    .ok());
    return id;
  }

  // Carries no price, so the server works it out: line(twelve_, "134") comes to a taxable value of
  // ₹1,34,000.
  static Json line(const std::string& product, const std::string& strips) {
    return {{"productId", product}, {"quantity", strips}};
  }

  // A posted wholesale invoice to `customer`, or a walk-in retail bill paid in cash when the
  // customer is empty.
  Json post(const std::string& customer, const std::string& date, const std::vector<Json>& items) {
    Json body = {{"invoiceType", customer.empty() ? "RETAIL" : "WHOLESALE"},
                 {"warehouseId", main_},
                 {"customerId", customer.empty() ? Json(nullptr) : Json(customer)},
                 {"invoiceDate", date},
                 {"post", true},
                 {"items", Json(items)},
                 {"payments", Json::array()}};
    // The cash payment has to state the bill's total, which is known only once the server has
    // priced and taxed the lines, so the same body is previewed first and its totalAmount copied
    // unchanged.
    if (customer.empty()) {
      const auto preview = call("POST", "/sales-invoices/preview", body, acme_token_);
      EXPECT_EQ(preview.status, 200) << preview.body;
      body["payments"] = Json::array({Json{{"mode", "CASH"}, {"amount", preview.json()["totalAmount"]}}});
    }
    // Each successful call leaves one more posted invoice, which the tests count in the documents
    // table. The answer is returned even after a failed check, and callers read its id, items and
    // documentNo.
    const auto posted = call("POST", "/sales-invoices", body, acme_token_);
    EXPECT_EQ(posted.status, 201) << posted.body;
    return posted.json();
  }

  // Product ids are named after their GST rate.
  std::string owner_, main_, nil_, five_, twelve_, eighteen_;
  // The local_ buyers are in state 27 and the other_ buyers in 29; the b2b_ ones have a GSTIN and
  // the b2c_ ones have none.
  std::string local_b2b_, other_b2b_, other_b2c_, local_b2c_;
};

}  // namespace cvl::service::api::testing
