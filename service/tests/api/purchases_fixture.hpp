// A tenant ready to buy, for the purchase tests: acme (Maharashtra) with two suppliers, one in
// Maharashtra (CGST + SGST) and one in Karnataka (IGST); paracetamol (GST 12 %, MRP 20.00 a strip)
// with a tablet and a strip-of-10 pack (the purchase default); the purchase routes. A bill
// helper, a posting helper, and the checks every posting test ends with.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "../stock/stock_test_records.hpp"
#include "api/purchases/purchase_invoices.hpp"
#include "db/ids.hpp"
#include "domain/clock.hpp"
#include "ledger_checks.hpp"
#include "pricing_test_records.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api::testing {

inline std::string add_test_supplier(db::Db& tenant, std::string_view code, std::string_view name,
                                     std::string_view state_code, std::string_view state) {
  const std::string id = db::new_id();
  const auto inserted = tenant.execute(
      "INSERT INTO suppliers (id, code, name, status, state_code, state, created_at, updated_at, version) VALUES "
      "(:id, :code, :name, 'ACTIVE', :state_code, :state, 'x', 'x', 1)",
      {{"id", id}, {"code", code}, {"name", name}, {"state_code", state_code}, {"state", state}});
  EXPECT_TRUE(inserted.ok()) << inserted.error().message;
  return id;
}

inline std::string add_test_pack(db::Db& tenant, const std::string& product, int position, std::string_view unit,
                                 std::string_view label, std::int64_t units, bool purchase_default) {
  const std::string id = db::new_id();
  const auto inserted = tenant.execute(
      "INSERT INTO product_packings (id, product_id, position, unit_code, label, units_per_pack, is_price_unit, "
      "is_default_sale, is_default_purchase, created_at, updated_at) VALUES (:id, :p, :position, :unit, :label, "
      ":units, :default, :default, :default, 'x', 'x')",
      {{"id", id}, {"p", product}, {"position", position}, {"unit", unit}, {"label", label}, {"units", units},
       {"default", purchase_default ? 1 : 0}});
  EXPECT_TRUE(inserted.ok()) << inserted.error().message;
  return id;
}

class PurchasesTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    owner_ = stock::testing::owner_id(*acme_);
    main_ = stock::testing::main_warehouse(*acme_);
    para_ = add_test_product(*acme_, "P1", "Paracetamol 500", 200000);
    tablet_ = add_test_pack(*acme_, para_, 1, "TAB", "Tablet", 1, false);
    strip_ = add_test_pack(*acme_, para_, 2, "STRIP", "Strip of 10", 10, true);
    local_ = add_test_supplier(*acme_, "S1", "Pune Pharma Distributors", "27", "Maharashtra");
    remote_ = add_test_supplier(*acme_, "S2", "Bengaluru Life Sciences", "29", "Karnataka");
  }
  void add_routes(http::Router& router) override { add_purchase_invoice_routes(router, store(), clock_); }

  // "Today" is the day the workspaces were set up on, whatever the wall clock says.
  domain::FixedClock clock_{std::chrono::sys_days{kToday}};

  // One bill line: quantity and rate per strip unless `pack` says otherwise.
  Json line(const std::string& batch, const std::string& quantity, const std::string& rate,
            const Json& free = nullptr, const Json& discount = nullptr, const std::string& expiry = "2028-06-30",
            const std::string& mrp = "20.00") const {
    return {{"productId", para_}, {"packingId", strip_}, {"purchaseOrderItemId", nullptr}, {"batchNo", batch},
            {"mfgDate", nullptr},  {"expiryDate", expiry}, {"mrp", mrp},  {"quantity", quantity},
            {"freeQuantity", free}, {"rate", rate},        {"discountPct", discount}};
  }
  Json bill(const std::string& supplier, const std::string& bill_no, const Json& lines,
            const Json& bill_total = nullptr, const std::string& date = "2027-01-10") const {
    return {{"warehouseId", main_},       {"supplierId", supplier},        {"purchaseOrderId", nullptr},
            {"supplierInvoiceNo", bill_no}, {"supplierInvoiceDate", date},   {"receivedDate", nullptr},
            {"supplierInvoiceTotal", bill_total}, {"notes", nullptr},      {"items", lines}};
  }
  // Saves a draft and answers {invoice, items}.
  Json save(const Json& body) {
    const auto saved = call("POST", "/purchase-invoices", body, acme_token_);
    EXPECT_EQ(saved.status, 201) << saved.body;
    return saved.json();
  }
  testing::RawResponse post(const Json& saved) {
    return call("POST", "/purchase-invoices/" + saved["invoice"]["id"].get<std::string>() + "/post", nullptr,
                acme_token_);
  }
  // Saves and posts; answers the posted invoice.
  Json bought(const Json& body) {
    const auto posted = post(save(body));
    EXPECT_EQ(posted.status, 200) << posted.body;
    return posted.json();
  }

  std::int64_t count(const db::Sql& sql) { return *acme_->query_int64(sql); }
  std::int64_t on_hand(std::string_view batch_no) {
    return *acme_->query_int64(
        "SELECT coalesce(SUM(sb.on_hand_thousandths), 0) FROM stock_balances sb JOIN batches b ON b.id = sb.batch_id "
        "WHERE lower(b.batch_no) = lower(:batch_no)",
        {{"batch_no", batch_no}});
  }
  // Books and stock agree after every posting: vouchers balance, STOCK equals the stock ledger's
  // value, CREDITORS equals what the posted bills still owe, and every posted bill has its voucher.
  void expect_reconciled() {
    expect_books_balance(*acme_);
    expect_stock_account_matches_valuation(*acme_);
    EXPECT_EQ(count("SELECT CAST(coalesce(SUM(l.credit_paise - l.debit_paise), 0) AS BIGINT) FROM voucher_lines l "
                    "JOIN ledger_accounts a ON a.id = l.account_id WHERE a.system_code = 'CREDITORS'"),
              count("SELECT CAST(coalesce(SUM(total_paise - amount_paid_paise - amount_debited_paise), 0) AS BIGINT) "
                    "FROM purchase_invoices WHERE status = 'POSTED'"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM purchase_invoices i WHERE i.status = 'POSTED' AND i.total_paise > 0 AND "
                    "NOT EXISTS (SELECT 1 FROM vouchers v WHERE v.source_type = 'PURCHASE_INVOICE' AND "
                    "v.source_id = i.id AND v.id = i.voucher_id)"),
              0);
  }

  std::string owner_, main_, para_, tablet_, strip_, local_, remote_;
};

}  // namespace cvl::service::api::testing
