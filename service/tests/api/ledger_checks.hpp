// Checks on a tenant's books and stock that every posting test ends with: each voucher balances,
// the STOCK account holds exactly the value of the stock ledger, and the vouchers a document
// posted, netted per account.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "db/db.hpp"
#include "stock/stock_ledger.hpp"

namespace cvl::service::api::testing {

// Net debit (debit − credit) per account system code of the vouchers a document posted.
inline std::map<std::string, std::int64_t> voucher_net(db::Db& tenant, std::string_view type, const std::string& id) {
  std::map<std::string, std::int64_t> out;
  auto rows = tenant.query(
      "SELECT a.system_code, CAST(SUM(l.debit_paise - l.credit_paise) AS BIGINT) AS net FROM voucher_lines l "
      "JOIN vouchers v ON v.id = l.voucher_id JOIN ledger_accounts a ON a.id = l.account_id "
      "WHERE v.source_type = :type AND v.source_id = :id GROUP BY a.system_code",
      {{"type", type}, {"id", id}});
  EXPECT_TRUE(rows.ok());
  if (rows.ok()) {
    for (const db::Row& row : *rows) {
      if (row.int64("net") != 0) out[row.text("system_code")] = row.int64("net");
    }
  }
  return out;
}

// Every voucher of the tenant balances to the paise.
inline void expect_books_balance(db::Db& tenant) {
  EXPECT_EQ(*tenant.query_int64("SELECT COUNT(*) FROM (SELECT voucher_id FROM voucher_lines GROUP BY voucher_id "
                                "HAVING SUM(debit_paise) <> SUM(credit_paise)) unbalanced"),
            0);
}

// The STOCK account's balance equals the batches' value, which equals the movements' values.
inline void expect_stock_account_matches_valuation(db::Db& tenant) {
  const auto account = tenant.query_int64(
      "SELECT CAST(coalesce(SUM(l.debit_paise - l.credit_paise), 0) AS BIGINT) FROM voucher_lines l "
      "JOIN ledger_accounts a ON a.id = l.account_id WHERE a.system_code = 'STOCK'");
  const auto movements = tenant.query_int64("SELECT CAST(coalesce(SUM(value_paise), 0) AS BIGINT) FROM stock_movements");
  const auto valuation = stock::stock_valuation(tenant);
  ASSERT_TRUE(account.ok() && movements.ok() && valuation.ok());
  EXPECT_EQ(*account, valuation->units()) << "STOCK account against the batches' value";
  EXPECT_EQ(*movements, valuation->units()) << "movements against the batches' value";
}

}  // namespace cvl::service::api::testing
