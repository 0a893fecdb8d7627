// Warehouses, batches and stock written straight into a tenant's database for the stock tests.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "../api/pricing_test_records.hpp"
#include "db/db.hpp"
#include "db/ids.hpp"
#include "stock/stock_ledger.hpp"

namespace cvl::service::stock::testing {

// Gives the stock tests their starting rows and a short way to post movements. The add functions
// insert by plain SQL under a fresh id, use one timestamp for creation and update, and return the
// id for later calls; movement turns such ids into a ledger entry, and apply posts it. Failures in
// the SQL helpers are recorded without stopping the test, so an id returned after one may be empty
// or have no row.
inline std::string now_text() { return db::timestamp_utc(std::chrono::system_clock::now()); }

// The query must return a column named id, since that is the one read. EXPECT is used because
// ASSERT cannot appear in a function that returns a value.
inline std::string query_text(db::Db& tenant, const db::Sql& sql) {
  auto row = tenant.query_one(sql);
  EXPECT_TRUE(row.ok()) << (row.ok() ? "" : row.error().message);
  return row.ok() ? row->text("id") : std::string();
}

inline std::string owner_id(db::Db& tenant) { return query_text(tenant, "SELECT id FROM users WHERE is_owner = 1"); }
inline std::string main_warehouse(db::Db& tenant) {
  return query_text(tenant, "SELECT id FROM warehouses WHERE is_default = 1");
}

// A second active warehouse of the head office.
inline std::string add_warehouse(db::Db& tenant, std::string_view code, std::string_view name) {
  // The branch id comes from a SELECT, so without a head office the statement succeeds but inserts
  // nothing.
  static constexpr db::Sql kInsert =
      "INSERT INTO warehouses (id, branch_id, code, name, created_at, updated_at) SELECT :id, b.id, :code, :name, "
      ":now, :now FROM branches b WHERE b.is_head_office = 1";
  const std::string id = db::new_id();
  auto inserted = tenant.execute(kInsert, {{"id", id}, {"code", code}, {"name", name}, {"now", now_text()}});
  // The row count is checked as well, to catch that silent case.
  EXPECT_TRUE(inserted.ok() && *inserted == 1);
  return id;
}

// The default cost of 25000 is 2.5000 at four decimals, the same as in movement, so receipts
// posted with the helper's cost leave the average unchanged. No quantity is recorded here; stock
// arrives only through movements.
inline std::string add_batch(db::Db& tenant, const std::string& product_id, std::string_view batch_no,
                             std::string_view expiry, std::int64_t landed_cost = 25000) {
  static constexpr db::Sql kInsert =
      "INSERT INTO batches (id, product_id, batch_no, expiry_date, mrp, landed_cost, created_at, updated_at) "
      "VALUES (:id, :product_id, :batch_no, :expiry, 500000, :cost, :now, :now)";
  const std::string id = db::new_id();
  auto inserted = tenant.execute(kInsert, {{"id", id}, {"product_id", product_id}, {"batch_no", batch_no},
                                           {"expiry", expiry}, {"cost", landed_cost}, {"now", now_text()}});
  EXPECT_TRUE(inserted.ok()) << (inserted.ok() ? "" : inserted.error().message);
  return id;
}

// The quantity is signed and in thousandths, so -4'000 removes 4.000. The exact value is left
// unset, and a test that needs one fills it in afterwards. Designated initializers must keep the
// order in which the fields are declared.
inline stock::Movement movement(std::string_view type, const std::string& product, const std::string& batch,
                                const std::string& warehouse, std::int64_t thousandths, const std::string& user) {
  return {.movement_type = std::string(type),
          .product_id = product,
          .batch_id = batch,
          .warehouse_id = warehouse,
          .quantity = domain::Decimal::of_units(thousandths, 3),
          .unit_cost = domain::Decimal::of_units(25000, 4),
          .movement_date = "2027-01-15",
          .source_type = std::nullopt,
          .source_id = std::nullopt,
          .reference_no = std::nullopt,
          .created_by = user};
}

// Applies one movement in its own transaction; the refusal or error comes back as it is.
inline domain::Result<domain::Decimal> apply(db::Db& tenant, const stock::Movement& m) {
  // A caller that already holds a transaction calls apply_movement on it instead, because this
  // opens a new one.
  return db::write_transaction(tenant, [&](db::Transaction& tx) { return stock::apply_movement(tx, m); });
}

}  // namespace cvl::service::stock::testing
