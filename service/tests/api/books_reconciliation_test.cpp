// The books' reconciliation over loopback, both backends: after purchases, a sale, a return and
// a supplier payment every check passes; a figure changed behind the postings fails the check
// that compares it, with the difference.
#include "api/accounts/books_reconciliation.hpp"

#include <gtest/gtest.h>

#include <string>

#include "api/purchases/purchase_returns.hpp"
#include "api/purchases/supplier_payments.hpp"
#include "api/sales/sales_invoices.hpp"
#include "purchases_fixture.hpp"

namespace cvl::service::api {
namespace {

using testing::Json;

// Adds the routes of the other documents the test posts, so that the vouchers come from the real
// handlers and not from hand-written rows.
class BooksReconciliationApiTest : public testing::PurchasesTest {
 protected:
  void add_routes(http::Router& router) override {
    PurchasesTest::add_routes(router);
    add_purchase_return_routes(router, store(), clock_);
    add_supplier_payment_routes(router, store(), clock_);
    add_sales_invoice_routes(router, store(), clock_);
    add_books_reconciliation_routes(router, store());
  }
  // Looks a check up by its code, so the tests do not depend on the order of the list.
  Json check(const Json& answer, std::string_view code) { return find(answer["checks"], "code", code); }
};

// The healthy pass comes first on purpose: it shows that the later differences come from the three
// direct updates and not from the postings.
TEST_P(BooksReconciliationApiTest, PostingsReconcileAndAFigureChangedBehindThemIsFound) {
  // The answer is kept because the return further down needs the ids of this bill and of its first
  // item.
  const Json first = bought(bill(local_, "SB-1", Json::array({line("R1", "10", "150", "2")})));
  bought(bill(remote_, "KA-1", Json::array({line("R1", "5", "170")})));
  const std::string customer = testing::add_test_customer(*acme_, "C1", "Shree Medicals");
  // Sent without payments, so the sale leaves a debt on the customer, whose ledger line is altered
  // later.
  const Json sale = {{"invoiceType", "WHOLESALE"}, {"warehouseId", main_}, {"customerId", customer}, {"post", true},
                     {"items", Json::array({Json{{"productId", para_}, {"quantity", "3"}}})}};
  ASSERT_EQ(call("POST", "/sales-invoices", sale, acme_token_).status, 201);
  const Json back = {{"purchaseInvoiceId", first["invoice"]["id"]}, {"reason", "Damaged"},
                     {"items", Json::array({Json{{"purchaseInvoiceItemId", first["items"][0]["id"]},
                                                 {"baseQuantity", "10"}}})}};
  ASSERT_EQ(call("POST", "/purchase-returns", back, acme_token_).status, 201);
  // Pays the supplier with no allocations, so the amount is not set against any bill.
  const Json pay = {{"supplierId", local_}, {"mode", "CASH"}, {"accountId", nullptr}, {"amount", "500"},
                    {"referenceNo", nullptr}, {"notes", nullptr}, {"allocations", Json::array()}};
  ASSERT_EQ(call("POST", "/supplier-payments", pay, acme_token_, "pay-1").status, 201);

  const Json healthy = get("/accounting/reconciliation", acme_token_).json();
  EXPECT_EQ(healthy["ok"], true) << healthy.dump();
  ASSERT_EQ(healthy["checks"].size(), 6u);
  EXPECT_EQ(check(healthy, "DOCUMENT_VOUCHERS")["ledger"], "5");  // two bills, a sale, a return, a payment
  EXPECT_EQ(check(healthy, "STOCK_VALUATION")["ledger"], check(healthy, "STOCK_VALUATION")["expected"]);
  // Equal figures alone would also pass if both were zero; this shows there is stock value to
  // compare.
  EXPECT_NE(check(healthy, "STOCK_VALUATION")["ledger"], "0.00");

  // A batch's value changed behind the ledger, a DEBTORS line that lost its customer, and a
  // voucher pointed away from its document.
  ASSERT_TRUE(acme_->execute("UPDATE batches SET stock_value_paise = stock_value_paise + 5 WHERE batch_no = 'R1'").ok());
  // Amounts stay as they are; only the link to the customer goes, so the account's total no longer
  // matches the sum over its parties.
  ASSERT_TRUE(acme_->execute("UPDATE voucher_lines SET party_type = NULL, party_id = NULL WHERE party_type = "
                             "'CUSTOMER'").ok());
  // The return still exists, but its voucher now names a document that does not.
  ASSERT_TRUE(acme_->execute("UPDATE vouchers SET source_id = 'gone' WHERE source_type = 'PURCHASE_RETURN'").ok());
  const Json broken = get("/accounting/reconciliation", acme_token_).json();
  EXPECT_EQ(broken["ok"], false);
  EXPECT_EQ(check(broken, "STOCK_VALUATION")["ok"], false);
  // A difference is ledger minus expected. The batch gained 5 paise and the ledger nothing, hence
  // 0.00 - 0.05 = -0.05.
  EXPECT_EQ(check(broken, "STOCK_VALUATION")["difference"], "-0.05");
  EXPECT_EQ(check(broken, "DEBTORS_PARTIES")["ok"], false);
  // One repointed voucher shows up from both sides: four matching vouchers for five documents give
  // 4 - 5 = -1, and the next check misses a document for one voucher.
  EXPECT_EQ(check(broken, "DOCUMENT_VOUCHERS")["difference"], "-1");
  EXPECT_EQ(check(broken, "VOUCHER_DOCUMENTS")["difference"], "-1");
  // None of the updates touched a debit or credit amount, so the totals still agree. Supplier
  // lines kept their party, so the creditors pass too.
  EXPECT_EQ(check(broken, "BOOKS_BALANCE")["ok"], true);
  EXPECT_EQ(check(broken, "CREDITORS_PARTIES")["ok"], true);

  add_user(*acme_, "keeper", "STOCK_KEEPER");
  EXPECT_EQ(get("/accounting/reconciliation", sign_in("acme", "keeper")).status, 403);
  // The updates ran on acme's database alone, so the other tenant still reconciles.
  EXPECT_EQ(get("/accounting/reconciliation", beta_token_).json()["ok"], true);
}

CVL_BOTH_BACKENDS(BooksReconciliationApiTest);

}  // namespace
}  // namespace cvl::service::api
