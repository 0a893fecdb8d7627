// The books and stock of a tenant checked from their tables, as an auditor would check them
// after a crash or a bulk load: each check answers what it found wrong, empty when all is well.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "db/db.hpp"

namespace cvl::service::testing {

// Every voucher has lines, debits equal credits and both equal its total.
inline std::vector<std::string> unbalanced_vouchers(db::Db& tenant) {
  std::vector<std::string> found;
  // The LEFT JOIN keeps vouchers that have no lines, and COALESCE turns their missing sums into 0.
  // A voucher of 500 paise without lines is therefore reported as "debits 0 credits 0 total 500"
  // instead of dropping out of the result.
  auto rows = tenant.query(
      "SELECT v.voucher_no, v.total_paise, COALESCE(SUM(l.debit_paise), 0) AS debit, "
      "COALESCE(SUM(l.credit_paise), 0) AS credit FROM vouchers v LEFT JOIN voucher_lines l ON l.voucher_id = v.id "
      "GROUP BY v.id, v.voucher_no, v.total_paise");
  // A failed read is returned as a finding, so a caller that compares the result with an empty
  // list fails instead of taking unread books for balanced ones. The other checks here do the
  // same.
  if (!rows) return {"reading vouchers: " + rows.error().message};
  for (const auto& row : *rows) {
    // Two comparisons are enough: when debits equal both credits and the total, credits equal the
    // total too.
    if (row.int64("debit") != row.int64("credit") || row.int64("debit") != row.int64("total_paise")) {
      found.push_back(row.text("voucher_no") + " debits " + std::to_string(row.int64("debit")) + " credits " +
                      std::to_string(row.int64("credit")) + " total " + std::to_string(row.int64("total_paise")));
    }
  }
  return found;
}

// Posted and cancelled invoices carry a number, lines, their sale voucher and stock issues that
// match their lines (and, once cancelled, the same quantities put back); no movement, voucher or line points at an invoice that is missing or a draft.
inline std::vector<std::string> half_written_invoices(db::Db& tenant) {
  std::vector<std::string> found;
  // The subqueries count and sum separately for each invoice, because joining lines and movements
  // in one query would multiply their rows and inflate the sums. Issues are stored as negative
  // quantities, so "moved" flips their sign to compare with the lines. Positive SALES_ISSUE
  // movements are summed apart as "restored"; netted together, a cancelled invoice would look as
  // if it had never moved stock.
  auto invoices = tenant.query(
      "SELECT i.id, i.document_no, i.voucher_id, i.status, "
      "(SELECT COUNT(*) FROM sales_invoice_lines l WHERE l.invoice_id = i.id) AS lines, "
      "(SELECT COALESCE(SUM(l.base_quantity_thousandths + l.free_base_quantity_thousandths), 0) FROM "
      "sales_invoice_lines l WHERE l.invoice_id = i.id) AS issued, "
      "(SELECT COALESCE(-SUM(m.quantity_thousandths), 0) FROM stock_movements m WHERE m.source_type = "
      "'SALES_INVOICE' AND m.source_id = i.id AND m.movement_type = 'SALES_ISSUE' AND m.quantity_thousandths < 0) "
      "AS moved, "
      "(SELECT COALESCE(SUM(m.quantity_thousandths), 0) FROM stock_movements m WHERE m.source_type = "
      "'SALES_INVOICE' AND m.source_id = i.id AND m.movement_type = 'SALES_ISSUE' AND m.quantity_thousandths > 0) "
      "AS restored, "
      "(SELECT COUNT(*) FROM vouchers v WHERE v.id = i.voucher_id AND v.source_type = 'SALES_INVOICE' AND "
      "v.source_id = i.id AND v.voucher_type = 'SALES') AS vouchers "
      "FROM sales_invoices i WHERE i.status <> 'DRAFT'");
  if (!invoices) return {"reading invoices: " + invoices.error().message};
  for (const auto& row : *invoices) {
    const std::string name = row.optional_text("document_no").value_or("(no number) " + row.text("id"));
    if (!row.optional_text("document_no")) found.push_back(name + ": posted without a number");
    if (row.int64("lines") == 0) found.push_back(name + ": no lines");
    // The link must hold both ways: the invoice names the voucher, and the voucher names the
    // invoice as its source with type SALES. A voucher that matches on one side only counts as 0
    // here.
    if (row.int64("vouchers") != 1) found.push_back(name + ": no sale voucher");
    // Free quantity leaves the stock as well, so "issued" includes it. Lines of 2000 plus 1000
    // free thousandths need issue movements that add up to -3000.
    if (row.int64("issued") != row.int64("moved")) {
      found.push_back(name + ": lines issue " + std::to_string(row.int64("issued")) + ", movements " +
                      std::to_string(row.int64("moved")));
    }
    // A cancelled bill puts back exactly what it took; a posted one puts back nothing.
    const std::int64_t put_back = row.text("status") == "CANCELLED" ? row.int64("issued") : 0;
    // With 3000 thousandths issued, a CANCELLED invoice must show 3000 restored. Any other status
    // that is not DRAFT must show 0, so a cancellation that stopped halfway and a posted bill with
    // stock put back are both reported.
    if (row.int64("restored") != put_back) {
      found.push_back(name + ": " + row.text("status") + " with " + std::to_string(row.int64("restored")) +
                      " put back");
    }
  }
  // This looks from the other side, for rows left behind without their owner, which the loop over
  // invoices cannot see. The conditions differ by kind: movements and vouchers need an invoice
  // that is no longer a draft, lines may belong to a draft, and an allocation needs its receipt
  // and an invoice that is still POSTED, so one left on a cancelled invoice is reported.
  auto orphans = tenant.query(
      "SELECT 'movement' AS kind, m.id FROM stock_movements m WHERE m.source_type = 'SALES_INVOICE' AND NOT EXISTS "
      "(SELECT 1 FROM sales_invoices i WHERE i.id = m.source_id AND i.status <> 'DRAFT') "
      "UNION ALL SELECT 'voucher', v.id FROM vouchers v WHERE v.source_type = 'SALES_INVOICE' AND NOT EXISTS "
      "(SELECT 1 FROM sales_invoices i WHERE i.id = v.source_id AND i.status <> 'DRAFT') "
      "UNION ALL SELECT 'line', l.id FROM sales_invoice_lines l WHERE NOT EXISTS "
      "(SELECT 1 FROM sales_invoices i WHERE i.id = l.invoice_id) "
      "UNION ALL SELECT 'voucher line', l.id FROM voucher_lines l WHERE NOT EXISTS "
      "(SELECT 1 FROM vouchers v WHERE v.id = l.voucher_id) "
      "UNION ALL SELECT 'allocation', a.id FROM receipt_allocations a WHERE NOT EXISTS "
      "(SELECT 1 FROM receipts r WHERE r.id = a.receipt_id) OR NOT EXISTS "
      "(SELECT 1 FROM sales_invoices i WHERE i.id = a.sales_invoice_id AND i.status = 'POSTED')");
  if (!orphans) return {"reading orphans: " + orphans.error().message};
  for (const auto& row : *orphans) found.push_back("orphan " + row.text("kind") + " " + row.text("id"));
  return found;
}

// Every balance equals the sum of its movements (reservations apart), and no movement lacks a balance.
inline std::vector<std::string> stock_off_ledger(db::Db& tenant) {
  std::vector<std::string> found;
  // Reservation movements are left out of the sum because they do not change what is on hand. The
  // second SELECT adds a row for each movement whose batch and warehouse have no balance. Its
  // constants -1 and 0 can never be equal, so the comparison below reports it as "balance -1,
  // ledger 0", once per movement.
  auto rows = tenant.query(
      "SELECT b.batch_id, b.warehouse_id, b.on_hand_thousandths, (SELECT COALESCE(SUM(m.quantity_thousandths), 0) "
      "FROM stock_movements m WHERE m.batch_id = b.batch_id AND m.warehouse_id = b.warehouse_id AND "
      "m.movement_type NOT IN ('RESERVATION', 'RESERVATION_RELEASE')) AS ledger FROM stock_balances b "
      "UNION ALL SELECT m.batch_id, m.warehouse_id, -1, 0 FROM stock_movements m WHERE NOT EXISTS (SELECT 1 FROM "
      "stock_balances b WHERE b.batch_id = m.batch_id AND b.warehouse_id = m.warehouse_id)");
  if (!rows) return {"reading stock: " + rows.error().message};
  for (const auto& row : *rows) {
    if (row.int64("on_hand_thousandths") != row.int64("ledger")) {
      found.push_back("batch " + row.text("batch_id") + " in " + row.text("warehouse_id") + ": balance " +
                      std::to_string(row.int64("on_hand_thousandths")) + ", ledger " +
                      std::to_string(row.int64("ledger")));
    }
  }
  return found;
}

// Each number series has handed out exactly 1 … next-1, each used by one document or voucher.
inline std::vector<std::string> numbering_gaps(db::Db& tenant) {
  std::vector<std::string> found;
  // UNION ALL keeps duplicates, which a plain UNION would merge, hiding a number that was used
  // twice. Columns that may still be unnumbered are filtered for NULL, and a sales return supplies
  // two numbers, its own and its credit note's.
  auto used = tenant.query(
      "SELECT document_no AS number FROM sales_invoices WHERE document_no IS NOT NULL "
      "UNION ALL SELECT document_no FROM receipts UNION ALL SELECT document_no FROM sales_returns "
      "UNION ALL SELECT credit_note_no FROM sales_returns UNION ALL SELECT document_no FROM stock_adjustments "
      "UNION ALL SELECT document_no FROM purchase_invoices WHERE document_no IS NOT NULL "
      "UNION ALL SELECT grn_no FROM purchase_invoices WHERE grn_no IS NOT NULL "
      "UNION ALL SELECT document_no FROM purchase_returns UNION ALL SELECT order_no FROM purchase_orders "
      "UNION ALL SELECT document_no FROM supplier_payments UNION ALL SELECT voucher_no FROM vouchers");
  auto series = tenant.query("SELECT prefix, next_number FROM number_series");
  if (!used || !series) return {"reading numbers"};
  std::map<std::string, std::vector<long long>> by_prefix;
  for (const auto& row : *used) {
    const std::string number = row.text("number");
    // The slash stays with the prefix, so "A/B/0012" is filed as 12 under "A/B/". Without a slash,
    // rfind gives npos and npos + 1 wraps to 0, which leaves an empty prefix and parses the whole
    // text as the number.
    const auto slash = number.rfind('/');
    by_prefix[number.substr(0, slash + 1)].push_back(std::atoll(number.c_str() + slash + 1));
  }
  std::set<std::string> known;
  for (const auto& row : *series) {
    const std::string prefix = row.text("prefix");
    known.insert(prefix);
    // Looking up an unused series adds an empty list for it, so its next_number must be 1 to pass.
    // The prefix is already in `known`, so the added entry is not reported by the last loop.
    std::vector<long long> numbers = by_prefix[prefix];
    std::sort(numbers.begin(), numbers.end());
    const long long next = row.int64("next_number");
    // The count finds numbers lost at the end, which the position check below cannot: 1, 2 with
    // next 4 gives "2 used, next is 4", although 1 and 2 are in their places.
    if (static_cast<long long>(numbers.size()) != next - 1) {
      found.push_back(prefix + ": " + std::to_string(numbers.size()) + " used, next is " + std::to_string(next));
    }
    // In sorted order, position i must hold i + 1. For 1, 2, 2 with next 4 the count is right, but
    // position 2 holds 2, so number 3 is reported. The loop stops at the first mismatch because
    // one gap shifts the numbers after it.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      if (numbers[i] != static_cast<long long>(i + 1)) {
        found.push_back(prefix + ": number " + std::to_string(i + 1) + " is missing or used twice");
        break;
      }
    }
  }
  // The loop above starts from the series, so numbers whose prefix belongs to no series are only
  // found here.
  for (const auto& [prefix, numbers] : by_prefix) {
    if (!known.contains(prefix)) found.push_back(prefix + ": numbers outside any series");
  }
  return found;
}

}  // namespace cvl::service::testing
