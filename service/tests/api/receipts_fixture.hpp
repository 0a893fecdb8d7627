// A tenant ready to sell on account for the receipt, return and customer account tests: the
// sales, receipt, return and account routes; paracetamol (PTR 15.00 per strip of 10, GST 12 %)
// in two batches (PB2: 50 tablets, expiring first; PB1: 1000), landed at 2.50 a tablet; and a
// customer with 10 credit days. A strip bills 16.80, rounded to 17.00; ten strips bill 168.00.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../stock/stock_test_records.hpp"
#include "api/accounts/customer_accounts.hpp"
#include "api/sales/receipts.hpp"
#include "api/sales/sales_invoices.hpp"
#include "api/sales/sales_returns.hpp"
#include "ledger_checks.hpp"
#include "pricing_test_records.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api::testing {

class SalesAccountsTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    owner_ = stock::testing::owner_id(*acme_);
    main_ = stock::testing::main_warehouse(*acme_);
    para_ = add_test_product(*acme_, "P1", "Paracetamol 500", 200000);
    ASSERT_TRUE(acme_->execute("UPDATE products SET ptr = 150000 WHERE id = :id", {{"id", para_}}).ok());
    ASSERT_TRUE(acme_->execute("INSERT INTO product_packings (id, product_id, position, unit_code, label, "
                               "units_per_pack, is_price_unit, is_default_sale, is_default_purchase, created_at, "
                               "updated_at) VALUES (:id, :p, 1, 'STRIP', 'Strip of 10', 10, 1, 1, 1, 'x', 'x')",
                               {{"id", db::new_id()}, {"p", para_}})
                    .ok());
    late_ = stocked("PB1", "2028-01-31", 1'000'000);
    early_ = stocked("PB2", "2027-12-31", 50'000);
    customer_ = add_test_customer(*acme_, "C1", "Shree Medicals");
    ASSERT_TRUE(acme_->execute("UPDATE customers SET credit_days = 10 WHERE id = :id", {{"id", customer_}}).ok());
  }
  void add_routes(http::Router& router) override {
    add_sales_invoice_routes(router, store());
    add_receipt_routes(router, store());
    add_sales_return_routes(router, store());
    add_customer_account_routes(router, store());
  }

  std::string stocked(std::string_view batch_no, std::string_view expiry, std::int64_t thousandths) {
    const std::string batch = stock::testing::add_batch(*acme_, para_, batch_no, expiry);
    EXPECT_TRUE(stock::testing::apply(*acme_, stock::testing::movement(stock::kOpeningStock, para_, batch, main_,
                                                                      thousandths, owner_))
                    .ok());
    return batch;
  }

  // Posts a wholesale invoice of `strips` to the customer (or a walk-in retail bill paid in cash
  // when `walk_in`), with optional payments; answers the posted invoice.
  Json post_invoice(const std::string& strips, const std::string& date, const Json& payments = Json::array(),
                    bool walk_in = false) {
    const Json body = {{"invoiceType", walk_in ? "RETAIL" : "WHOLESALE"},
                       {"warehouseId", main_},
                       {"customerId", walk_in ? Json(nullptr) : Json(customer_)},
                       {"invoiceDate", date},
                       {"post", true},
                       {"items", Json::array({Json{{"productId", para_}, {"quantity", strips}}})},
                       {"payments", payments}};
    const auto posted = call("POST", "/sales-invoices", body, acme_token_);
    EXPECT_EQ(posted.status, 201) << posted.body;
    return posted.json();
  }
  Json invoice(const Json& posted) { return get("/sales-invoices/" + posted["id"].get<std::string>(), acme_token_).json(); }

  std::int64_t count(const db::Sql& sql) { return *acme_->query_int64(sql); }
  std::int64_t on_hand(const std::string& batch) {
    return *acme_->query_int64(
        "SELECT on_hand_thousandths FROM stock_balances WHERE batch_id = :batch AND warehouse_id = :warehouse",
        {{"batch", batch}, {"warehouse", main_}});
  }
  std::map<std::string, std::int64_t> voucher_net(std::string_view type, const std::string& id) {
    return testing::voucher_net(*acme_, type, id);
  }
  void expect_books_balance() {
    testing::expect_books_balance(*acme_);
  }
  std::string user_token(std::string_view name, std::string_view roles) {
    add_user(*acme_, name, roles);
    return sign_in("acme", name);
  }

  std::string owner_, main_, para_, late_, early_, customer_;
};

}  // namespace cvl::service::api::testing
