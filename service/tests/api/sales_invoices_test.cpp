// Sales invoices over loopback, both backends: priced previews, drafts and posting with exact
// figures, stock issues and the books, the posting refusals, cancel with its reversal, the
// register, permissions, tenant isolation, and concurrent posting (idempotent replays, the last
// units of a batch, gap-free numbers).
#include "api/sales/sales_invoices.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../stock/stock_test_records.hpp"
#include "ledger_checks.hpp"
#include "api/masters/products.hpp"
#include "api/pricing/tax_profiles.hpp"
#include "domain/clock.hpp"
#include "support/api_test.hpp"

namespace cvl::service::api {
namespace {

using testing::ApiTest;
using testing::Json;

// Compared with 0 after previews and refusals, and with the number of bills made after successes
// and replays.
constexpr db::Sql kInvoiceCount = "SELECT COUNT(*) FROM sales_invoices";
// Only issues for sales are counted, so the opening stock put in by SetUp does not show. An issue
// is written per batch: the bill of wholesale() makes three.
constexpr db::Sql kMovementCount = "SELECT COUNT(*) FROM stock_movements WHERE movement_type = 'SALES_ISSUE'";
// Counts vouchers of every kind. SetUp's opening stock leaves none, which is why the tests can
// expect exactly 0 or 1.
constexpr db::Sql kVoucherCount = "SELECT COUNT(*) FROM vouchers";
// Quantities are thousandths of a base unit: 20'000 is 20 tablets, or two strips of ten.
constexpr db::Sql kOnHand =
    "SELECT on_hand_thousandths FROM stock_balances WHERE batch_id = :batch AND warehouse_id = :warehouse";
// Net debit (debit − credit) per account of the vouchers a document posted, reversals aside.
constexpr db::Sql kVoucherNet =
    "SELECT a.system_code, CAST(SUM(l.debit_paise - l.credit_paise) AS BIGINT) AS net FROM voucher_lines l "
    "JOIN vouchers v ON v.id = l.voucher_id JOIN ledger_accounts a ON a.id = l.account_id "
    "WHERE v.source_type = :type AND v.source_id = :id AND v.reversal_of IS NULL GROUP BY a.system_code";

// Products, batches and the customer are written straight to acme's database, while the bills go
// through HTTP. Results are then checked twice, in the JSON answer and in the stock and voucher
// tables. The expected amounts throughout depend on the prices and quantities set in SetUp, so a
// change there changes most of the figures below.
class SalesInvoicesApiTest : public ApiTest {
 protected:
  void SetUp() override {
    // The base SetUp comes first because everything below uses acme_.
    ApiTest::SetUp();
    // A skip in the base SetUp only returns from that function, so it has to be asked for here
    // before the database is used.
    if (IsSkipped()) return;
    // The owner and the warehouse are read before stocked() is called, since its stock movements
    // carry both.
    owner_ = stock::testing::owner_id(*acme_);
    main_ = stock::testing::main_warehouse(*acme_);
    // Paracetamol: MRP 20.00 and PTR 15.00 per strip of 10; Amoxicillin: PTR 80.00 per strip.
    para_ = product("P1", "Paracetamol 500", 200000, 150000);
    // Prices are in ten-thousandths of a rupee: 1000000 is an MRP of 100.00 and 800000 a PTR of
    // 80.00.
    amox_ = product("P2", "Amoxicillin 250", 1000000, 800000);
    // FEFO takes the earlier expiry (PB2) first. Batches carry MRP 50.00, cost 2.50 per tablet.
    para_late_ = stocked(para_, "PB1", "2028-01-31", 100'000);
    // Only two strips, so a sale of three has to take the third from PB1. Most stock and split
    // checks rest on this.
    para_early_ = stocked(para_, "PB2", "2027-12-31", 20'000);
    // Fifty tablets are five strips: the usual bill takes two, and asking for six is refused.
    amox_batch_ = stocked(amox_, "AB1", "2028-06-30", 50'000);
    customer_ = testing::add_test_customer(*acme_, "C1", "Shree Medicals");
  }
  void add_routes(http::Router& router) override { add_sales_invoice_routes(router, store()); }

  // Makes a product with a PTR and a single packing, a strip of ten. The checks are EXPECT, not
  // ASSERT, because ASSERT returns without a value and cannot be used in a function that returns a
  // string.
  std::string product(std::string_view code, std::string_view name, std::int64_t mrp, std::int64_t ptr) {
    const std::string id = testing::add_test_product(*acme_, code, name, mrp);
    EXPECT_TRUE(acme_->execute("UPDATE products SET ptr = :ptr WHERE id = :id", {{"ptr", ptr}, {"id", id}}).ok());
    // The strip is both the price unit and the default for sales. A line without a packingId is
    // therefore counted and priced in strips, and its base quantity is ten times its quantity.
    EXPECT_TRUE(acme_->execute("INSERT INTO product_packings (id, product_id, position, unit_code, label, "
                               "units_per_pack, is_price_unit, is_default_sale, is_default_purchase, created_at, "
                               "updated_at) VALUES (:id, :p, 1, 'STRIP', 'Strip of 10', 10, 1, 1, 1, 'x', 'x')",
                               {{"id", db::new_id()}, {"p", id}})
                    .ok());
    return id;
  }
  // Creates a batch and fills it with an opening movement instead of writing the balance directly,
  // so that movement and balance start out in agreement. The quantity is in thousandths of a
  // tablet.
  std::string stocked(const std::string& product_id, std::string_view batch_no, std::string_view expiry,
                      std::int64_t thousandths) {
    const std::string batch = stock::testing::add_batch(*acme_, product_id, batch_no, expiry);
    EXPECT_TRUE(stock::testing::apply(*acme_, stock::testing::movement(stock::kOpeningStock, product_id, batch, main_,
                                                                      thousandths, owner_))
                    .ok());
    return batch;
  }
  std::int64_t count(const db::Sql& sql) { return *acme_->query_int64(sql); }
  // Reads the main warehouse only, which is where the test bills are issued from.
  std::int64_t on_hand(const std::string& batch) {
    return *acme_->query_int64(kOnHand, {{"batch", batch}, {"warehouse", main_}});
  }
  // Gives the net paise per account for the vouchers of one source document, debits positive and
  // credits negative. An account without lines has no entry at all, so tests read expected
  // accounts with at(), which throws if one is missing, and check absent ones with count().
  std::map<std::string, std::int64_t> voucher_net(std::string_view type, const std::string& id) {
    std::map<std::string, std::int64_t> out;
    auto rows = acme_->query(kVoucherNet, {{"type", type}, {"id", id}});
    EXPECT_TRUE(rows.ok());
    if (rows.ok()) {
      for (const db::Row& row : *rows) out[row.text("system_code")] = row.int64("net");
    }
    return out;
  }

  // Two lines that leave packing, batch, rate and discount null, so the server has to choose them.
  // One quantity is text and the other a number, as both forms are accepted. The bill comes to 3 ×
  // 15.00 + 2 × 80.00 = 205.00, plus 24.60 tax, rounded from 229.60 to 230.00.
  Json wholesale(bool post = false) const {
    return {{"invoiceType", "WHOLESALE"},
            {"warehouseId", main_},
            {"customerId", customer_},
            {"customerName", nullptr},
            {"customerPhone", nullptr},
            {"invoiceDate", nullptr},
            {"notes", "Deliver before noon"},
            {"whatsappPreference", "DEFAULT"},
            {"post", post},
            {"items", Json::array({Json{{"productId", para_}, {"packingId", nullptr}, {"batchId", nullptr},
                                        {"quantity", "3"}, {"freeQuantity", nullptr}, {"rate", nullptr},
                                        {"discountPct", nullptr}},
                                   Json{{"productId", amox_}, {"packingId", nullptr}, {"batchId", nullptr},
                                        {"quantity", 2}, {"freeQuantity", nullptr}, {"rate", nullptr},
                                        {"discountPct", nullptr}}})},
            {"payments", Json::array()}};
  }
  // A walk-in bill, posted at once, with a single cash payment. One strip at the batch MRP costs
  // 50.00, so the caller decides through the paid amount whether the bill is short, exact or
  // overpaid. A quantity of "0.1" sells one tablet for 5.00.
  Json retail(const char* paid, const char* quantity = "1") const {
    return {{"invoiceType", "RETAIL"},
            {"warehouseId", main_},
            {"customerId", nullptr},
            {"customerName", nullptr},
            {"customerPhone", "98200 12345"},
            {"invoiceDate", nullptr},
            {"notes", nullptr},
            {"whatsappPreference", "NEVER"},
            {"post", true},
            {"items", Json::array({Json{{"productId", para_}, {"packingId", nullptr}, {"batchId", nullptr},
                                        {"quantity", quantity}, {"freeQuantity", nullptr}, {"rate", nullptr},
                                        {"discountPct", nullptr}}})},
            {"payments", Json::array({Json{{"mode", "CASH"}, {"amount", paid}, {"referenceNo", nullptr}}})}};
  }
  // Adds a user with the given role codes to acme and returns the token of a fresh sign-in, so a
  // test can act with exactly those rights.
  std::string user_token(std::string_view name, std::string_view roles) {
    add_user(*acme_, name, roles);
    return sign_in("acme", name);
  }

  // Ids filled in by SetUp. The two paracetamol batches are named by their expiry: para_early_ is
  // PB2, which is sold first, and para_late_ is PB1.
  std::string owner_, main_, para_, amox_, para_late_, para_early_, amox_batch_, customer_;
};

// 3 strips of paracetamol at PTR 15.00 split FEFO over PB2 (20 tablets) and PB1 (10); 2 strips of
// amoxicillin at 80.00. Intra-state GST 12 %: CGST and SGST 6 % each.
TEST_P(SalesInvoicesApiTest, WholesaleInvoicePricesSplitsBatchesIssuesStockAndPostsTheBooks) {
  // The preview comes before any posting, so its split is worked out from the full opening stock.
  const auto preview = call("POST", "/sales-invoices/preview", wholesale(), acme_token_);
  ASSERT_EQ(preview.status, 200) << preview.body;
  const Json bill = preview.json();
  // Two requested lines come back as three, because the paracetamol is split over two batches. The
  // checks stop here on another size, as the ones below index the items.
  ASSERT_EQ(bill["items"].size(), 3u) << bill;
  EXPECT_EQ(bill["items"][0]["batchNo"], "PB2");
  EXPECT_EQ(bill["items"][0]["quantity"], "2.000");
  EXPECT_EQ(bill["items"][0]["baseQuantity"], "20.000");
  // Two strips at 15.00 make 30.00, and 6 % of that is the 1.80 CGST below.
  EXPECT_EQ(bill["items"][0]["taxableAmount"], "30.00");
  EXPECT_EQ(bill["items"][0]["cgstAmount"], "1.80");
  EXPECT_EQ(bill["items"][1]["batchNo"], "PB1");
  // One strip: 15.00 + 0.90 CGST + 0.90 SGST.
  EXPECT_EQ(bill["items"][1]["lineTotal"], "16.80");
  EXPECT_EQ(bill["items"][2]["rate"], "80.0000");
  // Two strips at 80.00 make 160.00, and 12 % tax adds 19.20.
  EXPECT_EQ(bill["items"][2]["lineTotal"], "179.20");
  EXPECT_EQ(bill["taxableAmount"], "205.00");
  // The sum of the lines' CGST: 1.80 + 0.90 + 9.60.
  EXPECT_EQ(bill["cgstAmount"], "12.30");
  EXPECT_EQ(bill["sgstAmount"], "12.30");
  EXPECT_EQ(bill["igstAmount"], "0.00");
  // 205.00 + 12.30 + 12.30 = 229.60, and 0.40 brings it to the whole rupee.
  EXPECT_EQ(bill["roundOff"], "0.40");
  EXPECT_EQ(bill["totalAmount"], "230.00");
  EXPECT_EQ(bill["isInterstate"], false);
  EXPECT_EQ(bill["customerName"], "Shree Medicals");
  EXPECT_EQ(bill["status"], "DRAFT");
  EXPECT_FALSE(bill.contains("creditLimit"));  // no limit: no credit position
  EXPECT_EQ(count(kInvoiceCount), 0);          // a preview writes nothing

  Json body = wholesale(true);
  // Part of the bill is paid at posting, so the answer has to show a receipt as well as a balance
  // of 230.00 − 100.00 = 130.00.
  body["payments"] = Json::array({Json{{"mode", "UPI"}, {"amount", "100"}, {"referenceNo", "UTR-1"}}});
  const auto posted = call("POST", "/sales-invoices", body, acme_token_, "post-1");
  ASSERT_EQ(posted.status, 201) << posted.body;
  const Json invoice = posted.json();
  EXPECT_EQ(invoice["status"], "POSTED");
  // rfind from position 0 can only match at the very start, so a result of 0 means the number
  // begins with the prefix.
  EXPECT_EQ(invoice["documentNo"].get<std::string>().rfind("INV/", 0), 0u) << invoice;
  EXPECT_EQ(invoice["totalAmount"], "230.00");
  EXPECT_EQ(invoice["paymentStatus"], "PARTIAL");
  EXPECT_EQ(invoice["amountPaid"], "100.00");
  EXPECT_EQ(invoice["outstanding"], "130.00");
  EXPECT_EQ(invoice["items"].size(), 3u);
  EXPECT_EQ(invoice["items"][0]["returnedBaseQuantity"], "0.000");
  EXPECT_EQ(invoice["returns"], Json::array());
  ASSERT_EQ(invoice["payments"].size(), 1u);
  EXPECT_EQ(invoice["payments"][0]["receiptNo"].get<std::string>().rfind("RCT/", 0), 0u);
  EXPECT_EQ(invoice["payments"][0]["referenceNo"], "UTR-1");
  EXPECT_TRUE(invoice["sellerSnapshot"].is_object());
  EXPECT_FALSE(invoice["warehouseCode"].get<std::string>().empty()) << invoice;

  // PB2 gives its 20 tablets, PB1 gives 10 of its 100 and AB1 gives 20 of its 50.
  EXPECT_EQ(on_hand(para_early_), 0);
  EXPECT_EQ(on_hand(para_late_), 90'000);
  EXPECT_EQ(on_hand(amox_batch_), 30'000);
  // Dr DEBTORS 230.00; Cr SALES 205.00, taxes 12.30 each, round-off 0.40; COGS 50 tablets × 2.50.
  const std::string id = invoice["id"];
  const auto sale = voucher_net("SALES_INVOICE", id);
  // One debit of 230.00 equals the four credits: 205.00 + 12.30 + 12.30 + 0.40.
  EXPECT_EQ(sale.at("DEBTORS"), 23000);
  EXPECT_EQ(sale.at("SALES"), -20500);
  EXPECT_EQ(sale.at("OUTPUT_CGST"), -1230);
  EXPECT_EQ(sale.at("OUTPUT_SGST"), -1230);
  EXPECT_EQ(sale.at("ROUND_OFF"), -40);
  // The cost of the goods, 125.00, is a second pair that balances by itself. It follows the batch
  // cost and not the selling price.
  EXPECT_EQ(sale.at("COGS"), 12500);
  EXPECT_EQ(sale.at("STOCK"), -12500);
  // The receipt has a voucher of its own here. It takes 100.00 off the 230.00 in DEBTORS and
  // leaves the 130.00 shown as outstanding.
  const auto receipt = voucher_net("RECEIPT", invoice["payments"][0]["receiptId"]);
  EXPECT_EQ(receipt.at("BANK"), 10000);
  EXPECT_EQ(receipt.at("DEBTORS"), -10000);

  // The register and the invoice read back as posted.
  EXPECT_EQ(get("/sales-invoices/" + id, acme_token_).json(), invoice);
  // The search text is in lower case and still finds "Shree Medicals".
  const Json page = get("/sales-invoices?status=POSTED&q=shree", acme_token_).json();
  ASSERT_EQ(page["totalItems"], 1) << page;
  EXPECT_EQ(page["items"][0]["outstanding"], "130.00");
  EXPECT_EQ(page["items"][0]["paymentStatus"], "PARTIAL");

  // The customer's next preview shows the balance once it has a limit.
  ASSERT_TRUE(acme_->execute("UPDATE customers SET credit_limit = 100000 WHERE id = :id", {{"id", customer_}}).ok());
  // Only the posted invoice counts towards the balance. The 230.00 of the bill being previewed is
  // not taken off the available credit: 1000.00 − 130.00 = 870.00.
  const Json again = call("POST", "/sales-invoices/preview", wholesale(), acme_token_).json();
  EXPECT_EQ(again["customerBalance"], "130.00") << again;
  EXPECT_EQ(again["creditLimit"], "1000.00");
  EXPECT_EQ(again["creditAvailable"], "870.00");

  // A limit of 0 is no limit: the balance shows, the limit and remaining credit do not.
  ASSERT_TRUE(acme_->execute("UPDATE customers SET credit_limit = 0 WHERE id = :id", {{"id", customer_}}).ok());
  const Json unlimited = call("POST", "/sales-invoices/preview", wholesale(), acme_token_).json();
  EXPECT_EQ(unlimited["customerBalance"], "130.00") << unlimited;
  EXPECT_FALSE(unlimited.contains("creditLimit"));
  EXPECT_FALSE(unlimited.contains("creditAvailable"));
}

// A buyer in another state is charged IGST at the full rate, and the books carry it as IGST.
TEST_P(SalesInvoicesApiTest, InterStateBuyerPaysIgst) {
  // The branch is in state 27, so a buyer in state 29 makes the sale inter-state. This is set
  // before posting because the kind of tax is decided for the bill being made.
  ASSERT_TRUE(acme_->execute("UPDATE customers SET state_code = '29', state = 'Karnataka'").ok());
  const auto posted = call("POST", "/sales-invoices", wholesale(true), acme_token_);
  ASSERT_EQ(posted.status, 201) << posted.body;
  const Json bill = posted.json();
  EXPECT_EQ(bill["isInterstate"], true);
  EXPECT_EQ(bill["customerStateCode"], "29");
  // 12 % of 205.00 as a single tax, the same sum that CGST and SGST share at home. The total
  // therefore stays 230.00.
  EXPECT_EQ(bill["igstAmount"], "24.60");
  EXPECT_EQ(bill["cgstAmount"], "0.00");
  EXPECT_EQ(bill["items"][2]["igstRate"], "12.000");
  EXPECT_EQ(bill["items"][2]["igstAmount"], "19.20");
  EXPECT_EQ(bill["totalAmount"], "230.00");
  const auto sale = voucher_net("SALES_INVOICE", bill["id"]);
  EXPECT_EQ(sale.at("OUTPUT_IGST"), -2460);
  // The account must have no line at all, not a line of zero.
  EXPECT_EQ(sale.count("OUTPUT_CGST"), 0u);
}

// A counter bill at the batch MRP (50.00 per strip), tax-inclusive, paid in full in cash.
TEST_P(SalesInvoicesApiTest, RetailBillIsTaxInclusiveAndMustBePaidExactlyInFull) {
  // A walk-in has no account to carry a balance, so 40 and 60 against a bill of 50.00 are both
  // refused.
  const auto short_paid = call("POST", "/sales-invoices", retail("40"), acme_token_);
  ASSERT_EQ(short_paid.status, 422) << short_paid.body;
  EXPECT_EQ(short_paid.json()["errors"]["payments"], "Walk-in customers pay the full amount");
  const auto over_paid = call("POST", "/sales-invoices", retail("60"), acme_token_);
  ASSERT_EQ(over_paid.status, 422) << over_paid.body;
  // Counted after both refusals, so neither has left an invoice or moved stock.
  EXPECT_EQ(count(kInvoiceCount), 0);
  EXPECT_EQ(count(kMovementCount), 0);

  // "50.00" here and "50" in other tests are the same amount.
  const auto posted = call("POST", "/sales-invoices", retail("50.00"), acme_token_);
  ASSERT_EQ(posted.status, 201) << posted.body;
  const Json bill = posted.json();
  EXPECT_EQ(bill["customerName"], "Cash customer");
  EXPECT_EQ(bill["customerId"], nullptr);
  EXPECT_EQ(bill["customerPhone"], "98200 12345");
  EXPECT_EQ(bill["pricesIncludeTax"], true);
  // The price comes from the batch's MRP of 50.00, not from the product's own 20.00.
  EXPECT_EQ(bill["items"][0]["mrp"], "50.0000");
  EXPECT_EQ(bill["taxableAmount"], "44.64");  // 50.00 ÷ 1.12
  // The tax inside the price is 50.00 − 44.64 = 5.36, half of it CGST and half SGST, so the parts
  // add up to the total with nothing to round.
  EXPECT_EQ(bill["cgstAmount"], "2.68");
  EXPECT_EQ(bill["sgstAmount"], "2.68");
  EXPECT_EQ(bill["totalAmount"], "50.00");
  EXPECT_EQ(bill["paymentStatus"], "PAID");
  EXPECT_EQ(bill["outstanding"], "0.00");
  EXPECT_EQ(bill["customerStateCode"], "27");  // the branch's state for a walk-in
  // The money goes straight to cash: the debtors control never holds a walk-in's balance.
  const auto sale = voucher_net("SALES_INVOICE", bill["id"]);
  EXPECT_EQ(sale.at("CASH"), 5000);
  EXPECT_EQ(sale.count("DEBTORS"), 0u);
  EXPECT_EQ(sale.at("SALES"), -4464);
  // Ten tablets at a cost of 2.50.
  EXPECT_EQ(sale.at("COGS"), 2500);
  EXPECT_EQ(count(kVoucherCount), 1);  // the receipt is settled inside the sale's voucher
}

// The screens keep their Idempotency-Key after a refusal: the corrected bill posts under it once,
// and a repeat of the corrected bill replays it.
TEST_P(SalesInvoicesApiTest, ARefusedBillIsCorrectedAndPostedUnderItsKey) {
  // This bill is refused because of its amount, so nothing is made under the key yet.
  const auto over_paid = call("POST", "/sales-invoices", retail("60"), acme_token_, "counter-key-1");
  ASSERT_EQ(over_paid.status, 422) << over_paid.body;
  // The same request under the same key is refused again, and not taken for the repeat of a
  // finished one.
  EXPECT_EQ(call("POST", "/sales-invoices", retail("60"), acme_token_, "counter-key-1").status, 422);
  // A different body under the key is accepted here only because the earlier attempts made no
  // invoice.
  const auto corrected = call("POST", "/sales-invoices", retail("50"), acme_token_, "counter-key-1");
  ASSERT_EQ(corrected.status, 201) << corrected.body;
  const auto repeated = call("POST", "/sales-invoices", retail("50"), acme_token_, "counter-key-1");
  // A replay answers with the first status, 201, although nothing new is created. The header tells
  // the two apart.
  EXPECT_EQ(repeated.status, 201);
  EXPECT_EQ(repeated.json()["id"], corrected.json()["id"]);
  EXPECT_EQ(repeated.header("Idempotent-Replayed"), "true");
  // Once a bill is made with it, the key is spent on that bill.
  EXPECT_EQ(call("POST", "/sales-invoices", retail("60"), acme_token_, "counter-key-1").json()["code"],
            "IDEMPOTENCY_KEY_REUSED");
  // Five requests under one key have left a single invoice.
  EXPECT_EQ(count(kInvoiceCount), 1);
}

// Breaks one condition for posting at a time, tries the same bill and restores the data. The
// counts come at the end, so one check covers all of the refusals together.
TEST_P(SalesInvoicesApiTest, PostingRefusalsWriteNothing) {
  // A case is a statement that breaks the data and the form field the error should name. A null
  // field means only the general detail text is expected, as no single input is to blame.
  struct Case {
    const char* name;
    db::Sql setup;
    const char* field;
  };
  // The credit limit is in paise: 10000 is 100.00, less than the bill's 230.00. The licence case
  // uses an expiry long past, so it does not depend on the day the test runs.
  const Case cases[] = {
      {"blocked", "UPDATE customers SET status = 'BLOCKED'", "customerId"},
      {"inactive", "UPDATE customers SET status = 'INACTIVE'", "customerId"},
      {"licence", "UPDATE customers SET drug_licence_valid_to = '2020-01-01'", "customerId"},
      {"credit", "UPDATE customers SET credit_limit = 10000", "customerId"},
      {"closed year", "UPDATE financial_years SET status = 'CLOSED'", nullptr},
      {"inactive warehouse", "UPDATE warehouses SET status = 'INACTIVE'", "warehouseId"},
  };
  // One reset covers the four customer cases. Together with the two updates in the loop it runs
  // after every case, so no case inherits the state of the one before.
  constexpr db::Sql kReset =
      "UPDATE customers SET status = 'ACTIVE', drug_licence_valid_to = NULL, credit_limit = NULL";
  for (const Case& c : cases) {
    ASSERT_TRUE(acme_->execute(c.setup).ok()) << c.name;
    // The bill itself is valid and stays the same, so the refusal can only come from the case's
    // setup.
    const auto refused = call("POST", "/sales-invoices", wholesale(true), acme_token_);
    EXPECT_EQ(refused.status, 422) << c.name << ": " << refused.body;
    EXPECT_FALSE(refused.json()["detail"].get<std::string>().empty()) << c.name;
    if (c.field != nullptr) {
      EXPECT_TRUE(refused.json()["errors"].contains(c.field)) << c.name << refused.body;
    }
    ASSERT_TRUE(acme_->execute(kReset).ok());
    ASSERT_TRUE(acme_->execute("UPDATE financial_years SET status = 'OPEN'").ok());
    ASSERT_TRUE(acme_->execute("UPDATE warehouses SET status = 'ACTIVE'").ok());
  }
  // Short stock names the line; a draft of a blocked customer may still be saved.
  Json too_many = wholesale(true);
  too_many["items"][1]["quantity"] = "6";  // 60 tablets of 50
  const auto short_stock = call("POST", "/sales-invoices", too_many, acme_token_);
  ASSERT_EQ(short_stock.status, 422) << short_stock.body;
  // The index is that of the line in the request. Amoxicillin is items[1] as sent, even though the
  // paracetamol split would make it the third line of the priced bill.
  EXPECT_TRUE(short_stock.json()["errors"].contains("items[1].quantity")) << short_stock.body;
  EXPECT_EQ(count(kInvoiceCount), 0);
  EXPECT_EQ(count(kMovementCount), 0);
  EXPECT_EQ(count(kVoucherCount), 0);
  // The paracetamol line could have been issued, but its stock is untouched: a posting that fails
  // on one line takes nothing for the others.
  EXPECT_EQ(on_hand(para_early_), 20'000);

  // The customer is blocked again after the loop's reset, this time to save a draft, which issues
  // no stock and books nothing.
  ASSERT_TRUE(acme_->execute("UPDATE customers SET status = 'BLOCKED'").ok());
  EXPECT_EQ(call("POST", "/sales-invoices", wholesale(false), acme_token_).status, 201);
}

// Puts several mistakes in one request and expects them all in one answer, each under the path of
// its field, so that a user can correct the form in one go.
TEST_P(SalesInvoicesApiTest, BadInputGivesFieldErrorsPerLine) {
  Json body = wholesale();
  body["customerId"] = nullptr;
  // "0" is a number but not a quantity that can be sold, while "abc" below is no number at all.
  // Both end up as an error on their own line.
  body["items"][0]["quantity"] = "0";
  body["items"][1]["quantity"] = "abc";
  // Above 100 %, so the line would go below zero.
  body["items"][1]["discountPct"] = "101";
  // A date far in the future stays invalid whenever the test runs.
  body["invoiceDate"] = "2999-01-01";
  body["payments"] = Json::array({Json{{"mode", "GOLD"}, {"amount", "-5"}}});
  const auto refused = call("POST", "/sales-invoices/preview", body, acme_token_);
  ASSERT_EQ(refused.status, 422) << refused.body;
  const Json errors = refused.json()["errors"];
  // Each key is looked up by itself, so a failure names the field that has no error.
  for (const char* field : {"customerId", "items[0].quantity", "items[1].quantity", "items[1].discountPct",
                            "invoiceDate", "payments[0].mode", "payments[0].amount"}) {
    EXPECT_TRUE(errors.contains(field)) << field << " " << errors;
  }

  Json unknown = wholesale();
  // The text is only looked up as an id, so the answer is the same as for any product that does
  // not exist.
  unknown["items"][0]["productId"] = "'; DROP TABLE products; --";
  const auto missing = call("POST", "/sales-invoices/preview", unknown, acme_token_);
  ASSERT_EQ(missing.status, 422) << missing.body;
  EXPECT_EQ(missing.json()["errors"]["items[0].productId"], "No such product");

  // Hostile text is stored and returned literally.
  Json hostile = retail("50");
  hostile["customerName"] = "O'Brien \"; DELETE FROM sales_invoices; -- ../..";
  const auto stored = call("POST", "/sales-invoices", hostile, acme_token_);
  ASSERT_EQ(stored.status, 201) << stored.body;
  // Read back with a new request, so the name is compared as stored and not as echoed by the POST.
  EXPECT_EQ(get("/sales-invoices/" + stored.json()["id"].get<std::string>(), acme_token_).json()["customerName"],
            hostile["customerName"]);
}

// Follows one draft through save, replay, change and posting. Each successful PUT moves the
// version on, and the next one has to send the version it last saw.
TEST_P(SalesInvoicesApiTest, DraftIsSavedThenPostedWithItsVersion) {
  const auto saved = call("POST", "/sales-invoices", wholesale(false), acme_token_, "draft-1");
  ASSERT_EQ(saved.status, 201) << saved.body;
  const Json draft = saved.json();
  EXPECT_EQ(draft["status"], "DRAFT");
  // A draft has no number. It gets one only when posted, so drafts that are dropped leave no gap
  // in the series.
  EXPECT_EQ(draft["documentNo"], nullptr);
  EXPECT_EQ(draft["totalAmount"], "230.00");
  EXPECT_EQ(count(kMovementCount), 0);
  const std::string path = "/sales-invoices/" + draft["id"].get<std::string>();
  // A replay of the save answers the same draft.
  EXPECT_EQ(call("POST", "/sales-invoices", wholesale(false), acme_token_, "draft-1").json(), draft);
  EXPECT_EQ(count(kInvoiceCount), 1);

  Json change = wholesale(false);
  // Without the amoxicillin, three strips of paracetamol are left. They still make two lines, as
  // they come from two batches.
  change["items"].erase(1);
  change["version"] = draft["version"];
  const auto changed = call("PUT", path, change, acme_token_);
  ASSERT_EQ(changed.status, 200) << changed.body;
  EXPECT_EQ(changed.json()["items"].size(), 2u);
  EXPECT_EQ(changed.json()["totalAmount"], "50.00");  // 45.00 + 5.40, rounded

  Json stale = wholesale(true);
  // The draft's first version is out of date after the change above, so the update is refused as a
  // conflict and the newer content is not overwritten.
  stale["version"] = draft["version"];
  EXPECT_EQ(call("PUT", path, stale, acme_token_).status, 409);
  // A missing version is bad input, 422, and not a conflict, 409.
  Json no_version = wholesale(true);
  EXPECT_EQ(call("PUT", path, no_version, acme_token_).status, 422);

  // Sends both lines again: the PUT replaces the draft's items, so the total returns to 230.00 in
  // the same step that posts it.
  Json post = wholesale(true);
  post["version"] = changed.json()["version"];
  const auto posted = call("PUT", path, post, acme_token_);
  ASSERT_EQ(posted.status, 200) << posted.body;
  EXPECT_EQ(posted.json()["status"], "POSTED");
  EXPECT_EQ(posted.json()["totalAmount"], "230.00");
  // One issue each for PB2, PB1 and AB1. The earlier saves of the draft have added none.
  EXPECT_EQ(count(kMovementCount), 3);
  // The version is the current one, so the 409 below comes from the status of the invoice and not
  // from a stale version.
  post["version"] = posted.json()["version"];
  EXPECT_EQ(call("PUT", path, post, acme_token_).status, 409);  // posted: no longer editable
  EXPECT_EQ(call("PUT", "/sales-invoices/nope", post, acme_token_).status, 404);

  // Posting turned the draft itself into the invoice, so no draft is left behind.
  const Json drafts = get("/sales-invoices?status=DRAFT", acme_token_).json();
  EXPECT_EQ(drafts["totalItems"], 0);
}

// Cancelling means two things: a draft is removed altogether, while a posted invoice stays with
// its number and its effects on stock and books are undone.
TEST_P(SalesInvoicesApiTest, CancelDiscardsDraftsAndReversesPostedInvoices) {
  const Json draft = call("POST", "/sales-invoices", wholesale(false), acme_token_).json();
  const std::string draft_path = "/sales-invoices/" + draft["id"].get<std::string>();
  // No reason is sent: unlike a posted invoice, a draft can be dropped without one.
  ASSERT_EQ(call("POST", draft_path + "/cancel", nullptr, acme_token_).status, 200);
  EXPECT_EQ(get(draft_path, acme_token_).status, 404);

  const Json posted = call("POST", "/sales-invoices", wholesale(true), acme_token_).json();
  const std::string path = "/sales-invoices/" + posted["id"].get<std::string>();
  // Shows that the posting did take the stock, so the balances after the cancel prove that it came
  // back.
  EXPECT_EQ(on_hand(para_early_), 0);
  // A reason of blanks only counts as missing.
  const auto no_reason = call("POST", path + "/cancel", Json{{"reason", "  "}}, acme_token_);
  ASSERT_EQ(no_reason.status, 422) << no_reason.body;
  EXPECT_TRUE(no_reason.json()["errors"].contains("reason"));

  // The blanks around the reason are there to be trimmed, as the stored text below shows.
  const auto cancelled = call("POST", path + "/cancel", Json{{"reason", " Wrong customer "}}, acme_token_);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body;
  EXPECT_EQ(cancelled.json()["status"], "CANCELLED");
  EXPECT_EQ(cancelled.json()["cancelReason"], "Wrong customer");
  // The number stays with the cancelled invoice, so the series keeps its place for it.
  EXPECT_EQ(cancelled.json()["documentNo"], posted["documentNo"]);
  // The same batches get their stock back, and the sale voucher is reversed.
  EXPECT_EQ(on_hand(para_early_), 20'000);
  EXPECT_EQ(on_hand(para_late_), 100'000);
  EXPECT_EQ(on_hand(amox_batch_), 50'000);
  EXPECT_EQ(*acme_->query_int64("SELECT COUNT(*) FROM vouchers WHERE status = 'REVERSED'"), 1);
  // Sums every DEBTORS line, reversals included: the sale's debit and the reversal's credit have
  // to cancel out. The cast gives a 64-bit integer whatever type the backend returns for SUM.
  EXPECT_EQ(*acme_->query_int64("SELECT CAST(SUM(l.debit_paise - l.credit_paise) AS BIGINT) FROM voucher_lines l "
                                "JOIN ledger_accounts a ON a.id = l.account_id WHERE a.system_code = 'DEBTORS'"),
            0);
  // A second cancel is refused, otherwise the stock would be put back twice.
  EXPECT_EQ(call("POST", path + "/cancel", Json{{"reason", "again"}}, acme_token_).status, 409);

  // An invoice with a payment is not cancelled: it needs a sales return.
  Json paid = wholesale(true);
  // 10.00 of the 230.00 is enough to stop the cancel, since a receipt now stands against the
  // invoice.
  paid["payments"] = Json::array({Json{{"mode", "CASH"}, {"amount", "10"}}});
  const Json with_payment = call("POST", "/sales-invoices", paid, acme_token_).json();
  const auto refused =
      call("POST", "/sales-invoices/" + with_payment["id"].get<std::string>() + "/cancel", Json{{"reason", "x"}},
           acme_token_);
  EXPECT_EQ(refused.status, 422) << refused.body;
}

// Goes from no token to too few rights, then to the wrong warehouse and at last to the wrong
// tenant. A missing sign-in is 401, a missing right or warehouse 403, and another tenant's invoice
// 404.
TEST_P(SalesInvoicesApiTest, PermissionsWarehouseLimitsAndTenantIsolation) {
  EXPECT_EQ(call("POST", "/sales-invoices/preview", wholesale()).status, 401);
  EXPECT_EQ(get("/sales-invoices", "").status, 401);

  const std::string accountant = user_token("accountant", "ACCOUNTANT");  // SALES_VIEW only
  EXPECT_EQ(call("POST", "/sales-invoices/preview", wholesale(), accountant).status, 403);
  EXPECT_EQ(get("/sales-invoices", accountant).status, 200);

  // A role made for this test: it may create and view, but has no right to post. It separates the
  // two rights that a single POST can need, depending on its "post" flag.
  ASSERT_TRUE(acme_->execute("INSERT INTO roles (id, code, name, is_system, created_at, updated_at) VALUES "
                             "('r-drafter', 'DRAFTER', 'Drafter', 0, 'x', 'x')").ok());
  ASSERT_TRUE(acme_->execute("INSERT INTO role_permissions (role_id, permission_code) VALUES "
                             "('r-drafter', 'SALES_CREATE'), ('r-drafter', 'SALES_VIEW')").ok());
  const std::string drafter = user_token("drafter", "DRAFTER");
  // The same bill is refused with "post" set and accepted below without it.
  EXPECT_EQ(call("POST", "/sales-invoices", wholesale(true), drafter).status, 403);
  const auto draft = call("POST", "/sales-invoices", wholesale(false), drafter);
  ASSERT_EQ(draft.status, 201) << draft.body;

  // A clerk without the override rights may not pick a batch or raise the discount.
  const std::string clerk = user_token("clerk", "BILLING_CLERK");
  Json batch = wholesale();
  // PB1 is a batch with stock, but FEFO would take PB2 first, so choosing it overrides the normal
  // order.
  batch["items"][0]["batchId"] = para_late_;
  const auto batch_refused = call("POST", "/sales-invoices/preview", batch, clerk);
  EXPECT_EQ(batch_refused.status, 403) << batch_refused.body;
  // The error names the line and field, so the screen can mark the input that needs the right.
  EXPECT_TRUE(batch_refused.json()["errors"].contains("items[0].batchId")) << batch_refused.body;
  Json discount = wholesale();
  // A discount typed in by hand needs a right as well, even in a preview that stores nothing.
  discount["items"][1]["discountPct"] = "5";
  EXPECT_EQ(call("POST", "/sales-invoices/preview", discount, clerk).status, 403);
  // The clerk may post an ordinary bill. The invoice is used below for the checks on cancelling,
  // warehouses and tenants.
  const std::string posted_id = call("POST", "/sales-invoices", wholesale(true), clerk).json()["id"];
  EXPECT_EQ(call("POST", "/sales-invoices/" + posted_id + "/cancel", Json{{"reason", "x"}}, clerk).status, 403);

  // A user limited to another warehouse sees none of these invoices.
  const std::string other = stock::testing::add_warehouse(*acme_, "SIDE", "Side store");
  const std::string limited_id = add_user(*acme_, "limited", "BILLING_CLERK");
  // The row ties the user to the side store, while the test invoices belong to the main one.
  ASSERT_TRUE(acme_->execute("INSERT INTO user_warehouses (user_id, warehouse_id) VALUES (:u, :w)",
                             {{"u", limited_id}, {"w", other}}).ok());
  const std::string limited = sign_in("acme", "limited");
  // The register leaves out invoices of other warehouses without an error. Opening one by its id
  // or billing from that warehouse is refused with 403.
  EXPECT_EQ(get("/sales-invoices", limited).json()["totalItems"], 0);
  EXPECT_EQ(get("/sales-invoices/" + posted_id, limited).status, 403);
  EXPECT_EQ(call("POST", "/sales-invoices/preview", wholesale(), limited).status, 403);

  // Beta's owner reaches none of acme's records.
  EXPECT_EQ(get("/sales-invoices/" + posted_id, beta_token_).status, 404);
  EXPECT_EQ(get("/sales-invoices", beta_token_).json()["totalItems"], 0);
  // 404 and not 403, as for an id that does not exist.
  EXPECT_EQ(call("POST", "/sales-invoices/" + posted_id + "/cancel", Json{{"reason", "x"}}, beta_token_).status, 404);
}

// Works on three bills: a wholesale draft and a posted wholesale invoice of 230.00 each, and a
// paid retail bill of 50.00. The expected counts below follow from these.
TEST_P(SalesInvoicesApiTest, RegisterFiltersSortsAndPages) {
  ASSERT_EQ(call("POST", "/sales-invoices", wholesale(false), acme_token_).status, 201);
  ASSERT_EQ(call("POST", "/sales-invoices", wholesale(true), acme_token_).status, 201);
  ASSERT_EQ(call("POST", "/sales-invoices", retail("50"), acme_token_).status, 201);

  // The two wholesale bills have the same total, so only the retail bill has a certain place, the
  // first.
  const Json all = get("/sales-invoices?sort=total,asc", acme_token_).json();
  ASSERT_EQ(all["totalItems"], 3) << all;
  EXPECT_EQ(all["items"][0]["totalAmount"], "50.00");
  EXPECT_EQ(all["items"][0]["invoiceType"], "RETAIL");
  const Json drafts = get("/sales-invoices?status=DRAFT", acme_token_).json();
  ASSERT_EQ(drafts["totalItems"], 1);
  EXPECT_EQ(drafts["items"][0]["documentNo"], nullptr);
  // A draft owes nothing yet, although its total is 230.00.
  EXPECT_EQ(drafts["items"][0]["outstanding"], "0.00");
  EXPECT_EQ(get("/sales-invoices?type=RETAIL&paymentStatus=PAID", acme_token_).json()["totalItems"], 1);
  // The payment filter counts the draft as unpaid too, which makes two with the posted invoice.
  EXPECT_EQ(get("/sales-invoices?paymentStatus=UNPAID&type=WHOLESALE", acme_token_).json()["totalItems"], 2);
  EXPECT_EQ(get("/sales-invoices?q=cash%20cust", acme_token_).json()["totalItems"], 1);
  // Pages count from 0, so page 1 is the second and holds the one row left of three. By customer,
  // "Cash customer" comes first, and the last row is therefore one of "Shree Medicals".
  const Json paged = get("/sales-invoices?size=2&page=1&sort=customer,asc", acme_token_).json();
  EXPECT_EQ(paged["totalPages"], 2);
  EXPECT_EQ(paged["items"].size(), 1u);
  EXPECT_EQ(paged["items"][0]["customerName"], "Shree Medicals");
  // An unknown sort key is refused with 400 and not ignored: the key for this column is "total".
  EXPECT_EQ(get("/sales-invoices?sort=amount,asc", acme_token_).status, 400);
  // PAID is a payment status, not an invoice status, so this filter does not take it.
  EXPECT_EQ(get("/sales-invoices?status=PAID", acme_token_).status, 400);

  // Totals are of every filtered row, not of the page; a date range narrows them too.
  const Json retail_only = get("/sales-invoices?type=RETAIL&size=1", acme_token_).json();
  EXPECT_EQ(retail_only["totals"], (Json{{"count", 1}, {"totalAmount", "50.00"}, {"outstanding", "0.00"}}));
  const Json posted = get("/sales-invoices?type=WHOLESALE&status=POSTED", acme_token_).json();
  // Nothing was paid on this invoice, so all of its total is still outstanding.
  EXPECT_EQ(posted["totals"]["outstanding"], posted["items"][0]["totalAmount"]);
  const Json one_page = get("/sales-invoices?size=1", acme_token_).json();
  // The page holds one row, but the count covers all three.
  EXPECT_EQ(one_page["totals"]["count"], 3);
  ASSERT_TRUE(acme_->execute("UPDATE sales_invoices SET invoice_date = '2026-03-01' WHERE invoice_type = 'RETAIL'").ok());
  // The first day belongs to the range: the retail bill of 2026-03-01 is found from that day and
  // is gone when the range starts on 2026-03-02. The other two bills have later dates, outside
  // March.
  EXPECT_EQ(get("/sales-invoices?from=2026-03-01&to=2026-03-31", acme_token_).json()["totals"]["count"], 1);
  EXPECT_EQ(get("/sales-invoices?from=2026-03-02", acme_token_).json()["totals"]["count"], 2);
  EXPECT_EQ(get("/sales-invoices?to=2026-02-28", acme_token_).json()["totals"]["count"], 0);
  // Dates are taken in year-month-day form only.
  EXPECT_EQ(get("/sales-invoices?from=01/03/2026", acme_token_).status, 400);
}

// Twenty identical requests with one key race each other. One of them makes the invoice and the
// rest have to answer with it, even those that arrive while it is still being made.
TEST_P(SalesInvoicesApiTest, ParallelPostsWithOneKeyMakeOneInvoice) {
  std::vector<std::future<testing::RawResponse>> calls;
  for (int i = 0; i < 20; ++i) {
    // The async policy forces a thread for each call. Without it a call could be put off until
    // get() and the requests would run one after another.
    calls.push_back(std::async(std::launch::async,
                               [&] { return call("POST", "/sales-invoices", wholesale(true), acme_token_, "same-key"); }));
  }
  // A set keeps equal texts once, so a size of 1 means that all the bodies are identical, number
  // and id included.
  std::set<std::string> bodies;
  for (auto& answer : calls) {
    const auto response = answer.get();
    EXPECT_EQ(response.status, 201) << response.body;
    bodies.insert(response.body);
  }
  EXPECT_EQ(bodies.size(), 1u);
  EXPECT_EQ(count(kInvoiceCount), 1);
  // The stock has gone down for one bill only, not for twenty.
  EXPECT_EQ(on_hand(para_early_), 0);
  EXPECT_EQ(on_hand(para_late_), 90'000);
}

// Sixteen counters bill one tablet at a time while the batch sold first runs out: a bill that
// chose it just before another took its last tablet is priced again on the next batch.
TEST_P(SalesInvoicesApiTest, ParallelBillsMoveOnWhenTheFirstBatchRunsOut) {
  // PB2 holds exactly 20 tablets, fewer than the 64 sold, so it runs out while the counters are
  // still billing.
  ASSERT_TRUE(acme_->execute("UPDATE stock_balances SET on_hand_thousandths = 20000 WHERE batch_id = :b",
                             {{"b", para_early_}}).ok());
  const std::int64_t late_before = on_hand(para_late_);
  // A tenth of a strip is one tablet, and a tenth of the MRP of 50.00 is the 5.00 paid. The
  // threads only read this body, so they can share it.
  const Json one = retail("5", "0.1");
  std::vector<std::future<std::vector<testing::RawResponse>>> counters;
  for (int i = 0; i < 16; ++i) {
    // Each thread fills a vector of its own and hands it over through the future. The answers need
    // no lock, and the checks run on the main thread.
    counters.push_back(std::async(std::launch::async, [&] {
      std::vector<testing::RawResponse> answers;
      for (int k = 0; k < 4; ++k) answers.push_back(call("POST", "/sales-invoices", one, acme_token_));
      return answers;
    }));
  }
  for (auto& counter : counters) {
    // Together the batches hold enough for every bill, so a refusal here would mean that a bill
    // did not move on to PB1.
    for (const auto& answer : counter.get()) EXPECT_EQ(answer.status, 201) << answer.body;
  }
  EXPECT_EQ(on_hand(para_early_), 0);
  // 16 counters × 4 bills = 64 tablets: 20 from PB2 and the other 44 from PB1.
  EXPECT_EQ(on_hand(para_late_), late_before - 44'000);
  EXPECT_EQ(count(kInvoiceCount), 64);
}

// 50 clerks sell one tablet each of the last 10 in stock: 10 succeed with consecutive numbers.
TEST_P(SalesInvoicesApiTest, ParallelSalesOfTheLastUnitsNeverOversellAndNumberWithoutGaps) {
  // PB1 is emptied, so the ten tablets set for PB2 below are all the paracetamol there is and a
  // bill has no other batch to move to.
  ASSERT_TRUE(acme_->execute("UPDATE stock_balances SET on_hand_thousandths = 0 WHERE batch_id = :b",
                             {{"b", para_late_}}).ok());
  ASSERT_TRUE(acme_->execute("UPDATE stock_balances SET on_hand_thousandths = 10000 WHERE batch_id = :b",
                             {{"b", para_early_}}).ok());
  Json one = retail("5", "0.1");  // one tablet: 5.00 at MRP
  std::vector<std::future<testing::RawResponse>> calls;
  // Five times as many bills as tablets, so most of them have to lose the race.
  for (int i = 0; i < 50; ++i) {
    calls.push_back(std::async(std::launch::async, [&] { return call("POST", "/sales-invoices", one, acme_token_); }));
  }
  std::vector<std::string> numbers;
  int refused = 0;
  for (auto& answer : calls) {
    const auto response = answer.get();
    if (response.status == 201) {
      numbers.push_back(response.json()["documentNo"]);
    } else {
      // A bill that comes too late gets the ordinary refusal for short stock, not a server error.
      EXPECT_EQ(response.status, 422) << response.body;
      ++refused;
    }
  }
  EXPECT_EQ(numbers.size(), 10u);
  EXPECT_EQ(refused, 40);
  EXPECT_EQ(on_hand(para_early_), 0);
  // The numbers differ only in a serial of fixed width, so sorting them as text also sorts them by
  // serial.
  std::sort(numbers.begin(), numbers.end());
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    // The last six characters are the serial, 000042 in a number such as INV/HO/26-27/000042.
    const std::string serial = numbers[i].substr(numbers[i].size() - 6);
    // The serials run from 1 to 10, so the 40 refused bills have used up no number.
    EXPECT_EQ(std::stoi(serial), static_cast<int>(i + 1)) << numbers[i];
  }
  // Receipts share their own series, also without gaps.
  EXPECT_EQ(*acme_->query_int64("SELECT COUNT(DISTINCT document_no) FROM receipts"), 10);
}

// Eight counters post bills of the same two products at once, half of them listing the products the
// other way round, while the batch sold first runs out: every bill is posted, each batch's stock
// and the books agree with the issues, and the numbers run without a gap.
TEST_P(SalesInvoicesApiTest, ConcurrentPostersOfTheSameProductsAreAllPostedAndNumberedWithoutGaps) {
  namespace records = stock::testing;
  // 48 bills need 1,440 tablets of paracetamol and 960 of amoxicillin. With this opening stock
  // there are 2,120 and 1,050, so no bill can be short.
  ASSERT_TRUE(records::apply(*acme_, records::movement(stock::kOpeningStock, para_, para_late_, main_, 2'000'000, owner_)).ok());
  ASSERT_TRUE(records::apply(*acme_, records::movement(stock::kOpeningStock, amox_, amox_batch_, main_, 1'000'000, owner_)).ok());
  // Taken after the extra stock was added, as the starting point for the sums below.
  const std::int64_t para_before = on_hand(para_late_) + on_hand(para_early_);
  const std::int64_t amox_before = on_hand(amox_batch_);
  const Json forward = wholesale(true);  // 3 strips of paracetamol, 2 of amoxicillin
  // The same two lines in the other order. If postings locked products in the order of their
  // lines, a forward and a backward bill could each wait for the other.
  Json backward = forward;
  std::swap(backward["items"][0], backward["items"][1]);
  constexpr int kCounters = 8;
  constexpr int kBills = 6;
  // Declared after the two bodies and so destroyed before them. A future from std::async waits for
  // its thread when destroyed, so no thread outlives what it reads, even if an ASSERT ends the
  // test early.
  std::vector<std::future<std::vector<testing::RawResponse>>> counters;
  for (int i = 0; i < kCounters; ++i) {
    // The counter's number is captured by value because the loop changes it while threads are
    // starting. The rest stays unchanged and is shared by reference.
    counters.push_back(std::async(std::launch::async, [&, i] {
      std::vector<testing::RawResponse> answers;
      // Odd counters send the backward bill and even ones the forward bill, four of each at the
      // same time.
      for (int k = 0; k < kBills; ++k) answers.push_back(call("POST", "/sales-invoices", i % 2 ? backward : forward, acme_token_));
      return answers;
    }));
  }
  std::vector<int> serials;
  for (auto& counter : counters) {
    for (const auto& answer : counter.get()) {
      ASSERT_EQ(answer.status, 201) << answer.body;
      const std::string number = answer.json()["documentNo"];
      // Compared as whole numbers: with 48 invoices the serials have to be exactly 1 to 48.
      serials.push_back(std::stoi(number.substr(number.size() - 6)));
    }
  }
  std::sort(serials.begin(), serials.end());
  for (std::size_t i = 0; i < serials.size(); ++i) EXPECT_EQ(serials[i], static_cast<int>(i + 1));

  constexpr std::int64_t kPosted = kCounters * kBills;
  EXPECT_EQ(on_hand(para_early_), 0);
  // 30 tablets a bill, 1,440 in all. The two batches are added up because the share taken from
  // each differs from bill to bill only while PB2 lasts.
  EXPECT_EQ(on_hand(para_late_) + on_hand(para_early_), para_before - kPosted * 30'000);
  EXPECT_EQ(on_hand(amox_batch_), amox_before - kPosted * 20'000);
  // A batch keeps its own stock total beside the balances per warehouse. The query counts batches
  // where the two differ, so lost updates from parallel postings would show.
  EXPECT_EQ(count("SELECT COUNT(*) FROM batches b WHERE b.stock_thousandths <> (SELECT coalesce(SUM(on_hand_thousandths), 0) "
                  "FROM stock_balances sb WHERE sb.batch_id = b.id)"),
            0);
  // The issues carry their invoice's number and its cost is what the books took out of stock.
  EXPECT_EQ(count("SELECT COUNT(*) FROM stock_movements m JOIN sales_invoices i ON i.id = m.source_id WHERE "
                  "m.movement_type = 'SALES_ISSUE' AND (m.reference_no IS NULL OR m.reference_no <> i.document_no)"),
            0);
  // What STOCK was credited has to equal the cost on the issues. An issue has a negative value, as
  // goods leave, hence the minus sign on the right-hand side.
  EXPECT_EQ(count("SELECT CAST(coalesce(SUM(l.credit_paise - l.debit_paise), 0) AS BIGINT) FROM voucher_lines l "
                  "JOIN ledger_accounts a ON a.id = l.account_id WHERE a.system_code = 'STOCK'"),
            -count("SELECT CAST(coalesce(SUM(value_paise), 0) AS BIGINT) FROM stock_movements WHERE "
                   "movement_type = 'SALES_ISSUE'"));
  testing::expect_books_balance(*acme_);
}

// Products are loaded in groups; a bill with more products than one group holds prices them all.
TEST_P(SalesInvoicesApiTest, LongBillPricesEveryProduct) {
  Json body = wholesale();
  body["items"] = Json::array();
  for (int i = 0; i < 40; ++i) {
    // The PTR starts at 10.00 and rises by 0.01 per product, so no two are alike and a price given
    // to the wrong line would be noticed.
    const std::string id = product("L" + std::to_string(i), "Line product " + std::to_string(i), 200000, 100000 + i * 100);
    // Ten tablets cover exactly the one strip that the bill asks for.
    stocked(id, "LB" + std::to_string(i), "2028-01-31", 10'000);
    // The optional fields are left out altogether, where wholesale() sends them as null.
    body["items"].push_back(Json{{"productId", id}, {"quantity", "1"}});
  }
  const auto preview = call("POST", "/sales-invoices/preview", body, acme_token_);
  ASSERT_EQ(preview.status, 200) << preview.body;
  const Json bill = preview.json();
  // One batch per product, so no line is split and the bill keeps 40 lines.
  ASSERT_EQ(bill["items"].size(), 40u);
  // The lines have to come back in the order they were sent, however the products were loaded. The
  // last rate, for i = 39, is 10.3900.
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(bill["items"][i]["productName"], "Line product " + std::to_string(i));
    EXPECT_EQ(bill["items"][i]["rate"], domain::Decimal::of_units(100000 + i * 100, 4).to_string());
  }
}

// Runs the tests above once for each of the two backends.
CVL_BOTH_BACKENDS(SalesInvoicesApiTest);

// Previews keep what they read of products between requests: every write of a product, its
// packs, schemes or tax rates is seen by the next preview.
class SalesPreviewMastersTest : public SalesInvoicesApiTest {
 protected:
  // Adds the product and tax routes on the same store, so the changes to the masters go through
  // the API and have to reach the data that previews keep.
  void add_routes(http::Router& router) override {
    SalesInvoicesApiTest::add_routes(router);
    add_product_routes(router, store());
    add_tax_profile_routes(router, store());
  }
  // The bill is the same each time, so a different result can only come from a change in the
  // masters.
  Json preview() { return call("POST", "/sales-invoices/preview", wholesale(), acme_token_).json(); }
};

// The steps build on each other: the rate set first is still in force when the tax changes, so
// their order matters to the expected figures.
TEST_P(SalesPreviewMastersTest, EveryWriteOfWhatPricingReadsIsSeenByTheNextPreview) {
  // This preview fills what is kept. Without it the next one would read everything afresh and
  // prove nothing.
  ASSERT_EQ(preview()["taxableAmount"], "205.00");  // kept from here on

  // A new rate (PTR) for paracetamol, through the product's edit.
  const Json envelope = get("/products/" + para_, acme_token_).json();
  // The edit starts from the product as read, so only the fields changed here differ. The packings
  // stand beside the product in the answer but go inside it in the PUT.
  Json edit = envelope["product"];
  edit["ptr"] = "12";
  edit["packings"] = envelope["packings"];
  // A null id marks a packing to be added, while the strip keeps the id it was read with. The
  // strip also stays the price unit, so the new rate of 12 is still per strip.
  edit["packings"].push_back({{"id", nullptr}, {"unitCode", "TAB"}, {"label", "Tablet"}, {"unitsPerPack", 1},
                              {"isPriceUnit", false}, {"isDefaultSale", false}, {"isDefaultPurchase", false}});
  edit["barcodes"] = Json::array();
  const auto saved = call("PUT", "/products/" + para_, edit, acme_token_);
  ASSERT_EQ(saved.status, 200) << saved.body;
  Json bill = preview();
  EXPECT_EQ(bill["items"][0]["rate"], "12.0000") << bill;
  // 3 × 12.00 + 2 × 80.00.
  EXPECT_EQ(bill["taxableAmount"], "196.00");

  // A scheme: 10 % off amoxicillin from one strip.
  const Json scheme = {{"name", "Ten off"}, {"minQty", "1"}, {"freeQty", "0"}, {"discountPct", "10"},
                       {"customerType", nullptr}, {"validFrom", "2020-01-01"}, {"validTo", nullptr}};
  ASSERT_EQ(call("POST", "/products/" + amox_ + "/schemes", scheme, acme_token_).status, 201);
  bill = preview();
  // Two strips meet the minimum of one, so 10 % comes off 160.00.
  EXPECT_EQ(bill["items"][2]["taxableAmount"], "144.00") << bill;

  // A new GST rate in force from today: 18 % instead of 12 %.
  const Json profiles = get("/tax-profiles", acme_token_).json();
  // The profile's id is looked up by its code, and the ASSERT below stops the test before an empty
  // id is put into the path.
  std::string gst12;
  for (const Json& profile : profiles) {
    if (profile["code"] == "GST12") gst12 = profile["id"];
  }
  ASSERT_FALSE(gst12.empty()) << profiles;
  // In force from today by the system clock, so a preview dated today already falls under the new
  // rate.
  const Json rate = {{"igstRate", "18"}, {"cessRate", "0"}, {"effectiveFrom", domain::Clock::system().today()},
                     {"notificationRef", nullptr}};
  const auto added = call("POST", "/tax-profiles/" + gst12 + "/rates", rate, acme_token_);
  ASSERT_EQ(added.status, 201) << added.body;
  bill = preview();
  EXPECT_EQ(bill["items"][0]["cgstAmount"], "2.16") << bill;  // 9 % of 24.00

  // Inactive, then active again.
  ASSERT_EQ(call("PATCH", "/products/" + amox_ + "/status", {{"status", "INACTIVE"}}, acme_token_).status, 200);
  // Called directly and not through preview(), because the status is needed as well as the body.
  const auto refused = call("POST", "/sales-invoices/preview", wholesale(), acme_token_);
  EXPECT_EQ(refused.status, 422);
  EXPECT_EQ(refused.json()["errors"]["items[1].productId"], "This product is inactive") << refused.body;
  // Made active again to show that the refusal is not kept either.
  ASSERT_EQ(call("PATCH", "/products/" + amox_ + "/status", {{"status", "ACTIVE"}}, acme_token_).status, 200);
  EXPECT_EQ(call("POST", "/sales-invoices/preview", wholesale(), acme_token_).status, 200);
}

// Instantiates this suite alone. The inherited tests belong to the base suite's name and are not
// run again with the extra routes.
CVL_BOTH_BACKENDS(SalesPreviewMastersTest);

}  // namespace
}  // namespace cvl::service::api

