// Sales reports: posted invoices (cancelled ones are left out, as their vouchers are reversed),
// by day, by invoice, by product, by customer, by GST rate, and the schedule register.
#include "reports/catalogue.hpp"
#include "stock/warehouse_access.hpp"

namespace cvl::service::reports {

namespace {

// The filter shared by every statement here, so the reports agree on which invoices count. BETWEEN
// takes in both end dates. alias must be a string literal such as "i", because it is joined to the
// literals around it at compile time, and the statement must give sales_invoices that alias. The
// branch and warehouse conditions bring their own AND, which is why none is written before them; a
// statement may add further CVL_WHEN_SET conditions right after.
#define CVL_POSTED_SALES(alias)                                                                       \
  alias ".status = 'POSTED' AND " alias ".invoice_date BETWEEN :from AND :to" CVL_WHEN_SET(          \
      alias ".branch_id", "branch_id") CVL_WHEN_SET(alias ".warehouse_id", "warehouse_id") " AND " \
      CVL_WAREHOUSE_ALLOWED(alias ".warehouse_id")

// One row per date that has a posted invoice; a day without any gives no row. amount_received sums
// what is recorded as paid on that day's invoices, so it falls under the invoice date, not the day
// the money came in. In this and the following statements the aliases are the column keys of the
// declarations below in snake_case and in the same order, as invoice_count for invoiceCount, so a
// new column has to be added in both places.
constexpr db::Sql kDailySales =
    "SELECT i.invoice_date, COUNT(*) AS invoice_count, " CVL_SUM("i.taxable_paise") " AS taxable_amount, "
    CVL_SUM("i.cgst_paise") " AS cgst_amount, " CVL_SUM("i.sgst_paise") " AS sgst_amount, "
    CVL_SUM("i.igst_paise") " AS igst_amount, " CVL_SUM("i.cess_paise") " AS cess_amount, "
    CVL_SUM("i.round_off_paise") " AS round_off, " CVL_SUM("i.total_paise") " AS total_amount, "
    CVL_SUM("i.amount_paid_paise") " AS amount_received FROM sales_invoices i WHERE " CVL_POSTED_SALES("i")
    " GROUP BY i.invoice_date ORDER BY i.invoice_date";

// One row per invoice, without grouping. Name and GSTIN are read from the invoice row itself, not
// from customers, so no join is needed and an invoice without a customer record is listed too.
// Amounts leave here as whole paise and are divided only when a cell is written. document_no
// orders the invoices within a day.
constexpr db::Sql kSalesRegister =
    "SELECT i.invoice_date, i.document_no AS invoice_no, i.invoice_type, i.customer_name, i.customer_gstin, "
    "i.taxable_paise AS taxable_amount, i.cgst_paise AS cgst_amount, i.sgst_paise AS sgst_amount, "
    "i.igst_paise AS igst_amount, i.cess_paise AS cess_amount, i.round_off_paise AS round_off, "
    "i.total_paise AS total_amount, i.payment_status FROM sales_invoices i WHERE " CVL_POSTED_SALES("i")
    CVL_WHEN_SET("i.customer_id", "customer_id") " ORDER BY i.invoice_date, i.document_no";

// Groups by the product and the name stored on the line, so a product whose lines carry two names
// takes two rows. Quantities are in the base unit shown beside them, and free ones are kept apart.
// Margin is the taxable value less cost, so tax does not count in it: 10000 paise taxable with a
// cost of 7500 gives 2500.
constexpr db::Sql kSalesByProduct =
    "SELECT p.code AS product_code, l.product_name, p.base_unit AS unit, " CVL_SUM("l.base_quantity_thousandths")
    " AS quantity, " CVL_SUM("l.free_base_quantity_thousandths") " AS free_quantity, " CVL_SUM("l.taxable_paise")
    " AS taxable_amount, " CVL_SUM("l.tax_paise") " AS tax_amount, " CVL_SUM("l.line_total_paise")
    " AS total_amount, " CVL_SUM("l.cost_paise") " AS cost_amount, " CVL_SUM("l.taxable_paise - l.cost_paise")
    " AS margin FROM sales_invoice_lines l JOIN sales_invoices i ON i.id = l.invoice_id JOIN products p ON p.id = "
    "l.product_id WHERE " CVL_POSTED_SALES("i") CVL_WHEN_SET("l.product_id", "product_id")
    " GROUP BY l.product_id, p.code, l.product_name, p.base_unit ORDER BY l.product_name, p.code";

// The left join keeps invoices with no customer. GROUP BY treats null ids as equal, so these fall
// into one row, which coalesce names "Walk-in customers" and which has no code. Grouping by the id
// keeps two customers of the same name apart. Outstanding takes payments and credits off the
// total: 118000 less 100000 paid and 8000 credited leaves 10000 paise, or 100.00.
constexpr db::Sql kSalesByCustomer =
    "SELECT coalesce(c.name, 'Walk-in customers') AS customer_name, c.code AS customer_code, COUNT(*) AS "
    "invoice_count, " CVL_SUM("i.taxable_paise") " AS taxable_amount, "
    CVL_SUM("i.cgst_paise + i.sgst_paise + i.igst_paise + i.cess_paise") " AS tax_amount, " CVL_SUM("i.total_paise")
    " AS total_amount, " CVL_SUM("i.total_paise - i.amount_paid_paise - i.amount_credited_paise")
    " AS outstanding FROM sales_invoices i LEFT JOIN customers c ON c.id = i.customer_id WHERE "
    CVL_POSTED_SALES("i") CVL_WHEN_SET("i.customer_id", "customer_id")
    " GROUP BY i.customer_id, c.name, c.code ORDER BY customer_name, c.code";

// One row per invoice, HSN code and rate, so an invoice with two rates takes two rows, each with
// only its own lines' share of the total. The rate adds three columns: 9000 CGST and 9000 SGST, or
// 18000 IGST alone, both give 18000, printed as 18. GROUP BY repeats this sum and must change with
// it. Having i.id there keeps invoices apart even when their printed fields match. Round-off is
// held on the invoice, not on a line, and is not in this report.
constexpr db::Sql kGstSalesRegister =
    "SELECT i.invoice_date, i.document_no AS invoice_no, i.customer_name, i.customer_gstin, i.customer_state_code "
    "AS place_of_supply, l.hsn_code, l.igst_rate_thousandths + l.cgst_rate_thousandths + l.sgst_rate_thousandths AS "
    "gst_rate, " CVL_SUM("l.taxable_paise") " AS taxable_amount, " CVL_SUM("l.cgst_paise") " AS cgst_amount, "
    CVL_SUM("l.sgst_paise") " AS sgst_amount, " CVL_SUM("l.igst_paise") " AS igst_amount, " CVL_SUM("l.cess_paise")
    " AS cess_amount, " CVL_SUM("l.line_total_paise") " AS total_amount FROM sales_invoice_lines l JOIN "
    "sales_invoices i ON i.id = l.invoice_id WHERE " CVL_POSTED_SALES("i")
    " GROUP BY i.id, i.invoice_date, i.document_no, i.customer_name, i.customer_gstin, i.customer_state_code, "
    "l.hsn_code, l.igst_rate_thousandths + l.cgst_rate_thousandths + l.sgst_rate_thousandths "
    "ORDER BY i.invoice_date, i.document_no, l.hsn_code, gst_rate";

// Every sale of a Schedule H1 or X drug, one row per batch sold, as the Drugs and Cosmetics Rules
// ask the register to show it; the schedule is the product master's.
constexpr db::Sql kScheduleRegister =
    "SELECT i.invoice_date, i.document_no AS invoice_no, i.customer_name, i.customer_address, i.prescriber_name, "
    "i.prescriber_reg_no, l.product_name, p.schedule_code AS schedule, l.batch_no, l.expiry_date, "
    "l.base_quantity_thousandths + l.free_base_quantity_thousandths AS quantity, p.base_unit AS unit FROM "
    "sales_invoice_lines l JOIN sales_invoices i ON i.id = l.invoice_id JOIN products p ON p.id = l.product_id "
    "WHERE p.schedule_code IN ('H1', 'X') AND " CVL_POSTED_SALES("i") CVL_WHEN_SET("l.product_id", "product_id")
    " ORDER BY i.invoice_date, i.document_no, l.line_no";

// Shared by the declarations below except the GST sales register, which names its own group.
constexpr std::string_view kGroup = "Sales";

}  // namespace

// Declares the reports; catalogue() calls this once and moves the entries into its list. The
// filters name what a report accepts, so they need to match the conditions in its statement. A
// column gives its key, label, type, whether it is totalled, and its width, which the PDF reads as
// a share of the page and the workbook as characters. gstRate is a number yet not totalled, since
// a sum of rates means nothing.
std::vector<Definition> sales_reports() {
  using enum Filter;
  using enum ColumnType;
  // The five tax columns, 60 wide together. The statements of the reports that use them select
  // them side by side in this same order.
  const std::vector<Column> heads = {
      {"taxableAmount", "Taxable", Money, true, 14}, {"cgstAmount", "CGST", Money, true, 12},
      {"sgstAmount", "SGST", Money, true, 12},       {"igstAmount", "IGST", Money, true, 12},
      {"cessAmount", "Cess", Money, true, 10}};
  // Puts the tax columns between a report's own first and last ones. first is taken by value and
  // grown into the result, so heads is unchanged for the next call. Daily sales gets 2 + 5 + 3
  // columns with widths of 21 + 60 + 40 = 121, which is above 100 and turns its PDF to landscape.
  auto with_heads = [&heads](std::vector<Column> first, std::vector<Column> last) {
    first.insert(first.end(), heads.begin(), heads.end());
    first.insert(first.end(), last.begin(), last.end());
    return first;
  };
  return {
      {.code = "daily-sales",
       .title = "Daily sales",
       .group = kGroup,
       .filters = {From, To, BranchId, WarehouseId},
       .columns = with_heads({{"invoiceDate", "Date", Date, false, 12}, {"invoiceCount", "Invoices", Count, true, 9}},
                             {{"roundOff", "Round off", Money, true, 10},
                              {"totalAmount", "Total", Money, true, 15},
                              {"amountReceived", "Received", Money, true, 15}}),
       .sql = kDailySales},
      {.code = "sales-register",
       .title = "Sales register",
       .group = kGroup,
       .filters = {From, To, BranchId, WarehouseId, CustomerId},
       .columns = with_heads({{"invoiceDate", "Date", Date, false, 11},
                              {"invoiceNo", "Invoice no.", Text, false, 20},
                              {"invoiceType", "Type", Text, false, 11},
                              {"customerName", "Customer", Text, false, 26},
                              {"customerGstin", "GSTIN", Text, false, 17}},
                             {{"roundOff", "Round off", Money, true, 10},
                              {"totalAmount", "Total", Money, true, 14},
                              {"paymentStatus", "Payment", Text, false, 10}}),
       .sql = kSalesRegister},
      {.code = "sales-by-product",
       .title = "Sales by product",
       .group = kGroup,
       .filters = {From, To, BranchId, WarehouseId, ProductId},
       .columns = {{"productCode", "Code", Text, false, 9},
                   {"productName", "Product", Text, false, 30},
                   {"unit", "Unit", Text, false, 7},
                   {"quantity", "Quantity", Quantity, true, 11},
                   {"freeQuantity", "Free", Quantity, true, 9},
                   {"taxableAmount", "Taxable", Money, true, 14},
                   {"taxAmount", "Tax", Money, true, 12},
                   {"totalAmount", "Total", Money, true, 14},
                   {"costAmount", "Cost", Money, true, 14},
                   {"margin", "Margin", Money, true, 13}},
       .sql = kSalesByProduct},
      {.code = "sales-by-customer",
       .title = "Sales by customer",
       .group = kGroup,
       .filters = {From, To, BranchId, WarehouseId, CustomerId},
       .columns = {{"customerName", "Customer", Text, false, 30},
                   {"customerCode", "Code", Text, false, 9},
                   {"invoiceCount", "Invoices", Count, true, 9},
                   {"taxableAmount", "Taxable", Money, true, 14},
                   {"taxAmount", "Tax", Money, true, 13},
                   {"totalAmount", "Total", Money, true, 14},
                   {"outstanding", "Outstanding", Money, true, 14}},
       .sql = kSalesByCustomer},
      {.code = "schedule-register",
       .title = "Schedule H1 register",
       .group = kGroup,
       .filters = {From, To, BranchId, WarehouseId, ProductId},
       .columns = {{"invoiceDate", "Date", Date, false, 11},
                   {"invoiceNo", "Invoice no.", Text, false, 20},
                   {"customerName", "Patient or customer", Text, false, 24},
                   {"customerAddress", "Address", Text, false, 28},
                   {"prescriberName", "Prescriber", Text, false, 20},
                   {"prescriberRegNo", "Reg. no.", Text, false, 12},
                   {"productName", "Drug", Text, false, 26},
                   {"schedule", "Schedule", Text, false, 9},
                   {"batchNo", "Batch", Text, false, 11},
                   {"expiryDate", "Expiry", Date, false, 11},
                   {"quantity", "Quantity", Quantity, true, 10},
                   {"unit", "Unit", Text, false, 7}},
       .sql = kScheduleRegister},
      {.code = "gst-sales-register",
       .title = "GST sales register",
       .group = "GST",
       .filters = {From, To, BranchId, WarehouseId},
       .columns = with_heads({{"invoiceDate", "Date", Date, false, 11},
                              {"invoiceNo", "Invoice no.", Text, false, 20},
                              {"customerName", "Customer", Text, false, 24},
                              {"customerGstin", "GSTIN", Text, false, 17},
                              {"placeOfSupply", "Place of supply", Text, false, 8},
                              {"hsnCode", "HSN", Text, false, 9},
                              {"gstRate", "GST %", Percent, false, 7}},
                             {{"totalAmount", "Total", Money, true, 14}}),
       .sql = kGstSalesRegister},
  };
}

}  // namespace cvl::service::reports
