// The stock ledger on real storage, both backends: receipts, removals, reservations, the refusal
// that writes nothing, batches made by receipts, and 50 concurrent removals.
#include "stock/stock_ledger.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "stock_test_records.hpp"
#include "support/api_test.hpp"

namespace cvl::service::stock {
namespace {

using testing::apply;
using testing::movement;

// Calls the ledger functions directly, without HTTP, and checks the results through balances, the
// number of movement rows and the reconciliation of one against the other. The fixture prepares
// one product, batch and warehouse, and the tests post movements against them with signed
// quantities in thousandths. Posting usually goes through apply, which gives each movement its own
// transaction; a test that needs several calls in one transaction opens it itself. The reading
// helpers use the tenant connection, so they are called after the writes have been committed.
constexpr db::Sql kMovementCount = "SELECT COUNT(*) FROM stock_movements";

class StockLedgerTest : public api::testing::ApiTest {
 protected:
  // The base runs first because it supplies acme_. A skip raised in the base SetUp only leaves
  // that function, so IsSkipped is checked before acme_ is touched. The product is added before
  // the batch, which refers to it by id.
  void SetUp() override {
    ApiTest::SetUp();
    if (IsSkipped()) return;
    user_ = testing::owner_id(*acme_);
    warehouse_ = testing::main_warehouse(*acme_);
    product_ = api::testing::add_test_product(*acme_, "P1", "Paracetamol 500", 200000);
    batch_ = testing::add_batch(*acme_, product_, "B1", "2028-06-30");
  }
  // No routes are needed, since the tests call the ledger without going through the server.
  void add_routes(http::Router&) override {}

  // Covers the fixture's product in the main warehouse only; stock posted to another warehouse has
  // to be checked by other means. A failed read is recorded as a failure and gives an empty list.
  std::vector<BatchStock> stock() {
    auto rows = batch_stock(*acme_, product_, warehouse_);
    EXPECT_TRUE(rows.ok());
    return rows.ok() ? *rows : std::vector<BatchStock>{};
  }
  std::int64_t movements() { return *acme_->query_int64(kMovementCount); }
  // The ASSERT inside leaves only this helper, so the calling test goes on after a failed read.
  void expect_reconciled() {
    auto mismatches = ledger_mismatches(*acme_, std::nullopt);
    ASSERT_TRUE(mismatches.ok());
    EXPECT_TRUE(mismatches->empty());
  }

  std::string user_, warehouse_, product_, batch_;
};

// In thousandths, on hand is 10'000 + 2'500 − 4'000 = 8'500, reserved is 3'000 − 1'000 = 2'000,
// and available is the difference, 6'500. A reservation is a negative movement and its release a
// positive one; neither changes on hand.
TEST_P(StockLedgerTest, ReceiptsIssuesAndReservationsKeepBalancesAndLedgerTogether) {
  ASSERT_TRUE(apply(*acme_, movement(kOpeningStock, product_, batch_, warehouse_, 10'000, user_)).ok());
  ASSERT_TRUE(apply(*acme_, movement(kPurchaseReceipt, product_, batch_, warehouse_, 2'500, user_)).ok());
  ASSERT_TRUE(apply(*acme_, movement(kSalesIssue, product_, batch_, warehouse_, -4'000, user_)).ok());
  ASSERT_TRUE(apply(*acme_, movement(kReservation, product_, batch_, warehouse_, -3'000, user_)).ok());
  ASSERT_TRUE(apply(*acme_, movement(kReservationRelease, product_, batch_, warehouse_, 1'000, user_)).ok());

  const auto rows = stock();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].batch_no, "B1");
  EXPECT_EQ(rows[0].on_hand.to_string(), "8.500");
  EXPECT_EQ(rows[0].reserved.to_string(), "2.000");
  EXPECT_EQ(rows[0].available.to_string(), "6.500");
  // Both receipts carry the helper's cost of 2.5000, which is also the batch's starting cost, so
  // averaging leaves it where it was.
  EXPECT_EQ(rows[0].landed_cost.to_string(), "2.5000");
  // The reservation and its release are ledger rows too, although on hand did not move.
  EXPECT_EQ(movements(), 5);
  expect_reconciled();

  // Reserved stock cannot be issued: only 6.5 is available.
  const auto refused = apply(*acme_, movement(kSalesIssue, product_, batch_, warehouse_, -7'000, user_));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, domain::Refusal::Invalid);
  EXPECT_NE(refused.error().detail.find("Paracetamol 500"), std::string::npos) << refused.error().detail;
  EXPECT_NE(refused.error().detail.find("B1"), std::string::npos);
  // 7.000 asked less 6.500 available. The 8.500 on hand would have covered it, so the shortage is
  // measured against available stock.
  EXPECT_NE(refused.error().detail.find("short by 0.500"), std::string::npos) << refused.error().detail;
}

TEST_P(StockLedgerTest, RefusalsWriteNothingAndLeaveTheTransactionUsable) {
  ASSERT_TRUE(apply(*acme_, movement(kOpeningStock, product_, batch_, warehouse_, 5'000, user_)).ok());
  // Made before the transaction opens: SQLite admits one writer at a time.
  const std::string other = testing::add_warehouse(*acme_, "W2", "Second");
  // One transaction spans the refusals and the final issue, so a refusal that spoiled it would
  // make that issue or the commit fail.
  auto tx = acme_->begin(db::Access::ReadWrite);
  ASSERT_TRUE(tx.ok());
  struct Case {
    std::string_view type;
    std::int64_t quantity;
  };
  // With 5.000 on hand and nothing reserved, each case breaks a different limit: an issue one
  // thousandth too large, a reservation of more than is available, and a release of stock that was
  // never reserved.
  for (const Case c : {Case{kSalesIssue, -5'001}, Case{kReservation, -6'000}, Case{kReservationRelease, 1'000}}) {
    SCOPED_TRACE(std::string(c.type));
    const auto refused = apply_movement(*tx, movement(c.type, product_, batch_, warehouse_, c.quantity, user_));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, domain::Refusal::Invalid);
  }
  // A removal from a warehouse that never held the batch is refused the same way.
  const auto elsewhere = apply_movement(*tx, movement(kTransferOut, product_, batch_, other, -1'000, user_));
  ASSERT_FALSE(elsewhere.ok());
  EXPECT_EQ(elsewhere.error().kind, domain::Refusal::Invalid);
  // The transaction still commits what follows.
  ASSERT_TRUE(apply_movement(*tx, movement(kSalesIssue, product_, batch_, warehouse_, -5'000, user_)).ok());
  ASSERT_TRUE(tx->commit().ok());
  EXPECT_EQ(stock()[0].on_hand.to_string(), "0.000");
  // The opening stock and the final issue; the four refused calls left no rows.
  EXPECT_EQ(movements(), 2);
  expect_reconciled();
}

// Stock of 10.000 is offered to 50 removals of 1.000, so 10 must succeed and 40 be refused, in
// whatever order the threads run.
TEST_P(StockLedgerTest, FiftyConcurrentRemovalsNeverTakeStockBelowZero) {
  ASSERT_TRUE(apply(*acme_, movement(kOpeningStock, product_, batch_, warehouse_, 10'000, user_)).ok());
  std::atomic<int> succeeded{0};
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 50; ++i) {
    threads.emplace_back([&] {
      // Each thread runs its own transaction on the shared tenant database; the captured ids are
      // only read.
      const auto result = apply(*acme_, movement(kSalesIssue, product_, batch_, warehouse_, -1'000, user_));
      if (result.ok()) {
        // An error of another kind, such as a locked database, lands in neither counter, so the
        // totals of 10 and 40 also show that no thread failed for a different reason.
        ++succeeded;
      } else if (result.error().kind == domain::Refusal::Invalid) {
        ++refused;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(succeeded.load(), 10);
  EXPECT_EQ(refused.load(), 40);
  EXPECT_EQ(stock()[0].on_hand.to_string(), "0.000");
  // One opening row and ten issues.
  EXPECT_EQ(movements(), 11);
  expect_reconciled();
}

TEST_P(StockLedgerTest, ReconciliationFindsABalanceChangedBehindTheLedger) {
  ASSERT_TRUE(apply(*acme_, movement(kOpeningStock, product_, batch_, warehouse_, 3'000, user_)).ok());
  // The update has no WHERE clause, which is enough because the single movement above concerns one
  // batch in one warehouse. It skips the ledger on purpose, so the balance says 4.000 while the
  // movements still add up to 3.000.
  ASSERT_TRUE(acme_->execute("UPDATE stock_balances SET on_hand_thousandths = 4000").ok());
  auto mismatches = ledger_mismatches(*acme_, std::nullopt);
  ASSERT_TRUE(mismatches.ok());
  ASSERT_EQ(mismatches->size(), 1u);
  EXPECT_EQ((*mismatches)[0].on_hand.to_string(), "4.000");
  EXPECT_EQ((*mismatches)[0].ledger_on_hand.to_string(), "3.000");
}

// Moving average per batch: receipts at two costs average, a removal takes its share of the value
// and the one that empties the batch takes what is left, so the movements' values always sum to
// the batch's value and an empty batch holds no paisa.
TEST_P(StockLedgerTest, ReceiptsAverageTheBatchCostAndRemovalsTakeTheirShareOfTheValue) {
  const std::string other = testing::add_warehouse(*acme_, "WH2", "Second");
  // Replaces the helper's fixed unit cost, given here with four decimals: 100'000 is ₹10.0000. The
  // result is the value of the movement.
  auto receive = [&](const std::string& warehouse, std::int64_t thousandths, std::int64_t cost) {
    Movement m = movement(kPurchaseReceipt, product_, batch_, warehouse, thousandths, user_);
    m.unit_cost = domain::Decimal::of_units(cost, 4);
    return apply(*acme_, m);
  };
  // Takes a positive quantity and negates it, because removals are negative in the ledger.
  auto issue = [&](const std::string& warehouse, std::int64_t thousandths) {
    return apply(*acme_, movement(kSalesIssue, product_, batch_, warehouse, -thousandths, user_));
  };
  auto value = [&] { return acme_->query_int64("SELECT stock_value_paise FROM batches WHERE id = :id", {{"id", batch_}}); };
  auto cost = [&] { return acme_->query_int64("SELECT landed_cost FROM batches WHERE id = :id", {{"id", batch_}}); };

  ASSERT_EQ(receive(warehouse_, 3'000, 100'000)->to_string(), "30.00");  // 3 at ₹10
  ASSERT_EQ(receive(other, 1'000, 140'000)->to_string(), "14.00");       // 1 at ₹14, another warehouse
  // The average belongs to the batch and not to a warehouse: (30 + 14) ÷ 4 = 11.0000, although the
  // units lie in two places.
  EXPECT_EQ(*cost(), 110'000);                                           // ₹44 over 4 units
  EXPECT_EQ(issue(warehouse_, 1'000)->to_string(), "-11.00");

  // A value given exactly (a bill line's taxable) wins over quantity × cost.
  Movement exact = movement(kPurchaseReceipt, product_, batch_, warehouse_, 3'000, user_);
  exact.value = domain::Decimal::of_units(1000, 2);  // 3 for ₹10.00: ₹3.3333… each
  ASSERT_EQ(apply(*acme_, exact)->to_string(), "10.00");
  EXPECT_EQ(*value(), 4300);                          // 44 − 11 + 10
  // 43 ÷ 6 = 7.16666…, rounded to 7.1667.
  EXPECT_EQ(*cost(), 71'667);                         // ₹43 over 6 units, 4 dp
  // 43 ÷ 6 rounds to 7.17 in paise, which leaves ₹35.83 on 5 units.
  EXPECT_EQ(issue(warehouse_, 1'000)->to_string(), "-7.17");
  // The share comes from the remaining value: 35.83 × 4 ÷ 5 = 28.664, so 28.66. Multiplying the
  // earlier rounded cost, 7.1667 × 4, would give 28.67 and shift a paisa to the last unit.
  EXPECT_EQ(issue(warehouse_, 4'000)->to_string(), "-28.66");  // ₹35.83 × 4 ÷ 5
  // 35.83 − 28.66 = 7.17. It is issued from the other warehouse, so what empties the batch is its
  // last unit anywhere, not the last one in a given warehouse.
  EXPECT_EQ(issue(other, 1'000)->to_string(), "-7.17");  // the last unit takes what is left
  EXPECT_EQ(*value(), 0);

  auto sum = acme_->query_int64("SELECT SUM(value_paise) FROM stock_movements WHERE batch_id = :id", {{"id", batch_}});
  EXPECT_EQ(*sum, 0);
  EXPECT_EQ(stock_valuation(*acme_)->to_string(), "0.00");
  expect_reconciled();
}

TEST_P(StockLedgerTest, BatchesAreFoundByNumberAndUntrackedProductsUseTheImplicitBatch) {
  auto tx = acme_->begin(db::Access::ReadWrite);
  ASSERT_TRUE(tx.ok());
  // Differs from the recorded batch in the case of its number and in its landed cost, yet must
  // still match: the number is compared without regard to case, and cost does not identify a lot.
  // The expiry and the MRP of 50.0000 equal what add_batch wrote.
  const BatchSpec spec{.product_id = product_,
                       .batch_no = "b1",
                       .mfg_date = std::nullopt,
                       .expiry_date = "2028-06-30",
                       .mrp = domain::Decimal::of_units(500000, 4),
                       .landed_cost = domain::Decimal::of_units(1, 4)};
  auto same = find_or_create_batch(*tx, spec);
  ASSERT_TRUE(same.ok());
  EXPECT_EQ(same->id, batch_);
  EXPECT_FALSE(same->created);

  // The same number printed with another expiry or MRP is another lot: refused, naming the one on record.
  BatchSpec other_expiry = spec;
  other_expiry.expiry_date = "2029-01-31";
  BatchSpec other_mrp = spec;
  other_mrp.mrp = domain::Decimal::of_units(525000, 4);
  // Each copy changes one attribute, and the error must be filed under that field. The message is
  // the same for both because it describes the recorded batch, not the one offered.
  for (const auto& [changed, field] : {std::pair{other_expiry, "expiryDate"}, std::pair{other_mrp, "mrp"}}) {
    auto refused = find_or_create_batch(*tx, changed);
    ASSERT_FALSE(refused.ok());
    ASSERT_TRUE(refused.error().fields.contains(field)) << field;
    EXPECT_EQ(refused.error().fields.at(field),
              "Batch B1 of Paracetamol 500 is already recorded with MRP ₹50.00 and expiry 06/2028.");
  }

  // From here the product is untracked, inside this transaction only, so the later reads go
  // through tx as well.
  ASSERT_TRUE(tx->execute("UPDATE products SET is_batch_tracked = 0").ok());
  BatchSpec untracked = spec;
  untracked.batch_no = "X9";
  auto first = find_or_create_batch(*tx, untracked);
  ASSERT_TRUE(first.ok());
  // B1 already exists for this product but is not reused; the implicit batch is a row of its own.
  EXPECT_TRUE(first->created);
  // Asking for the implicit batch directly finds the row just made, so both routes share one batch
  // per product.
  auto again = implicit_batch(*tx, product_, domain::Decimal::of_units(0, 4));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->id, first->id);
  auto row = tx->query_one("SELECT batch_no, expiry_date FROM batches WHERE id = :id", {{"id", first->id}});
  ASSERT_TRUE(row.ok());
  // The number X9 and the expiry in the spec were dropped in favour of the implicit constants.
  EXPECT_EQ(row->text("batch_no"), kImplicitBatchNo);
  EXPECT_EQ(row->text("expiry_date"), kImplicitExpiry);
}

// A TEST_P body runs only once its suite is instantiated.
CVL_BOTH_BACKENDS(StockLedgerTest);

}  // namespace
}  // namespace cvl::service::stock
