// Purchase and stock reports: the register of posted supplier bills; stock and its value as of a
// date from the stock ledger's movements (so the valuation's total is the STOCK account's balance
// on that date); batches near or past their expiry.
#include "reports/catalogue.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::reports {

namespace {

// Covers posted bills whose supplier's bill date lies between :from and :to, both days included,
// so a bill entered late still lands on its own date. The aliases are the snake_case forms of the
// column keys in purchase_reports() and stand in the same order; change the two lists together.
constexpr db::Sql kPurchaseRegister =
    "SELECT i.supplier_invoice_date, i.document_no AS purchase_no, i.supplier_invoice_no, i.supplier_name, "
    "i.supplier_gstin, i.taxable_paise AS taxable_amount, i.cgst_paise AS cgst_amount, i.sgst_paise AS sgst_amount, "
    "i.igst_paise AS igst_amount, i.cess_paise AS cess_amount, i.round_off_paise AS round_off, i.total_paise AS "
    "total_amount FROM purchase_invoices i WHERE i.status = 'POSTED' AND i.supplier_invoice_date BETWEEN :from AND "
    ":to" CVL_WHEN_SET("i.branch_id", "branch_id") CVL_WHEN_SET("i.warehouse_id", "warehouse_id")
    CVL_WHEN_SET("i.supplier_id", "supplier_id") " AND " CVL_WAREHOUSE_ALLOWED("i.warehouse_id")
    " ORDER BY i.supplier_invoice_date, i.document_no";

// WHERE text shared by the summary and the valuation, so both add up the same movements; it
// expects stock_movements under the alias m. There is no lower date bound, because a balance is
// the sum of what happened up to and including :to. With +10 on the 1st and -4 on the 5th, asking
// for the 3rd gives 10 and asking for the 5th gives 6. Reservation rows are left out so that they
// don't count as stock coming in or going out.
#define CVL_STOCK_AS_OF                                                                                  \
  "m.movement_type NOT IN ('RESERVATION', 'RESERVATION_RELEASE') AND m.movement_date <= :to"            \
  CVL_WHEN_SET("m.warehouse_id", "warehouse_id") CVL_WHEN_SET("m.product_id", "product_id") " AND " \
  CVL_WAREHOUSE_ALLOWED("m.warehouse_id")

// One row per product across the warehouses that pass the filters. HAVING drops a product only
// when both sums are zero: one with no quantity but some value left stays listed, otherwise the
// value column would no longer add up to the ledger's figure.
constexpr db::Sql kStockSummary =
    "SELECT p.code AS product_code, p.name AS product_name, p.base_unit AS unit, " CVL_SUM("m.quantity_thousandths")
    " AS quantity, " CVL_SUM("m.value_paise") " AS stock_value FROM stock_movements m JOIN products p ON p.id = "
    "m.product_id WHERE " CVL_STOCK_AS_OF " GROUP BY p.id, p.code, p.name, p.base_unit HAVING "
    CVL_SUM("m.quantity_thousandths") " <> 0 OR " CVL_SUM("m.value_paise") " <> 0 ORDER BY p.name, p.code";

// Splits the same movements by product, batch and warehouse. Because HAVING works on these finer
// groups, +5 in one batch and -5 in another show as two rows here, while in the summary they
// cancel out. Grouping by the ids keeps two batches apart even when they carry the same number.
constexpr db::Sql kStockValuation =
    "SELECT p.name AS product_name, b.batch_no, b.expiry_date, w.code AS warehouse, " CVL_SUM("m.quantity_thousandths")
    " AS quantity, " CVL_SUM("m.value_paise") " AS stock_value FROM stock_movements m JOIN products p ON p.id = "
    "m.product_id JOIN batches b ON b.id = m.batch_id JOIN warehouses w ON w.id = m.warehouse_id WHERE "
    CVL_STOCK_AS_OF " GROUP BY p.id, p.name, b.id, b.batch_no, b.expiry_date, w.id, w.code HAVING "
    CVL_SUM("m.quantity_thousandths") " <> 0 OR " CVL_SUM("m.value_paise") " <> 0 ORDER BY p.name, b.expiry_date, "
    "b.batch_no, w.code";

constexpr db::Sql kNearExpiryDays = "SELECT near_expiry_days FROM company";

// Batches holding stock now that expire within the company's near-expiry window after the date.
constexpr db::Sql kBatchExpiry =
    "SELECT p.name AS product_name, b.batch_no, b.expiry_date, 0 AS days_left, b.status AS batch_status, w.code AS warehouse, "
    "sb.on_hand_thousandths AS quantity FROM stock_balances sb JOIN batches b ON b.id = sb.batch_id JOIN products p ON p.id = sb.product_id "
    "JOIN warehouses w ON w.id = sb.warehouse_id WHERE sb.on_hand_thousandths > 0 AND b.expiry_date <= :until"
    CVL_WHEN_SET("sb.warehouse_id", "warehouse_id") CVL_WHEN_SET("sb.product_id", "product_id") " AND "
    CVL_WAREHOUSE_ALLOWED("sb.warehouse_id") " ORDER BY b.expiry_date, p.name, b.batch_no, w.code";

// Used both by the report's definition and by batch_expiry(), so the headings and the computed
// rows can't drift apart.
std::vector<Column> batch_expiry_columns() {
  using enum ColumnType;
  // The order matters beyond layout: batch_expiry() reads the expiry date at index 2 and writes
  // the days left at index 3. Inserting or moving a column before them means changing those
  // indexes as well.
  return {{"productName", "Product", Text, false, 30}, {"batchNo", "Batch", Text, false, 12},
          {"expiryDate", "Expiry", Date, false, 11},   {"daysLeft", "Days left", Count, false, 9},
          {"batchStatus", "Status", Text, false, 12},  {"warehouse", "Warehouse", Text, false, 10},
          {"quantity", "Quantity", Quantity, true, 11}};
}

// Lists batches by the quantity on hand at the moment of the call; the chosen date only moves the
// expiry window and the count of days. For 2025-03-01 and a window of 90 days, :until is
// 2025-05-30. The query has no lower limit on expiry, so batches already expired on the chosen
// date are listed too.
domain::Result<Table> batch_expiry(db::Executor& tx, const Parameters& parameters) {
  CVL_TRY(company, tx.query_optional(kNearExpiryDays));
  // The 90 stands in only when there is no company row at all.
  const std::int64_t window = company ? company->int64("near_expiry_days") : 90;
  const std::vector<Column> columns = batch_expiry_columns();
  // The query binds :until, which is not one of the user's filters, so it is passed as an extra
  // value next to them.
  CVL_TRY(rows, rows_of(tx, kBatchExpiry, parameters, columns, {{"until", add_days(parameters.to, window)}}));
  for (Cells& row : rows) {
    // The query selects a constant 0 as days_left to hold the place, and the real figure is filled
    // in here. std::get needs the expiry cell to hold text and throws if it holds another type.
    row[3] = days_between(parameters.to, std::get<std::string>(row[2]));
  }
  return Table{.rows = std::move(rows), .summary = {}};
}

}  // namespace

std::vector<Definition> purchase_reports() {
  using enum Filter;
  using enum ColumnType;
  return {{.code = "purchase-register",
           .title = "Purchase register",
           .group = "Purchases",
           .filters = {From, To, BranchId, WarehouseId, SupplierId},
           .columns = {{"supplierInvoiceDate", "Bill date", Date, false, 11},
                       {"purchaseNo", "Purchase no.", Text, false, 20},
                       {"supplierInvoiceNo", "Supplier bill", Text, false, 14},
                       {"supplierName", "Supplier", Text, false, 26},
                       {"supplierGstin", "GSTIN", Text, false, 17},
                       {"taxableAmount", "Taxable", Money, true, 14},
                       {"cgstAmount", "CGST", Money, true, 12},
                       {"sgstAmount", "SGST", Money, true, 12},
                       {"igstAmount", "IGST", Money, true, 12},
                       {"cessAmount", "Cess", Money, true, 10},
                       {"roundOff", "Round off", Money, true, 10},
                       {"totalAmount", "Total", Money, true, 14}},
           .sql = kPurchaseRegister}};
}

// The two ledger reports name a query and need no code of their own, while batch expiry names a
// function because its rows are completed after the query. None of the three takes a From filter:
// they describe a position on a date, not a period.
std::vector<Definition> stock_reports() {
  using enum Filter;
  using enum ColumnType;
  return {
      {.code = "stock-summary",
       .title = "Stock summary",
       .group = "Stock",
       .filters = {To, WarehouseId, ProductId},
       .columns = {{"productCode", "Code", Text, false, 9},
                   {"productName", "Product", Text, false, 32},
                   {"unit", "Unit", Text, false, 7},
                   {"quantity", "Quantity", Quantity, true, 12},
                   {"stockValue", "Value", Money, true, 15}},
       .sql = kStockSummary},
      {.code = "stock-valuation",
       .title = "Stock valuation",
       .group = "Stock",
       .filters = {To, WarehouseId, ProductId},
       .columns = {{"productName", "Product", Text, false, 30},
                   {"batchNo", "Batch", Text, false, 12},
                   {"expiryDate", "Expiry", Date, false, 11},
                   {"warehouse", "Warehouse", Text, false, 10},
                   {"quantity", "Quantity", Quantity, true, 12},
                   {"stockValue", "Value at cost", Money, true, 15}},
       .sql = kStockValuation},
      {.code = "batch-expiry",
       .title = "Batch expiry",
       .group = "Stock",
       .filters = {To, WarehouseId, ProductId},
       .columns = batch_expiry_columns(),
       .compute = batch_expiry},
  };
}

}  // namespace cvl::service::reports
